#!/usr/bin/env python3
"""Measures how long quorvel takes from its start to the first prompt on a FAT image drive C:,
next to a directory drive and to starting `true`. Run by hand:

    bench/image_start_bench.py [--runs N] [path/to/quorvel]   (default: build/quorvel)

Each run starts quorvel with --keys "{Esc}": it mounts the drives, starts the emulated PC, reaches
the drive prompt and leaves at the first key. The median wall-clock time of the runs is printed;
the image is a FAT16 volume made with mkfs.fat and filled with mtools, opened for writing.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def timed(argv):
    start = time.perf_counter()
    result = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    # ESC at the drive prompt ends the run with exit code 1.
    if result.returncode not in (0, 1):
        sys.exit(f"{' '.join(argv)}: exit code {result.returncode}: {result.stderr.decode()}")
    return seconds


def median_ms(argv, runs):
    timed(argv)  # the first run pays for the program's pages being read
    return 1000 * statistics.median(timed(argv) for _ in range(runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("quorvel", nargs="?", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "quorvel"))
    parser.add_argument("--runs", type=int, default=51)
    args = parser.parse_args()
    quorvel = os.path.abspath(args.quorvel)
    if shutil.which("mkfs.fat") is None or shutil.which("mcopy") is None:
        sys.exit("mkfs.fat and mcopy are needed (dosfstools, mtools)")
    with tempfile.TemporaryDirectory(prefix="quorvel-start-bench-") as root:
        directory = os.path.join(root, "c")
        os.makedirs(os.path.join(directory, "TARPIN"))
        for path, data in ((os.path.join(directory, "CONFIG.SYS"), b"FILES=30\r\n"),
                           (os.path.join(directory, "TARPIN", "TARPIN.SYS"), b"driver")):
            with open(path, "wb") as f:
                f.write(data)
        image = os.path.join(root, "c.img")
        subprocess.run(["mkfs.fat", "-F", "16", "-C", image, "32768"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["mmd", "-i", image, "::TARPIN"], check=True, env=MTOOLS_ENV)
        subprocess.run(["mcopy", "-i", image, os.path.join(directory, "CONFIG.SYS"),
                        "::CONFIG.SYS"], check=True, env=MTOOLS_ENV)
        subprocess.run(["mcopy", "-i", image, os.path.join(directory, "TARPIN", "TARPIN.SYS"),
                        "::TARPIN/TARPIN.SYS"], check=True, env=MTOOLS_ENV)
        keys = ["--keys", "{Esc}"]
        true = shutil.which("true")
        print(f"medians of {args.runs} runs, start to the first prompt and out")
        print(f"  starting {true}:        {median_ms([true], args.runs):6.2f} ms")
        on_directory = median_ms(
            [quorvel, "--drive", "C=" + directory, "--start", "C:\\TARPIN"] + keys, args.runs)
        print(f"  quorvel, directory C: {on_directory:6.2f} ms")
        on_image = median_ms(
            [quorvel, "--drive", "C=" + image, "--start", "C:\\TARPIN"] + keys, args.runs)
        print(f"  quorvel, FAT image C: {on_image:6.2f} ms")


if __name__ == "__main__":
    main()
