#!/usr/bin/env python3
"""FreeDOS judges volumes at the cluster limit of their FAT type: drive C: is a FAT12 partition of
4084 clusters (numbered up to 0xFF5) or a FAT16 one of 65524 (up to 0xFFF5), filled by mtools
but for its last clusters. DOS's COPY must put a file there, which mtools then read back from
those very clusters and fsck.fat -n finds sound. quorvel then installs on the volume DOS left,
whose check before the first write reads DOS's chain through the highest cluster numbers.

Usage: freedos_cluster_limits_test.py BUILD_DIR [ROW...]
Exit code 77 (a skipped test for CTest) when the FreeDOS machine is missing, with the reason.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import freedos_machine  # noqa: E402
from freedos_machine import PARTITION_START, SECTOR, Image, run  # noqa: E402
from machine_table import REPOSITORY, SKIPPED, freedos_missing  # noqa: E402

CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n" + (b"REM " + b"z" * 60 + b"\r\n") * 20
LAST_CLUSTERS = 6  # left free for DOS's COPY, as many as the file it copies takes
ROOM_CLUSTERS = 10  # left free below, once DOS is done, for quorvel's run

# name: (mkfs.fat options, sectors of the volume, clusters, partition type).
ROWS = {
    "fat12_4084": (["-F", "12", "-s", "1", "-f", "1", "-a", "-R", "2"], 4130, 4084, 0x01),
    "fat16_65524": (["-F", "16", "-s", "1", "-f", "1", "-a", "-R", "2"], 65814, 65524, 0x06),
}


# FreeDOS reaches a FAT12 partition by CHS, and where the partition table or the boot sector says
# another geometry than the BIOS, every data-area access fails with "unknown command given to
# driver". QEMU gives the BIOS the geometry that the partition table's end suggests, so the
# partition ends at the end of a cylinder of that geometry.
BIOS_HEADS = 16


def make_disk(path, options, sectors, kind):
    cylinder = BIOS_HEADS * freedos_machine.SECTORS_PER_TRACK
    total = (PARTITION_START + sectors + cylinder - 1) // cylinder * cylinder
    with open(path, "wb") as f:
        f.write(freedos_machine.master_boot_record(total, kind, BIOS_HEADS))
        f.truncate((PARTITION_START + sectors) * SECTOR)
    # mkfs.fat lays out the volume to the file's end; the partition's rest follows it unused.
    run("mkfs.fat", *options, "-g", f"{BIOS_HEADS}/{freedos_machine.SECTORS_PER_TRACK}",
        "--offset", str(PARTITION_START), path)
    with open(path, "r+b") as f:
        f.truncate(total * SECTOR)
    return Image(path, PARTITION_START * SECTOR)


def mtools(image, *command):
    done = subprocess.run([command[0], "-i", image.mtools, *command[1:]], capture_output=True,
                          timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)}: {done.stderr.decode(errors='replace')}")
    return done.stdout


def free_bytes(image):
    listing = mtools(image, "mdir", "::/").decode(errors="replace")
    return int(re.search(r"([\d ]+) bytes free", listing).group(1).replace(" ", ""))


def clusters_of(image, name):
    """The clusters of a file as mshowfat lists them ("<4080-4085>")."""
    shown = mtools(image, "mshowfat", "::/" + name).decode()
    clusters = []
    for first, last in re.findall(r"<(\d+)(?:-(\d+))?>", shown):
        clusters += range(int(first), int(last or first) + 1)
    return clusters


def try_row(name, options, sectors, clusters, kind, build, floppy, work):
    problems = []

    def expect(condition, what):
        if not condition:
            problems.append(f"{name}: {what}")
        return condition

    c = make_disk(os.path.join(work, "C.img"), options, sectors, kind)
    c.put([("TARPIN", None, 0), ("TARPIN\\TARPIN.SYS", b"driver", 0x20),
           ("CONFIG.SYS", CONFIG, 0x20), ("ROOM.TXT", b"r" * (ROOM_CLUSTERS * SECTOR), 0x20)])
    c.put([("FILL.BIN", b"f" * (free_bytes(c) - LAST_CLUSTERS * SECTOR), 0x20)])
    if not expect(free_bytes(c) == LAST_CLUSTERS * SECTOR, "mtools left the last clusters free"):
        return problems
    last = bytes(range(256)) * (LAST_CLUSTERS * SECTOR // 256)
    copied = os.path.join(work, "LAST.BIN")
    with open(copied, "wb") as f:
        f.write(last)
    a = freedos_machine.boot_floppy(work, floppy, "@ECHO OFF\nCOPY A:\\LAST.BIN C:\\\n"
                                    "A:\\QEMUEXIT.COM\n",
                                    [copied, os.path.join(build, "QEMUEXIT.COM")])
    machine = freedos_machine.Machine(work, a.path, c.path)
    try:
        status = machine.wait_end(60)
    finally:
        machine.stop()
    expect(status == 1, f"QEMU ended with {status}")
    expect(c.fsck() is None, f"fsck.fat -n finds the volume DOS wrote sound: {c.fsck()}")
    top = list(range(clusters + 2 - LAST_CLUSTERS, clusters + 2))
    expect(clusters_of(c, "LAST.BIN") == top,
           f"DOS put LAST.BIN in clusters {top}, not {clusters_of(c, 'LAST.BIN')}")
    expect(mtools(c, "mtype", "::/LAST.BIN") == last, "mtools reads back what DOS copied")

    mtools(c, "mdel", "::/ROOM.TXT")
    answers = ["drive=C", "move=yes", "parameters=/P:378"]
    result = subprocess.run([os.path.join(build, "quorvel"), "--drive", f"C={c.path}:1",
                             "--start", "C:\\TARPIN"] +
                            [a for answer in answers for a in ("--answer", answer)],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    expect(result.returncode == 0, f"quorvel ends with {result.returncode}: "
           + result.stderr.decode(errors="replace"))
    expect(c.fsck() is None, f"fsck.fat -n finds the volume sound after quorvel: {c.fsck()}")
    expect(mtools(c, "mtype", "::/LAST.BIN") == last, "LAST.BIN stays what DOS wrote")
    expect(b"Device=C:\\TARPIN\\TARPIN.SYS /P:378\r\n" in mtools(c, "mtype", "::/CONFIG.SYS"),
           "mtools reads the new CONFIG.SYS with the driver line")
    return problems


def main():
    build = os.path.abspath(sys.argv[1])
    missing = freedos_missing()
    if missing:
        print(missing)
        return SKIPPED
    floppy = freedos_machine.find_floppy(REPOSITORY)
    names = sys.argv[2:] or list(ROWS)
    problems = []
    for name in names:
        with tempfile.TemporaryDirectory(prefix="quorvel-limits-") as work:
            problems += try_row(name, *ROWS[name], build, floppy, work)
    for problem in problems:
        print("FAILED: " + problem)
    if not problems:
        print(f"passed: {', '.join(names)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
