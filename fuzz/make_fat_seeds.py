#!/usr/bin/env python3
"""Makes the seeds of the fat_volume fuzz target from images that mkfs.fat and mtools make: each
seed is the image's size in KiB, then its sectors that are not all zeros, each as its number and
its 512 bytes (fat_volume_fuzz.cpp reads them so).

    python3 fuzz/make_fat_seeds.py fuzz/corpus/fat_volume
"""
import os
import struct
import subprocess
import sys
import tempfile

ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n" + b"REM padding to a second cluster\r\n" * 20
# name: mkfs.fat arguments (without the image), size in KiB
VOLUMES = {
    "fat12-floppy": (["-C"], 1440),
    "fat12-tiny-clusters": (["-C", "-s", "1"], 720),
    "fat16": (["-C", "-F", "16", "-s", "1"], 4096),
    "fat32": (["-C", "-F", "32", "-s", "1"], 34 * 1024),
}


def sh(*command, stdin=None):
    subprocess.run(command, check=True, capture_output=True, env=ENV, input=stdin)


def seed_of(image, kib):
    out = bytearray(struct.pack("<I", kib))
    with open(image, "rb") as f:
        number = 0
        while sector := f.read(512):
            if any(sector):
                out += struct.pack("<I", number) + sector.ljust(512, b"\0")
            number += 1
    return bytes(out)


def main():
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, (arguments, kib) in VOLUMES.items():
            image = os.path.join(work, name + ".img")
            sh("mkfs.fat", *arguments, image, str(kib))
            source = os.path.join(work, "file")
            sh("mmd", "-i", image, "::/TARPIN", "::/SUB")
            for dos_path, data in {"TARPIN/TARPIN.SYS": b"driver", "CONFIG.SYS": CONFIG,
                                   "CONFIG.TRP": b"old\r\n", "SUB/A LONG NAME.TXT": b"long"}.items():
                with open(source, "wb") as f:
                    f.write(data)
                sh("mcopy", "-i", image, source, "::/" + dos_path)
            with open(os.path.join(target, name), "wb") as f:
                f.write(seed_of(image, kib))


if __name__ == "__main__":
    main()
