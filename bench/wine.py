#!/usr/bin/env python3
"""The Windows self-extractor under Wine against gzip -dc on Linux.

  bench/wine.py [--build out] [--reps N]

Uses the programs of a build tree that has the Windows programs (the
normal out/: kevaexe-windows and keva; out/windows/kevasfx.exe), makes the
bench's corpus (bench.py: 64 MiB), and times, interleaved and N times each,
the Windows self-extracting file of its keva -6 file under Wine without a
console, and for comparison the Linux one, (the key from standard input, the messages to nowhere: Wine's
console output is slow, and a console is not what is measured) against
`gzip -dc` of its gzip -6 file on Linux. Wine's own start, timed on a file
that ends at once, is in the figure, as a user's process start is in
gzip's. Prints a Markdown table and writes it to bench/results-windows.md.
Not part of the tests.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the corpus and its checksum)

SIZE_GOAL = 12288  # bytes of the stored Windows self-extractor


def wine_program():
    for name in ("wine64", "/usr/lib/wine/wine64", "wine"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("bench/wine.py: Wine is missing (Debian: wine64)")


def pe_parts(path):
    """What takes the room in the PE file at path: rows of (part, bytes) for
    the headers and each section's contents and alignment padding, and the
    number of functions it imports."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional = struct.unpack_from("<H12xH", data, pe + 6)
    table = pe + 24 + optional
    headers = struct.unpack_from("<I", data, pe + 24 + 60)[0]  # SizeOfHeaders
    base = struct.unpack_from("<Q", data, pe + 24 + 24)[0]  # ImageBase
    iat = struct.unpack_from("<I", data, pe + 24 + 112 + 8 * 12)[0]  # the IAT directory
    rows = [("headers", headers)]
    sections = []
    for i in range(count):
        name, virtual, rva, raw, at = struct.unpack_from("<8sIIII", data, table + 40 * i)
        sections.append((rva, virtual, at))
        if raw:
            name = name.rstrip(b"\0").decode()
            if name == ".unpack":
                rows += unpacker_parts(data, at, rva, min(virtual, raw), base, iat)
            else:
                rows.append((f"{name} contents", min(virtual, raw)))
            rows.append((f"{name} alignment padding", raw - min(virtual, raw)))

    def offset(rva):
        for start, size, at in sections:
            if start <= rva < start + size:
                return at + rva - start
        raise ValueError(f"RVA {rva:#x} in no section")

    imports = 0
    directory = struct.unpack_from("<I", data, pe + 24 + 112 + 8)[0]  # the import directory
    while directory:
        lookup, _, _, name, thunks = struct.unpack_from("<5I", data, offset(directory))
        if not name:
            break
        at = offset(lookup or thunks)
        while struct.unpack_from("<Q", data, at)[0]:
            imports += 1
            at += 8
        directory += 20
    return rows, imports


def unpacker_parts(data, at, rva, size, base, iat):
    """The packed program's second section (packer/pefile.h): the
    unpacker up to the import tables, which start at the import address
    table, and the stream, whose address is the unpacker's fourth parameter
    (packer/stub_pe.h)."""
    stream = struct.unpack_from("<Q", data, at + 24)[0] - base - rva
    return [(".unpack: unpacker (parameters, stamp, code, decoder)", iat - rva),
            (".unpack: import tables", stream - (iat - rva)),
            (".unpack: stream", size - stream)]


def timed(argv, cwd, env, stdin=None, stdout=None, status=0):
    """Seconds from start to end of argv, in a session of its own, which
    must end with status."""
    with open(stdin or os.devnull, "rb") as fin, open(stdout or os.devnull, "wb") as fout:
        start = time.perf_counter()
        ended = subprocess.run(argv, cwd=cwd, env=env, stdin=fin, stdout=fout,
                               stderr=subprocess.DEVNULL, start_new_session=True).returncode
        seconds = time.perf_counter() - start
    if ended != status:
        sys.exit(f"bench/wine.py: {argv} ended with status {ended}, not {status}")
    return seconds


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="out", help="a build tree with the Windows programs")
    ap.add_argument("--reps", type=int, default=7, help="rounds of each run")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    stub = os.path.join(build, "windows", "kevasfx.exe")
    for needed in (stub, os.path.join(build, "kevaexe-windows"), os.path.join(build, "keva"),
                   os.path.join(build, "kevaexe")):
        if not os.path.exists(needed):
            sys.exit(f"bench/wine.py: {needed} is missing: build the tree with mingw-w64 first")
    wine = wine_program()
    work = os.path.join(build, "bench-wine")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "x"))
    corpus = os.path.join(work, "corpus")
    bench.make_corpus(corpus)
    print(f"corpus {os.path.getsize(corpus)} bytes, sha256 {bench.sha256(corpus)}", flush=True)

    kv, gz, exe = corpus + ".kv", corpus + ".gz", os.path.join(work, "corpus.exe")
    linux = os.path.join(work, "corpus.linux")
    with open(kv, "wb") as f:
        subprocess.run([os.path.join(build, "keva"), "-6", "-c", corpus], stdout=f, check=True)
    with open(gz, "wb") as f:
        subprocess.run(["gzip", "-6", "-c", corpus], stdout=f, check=True)
    for converter, made in (("kevaexe-windows", exe), ("kevaexe", linux)):
        subprocess.run([os.path.join(build, converter), kv, made], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       start_new_session=True)
    empty = os.path.join(work, "empty.exe")
    with open(empty, "wb") as f, open(stub, "rb") as s:
        f.write(s.read() + b"KV?")  # not a KEVA file: the program ends after its greeting
    key = os.path.join(work, "key")
    with open(key, "wb") as f:
        f.write(b"y")

    prefix = os.path.join(build, "wine-prefix")
    server = os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
    subprocess.run([os.path.join(root, "tests", "windows", "wine_prefix.sh"), "start", wine,
                    server, prefix], check=True)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    env.pop("DISPLAY", None)
    subprocess.Popen([server, "-p"], env=env).wait()  # one server for the whole run
    xdir = os.path.join(work, "x")
    target = os.path.join(xdir, "corpus")
    samples = {"wine": [], "linux": [], "gzip": [], "start": []}
    try:
        for r in range(args.reps):
            print(f"round {r + 1}/{args.reps}", file=sys.stderr, flush=True)
            if os.path.exists(target):
                os.unlink(target)
            samples["wine"].append(timed([wine, exe], xdir, env, stdin=key))
            if r == 0 and not bench.same_file(target, corpus):
                sys.exit("bench/wine.py: the Windows self-extractor did not rebuild the corpus")
            samples["gzip"].append(timed(["gzip", "-dc", gz], xdir, None, stdout=target))
            os.unlink(target)
            samples["linux"].append(timed([linux], xdir, None, stdin=key))
            samples["start"].append(timed([wine, empty], xdir, env, stdin=key, status=1))
    finally:
        subprocess.run([server, "-k"], env=env, stderr=subprocess.DEVNULL)

    med = {k: statistics.median(v) for k, v in samples.items()}
    mb = os.path.getsize(corpus) / 1e6
    size = os.path.getsize(stub)
    parts, imports = pe_parts(stub)
    wine_version = subprocess.run([wine, "--version"], capture_output=True, text=True).stdout
    lines = [
        "# The Windows self-extractor under Wine",
        "",
        f"Made by `bench/wine.py` on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
        f"{wine_version.strip()}, {args.reps} interleaved rounds, medians. The corpus is "
        f"bench.py's (64 MiB), keva -6 and gzip -6.",
        "",
        "| run | s | MB/s | speed vs gzip -dc |",
        "|---|---|---|---|",
        f"| kevasfx.exe under Wine, no console | {med['wine']:.3f} | {mb / med['wine']:.0f} | "
        f"{med['gzip'] / med['wine']:.2f}x |",
        f"| kevasfx on Linux, no terminal (the same sources) | {med['linux']:.3f} | "
        f"{mb / med['linux']:.0f} | {med['gzip'] / med['linux']:.2f}x |",
        f"| gzip -dc on Linux | {med['gzip']:.3f} | {mb / med['gzip']:.0f} | 1.00x |",
        f"| (Wine's start and end: kevasfx.exe on a file that is no KEVA file) | "
        f"{med['start']:.3f} | | |",
        "",
        "| goal | measured | met |",
        "|---|---|---|",
        f"| extraction under Wine at least as fast as gzip -dc | "
        f"{med['gzip'] / med['wine']:.2f}x | {'yes' if med['wine'] <= med['gzip'] else 'no'} |",
        f"| kevasfx.exe at most {SIZE_GOAL:,} bytes | {size:,} bytes | "
        f"{'yes' if size <= SIZE_GOAL else 'no'} |",
        "",
        f"What kevasfx.exe is made of ({imports} functions imported from kernel32; packed, "
        "its .program section is the program's memory, with no bytes in the file, and .unpack "
        "holds the unpacker, the import tables the loader fills in and the packed program; "
        "unpacked, .text holds the code and the read-only data, .idata the import tables and "
        "the initialised data):",
        "",
        "| part | bytes |",
        "|---|---|",
    ]
    lines += [f"| {part} | {count:,} |" for part, count in parts]
    lines.append("")
    text = "\n".join(lines)
    with open(os.path.join(root, "bench", "results-windows.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
