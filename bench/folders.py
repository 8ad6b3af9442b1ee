#!/usr/bin/env python3
"""bench/folders.py: extraction of a folder, side by side in one run.

A copy of /usr/include is packed three ways: by keva --sfx (the folder's
self-extracting file), by makeself (gzip, extracted with --target and no
progress, the command not run) and by Info-ZIP's zip behind unzipsfx; each
is extracted into an empty folder, in turn, several times, and the medians
and ratios are printed as a Markdown table and written to
bench/results-folders.md. The goals: the self-extracting file at least as
fast as makeself, and at least twice as fast as unzipsfx.

Until the self-extractor of the build can extract folders (it then writes
include.tar, as a reader of the record's version 1 does), the row of keva
measures keva -d of the same KEVA file instead, and the table says so.

  bench/folders.py [--build out] [--reps 7] [--out bench/results-folders.md]
Not part of the tests; needs makeself, zip and unzipsfx (Debian: makeself,
zip, unzip).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, cwd):
    subprocess.run(argv, cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def timed(argv, cwd):
    """Seconds that argv takes in cwd, an empty folder made for it."""
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    start = time.perf_counter()
    run(argv, cwd)
    return time.perf_counter() - start


def pack(work, build, tree):
    """The three packed files of tree, and how each is extracted."""
    keva = os.path.join(build, "keva")
    sfx = os.path.join(work, "include.exe")
    run([keva, "-q", "-f", "--sfx", "-o", sfx, tree], work)
    kv = os.path.join(work, "include.kv")
    run([keva, "-q", "-f", "-o", kv, tree], work)
    mk = os.path.join(work, "include.run")
    run(["makeself", "--gzip", "--quiet", "--noprogress", tree, mk, "bench", "true"], work)
    zipped = os.path.join(work, "include.zip")
    run(["zip", "-q", "-r", "-y", "-6", zipped, "include"], work)
    usfx = os.path.join(work, "include.unzipsfx")
    with open(usfx, "wb") as out:
        for part in (shutil.which("unzipsfx"), zipped):
            with open(part, "rb") as f:
                shutil.copyfileobj(f, out)
    os.chmod(usfx, 0o755)
    run(["zip", "-q", "-A", usfx], work)
    # Does the self-extractor rebuild the folder, or write its tar?
    probe = os.path.join(work, "probe")
    timed([sfx, "-y", "-q"], probe)
    folders = os.path.isdir(os.path.join(probe, "include"))
    keva_row = (("keva --sfx (self-extracting file)", [sfx, "-y", "-q"]) if folders else
                ("keva -d (the self-extractor cannot extract folders yet)", [keva, "-q", "-d", kv]))
    sizes = {keva_row[0]: os.path.getsize(sfx if folders else kv),
             "makeself (gzip, --target)": os.path.getsize(mk),
             "unzipsfx (Info-ZIP, zip -6)": os.path.getsize(usfx)}
    return [keva_row,
            ("makeself (gzip, --target)",
             [mk, "--quiet", "--noexec", "--noprogress", "--target", "include"]),
            ("unzipsfx (Info-ZIP, zip -6)", [usfx, "-qq"])], sizes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="out")
    ap.add_argument("--reps", type=int, default=7)
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__),
                                                  "results-folders.md"))
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    for tool in ("makeself", "zip", "unzipsfx"):
        if not shutil.which(tool):
            sys.exit(f"bench/folders.py: {tool} is missing (Debian: makeself, zip, unzip)")
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="keva-folders-") as work:
        tree = os.path.join(work, "include")
        shutil.copytree("/usr/include", tree, symlinks=True)
        files = sum(len(f) for _, _, f in os.walk(tree))
        tar_bytes = int(subprocess.run(["sh", "-c", "tar -cf - include | wc -c"], cwd=work,
                                       capture_output=True, text=True, check=True).stdout)
        rows, sizes = pack(work, build, tree)
        times = {name: [] for name, _ in rows}
        for _ in range(args.reps):  # interleaved, so that a drift of the machine hits all alike
            for name, argv in rows:
                times[name].append(timed(argv, os.path.join(work, "x")))
        load = os.getloadavg()[0]
    ours = statistics.median(times[rows[0][0]])
    lines = [
        f"Extraction of a copy of /usr/include ({files} files, a tar of {tar_bytes} bytes), "
        f"median of {args.reps} runs each, interleaved; the programs of {args.build}; "
        f"load average {load_before:.2f} before, {load:.2f} after (of {os.cpu_count()} "
        "processors).",
        "",
        "| extraction | size (bytes) | median (s) | keva's time as a share of it |",
        "|---|---:|---:|---:|",
    ]
    for name, _ in rows:
        med = statistics.median(times[name])
        lines.append(f"| {name} | {sizes[name]} | {med:.3f} | {ours / med:.2f} |")
    lines += ["", "Goals: at most 1.00 of makeself's time, at most 0.50 of unzipsfx's."]
    text = "\n".join(lines) + "\n"
    print(text, end="")
    with open(args.out, "w") as f:
        f.write("# Folders: extraction side by side\n\n`bench/folders.py`\n\n" + text)


if __name__ == "__main__":
    main()
