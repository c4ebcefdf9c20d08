#!/usr/bin/env python3
"""Whole runs of `quorvel --answer` on sound volumes at the cluster limits of their FAT type,
made by mkfs.fat and filled by mtools to their last cluster: the largest FAT12 (4084 clusters,
numbered up to 0xFF5), the smallest FAT16 (4085), the largest FAT16 (65524, up to 0xFFF5), the
smallest FAT32 (65525), and FAT12 volumes of 2078 KB laid out as users' tools lay them out. Where
the run's room lies below the filled clusters, the check before the first write reads a chain
through the highest cluster numbers; where it lies at the top, the run's own file takes them.
The run must write, fsck.fat -n must find nothing, and mtools must read every file.

    cluster_limits_e2e.py --quorvel PATH CASE
    cluster_limits_e2e.py --list
"""

import os
import struct
import subprocess
import sys

import scripted_cases
from damaged_e2e import Volume, fsck_problems
from scripted_cases import MTOOLS_ENV, OPTIONS, check, sh

TIMEOUT_SECONDS = 30
CLUSTER = 512
# Several clusters long, so that the new CONFIG.SYS is a chain of its own across the top.
CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n" + (b"REM " + b"y" * 60 + b"\r\n") * 40
ROOM_CLUSTERS = 10  # free clusters left for the run: more than the new CONFIG.SYS needs
ANSWERS = ["drive=C", "move=yes", "parameters=/P:378"]

# name: (mkfs.fat options, kilobytes, total sectors to cut the volume to or None, clusters).
# mkfs.fat makes no FAT16 volume below 4087 clusters, so the smallest one is cut from a larger.
VOLUMES = {
    "fat12_4084": (["-F", "12", "-s", "1", "-f", "1", "-a", "-R", "2"], 2065, None, 4084),
    "fat16_4085": (["-F", "16", "-s", "1", "-f", "1", "-a", "-R", "1"], 2068, 4134, 4085),
    "fat16_65524": (["-F", "16", "-s", "1", "-f", "1", "-a", "-R", "2"], 32907, None, 65524),
    "fat32_65525": (["-F", "32", "-s", "1", "-f", "1", "-a", "-R", "33"], 33035, None, 65525),
    "fat12_2078k_two_fats": (["-F", "12", "-s", "1", "-f", "2"], 2078, None, 4071),
    "fat12_2078k_large_root": (["-F", "12", "-s", "1", "-f", "1", "-r", "1024"], 2078, None,
                               4051),
    "fat12_2078k_large_root_unaligned": (["-F", "12", "-s", "1", "-f", "1", "-r", "1024", "-a"],
                                         2078, None, 4079),
    "fat12_2078k_one_fat": (["-F", "12", "-s", "1", "-f", "1"], 2078, None, 4083),
}


def put(image, name, data):
    source = image + ".put"
    with open(source, "wb") as f:
        f.write(data)
    sh("mcopy", "-i", image, source, "::/" + name)
    os.remove(source)


def mtype(image, name):
    result = subprocess.run(["mtype", "-i", image, "::/" + name], capture_output=True,
                            env=MTOOLS_ENV, timeout=60)
    return result.stdout if result.returncode == 0 else None


def free_clusters(v):
    return [c for c in range(2, v.clusters + 2) if v.fat(c) == 0]


def chain(v, first):
    clusters = []
    while 2 <= first < v.clusters + 2 and len(clusters) <= v.clusters:
        clusters.append(first)
        first = v.fat(first)
    return clusters


def make_volume(path, options, kilobytes, cut_to, clusters, room_at_top):
    """The volume with the driver, CONFIG.SYS and a file that fills it, leaving ROOM_CLUSTERS
    free at its top or just below the filling file."""
    sh("mkfs.fat", "-C", *options, path, str(kilobytes))
    if cut_to is not None:
        with open(path, "r+b") as f:
            boot = bytearray(f.read(512))
            struct.pack_into("<H", boot, 19, cut_to)
            f.seek(0)
            f.write(boot)
            f.truncate(cut_to * CLUSTER)
    check(Volume(path).clusters == clusters, f"mkfs.fat made {Volume(path).clusters} clusters, "
          f"not {clusters}")
    sh("mmd", "-i", path, "::/TARPIN")
    put(path, "TARPIN/TARPIN.SYS", b"driver")
    put(path, "CONFIG.SYS", CONFIG)
    room = b"r" * (ROOM_CLUSTERS * CLUSTER)
    if not room_at_top:
        put(path, "ROOM.TXT", room)
    filling = bytes(range(256)) * ((len(free_clusters(Volume(path))) - ROOM_CLUSTERS * room_at_top)
                                   * CLUSTER // 256)
    put(path, "FILL.BIN", filling)
    if room_at_top:
        put(path, "ROOM.TXT", room)
    v = Volume(path)
    check(not free_clusters(v), "mtools filled the volume to its last cluster")
    filled_to = v.clusters + 1 - (ROOM_CLUSTERS if room_at_top else 0)
    check(chain(v, v.first_cluster(b"FILL    BIN"))[-1] == filled_to,
          f"the filling file ends at cluster {filled_to}")
    sh("mdel", "-i", path, "::/ROOM.TXT")
    return filling


def limit_case(options, kilobytes, cut_to, clusters, room_at_top):
    def case(root):
        image = os.path.join(root, "c.img")
        filling = make_volume(image, options, kilobytes, cut_to, clusters, room_at_top)
        check(fsck_problems(image) == set(), "fsck.fat finds the volume sound before the run: "
              + "\n".join(sorted(fsck_problems(image))))
        command = [OPTIONS.quorvel, "--drive", "C=" + image, "--start", "C:\\TARPIN"] + [
            a for answer in ANSWERS for a in ("--answer", answer)]
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=TIMEOUT_SECONDS)
        check(result.returncode == 0, f"exit code {result.returncode}, not 0: "
              + result.stderr.decode(errors="replace"))
        problems = fsck_problems(image)
        check(problems == set(), "fsck.fat finds nothing after the run: "
              + "\n".join(sorted(problems)))
        check(mtype(image, "FILL.BIN") == filling, "mtools reads the filling file unchanged")
        check(mtype(image, "CONFIG.TRP") == CONFIG, "mtools reads the old CONFIG.SYS as CONFIG.TRP")
        new = mtype(image, "CONFIG.SYS")
        check(new is not None and b"Device=C:\\TARPIN\\TARPIN.SYS /P:378\r\n" in new,
              f"mtools reads the new CONFIG.SYS with the driver line: {new!r}")
        if room_at_top:
            v = Volume(image)
            taken = chain(v, v.first_cluster(b"CONFIG  SYS"))
            check(taken and min(taken) > v.clusters + 1 - ROOM_CLUSTERS,
                  f"the new CONFIG.SYS lies in the room at the top: clusters {taken}")
    return case


CASES = {}
for _name, (_options, _kilobytes, _cut_to, _clusters) in VOLUMES.items():
    for _place, _top in (("room_below", False), ("room_at_top", True)):
        CASES[f"{_name}_{_place}"] = limit_case(_options, _kilobytes, _cut_to, _clusters, _top)


def main():
    return scripted_cases.main(CASES, "quorvel-limits-")


if __name__ == "__main__":
    sys.exit(main())
