#!/usr/bin/env python3
"""Runs every comparison of the KEVAEXE benchmark and writes the results.

Called by bench/run after the Release build:
  bench.py --build out-bench --out bench [--reps N] [--compress-reps N]
           [--slow-reps N] [--report-only]

Every figure is a median over repetitions that are interleaved (one of each
tool per round), and the goals are judged on ratios measured side by side
in this run. Each program is started through the measure helper, which times
it from fork to exit and reports its peak resident size.
"""

import argparse
import hashlib
import json
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

MiB = 1 << 20
CORPUS_BYTES = 64 * MiB
HEADERS_BYTES = 44 * MiB
CORPUS_PROGRAMS = ["gdb", "cmake", "perl"]
SMALL_SOURCE = "/usr/include/stdio.h"
SMALL_BYTES = 4096
MID_BYTES = 16 * MiB  # a third size, to tell a bounded peak RSS from a growing one
START_BYTES = 1024  # the start-up file: the head of SMALL_SOURCE
# The other kinds of data, 64 MiB each, beside the corpus (a): plain text
# (b), already-compressed files (c), zeros (d).
KINDS = {"b": "plain text", "c": "already-compressed files", "d": "zeros"}
PACKED_SUFFIXES = (".gz", ".xz", ".zst", ".bz2", ".png", ".jpg", ".jar", ".zip", ".whl")
SEVEN_ZIP_SFX_BYTES = 498192  # 7zCon.sfx of 7-Zip; Debian's 7zip package has no SFX module
TMUX_SOCKET = "kevabench"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- inputs

def make_corpus(path):
    """The first 44 MiB of a name-sorted tar of /usr/include with fixed
    owners and times, then the gdb, cmake and perl executables, cut at
    64 MiB: the same bytes on every machine with the same packages."""
    tar = subprocess.Popen(
        ["tar", "--sort=name", "--mtime=@0", "--owner=0", "--group=0", "--numeric-owner",
         "--format=gnu", "-cf", "-", "-C", "/usr", "include"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    data = bytearray()
    while len(data) < HEADERS_BYTES:
        chunk = tar.stdout.read(min(MiB, HEADERS_BYTES - len(data)))
        if not chunk:
            break
        data += chunk
    tar.kill()
    tar.wait()
    for name in CORPUS_PROGRAMS:
        if len(data) >= CORPUS_BYTES:
            break
        with open(shutil.which(name), "rb") as f:
            data += f.read(CORPUS_BYTES - len(data))
    if len(data) != CORPUS_BYTES:
        sys.exit(f"bench: the corpus has only {len(data)} bytes")
    with open(path, "wb") as f:
        f.write(data)


def write_cut(data, path, what):
    if len(data) < CORPUS_BYTES:
        sys.exit(f"bench: only {len(data)} bytes of {what} on this machine")
    with open(path, "wb") as f:
        f.write(data[:CORPUS_BYTES])


def make_text(path):
    """b: the manual pages of sections 1 to 8, unpacked, in name order."""
    import glob
    import gzip
    data = bytearray()
    for page in sorted(glob.glob("/usr/share/man/man[1-8]/*.gz")):
        if len(data) >= CORPUS_BYTES:
            break
        try:
            with gzip.open(page) as f:
                data += f.read()
        except (OSError, EOFError):
            pass
    write_cut(data, path, "manual pages")


def make_packed(path):
    """c: compressed files of /usr/share and /usr/lib as they stand, in the
    order of a sorted walk."""
    data = bytearray()
    for top in ["/usr/share", "/usr/lib"]:
        for folder, subs, files in os.walk(top):
            subs.sort()
            for name in sorted(files):
                p = os.path.join(folder, name)
                if len(data) >= CORPUS_BYTES:
                    return write_cut(data, path, "compressed files")
                if name.endswith(PACKED_SUFFIXES) and os.path.isfile(p) and not os.path.islink(p):
                    with open(p, "rb") as f:
                        data += f.read()
    write_cut(data, path, "compressed files")


def kept_qemu_section(results):
    """The table that bench/qemu.py wrote into results, with its markers,
    so that a new report keeps it; "" if there is none."""
    begin, end = "<!-- bench/qemu.py -->", "<!-- /bench/qemu.py -->"
    try:
        with open(results) as f:
            old = f.read()
    except FileNotFoundError:
        return ""
    if begin not in old or end not in old:
        return ""
    return "\n" + old[old.index(begin):old.index(end) + len(end)] + "\n"


def make_prefix(source, path, size):
    with open(source, "rb") as f:
        data = f.read(size)
    with open(path, "wb") as f:
        f.write(data)


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(MiB), b""):
            h.update(chunk)
    return h.hexdigest()


def same_file(a, b):
    return os.path.getsize(a) == os.path.getsize(b) and sha256(a) == sha256(b)


# ---------------------------------------------------------------- runs

# Every timed program runs on one processor, the same for all, so that a
# tool with helper threads gets no more of the machine than one without.
PIN_CPU = os.cpu_count() - 1


def pin():
    os.sched_setaffinity(0, {PIN_CPU})


class Bench:
    def __init__(self, build, work):
        self.build = build
        self.work = work
        self.measure = os.path.join(build, "bench", "measure")
        self.result_file = os.path.join(work, "measure.txt")
        self.samples = {}  # (case, tool) -> list of (seconds, rss_kib)

    def record(self, case, tool, seconds, rss):
        self.samples.setdefault((case, tool), []).append((seconds, rss))

    def read_result(self):
        with open(self.result_file) as f:
            line = f.read().split()
        os.unlink(self.result_file)
        return float(line[0]), int(line[1]), int(line[2])

    def run(self, case, tool, argv, cwd, stdout=None, stdin=None, remove=None, pinned=True):
        """Runs argv without a controlling terminal (its own session), with
        stdin from the file stdin (or /dev/null) and stdout to the file
        stdout (or nowhere); remove is deleted first, outside the clock."""
        if remove and os.path.exists(remove):
            os.unlink(remove)
        with open(stdin or os.devnull, "rb") as fin, \
             open(stdout or os.devnull, "wb") as fout:
            subprocess.run([self.measure, "-o", self.result_file] + argv, cwd=cwd,
                           stdin=fin, stdout=fout, stderr=subprocess.DEVNULL,
                           start_new_session=True, check=True,
                           preexec_fn=pin if pinned else None)
        seconds, rss, status = self.read_result()
        if status != 0:
            sys.exit(f"bench: {tool} ({case}) ended with status {status}")
        self.record(case, tool, seconds, rss)

    def median(self, case, tool):
        s = self.samples[(case, tool)]
        return statistics.median(x[0] for x in s)

    def peak(self, case, tool):
        return max(x[1] for x in self.samples[(case, tool)])

    def count(self, case, tool):
        return len(self.samples[(case, tool)])


class Terminal:
    """A tmux server of our own (its own socket), one 80x25 window running
    sh: a real terminal emulator for the program to draw on."""

    def __init__(self):
        self.tmux = ["tmux", "-L", TMUX_SOCKET, "-f", "/dev/null"]
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        subprocess.run(self.tmux + ["new-session", "-d", "-s", "bench", "-x", "80", "-y", "25",
                                    "/bin/sh"], check=True)
        self.n = 0

    def run(self, command, timeout=120):
        """Types command and Enter into the window and waits until it ends."""
        self.n += 1
        token = f"bench-done-{self.n}"
        line = f"{command}; tmux -L {TMUX_SOCKET} wait-for -S {token}"
        subprocess.run(self.tmux + ["send-keys", "-t", "bench", "-l", line], check=True)
        subprocess.run(self.tmux + ["send-keys", "-t", "bench", "Enter"], check=True)
        subprocess.run(self.tmux + ["wait-for", token], check=True, timeout=timeout)

    def screen(self):
        return subprocess.run(self.tmux + ["capture-pane", "-p", "-t", "bench"],
                              capture_output=True, text=True).stdout

    def recorded(self, command, path):
        """Runs command as run does, with every byte the pane's programs
        send to the terminal meanwhile copied to the file path."""
        if os.path.exists(path):
            os.unlink(path)
        q = "'" + path.replace("'", "'\\''") + "'"
        subprocess.run(self.tmux + ["pipe-pane", "-t", "bench", f"cat > {q}"], check=True)
        try:
            self.run(command)
        finally:
            subprocess.run(self.tmux + ["pipe-pane", "-t", "bench"], check=True)
        time.sleep(0.5)  # the pipe's cat writes what it still holds
        with open(path, "rb") as f:
            # The typed line ends with a token of its own run; the rest is the same.
            return f.read().replace(f"bench-done-{self.n}".encode(), b"bench-done")

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)


def run_in_terminal(bench, term, case, tool, sfx, cwd, remove):
    q = lambda s: "'" + s.replace("'", "'\\''") + "'"
    if os.path.exists(bench.result_file):
        os.unlink(bench.result_file)
    term.run(f"cd {q(cwd)} && rm -f {q(remove)} && clear && taskset -c {PIN_CPU} "
             f"{q(bench.measure)} -k y -o {q(bench.result_file)} {q(sfx)}")
    if not os.path.exists(bench.result_file):
        sys.exit("bench: the run in tmux left no result; the screen was:\n" + term.screen())
    seconds, rss, status = bench.read_result()
    if status != 0:
        sys.exit(f"bench: {tool} in tmux ended with status {status}:\n" + term.screen())
    bench.record(case, tool, seconds, rss)


# ---------------------------------------------------------------- the comparisons

def compressors(build):
    keva = os.path.join(build, "keva")
    greedy = os.path.join(build, "bench", "keva_greedy")
    tools = [(f"keva -{n}", "kv", lambda i, o, n=n: ([keva, f"-{n}", "-q", "-c", i], o))
             for n in range(1, 10)]
    tools.append(("keva greedy", "kv", lambda i, o: ([greedy, i, o], None)))
    for name, ext, argv in [("gzip -6", "gz", ["gzip", "-6", "-c"]),
                            ("gzip -9", "gz", ["gzip", "-9", "-c"]),
                            ("lz4 -1", "lz4", ["lz4", "-1", "-c"]),
                            ("lz4 -9", "lz4", ["lz4", "-9", "-c"]),
                            ("zstd -3", "zst", ["zstd", "-3", "-q", "-c"])]:
        tools.append((name, ext, lambda i, o, a=argv: (a + [i], o)))
    tools.append(("zip -6", "zip", lambda i, o: (["zip", "-6", "-q", "-X", "-", i], o)))
    return tools


def compress_all(bench, inputs, reps, slow_reps):
    """Compression of each input by every tool (the middle size once, for
    the peak RSS); returns {(case, tool): output path} of the last round."""
    outputs = {}
    tools = compressors(bench.build)
    cdir = os.path.join(bench.work, "compressed")
    os.makedirs(cdir, exist_ok=True)
    slow = {"keva -8", "keva -9"}
    # The other kinds and the start-up file are compressed by fewer tools:
    # the levels the goals name, and what the extraction runs read.
    few = {"keva -6", "keva -9", "gzip -6", "gzip -9", "zstd -3", "lz4 -1"}
    used = {"keva -6", "gzip -6", "zstd -3", "lz4 -1"}
    cases = [("small", reps, None), ("mid", 1, None), ("corpus", reps, None), ("start", 1, used)]
    cases += [(kind, reps, few) for kind in KINDS]
    for case, rounds, only in cases:
        src = inputs[case]
        for r in range(rounds):
            for tool, ext, make in tools:
                if only is not None and tool not in only:
                    continue
                if case not in ("small", "mid", "start") and tool in slow and r >= slow_reps:
                    continue
                out = os.path.join(cdir, f"{case}.{tool.replace(' ', '')}.{ext}")
                argv, stdout = make(os.path.basename(src), out)
                log(f"  compress {case} round {r + 1}/{rounds}: {tool}")
                bench.run(case, "c:" + tool, argv, cwd=os.path.dirname(src), stdout=stdout,
                          remove=out)
                outputs[(case, tool)] = out
    return outputs


def convert(kevaexe, kv, exe):
    subprocess.run([kevaexe, kv, exe], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, start_new_session=True)
    return exe


def self_extracting_files(bench, outputs, reference, before=None):
    """The self-extracting files: keva -6 through the converter, and zip
    behind unzipsfx (zip -A fixes the offsets, as unzipsfx wants); with a
    reference build, the corpus's through its converter too, and with the
    build of the commit before, the start-up file's through its."""
    kevaexe = os.path.join(bench.build, "kevaexe")
    sdir = os.path.join(bench.work, "sfx")
    os.makedirs(sdir, exist_ok=True)
    made = {}
    for build, case, who in [(reference, "corpus", "reference"), (before, "start", "before")]:
        if build:
            made[(case, who)] = convert(os.path.join(build, "kevaexe"),
                                        outputs[(case, "keva -6")],
                                        os.path.join(sdir, f"{case}.{who}.exe"))
    for case in ["start"] + list(KINDS):
        made[(case, "kevaexe")] = convert(kevaexe, outputs[(case, "keva -6")],
                                          os.path.join(sdir, f"{case}.exe"))
    for case in ["small", "mid", "corpus"]:
        made[(case, "kevaexe")] = convert(kevaexe, outputs[(case, "keva -6")],
                                          os.path.join(sdir, f"{case}.exe"))
        usfx = os.path.join(sdir, f"{case}.unzipsfx")
        with open(usfx, "wb") as f:
            for part in [shutil.which("unzipsfx"), outputs[(case, "zip -6")]]:
                with open(part, "rb") as p:
                    shutil.copyfileobj(p, f)
        os.chmod(usfx, 0o755)
        subprocess.run(["zip", "-q", "-A", usfx], check=True)
        made[(case, "unzipsfx")] = usfx
    return made


def extract_all(bench, term, outputs, sfx, inputs, reps):
    """Each extractor writes the original file; the self-extracting files
    create it under its recorded name, the others write standard output to
    a file. The first round checks every output against the original."""
    xdir = os.path.join(bench.work, "extract")
    os.makedirs(xdir, exist_ok=True)
    for case in ["corpus", "small", "mid"]:
        src = inputs[case]
        name = os.path.basename(src)
        target = os.path.join(xdir, name)
        runs = [
            ("kevasfx, no terminal", lambda: bench.run(
                case, "x:kevasfx, no terminal", [sfx[(case, "kevaexe")]], cwd=xdir,
                stdin=os.path.join(bench.work, "key"), remove=target)),
            ("kevasfx, tmux", lambda: run_in_terminal(
                bench, term, case, "x:kevasfx, tmux", sfx[(case, "kevaexe")], xdir, target)),
            ("unzipsfx", lambda: bench.run(
                case, "x:unzipsfx", [sfx[(case, "unzipsfx")], "-qq"], cwd=xdir, remove=target)),
        ]
        for tool, source in [("gzip -dc", "gzip -6"), ("lz4 -dc", "lz4 -1"),
                             ("zstd -dc", "zstd -3")]:
            argv = tool.split() + [outputs[(case, source)]]
            runs.append((tool, lambda t=tool, a=argv: bench.run(
                case, "x:" + t, a, cwd=xdir, stdout=target, remove=target)))
        if case == "corpus":  # keva's own decoding, beside the self-extractor's
            kv = outputs[(case, "keva -6")]
            runs += [
                ("kevasfx -t", lambda: bench.run(
                    case, "x:kevasfx -t", [sfx[(case, "kevaexe")], "-t"], cwd=xdir,
                    stdin=os.path.join(bench.work, "key"))),
                ("keva -d", lambda kv=kv: bench.run(
                    case, "x:keva -d", [os.path.join(bench.build, "keva"), "-d", "-q", "-c", kv],
                    cwd=xdir, stdout=target, remove=target)),
                ("keva -t", lambda kv=kv: bench.run(
                    case, "x:keva -t", [os.path.join(bench.build, "keva"), "-t", "-q", kv],
                    cwd=xdir)),
            ]
        rounds = reps
        if case == "mid":
            runs, rounds = runs[:1], 1  # the self-extractor's peak RSS at a third size
        for r in range(rounds):
            for tool, go in runs:
                log(f"  extract {case} round {r + 1}/{rounds}: {tool}")
                go()
                if r == 0 and tool not in ("kevasfx -t", "keva -t") and not same_file(target, src):
                    sys.exit(f"bench: {tool} did not rebuild the {case} file")
        if os.path.exists(target):
            os.unlink(target)
    # The other kinds of data: the self-extractor without a terminal against
    # the others; the start-up file, many times, also by the self-extractor
    # of the commit before this round's work, when built.
    for case in list(KINDS) + ["start"]:
        src = inputs[case]
        target = os.path.join(xdir, os.path.basename(src))
        runs = [("kevasfx, no terminal", lambda c=case, t=target: bench.run(
            c, "x:kevasfx, no terminal", [sfx[(c, "kevaexe")]], cwd=xdir,
            stdin=os.path.join(bench.work, "key"), remove=t))]
        if case == "start" and ("start", "before") in sfx:
            runs.append(("kevasfx before", lambda t=target: bench.run(
                "start", "x:kevasfx before", [sfx[("start", "before")]], cwd=xdir,
                stdin=os.path.join(bench.work, "key"), remove=t)))
        for tool, source in [("gzip -dc", "gzip -6"), ("lz4 -dc", "lz4 -1"),
                             ("zstd -dc", "zstd -3")]:
            argv = tool.split() + [outputs[(case, source)]]
            runs.append((tool, lambda c=case, a=argv, tool=tool, t=target: bench.run(
                c, "x:" + tool, a, cwd=xdir, stdout=t, remove=t)))
        rounds = reps * 5 if case == "start" else reps
        for r in range(rounds):
            for tool, go in runs:
                log(f"  extract {case} round {r + 1}/{rounds}: {tool}")
                go()
                if r == 0 and not same_file(target, src):
                    sys.exit(f"bench: {tool} did not rebuild the {case} file")
        if os.path.exists(target):
            os.unlink(target)


GIANT_COPIES = 16  # the 1 GiB input of the thread runs: the corpus, 16 times


def thread_scaling(bench, inputs, reps, before):
    """keva -6 on 1 GiB with one thread and with one for every processor,
    not pinned; also -T4, once, for the same bytes; and the commit before's
    keva, once, for the size that one thread made before pieces."""
    giant = inputs["giant"]
    with open(inputs["corpus"], "rb") as f:
        corpus = f.read()
    with open(giant, "wb") as f:
        for _ in range(GIANT_COPIES):
            f.write(corpus)
    keva = os.path.join(bench.build, "keva")
    tdir = os.path.join(bench.work, "threads")
    os.makedirs(tdir, exist_ok=True)
    made = {}
    runs = [(f"keva -6 -T{n}", [keva, "-6", f"-T{n}", "-q", "-c", giant], r)
            for r in range(reps) for n in (1, 0)] + [("keva -6 -T4", [keva, "-6", "-T4", "-q",
                                                                      "-c", giant], 0)]
    if before:
        runs.append(("before: keva -6", [os.path.join(before, "keva"), "-6", "-q", "-c", giant], 0))
    for tool, argv, r in runs:
        out = os.path.join(tdir, tool.replace(" ", "").replace(":", "") + ".kv")
        log(f"  threads round {r + 1}: {tool}")
        bench.run("giant", "t:" + tool, argv, cwd=tdir, stdout=out, remove=out, pinned=False)
        made[tool] = out
    sizes = {tool: os.path.getsize(path) for tool, path in made.items()}
    same = same_file(made["keva -6 -T1"], made["keva -6 -T0"]) and same_file(
        made["keva -6 -T1"], made["keva -6 -T4"])
    for path in made.values():
        os.unlink(path)
    os.unlink(giant)
    return {"sizes": sizes, "same": same}


def compare_screens(bench, term, sfx, inputs, reference):
    """What the self-extractor sends to the terminal (tmux) while it
    rebuilds the corpus, against the reference build's self-extractor:
    each is run once, untimed, from the same path, so that the two byte
    streams are comparable whole. Gives their sizes, the number of
    progress lines, and whether they are the same."""
    xdir = os.path.join(bench.work, "extract")
    shown = os.path.join(bench.work, "sfx", "shown.exe")  # the name both announce
    target = os.path.join(xdir, os.path.basename(inputs["corpus"]))
    q = lambda s: "'" + s.replace("'", "'\\''") + "'"
    streams = {}
    for who in ("kevaexe", "reference"):
        shutil.copyfile(sfx[("corpus", who)], shown)
        os.chmod(shown, 0o755)
        log(f"  terminal bytes: {who}")
        streams[who] = term.recorded(
            f"cd {q(xdir)} && rm -f {q(target)} && clear && "
            f"{q(bench.measure)} -k y -o /dev/null {q(shown)}",
            os.path.join(bench.work, f"terminal.{who}"))
        if not same_file(target, inputs["corpus"]):
            sys.exit(f"bench: the {who} self-extractor did not rebuild the corpus in tmux")
    os.unlink(shown)
    os.unlink(target)
    with open(os.path.join(reference, "..", "commit")) as f:
        commit = f.read().strip()
    return {"same": streams["kevaexe"] == streams["reference"], "reference": commit[:10],
            "bytes": len(streams["kevaexe"]), "reference_bytes": len(streams["reference"]),
            "lines": streams["kevaexe"].count(b"left to decompress")}


def convert_all(bench, outputs, reps):
    """The converter against cat of the stored self-extractor and the KEVA
    file, both writing a new file."""
    kevaexe = os.path.join(bench.build, "kevaexe")
    stub = os.path.join(bench.build, "kevasfx")
    odir = os.path.join(bench.work, "convert")
    os.makedirs(odir, exist_ok=True)
    for case in ["small", "mid", "corpus"]:
        kv = outputs[(case, "keva -6")]
        a, b = os.path.join(odir, "a.exe"), os.path.join(odir, "b.exe")
        for r in range(reps if case != "mid" else 1):
            bench.run(case, "v:kevaexe", [kevaexe, kv, a], cwd=odir, remove=a)
            bench.run(case, "v:cat", ["cat", stub, kv], cwd=odir, stdout=b, remove=b)
        if not same_file(a, b):
            sys.exit("bench: the converter's output differs from cat's")
        os.unlink(a)
        os.unlink(b)


def stub_sizes(bench):
    """Sizes of the stored self-extractor and of the others' heads; where
    the bytes of ours go, by section."""
    stub = os.path.join(bench.build, "kevasfx")
    mdir = os.path.join(bench.work, "makeself")
    os.makedirs(os.path.join(mdir, "d"), exist_ok=True)
    with open(os.path.join(mdir, "d", "x"), "wb") as f:
        f.write(b"x\n")
    run_file = os.path.join(mdir, "x.run")
    subprocess.run(["makeself", "--gzip", "--quiet", os.path.join(mdir, "d"), run_file, "bench",
                    "true"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(run_file, "rb") as f:
        head = f.read()
    payload = int(head.split(b'filesizes="', 1)[1].split(b'"', 1)[0])
    sections = subprocess.run(["size", "-A", "kevasfx"], cwd=bench.build, capture_output=True,
                              text=True).stdout
    if not any(line.startswith(".") for line in sections.splitlines()):
        sections = ""  # the build leaves no section headers
    dyn = subprocess.run(["file", "-b", stub], capture_output=True, text=True).stdout.strip()
    sizes = {
        "kevasfx": os.path.getsize(stub),
        "unzipsfx": os.path.getsize(shutil.which("unzipsfx")),
        "makeself": len(head) - payload,
        "sections": sections,
        "segments": loaded_segments(stub),
        "kind": dyn,
    }
    # Stored packed (packer/): the program as linked, before packing,
    # and the packed file's parts. The unpacker ends with the copy of the
    # length stamp, which the stream follows.
    unpacked = os.path.join(bench.build, "stage", "kevasfx.flat")
    with open(stub, "rb") as f:
        packed = f.read()
    tag = packed.find(b"KEVA-LENGTH-STAMP:")
    if os.path.exists(unpacked) and os.path.getsize(unpacked) != len(packed) and tag > 0:
        headers = 64 + 56 * int.from_bytes(packed[56:58], "little")
        sizes["unpacked"] = os.path.getsize(unpacked)
        sizes["unpacked_segments"] = loaded_segments(unpacked)
        sizes["packing"] = {"headers": headers, "unpacker": tag + 36 - headers,
                            "stream": len(packed) - tag - 36}
    return sizes


def loaded_segments(path):
    """(file bytes, memory bytes, flags) of each loaded segment."""
    segments = subprocess.run(["readelf", "-lW", path], capture_output=True, text=True).stdout
    loads = [line.split() for line in segments.splitlines() if line.strip().startswith("LOAD")]
    return [(int(l[4], 16), int(l[5], 16), "".join(l[6:-1])) for l in loads]


# ---------------------------------------------------------------- report

def fmt_int(n):
    return f"{n:,}"


def mbps(size, seconds):
    return size / 1e6 / seconds


def verdict(ok):
    return "met" if ok else "**not met**"


def report(bench, info, outputs, sizes, inputs):
    corpus = inputs["corpus"]
    cs, ss = os.path.getsize(corpus), os.path.getsize(inputs["small"])
    med = bench.median
    lines = []
    add = lines.append
    add("# KEVAEXE benchmark results")
    add("")
    add(f"Made by `bench/run` on {info['date']}: {info['cpu']}, {info['cores']} cores, "
        f"Linux {info['kernel']}, Release build. Times are medians of the repetitions shown "
        "(n), run interleaved; peak RSS is the largest of them. Ratios compare tools measured "
        f"side by side in this run. Inputs and outputs are files in the page cache "
        f"(file system {info.get('fs', 'unknown')}).")
    add("")
    add(f"- corpus: {fmt_int(cs)} bytes (44 MiB of a name-sorted tar of /usr/include, then "
        f"gdb, cmake, perl), sha256 `{info['corpus_sha']}`")
    add(f"- small file: {fmt_int(ss)} bytes (the head of {SMALL_SOURCE}), sha256 "
        f"`{info['small_sha']}`")
    add("")

    add(f"- b, c, d: {fmt_int(CORPUS_BYTES)} bytes each of "
        + ", ".join(f"{KINDS[k]} ({k}, sha256 `{info['kinds_sha'][k][:16]}...`)" for k in KINDS)
        + "; the corpus is a")
    add(f"- every timed program ran on processor {info['pin']} alone; the machine's load "
        f"average (1, 5, 15 min) was {' / '.join(f'{x:.1f}' for x in info['load_before'])} "
        f"before the run and {' / '.join(f'{x:.1f}' for x in info['load_after'])} after it")
    add("")
    lines += speed_goals(bench, info, outputs, sizes)

    # goals
    gz = med("corpus", "x:gzip -dc")
    notty = med("corpus", "x:kevasfx, no terminal")
    tty = med("corpus", "x:kevasfx, tmux")
    size = lambda case, tool: os.path.getsize(outputs[(case, tool)])
    top_vs_greedy = size("corpus", "keva -9") / size("corpus", "keva greedy")
    default_vs_gzip = med("corpus", "c:gzip -6") / med("corpus", "c:keva -6")
    conv_vs_cat = med("corpus", "v:kevaexe") / med("corpus", "v:cat")
    rss = lambda tool: tuple(bench.peak(c, tool) for c in ("small", "mid", "corpus"))
    rss_sfx, rss_conv = rss("x:kevasfx, no terminal"), rss("v:kevaexe")
    rss_kv6, rss_kv9 = rss("c:keva -6"), rss("c:keva -9")
    show = lambda r: " / ".join(f"{x:,}" for x in r) + " KiB"
    # The same: all three within 4 pages. Bounded: the 16 MiB and 64 MiB runs
    # peak within 16 pages or 5% of each other (heap noise), and the small
    # file no higher (it may touch fewer pages of the same fixed storage).
    equal = lambda r: max(r) - min(r) <= 16
    bounded = lambda r: abs(r[1] - r[2]) <= max(64, 0.05 * r[2]) and r[0] <= r[2] + 16
    add("## Goals")
    add("")
    add("| goal | measured | |")
    add("|---|---|---|")
    add(f"| self-extractor at least 3.5x as fast as `gzip -dc` (corpus) | {gz / notty:.2f}x "
        f"({mbps(cs, notty):.0f} vs {mbps(cs, gz):.0f} MB/s) | {verdict(gz / notty >= 3.5)} |")
    add(f"| no slower in a terminal than without (within 5%) | tmux / no terminal = "
        f"{tty / notty:.3f} | {verdict(tty / notty <= 1.05)} |")
    screens = info.get("screens")
    if screens:
        add(f"| the bytes sent to the terminal the same as the per-item self-extractor's "
            f"(commit {screens['reference']}; corpus, tmux) | {screens['bytes']:,} bytes, "
            f"{screens['lines']} progress lines; the reference's {screens['reference_bytes']:,} "
            f"bytes{', the same' if screens['same'] else ', **not the same**'} | "
            f"{verdict(screens['same'])} |")
    add(f"| top level (-9) at least 5% smaller than greedy parsing | -9 / greedy = "
        f"{top_vs_greedy:.3f} ({(1 - top_vs_greedy) * 100:.1f}% smaller; on the 16 MiB of "
        f"headers alone {size('mid', 'keva -9') / size('mid', 'keva greedy'):.3f}) | "
        f"{verdict(top_vs_greedy <= 0.95)} |")
    add(f"| default level (-6) at least as fast as gzip -6 | {default_vs_gzip:.2f}x gzip -6's "
        f"speed | {verdict(default_vs_gzip >= 1)} |")
    add(f"| keva's peak memory independent of input size (4 KiB / 16 MiB / 64 MiB) | "
        f"-6: {show(rss_kv6)}; -9: {show(rss_kv9)}"
        f"{' (bounded)' if bounded(rss_kv6) and bounded(rss_kv9) else ''} | "
        f"{verdict(bounded(rss_kv6) and bounded(rss_kv9))} |")
    add(f"| stored self-extractor at most 8,850 bytes | {sizes['kevasfx']:,} bytes | "
        f"{verdict(sizes['kevasfx'] <= 8850)} |")
    static = "statically linked" in sizes["kind"]
    add(f"| no run-time dependency beyond the kernel | {sizes['kind'].split(',')[0]}, "
        f"{'static' if static else 'dynamic'} | {verdict(static)} |")
    for who, r, cap in [("self-extractor", rss_sfx, " and under 1 MiB"), ("converter", rss_conv, "")]:
        ok = bounded(r) and (not cap or max(r) < 1024)
        how = ("" if not ok else " (the same)" if equal(r)
               else " (bounded; the small file touches fewer pages of the fixed storage)")
        add(f"| {who}'s peak RSS the same for every size{cap} (4 KiB / 16 MiB / 64 MiB) | "
            f"{show(r)}{how} | {verdict(ok)} |")
    add(f"| converter within 1.2x of `cat stub file > out` (corpus) | {conv_vs_cat:.2f}x | "
        f"{verdict(conv_vs_cat <= 1.2)} |")
    add("")

    # 1. extraction
    add("## 1. Extraction (each writes the original file)")
    add("")
    add("| tool | reads | n | corpus s | MB/s | speed vs gzip -dc | peak RSS KiB | "
        "small ms | small peak RSS KiB |")
    add("|---|---|---|---|---|---|---|---|---|")
    for tool, source in EXTRACTION_SOURCES.items():
        t = "x:" + tool
        s = med("corpus", t)
        add(f"| {tool} | {source} | {bench.count('corpus', t)} | {s:.3f} | {mbps(cs, s):.0f} | "
            f"{gz / s:.2f}x | {bench.peak('corpus', t):,} | {med('small', t) * 1e3:.2f} | "
            f"{bench.peak('small', t):,} |")
    add("")

    # 2. compression
    add("## 2. Compression of the corpus")
    add("")
    add("| tool | n | bytes | % of original | vs greedy | s | MB/s | speed vs gzip -6 | "
        "peak RSS KiB | peak RSS KiB, 4 KiB / 16 MiB input | 16 MiB (headers only): vs greedy |")
    add("|---|---|---|---|---|---|---|---|---|---|---|")
    mid_greedy = size("mid", "keva greedy")
    greedy = size("corpus", "keva greedy")
    gz6 = med("corpus", "c:gzip -6")
    for tool, _, _ in compressors(bench.build):
        t = "c:" + tool
        b, s = size("corpus", tool), med("corpus", t)
        add(f"| {tool} | {bench.count('corpus', t)} | {b:,} | {100 * b / cs:.2f} | "
            f"{b / greedy:.3f} | {s:.2f} | {mbps(cs, s):.1f} | {gz6 / s:.2f}x | "
            f"{bench.peak('corpus', t):,} | {bench.peak('small', t):,} / "
            f"{bench.peak('mid', t):,} | {size('mid', tool) / mid_greedy:.3f} |")
    add("")
    add("keva greedy: greedy parsing with every window position searched, MinLen 2 "
        "(bench/keva_greedy.cc on kevalib); keva -1 to -3 parse greedily too, on short hash "
        "chains. zstd -3 and zip -6 make the inputs of the extraction runs.")
    add("")

    # 3. sizes
    add("## 3. Size of the stored self-extractor")
    add("")
    add("| head of every shipped file | bytes | vs kevasfx | needs at run time |")
    add("|---|---|---|---|")
    k = sizes["kevasfx"]
    deps = "the kernel only" if static else "the C library"
    for name, b, needs, how in [
            ("kevasfx (stored self-extractor)", k, deps, "measured"),
            ("unzipsfx (Info-ZIP)", sizes["unzipsfx"], "the C library", "measured"),
            ("makeself header", sizes["makeself"], "sh, tar, gzip", "measured"),
            ("7-Zip console SFX (7zCon.sfx)", SEVEN_ZIP_SFX_BYTES, "the C/C++ libraries",
             "known value, not in Debian")]:
        add(f"| {name} ({how}) | {b:,} | {b / k:.2f}x | {needs} |")
    add("")
    segments = sizes.get("segments", [])
    packing = sizes.get("packing")
    if packing:
        u = sizes["unpacked"]
        add(f"kevasfx is stored packed (packer/), {k / u:.1%} of the program as linked: "
            f"{packing['headers']:,} bytes of ELF and program headers, the unpacker "
            f"{packing['unpacker']:,} (with its parameters and the copy of the length stamp), "
            f"the stream {packing['stream']:,} ({packing['stream'] / u:.1%}). Unpacked, the "
            f"program is {u:,} bytes; its loaded segments (`readelf -l`), the first holding "
            "the ELF and program headers too:")
        add("")
        segments = sizes["unpacked_segments"]
    elif segments:
        add("Where the bytes of kevasfx go: its loaded segments (`readelf -l`), the first "
            "holding the ELF and program headers too; "
            f"{k - sum(f for f, _, _ in segments):,} bytes of the file lie outside them.")
        add("")
    if segments:
        add("| segment | bytes in the file | bytes in memory |")
        add("|---|---|---|")
        for f, m, flags in segments:
            what = "code and constants" if "E" in flags else "data (memory: with .bss)"
            add(f"| {flags}: {what} | {f:,} | {m:,} |")
        add("")
    if sizes["sections"]:
        add("Sections of kevasfx (`size -A`):")
        add("")
        add("```")
        add(sizes["sections"].strip())
        add("```")
        add("")

    # 4. memory
    add("## 4. Peak RSS of the two programs (KiB)")
    add("")
    add("| program | small file (4 KiB) | 16 MiB | corpus (64 MiB) |")
    add("|---|---|---|---|")
    add(f"| self-extractor, no terminal | {rss_sfx[0]:,} | {rss_sfx[1]:,} | {rss_sfx[2]:,} |")
    add(f"| self-extractor, tmux | {bench.peak('small', 'x:kevasfx, tmux'):,} | | "
        f"{bench.peak('corpus', 'x:kevasfx, tmux'):,} |")
    add(f"| converter | {rss_conv[0]:,} | {rss_conv[1]:,} | {rss_conv[2]:,} |")
    add("")

    # 5. converter
    add("## 5. The converter against cat")
    add("")
    add("| input | n | kevaexe ms | cat ms | kevaexe / cat |")
    add("|---|---|---|---|---|")
    for case, label in [("small", "small file's KEVA file"), ("corpus", "corpus's KEVA file")]:
        a, c = med(case, "v:kevaexe"), med(case, "v:cat")
        add(f"| {label} ({os.path.getsize(outputs[(case, 'keva -6')]):,} bytes) | "
            f"{bench.count(case, 'v:kevaexe')} | {a * 1e3:.2f} | {c * 1e3:.2f} | {a / c:.2f}x |")
    add("")
    add("![ratio against speed](results.png)")
    add("")
    return "\n".join(lines)


def speed_goals(bench, info, outputs, sizes):
    """The figures of the speed goals, each a ratio of two tools measured
    side by side, and the extraction of the four kinds of data."""
    med = bench.median
    cases = [("corpus", "a")] + [(k, k) for k in KINDS]
    lines = ["## Speed goals", "", "| goal | measured | |", "|---|---|---|"]
    add = lines.append
    sfx = lambda c: med(c, "x:kevasfx, no terminal")
    vs = lambda other: [sfx(c) / med(c, "x:" + other) for c, _ in cases]
    per = lambda r: ", ".join(f"{name} {x:.2f}" for (_, name), x in zip(cases, r))
    zs, lz = vs("zstd -dc"), vs("lz4 -dc")
    add(f"| extraction at least as fast as `zstd -dc` on a, b, c, d (kevasfx / zstd time, "
        f"check on) | {per(zs)} | {verdict(max(zs) <= 1)} |")
    add(f"| extraction never slower than `lz4 -dc` (kevasfx / lz4 time) | {per(lz)} | "
        f"{verdict(max(lz) <= 1)} |")
    d, t = med("corpus", "x:keva -d") / sfx("corpus"), med("corpus", "x:keva -t") / med(
        "corpus", "x:kevasfx -t")
    add(f"| `keva -d` and `keva -t` within 1.1x of the self-extractor on a (keva -d / kevasfx; "
        f"keva -t / kevasfx -t) | {d:.2f}; {t:.2f} | {verdict(max(d, t) <= 1.1)} |")
    start, gz = med("start", "x:kevasfx, no terminal"), med("start", "x:gzip -dc")
    before = ("start", "x:kevasfx before") in bench.samples
    b = start / med("start", "x:kevasfx before") if before else None
    add(f"| start-up of a {START_BYTES:,}-byte file at most `gzip -dc`'s time, and at most 0.6x "
        f"the commit before this round's | {start * 1e3:.3f} ms, {start / gz:.2f}x gzip -dc "
        f"({gz * 1e3:.3f} ms)" + (f"; {b:.2f}x before ({med('start', 'x:kevasfx before') * 1e3:.3f}"
                                  f" ms)" if before else "; the commit before not built")
        + f" | {verdict(start <= gz and (b is None or b <= 0.6))} |")
    k9 = [med(c, "c:keva -9") / med(c, "c:gzip -9") for c, _ in cases]
    k6 = [med(c, "c:keva -6") / med(c, "c:gzip -6") for c, _ in cases]
    add(f"| `keva -9` at most 3x `gzip -9`'s time on a, b, c, d | {per(k9)} | "
        f"{verdict(max(k9) <= 3)} |")
    add(f"| `keva -6` never slower than `gzip -6` (keva / gzip time) | {per(k6)} | "
        f"{verdict(max(k6) <= 1)} |")
    th = info.get("threads")
    if th:
        t1, t0 = med("giant", "t:keva -6 -T1"), med("giant", "t:keva -6 -T0")
        one = th["sizes"]["keva -6 -T1"]
        was = th["sizes"].get("before: keva -6")
        grew = f"{(one / was - 1) * 100:+.3f}% against the commit before's one thread" if was else ""
        ok = th["same"] and t1 / t0 >= 8 and (not was or abs(one / was - 1) <= 0.005)
        add(f"| `keva -T N` compresses with N threads, the same bytes for every N, at least 8x "
            f"faster at -T0 than -T1 for 1 GiB ({info['cores']} processors), the ratio within "
            f"0.5% | -T1 {t1:.1f} s, -T0 {t0:.1f} s: {t1 / t0:.2f}x; peak RSS "
            f"{bench.peak('giant', 't:keva -6 -T1'):,} / {bench.peak('giant', 't:keva -6 -T0'):,}"
            f" KiB; -T1, -T4, -T0 {'the same bytes' if th['same'] else '**not the same**'}; "
            f"{one:,} bytes{', ' + grew if grew else ''} | {verdict(ok)} |")
    add("")
    add("## Extraction of the four kinds of data (64 MiB each, each writes the file)")
    add("")
    add("| tool | " + " | ".join(f"{n} s | {n} MB/s" for _, n in cases) + " |")
    add("|---|" + "---|---|" * len(cases))
    for tool in ["kevasfx, no terminal", "gzip -dc", "lz4 -dc", "zstd -dc"]:
        cells = [f"{med(c, 'x:' + tool):.3f} | {mbps(CORPUS_BYTES, med(c, 'x:' + tool)):.0f}"
                 for c, _ in cases]
        add(f"| {tool} | " + " | ".join(cells) + " |")
    add("")
    add("| compression, s (KEVA or output bytes) | " + " | ".join(n for _, n in cases) + " |")
    add("|---|" + "---|" * len(cases))
    for tool in ["keva -6", "keva -9", "gzip -6", "gzip -9", "zstd -3", "lz4 -1"]:
        cells = [f"{med(c, 'c:' + tool):.2f} ({os.path.getsize(outputs[(c, tool)]):,})"
                 for c, _ in cases]
        add(f"| {tool} | " + " | ".join(cells) + " |")
    add("")
    return lines


EXTRACTION_SOURCES = {"kevasfx, no terminal": "keva -6", "kevasfx, tmux": "keva -6",
                      "unzipsfx": "zip -6", "gzip -dc": "gzip -6", "lz4 -dc": "lz4 -1",
                      "zstd -dc": "zstd -3"}


def place_labels(points, xr, yr, width=490, height=470, cw=7.4, ch=14):
    """Where to put the label of each point (name, x, y) on a log-x panel of
    about width x height pixels, as the data coordinates of the label's left
    end: places are tried in a fixed order beside the point (cw and ch the
    pixels of a label character), and the first that overlaps neither
    another label nor a point wins. Points that nearly coincide share one
    label, "a / b". Returns (label, x, y) for each point; "" for none."""
    lx0, lx1 = math.log10(xr[0]), math.log10(xr[1])
    pix = [((math.log10(x) - lx0) / (lx1 - lx0) * width, (y - yr[0]) / (yr[1] - yr[0]) * height)
           for _, x, y in points]
    dots = [(px - 5, py - 5, px + 5, py + 5) for px, py in pix]
    names = [p[0] for p in points]
    span = [(px, px) for px, _ in pix]  # leftmost and rightmost point a label stands for
    for i in range(len(points)):
        for j in range(i):
            if names[i] and names[j] and math.dist(pix[i], pix[j]) < 10:
                names[j], names[i] = f"{names[j]} / {names[i]}", ""
                span[j] = (min(span[j][0], pix[i][0]), max(span[j][1], pix[i][0]))
                break
    labels = []
    hit = lambda b, c: not (b[2] <= c[0] or c[2] <= b[0] or b[3] <= c[1] or c[3] <= b[1])
    pad = lambda b: (b[0] - 1.5 * cw, b[1], b[2] + 1.5 * cw, b[3])  # neighbours stay apart
    anchors = [(x, y) for _, x, y in points]
    # Off-curve points (greedy parsing) first, so that their labels sit next
    # to them rather than to a neighbour on the curve.
    for i in sorted(range(len(points)), key=lambda i: "greedy" not in names[i]):
        name, py = names[i], pix[i][1]
        n = len(name)
        if not n:
            continue
        tries = [(dx, dy) for dy in (0.5, -0.9, 1.5, -1.9, 2.5, -2.9, 3.5, -3.9)
                 for dx in (0.8, -n - 0.8)]
        best, best_hits, best_box = None, None, None
        for dx, dy in tries:
            px = span[i][1] if dx > 0 else span[i][0]
            box = (px + dx * cw, py + dy * ch - ch / 2, px + (dx + n) * cw, py + dy * ch + ch / 2)
            inside = box[0] >= cw and box[2] <= width - cw and box[1] >= 0 and box[3] <= height
            hits = (sum(hit(box, d) for d in dots) + sum(hit(pad(box), l) for l in labels)
                    + (0 if inside else 10))
            if best_hits is None or hits < best_hits:
                best, best_hits, best_box = (px + dx * cw, py + dy * ch), hits, box
            if hits == 0:
                break
        labels.append(best_box)
        ax, ay = best
        anchors[i] = (10 ** (lx0 + ax / width * (lx1 - lx0)), yr[0] + ay / height * (yr[1] - yr[0]))
    return [(name, x, y) for name, (x, y) in zip(names, anchors)]


KEVA_BLUE, GREEDY_GREEN, OTHER_RED = 0x2060c0, 0x20a040, 0xc04020


def panel(points, title, xlabel, first_label, line=None, pad=2):
    """The gnuplot lines of one panel: points (label, x, y, colour, point
    type), each with its placed label, and an optional line through the
    points whose indexes line lists (keva's levels in order)."""
    xs, ys = [p[1] for p in points], [p[2] for p in points]
    xr = (10 ** (math.floor(math.log10(min(xs)) * 4 - 1) / 4),
          10 ** (math.ceil(math.log10(max(xs)) * 4 + 2) / 4))
    yr = (math.floor(min(ys) - pad), math.ceil(max(ys) + pad))
    lines = [f'set title "{title}"', f'set xlabel "{xlabel}"',
             f"set xrange [{xr[0]:.4g}:{xr[1]:.4g}]", f"set yrange [{yr[0]}:{yr[1]}]",
             "unset label"]
    named = [(p[0], p[1], p[2]) for p in points]
    for i, (name, x, y) in enumerate(place_labels(named, xr, yr)):
        if name:
            lines.append(f'set label {first_label + i} "{name}" at {x:.5g},{y:.5g} left '
                         'font "Sans,10"')
    data = "\n".join(f"{x:.4g} {y:.4g} {c} {pt}" for _, x, y, c, pt in points)
    lines.append(f"$P{first_label} << EOD\n{data}\nEOD")
    plots = []
    if line:
        path = "\n".join(f"{points[i][1]:.4g} {points[i][2]:.4g}" for i in line)
        lines.append(f"$L{first_label} << EOD\n{path}\nEOD")
        plots.append(f"$L{first_label} using 1:2 with lines lw 1.5 lc rgb '#{KEVA_BLUE:06x}' "
                     "title 'keva -1 to -9'")
    plots.append(f"$P{first_label} using 1:2:4:3 with points pt variable ps 1.4 "
                 "lc rgb variable notitle")
    lines.append("plot " + ", ".join(plots))
    return "\n".join(lines)


def plot(bench, outputs, corpus, png):
    """Compressed size against speed: compression on the left, extraction
    on the right, one labelled point per tool."""
    cs = os.path.getsize(corpus)
    pct = lambda tool: 100 * os.path.getsize(outputs[("corpus", tool)]) / cs
    comp, levels = [], []
    for tool, _, _ in compressors(bench.build):
        speed = mbps(cs, bench.median("corpus", "c:" + tool))
        if tool.startswith("keva -"):
            levels.append(len(comp))
            comp.append((tool, speed, pct(tool), KEVA_BLUE, 7))
        elif tool.startswith("keva"):
            comp.append((tool, speed, pct(tool), GREEDY_GREEN, 5))
        else:
            comp.append((tool, speed, pct(tool), OTHER_RED, 7))
    close = [p for p in comp if p[0].startswith("keva")]
    # The overview names only the ends of keva's curve; the close up names all.
    overview = [("" if p[0].startswith("keva -") and p[0] not in ("keva -1", "keva -9") else p[0],)
                + p[1:] for p in comp]
    ext = [(tool, mbps(cs, bench.median("corpus", "x:" + tool)), pct(source),
            KEVA_BLUE if tool.startswith("keva") else OTHER_RED, 7)
           for tool, source in EXTRACTION_SOURCES.items()]
    script = "\n".join([
        'set terminal pngcairo size 1800,600 font "Sans,11"',
        f'set output "{png}"',
        'set multiplot layout 1,3 title "KEVA (blue) against other tools on the 64 MiB corpus: '
        'lower right is better"',
        "set logscale x", "set grid", "set key top left box opaque",
        'set ylabel "compressed size, % of original"',
        panel(overview, "Compression",
              "compression speed, MB/s of input (log)", 1, levels),
        "set key off",
        panel(close, "keva close up", "compression speed, MB/s of input (log)", 50,
              list(range(len(close) - 1)), pad=0.3),
        panel(ext, "Extraction (each writes a file)", "extraction speed, MB/s of output (log)", 100),
        "unset multiplot", ""])
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


# ---------------------------------------------------------------- main

def measure_everything(args, build, work, inputs):
    """Makes the inputs and runs every comparison; returns what the report
    needs, also kept in the work dir (samples.json) for --report-only."""
    corpus, small = inputs["corpus"], inputs["small"]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "input"))
    make_corpus(corpus)
    make_prefix(SMALL_SOURCE, small, SMALL_BYTES)
    make_prefix(corpus, inputs["mid"], MID_BYTES)
    make_prefix(SMALL_SOURCE, inputs["start"], START_BYTES)
    make_text(inputs["b"])
    make_packed(inputs["c"])
    write_cut(bytes(CORPUS_BYTES), inputs["d"], "zeros")
    with open(os.path.join(work, "key"), "wb") as f:
        f.write(b"y")
    info = {
        "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
        "cpu": next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo")
                     if l.startswith("model name")), platform.processor()),
        "cores": os.cpu_count(),
        "kernel": platform.release(),
        "fs": subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True,
                             text=True).stdout.strip(),
        "corpus_sha": sha256(corpus),
        "small_sha": sha256(small),
        "kinds_sha": {kind: sha256(inputs[kind]) for kind in KINDS},
        "load_before": os.getloadavg(),
        "pin": PIN_CPU,
    }
    print(f"corpus {os.path.getsize(corpus)} bytes, sha256 {info['corpus_sha']}", flush=True)
    print(f"small file {os.path.getsize(small)} bytes, sha256 {info['small_sha']}", flush=True)

    bench = Bench(build, work)
    log("compression")
    outputs = compress_all(bench, inputs, args.compress_reps, args.slow_reps)
    sfx = self_extracting_files(bench, outputs, args.reference, args.before)
    log("extraction")
    term = Terminal()
    try:
        extract_all(bench, term, outputs, sfx, inputs, args.reps)
        if args.reference:
            info["screens"] = compare_screens(bench, term, sfx, inputs, args.reference)
    finally:
        term.close()
    log("threads")
    info["threads"] = thread_scaling(bench, inputs, args.slow_reps, args.before)
    log("converter")
    convert_all(bench, outputs, args.reps * 2)
    sizes = stub_sizes(bench)
    info["load_after"] = os.getloadavg()
    with open(os.path.join(work, "samples.json"), "w") as f:
        json.dump({"info": info, "sizes": sizes,
                   "outputs": [[c, t, p] for (c, t), p in outputs.items()],
                   "samples": [[c, t, v] for (c, t), v in bench.samples.items()]}, f)
    return bench, info, outputs, sizes


def load_measurements(build, work):
    with open(os.path.join(work, "samples.json")) as f:
        saved = json.load(f)
    bench = Bench(build, work)
    bench.samples = {(c, t): v for c, t, v in saved["samples"]}
    outputs = {(c, t): p for c, t, p in saved["outputs"]}
    sizes = saved["sizes"]
    if "segments" not in sizes:  # measured before the bench looked at segments
        sizes = stub_sizes(bench)
    return bench, saved["info"], outputs, sizes


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True, help="the Release binary dir")
    ap.add_argument("--out", required=True, help="where results.md and results.png go")
    ap.add_argument("--reps", type=int, default=9, help="rounds of the fast runs")
    ap.add_argument("--compress-reps", type=int, default=5, help="rounds of compression")
    ap.add_argument("--slow-reps", type=int, default=3, help="rounds of keva -8 and -9")
    ap.add_argument("--reference", help="the binary dir of the reference build, whose "
                    "self-extractor's bytes on the terminal are compared with ours")
    ap.add_argument("--before", help="the binary dir of the build of the commit before this "
                    "round's work, whose self-extractor's start-up is measured beside ours")
    ap.add_argument("--report-only", action="store_true",
                    help="write the table and plot again from the last run's measurements")
    args = ap.parse_args()

    started = time.monotonic()
    build = os.path.abspath(args.build)
    args.reference = args.reference and os.path.abspath(args.reference)
    args.before = args.before and os.path.abspath(args.before)
    work = os.path.join(build, "bench-work")
    inputs = {name: os.path.join(work, "input", name)
              for name in ("corpus", "small", "mid", "start", "giant") + tuple(KINDS)}
    if args.report_only:
        bench, info, outputs, sizes = load_measurements(build, work)
    else:
        bench, info, outputs, sizes = measure_everything(args, build, work, inputs)

    text = report(bench, info, outputs, sizes, inputs)
    os.makedirs(args.out, exist_ok=True)
    results = os.path.join(args.out, "results.md")
    text += kept_qemu_section(results)
    with open(results, "w") as f:
        f.write(text)
    plot(bench, outputs, inputs["corpus"], os.path.join(os.path.abspath(args.out), "results.png"))
    print(text)
    log(f"bench: done in {time.monotonic() - started:.0f} s; wrote "
        f"{os.path.join(args.out, 'results.md')} and results.png")


if __name__ == "__main__":
    main()
