#!/usr/bin/env python3
"""Measures what the flushes of a directory drive cost a whole run of quorvel. Run by hand:

    bench/directory_flush_bench.py [--lines N] [--runs N] [--directory DIR] [path/to/quorvel]

A directory drive is durable as a DOS drive is: a written file is flushed (fsync) when it is
closed, and a directory after each name made, renamed or removed in it. The rewrite of CONFIG.SYS
makes one file and two renames, so a run waits for the disk a few times. quorvel answers "C",
Enter, Enter, Enter with --keys, on a fresh drive each run, in two ways taking turns: as built,
and with fsync and fdatasync made to return at once (a library preloaded for the purpose, built
here with cc). Medians of wall-clock time are compared; the flushes of one run are counted with
strace when it is there. The drive lies in DIR (default: a new directory below the current one,
since /tmp may be a tmpfs, where a flush costs nothing).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

NO_FLUSH_SOURCE = r"""
int fsync(int fd) { (void)fd; return 0; }
int fdatasync(int fd) { (void)fd; return 0; }
"""


def build_no_flush(folder):
    source = os.path.join(folder, "no_flush.c")
    library = os.path.join(folder, "no_flush.so")
    with open(source, "w") as f:
        f.write(NO_FLUSH_SOURCE)
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", library, source], check=True)
    return library


def prepare(drive, lines):
    shutil.rmtree(drive, ignore_errors=True)
    os.makedirs(os.path.join(drive, "TARPIN"))
    config = b"FILES=30\r\n" + b"".join(b"REM line %d\r\n" % n for n in range(lines)) + \
        b"DEVICE=C:\\DOS\\HIMEM.SYS\r\n"
    with open(os.path.join(drive, "CONFIG.SYS"), "wb") as f:
        f.write(config)
    with open(os.path.join(drive, "TARPIN", "TARPIN.SYS"), "wb") as f:
        f.write(b"driver")


def one_run(quorvel, drive, environment):
    command = [quorvel, "--drive", "C=" + drive, "--keys", "c{Enter}{Enter}{Enter}"]
    start = time.perf_counter()
    result = subprocess.run(command, cwd=os.path.join(drive, "TARPIN"), env=environment,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if result.returncode != 0 or not os.path.exists(os.path.join(drive, "CONFIG.TRP")):
        sys.exit(f"quorvel failed: {result.returncode} {result.stderr.decode()}")
    return seconds


def flushes_of_one_run(quorvel, drive, lines):
    if shutil.which("strace") is None:
        return None
    prepare(drive, lines)
    summary = os.path.join(os.path.dirname(drive), "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-o", summary, "-e", "trace=fsync,fdatasync", quorvel,
                    "--drive", "C=" + drive, "--keys", "c{Enter}{Enter}{Enter}"],
                   cwd=os.path.join(drive, "TARPIN"), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    counts = {}
    with open(summary) as f:
        for line in f:
            fields = line.split()
            if fields and fields[-1] in ("fsync", "fdatasync"):
                counts[fields[-1]] = int(fields[3])
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("quorvel", nargs="?", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "quorvel"))
    parser.add_argument("--lines", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--directory", default=os.getcwd())
    options = parser.parse_args()
    quorvel = os.path.abspath(options.quorvel)
    with tempfile.TemporaryDirectory(dir=options.directory, prefix="quorvel-flush-") as folder:
        drive = os.path.join(folder, "c")
        no_flush = dict(os.environ, LD_PRELOAD=build_no_flush(folder))
        times = {"as built": [], "flushes skipped": []}
        for _ in range(options.runs):
            for name, environment in (("as built", None), ("flushes skipped", no_flush)):
                prepare(drive, options.lines)
                times[name].append(one_run(quorvel, drive, environment))
        counts = flushes_of_one_run(quorvel, drive, options.lines)
    kind = subprocess.run(["stat", "-f", "-c", "%T", options.directory], capture_output=True,
                          text=True).stdout.strip()
    print(f"directory drive on {kind}: CONFIG.SYS of {options.lines} lines, "
          f"medians of {options.runs} runs")
    for name, runs in times.items():
        print(f"  {name:16} {1000 * statistics.median(runs):8.1f} ms")
    cost = statistics.median(times["as built"]) - statistics.median(times["flushes skipped"])
    print(f"  the flushes cost {1000 * cost:.1f} ms a run")
    if counts is not None:
        print("  flushes of one run: " +
              ", ".join(f"{n} {name}" for name, n in sorted(counts.items())))


if __name__ == "__main__":
    main()
