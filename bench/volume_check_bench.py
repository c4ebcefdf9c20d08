#!/usr/bin/env python3
"""Measures what the whole-volume check before the first write costs on a large image: an 8 GB
FAT32 image (sparse, 4 KiB clusters) holding 10,000 files in 100 directories, next to a small
FAT32 image that holds only the drive's own files. Run by hand:

    bench/volume_check_bench.py [--runs N] [path/to/quorvel]   (default: build/quorvel)

Both images hold the same CONFIG.SYS and driver, and quorvel makes the same whole run on each
(with --keys: drive C, the parameters found, yes to deleting the old backup). The difference of
the medians is what the large volume costs: mounting it and checking it, both metadata only.
`fsck.fat -n` over the large image, in the same run and in turns with the others, is the
yardstick. Each run gets a fresh copy of its image (a sparse copy, made before the clock starts).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n"
KEYS = "c{Enter}{Enter}y{Enter}y{Enter}"


def sh(*command):
    subprocess.run(command, check=True, capture_output=True, env=ENV)


def make_image(path, megabytes, files, work):
    with open(path, "wb") as f:
        f.truncate(megabytes << 20)
    sh("mkfs.fat", "-F", "32", "-s", "8", path)
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "TARPIN"))
    with open(os.path.join(tree, "TARPIN", "TARPIN.SYS"), "wb") as f:
        f.write(b"driver")
    with open(os.path.join(tree, "CONFIG.SYS"), "wb") as f:
        f.write(CONFIG)
    for n in range(files):
        directory = os.path.join(tree, f"DIR{n // 100:03d}")
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, f"F{n % 100:04d}.TXT"), "wb") as f:
            f.write(b"file %d\r\n" % n)
    sh("mcopy", "-s", "-i", path, *[os.path.join(tree, name) for name in os.listdir(tree)],
       "::/")
    shutil.rmtree(tree)


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL)
    return time.perf_counter() - start, result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quorvel", nargs="?", default="build/quorvel")
    parser.add_argument("--runs", type=int, default=9)
    options = parser.parse_args()
    quorvel = os.path.abspath(options.quorvel)
    with tempfile.TemporaryDirectory(prefix="quorvel-check-bench-") as work:
        large, small = os.path.join(work, "large.img"), os.path.join(work, "small.img")
        print("making an 8 GB FAT32 image with 10,000 files ...", file=sys.stderr)
        make_image(large, 8192, 10_000, work)
        make_image(small, 260, 0, work)
        copy = os.path.join(work, "run.img")
        times = {"small image": [], "8 GB image": [], "fsck.fat -n, 8 GB": []}
        for _ in range(options.runs):
            for name, image in (("small image", small), ("8 GB image", large)):
                subprocess.run(["cp", "--sparse=always", image, copy], check=True)
                seconds, code = timed([quorvel, "--drive", "C=" + copy, "--start", "C:\\TARPIN",
                                       "--keys", KEYS])
                if code != 0:
                    sys.exit(f"quorvel ended with {code} on the {name}")
                times[name].append(seconds)
            seconds, _ = timed(["fsck.fat", "-n", large])
            times["fsck.fat -n, 8 GB"].append(seconds)
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, median in medians.items():
            print(f"{name:>20}: {median * 1000:8.1f} ms (median of {options.runs})")
        extra = medians["8 GB image"] - medians["small image"]
        print(f"{'the large volume':>20}: {extra * 1000:8.1f} ms more, "
              f"{extra / medians['fsck.fat -n, 8 GB']:.2f} x fsck.fat -n")


if __name__ == "__main__":
    main()
