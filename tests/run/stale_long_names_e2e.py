#!/usr/bin/env python3
"""Whole runs of `quorvel --keys` on volumes that hold orphan long-name entries: what a system
leaves that erased a short entry without its long name. Each orphan carries the checksum of a
name the run gives a file, and lies just before the slot that file takes. Linux and mtools would
show that file under the stale long name, so the run must erase the orphan: afterwards mtools
lists the file by its short name alone, and fsck.fat -n finds nothing.

    stale_long_names_e2e.py --quorvel PATH CASE
    stale_long_names_e2e.py --list
"""

import os
import struct
import sys

import scripted_cases
from damaged_e2e import CONFIG, CONFIG_SYS, Volume, add_options, fsck_problems, run_quorvel
from scripted_cases import check, sh

STALE = "autoexec.bat"


def checksum(name11):
    total = 0
    for byte in name11:
        total = (((total & 1) << 7) + (total >> 1) + byte) & 0xFF
    return total


def long_name_entry(text, name11):
    """The one long-name entry (13 characters at most) that names the short entry `name11`."""
    units = [ord(c) for c in text] + [0]
    units += [0xFFFF] * (13 - len(units))
    entry = bytearray(32)
    entry[0] = 0x41  # the first part, and the last
    entry[11] = 0x0F
    entry[13] = checksum(name11)
    for i, unit in enumerate(units):
        at = 1 + 2 * i if i < 5 else 14 + 2 * (i - 5) if i < 11 else 28 + 2 * (i - 11)
        struct.pack_into("<H", entry, at, unit)
    return bytes(entry)


def root_slots(v):
    """The byte offsets of the root directory's slots (of its first cluster on FAT32)."""
    if v.bits == 32:
        start, length = v.cluster_offset(v.root_cluster), v.spc * v.bps
    else:
        start = (v.reserved + v.fats * v.fat_sectors) * v.bps
        length = v.root_sectors * v.bps
    return range(start, start + length, 32)


def orphan_before_first_free(v, name11):
    # The end marker's slot becomes the orphan; the slot after it is where the run's first new
    # entry goes (TMPCFG.$$$, renamed CONFIG.SYS in its place).
    end = next(at for at in root_slots(v) if v.b[at] == 0)
    v.b[end:end + 32] = long_name_entry(STALE, name11)


def orphan_before_an_erased_slot(v, name11):
    # An erased entry further up is the first free slot, and the orphan lies just before it.
    slots = list(root_slots(v))
    end = next(i for i, at in enumerate(slots) if v.b[slots[i]] == 0)
    v.b[slots[end]:slots[end] + 32] = long_name_entry(STALE, name11)
    erased = slots[end + 1]
    v.b[erased:erased + 32] = b"\xe5GONE   TXT\x20" + bytes(20)
    # Only now the end, two slots on: the erased one is the first free.
    v.b[slots[end + 2]] = 0


def orphan_before_config_sys(v, name11):
    # CONFIG.SYS keeps its slot when it is renamed CONFIG.TRP; the orphan takes the slot of the
    # empty file before it.
    at = v.entry(CONFIG_SYS)
    check(v.b[at - 32:at - 21] == b"EMPTY   TXT", "the empty file lies just before CONFIG.SYS")
    v.b[at - 32:at] = long_name_entry(STALE, name11)


# name: (FAT bits, where the orphan goes, the short name whose checksum it carries, the file
# that must not take the stale name).
CASES_TABLE = {
    "config_sys_renamed_into_the_first_free_slot_fat16":
        (16, orphan_before_first_free, b"CONFIG  SYS", "CONFIG.SYS"),
    "config_sys_renamed_into_the_first_free_slot_fat32":
        (32, orphan_before_first_free, b"CONFIG  SYS", "CONFIG.SYS"),
    "config_sys_renamed_into_an_erased_slot_fat12":
        (12, orphan_before_an_erased_slot, b"CONFIG  SYS", "CONFIG.SYS"),
    "backup_renamed_in_the_old_slot_fat16":
        (16, orphan_before_config_sys, b"CONFIG  TRP", "CONFIG.TRP"),
}


def listing(image):
    return sh("mdir", "-i", image, "-a", "::/").decode(errors="replace")


def make_root(path, bits):
    """A volume whose root holds TARPIN, EMPTY.TXT (no clusters) and CONFIG.SYS, in that order."""
    sh("mkfs.fat", "-C", "-s", "1", "-F", str(bits), path, {12: "1440", 16: "8192", 32: "34816"}[bits])
    sh("mmd", "-i", path, "::/TARPIN")
    for name, data in (("TARPIN/TARPIN.SYS", b"driver"), ("EMPTY.TXT", b""), ("CONFIG.SYS", CONFIG)):
        source = path + ".put"
        with open(source, "wb") as f:
            f.write(data)
        sh("mcopy", "-i", path, source, "::/" + name)
        os.remove(source)


def stale_case(bits, place_orphan, name11, renamed):
    def case(root):
        image = os.path.join(root, "c.img")
        make_root(image, bits)
        v = Volume(image)
        place_orphan(v, name11)
        v.save()
        check(STALE not in listing(image), "mtools lists no file by the stale name before the run")
        result = run_quorvel(image)
        check(result.returncode == 0, "a complete run: " + result.stderr.decode(errors="replace"))
        shown = listing(image)
        check(STALE not in shown, f"no file takes the stale long name:\n{shown}")
        check(fsck_problems(image) == set(), "fsck.fat finds nothing after the run: "
              + "\n".join(sorted(fsck_problems(image))))
        check(renamed.split(".")[0] in shown, f"{renamed} is listed:\n{shown}")
    return case


CASES = {name: stale_case(*row) for name, row in CASES_TABLE.items()}


def main():
    return scripted_cases.main(CASES, "quorvel-long-names-", add_options)


if __name__ == "__main__":
    sys.exit(main())
