#!/usr/bin/env python3
"""Each Linux processor's self-extractor under qemu-user against x86-64's.

  bench/qemu.py [--build out] [--reps N]

Uses the programs of a build tree that has the other processors' programs
(the normal out/: kevaexe, kevaexe-linux-arm64, kevaexe-linux-riscv64 and
keva), makes a file of 16 MiB (the first 16 MiB of bench.py's corpus) and
its keva -6 file, and times, interleaved and N times each, the
self-extracting file of every processor under its qemu-user (x86-64's too,
under qemu-x86_64, so that both sides are emulated and the ratio says what
the code does, not what the emulator costs). The key comes from standard
input, the messages go to nowhere. The data check's share of each
extraction is check_bench's (each processor's, under the same qemu-user)
at that extraction's speed. Writes its table into bench/results.md, in
place of the one it wrote before (bench.py keeps it there). Not part of the
tests.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the corpus and its checksum)

BEGIN, END = "<!-- bench/qemu.py -->", "<!-- /bench/qemu.py -->"
# target, its converter, its qemu-user, its check_bench in the build tree
TARGETS = [("linux-x86_64", "kevaexe", "qemu-x86_64", "check_bench"),
           ("linux-arm64", "kevaexe-linux-arm64", "qemu-aarch64", "linux-arm64-build/check_bench"),
           ("linux-riscv64", "kevaexe-linux-riscv64", "qemu-riscv64",
            "linux-riscv64-build/check_bench")]


def timed(argv, cwd):
    """Seconds from start to end of argv, which must end with status 0."""
    with open(os.devnull, "rb") as fin, open(os.devnull, "wb") as fout:
        start = time.perf_counter()
        ended = subprocess.run(argv, cwd=cwd, stdin=fin, stdout=fout,
                               stderr=subprocess.DEVNULL, start_new_session=True).returncode
        seconds = time.perf_counter() - start
    if ended != 0:
        sys.exit(f"bench/qemu.py: {argv} ended with status {ended}")
    return seconds


def check_speed(qemu, checker):
    """The way check_bench under qemu says the processor takes (the first it
    lists: the instruction or table where there is one) and its MB/s for
    500-byte pieces."""
    root = {"qemu-aarch64": "/usr/aarch64-linux-gnu", "qemu-riscv64": "/usr/riscv64-linux-gnu"}
    argv = [qemu] + (["-L", root[qemu]] if qemu in root else []) + [checker]
    out = subprocess.run(argv, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        words = line.split()
        if len(words) >= 3 and words[1] == "500":
            way = {"instruction": "instruction or table", "bitwise": "bit by bit"}[words[0]]
            return way, float(words[2]) * 1000
    sys.exit(f"bench/qemu.py: no figure for 500-byte pieces from {checker}")


def replace_section(path, section):
    """path with the text between BEGIN and END (or, the first time, its end)
    replaced by section."""
    with open(path) as f:
        text = f.read()
    block = f"{BEGIN}\n{section}{END}\n"
    if BEGIN in text and END in text:
        text = text[:text.index(BEGIN)] + block + text[text.index(END) + len(END) + 1:]
    else:
        text = text.rstrip("\n") + "\n\n" + block
    with open(path, "w") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="out", help="a build tree with the other processors' programs")
    ap.add_argument("--reps", type=int, default=5, help="rounds of each run")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for _, converter, qemu, _ in TARGETS:
        if not os.path.exists(os.path.join(build, converter)):
            sys.exit(f"bench/qemu.py: {converter} is missing: build the tree with the cross "
                     "compilers first (tools/install-test-deps)")
        if not shutil.which(qemu):
            sys.exit(f"bench/qemu.py: {qemu} is missing (Debian: qemu-user)")
    work = os.path.join(build, "bench-qemu")
    shutil.rmtree(work, ignore_errors=True)
    xdir = os.path.join(work, "x")
    os.makedirs(xdir)
    corpus = os.path.join(work, "corpus")
    bench.make_corpus(corpus)
    data = os.path.join(work, "data")
    bench.make_prefix(corpus, data, bench.MID_BYTES)
    os.unlink(corpus)
    print(f"data {os.path.getsize(data)} bytes, sha256 {bench.sha256(data)}", flush=True)
    kv = os.path.join(work, "data.kv")
    with open(kv, "wb") as f:
        subprocess.run([os.path.join(build, "keva"), "-6", "-c", data], stdout=f, check=True)
    exes = {}
    for target, converter, qemu, _ in TARGETS:
        exe = os.path.join(work, f"{target}.exe")
        subprocess.run([os.path.join(build, converter), kv, exe], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       start_new_session=True)
        exes[target] = (shutil.which(qemu), exe)

    samples = {key: [] for key in exes}
    made = os.path.join(xdir, "data")
    for r in range(args.reps):
        print(f"round {r + 1}/{args.reps}", file=sys.stderr, flush=True)
        for key, (qemu, exe) in exes.items():
            if os.path.exists(made):
                os.unlink(made)
            samples[key].append(timed([qemu, exe, "-y"], xdir))
            if r == 0 and not bench.same_file(made, data):
                sys.exit(f"bench/qemu.py: {exe} did not rebuild the data")
    os.unlink(made)

    med = {key: statistics.median(v) for key, v in samples.items()}
    mb = os.path.getsize(data) / 1e6
    version = subprocess.run(["qemu-x86_64", "--version"], capture_output=True,
                             text=True).stdout.splitlines()[0]
    base = med["linux-x86_64"]
    lines = [
        "## Each Linux processor's self-extractor under qemu-user",
        "",
        f"Made by `bench/qemu.py` on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
        f"{version}, {args.reps} interleaved rounds, medians: the self-extracting file of "
        f"16 MiB of the corpus (keva -6) extracted with `-y` under each processor's qemu-user, "
        "x86-64's under qemu-x86_64; the time is against x86-64's (lower is faster). The data "
        "check's speed is check_bench's under the same qemu-user, by the way the self-extractor "
        "takes there (the instruction, riscv64's table, or bit by bit), for 500-byte pieces.",
        "",
        "| processor | s | MB/s | time vs x86-64 | the check's way | its MB/s | its share |",
        "|---|---|---|---|---|---|---|",
    ]
    for target, _, qemu, checker in TARGETS:
        t = med[target]
        way, speed = check_speed(qemu, os.path.join(build, checker))
        lines.append(f"| {target} | {t:.3f} | {mb / t:.0f} | {t / base:.2f}x | {way} | "
                     f"{speed:.0f} | {100 * mb / speed / t:.0f}% |")
    lines.append("")
    section = "\n".join(lines)
    replace_section(os.path.join(root, "bench", "results.md"), section)
    print(section)


if __name__ == "__main__":
    main()
