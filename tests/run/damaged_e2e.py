#!/usr/bin/env python3
"""Whole runs of `quorvel --keys` on damaged and hostile disk images: made by mkfs.fat and mtools,
then patched. Whatever an image holds, the run ends in its time without a crash; a volume with
damage is refused or only read, so that afterwards the image is byte for byte what it was, and
fsck.fat -n finds nothing worse than before.

    damaged_e2e.py --quorvel PATH CASE
    damaged_e2e.py --list
"""

import os
import re
import resource
import struct
import subprocess
import sys

import scripted_cases
from scripted_cases import MTOOLS_ENV, OPTIONS, CheckFailed, Skipped, check, sh

TIME_LIMIT_SECONDS = 20
# The run may not take more memory than this, a small multiple of what a sound run takes; an
# image that claims more metadata than it holds is refused instead.
MEMORY_LIMIT_BYTES = 512 << 20
# Long enough for several clusters of 512 bytes.
CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n" + (b"REM " + b"x" * 60 + b"\r\n") * 20
# Drive C:, the parameters as found, and yes to every question about an older CONFIG.TRP.
KEYS = "c{Enter}{Enter}y{Enter}y{Enter}"







def fsck_problems(image):
    """What fsck.fat -n finds beyond lost clusters (its own internal errors included)."""
    result = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
    out = result.stdout + "\n" + result.stderr
    banner = re.compile(r"fsck\.fat \d+\.\d+ \([^)]*\)$")
    harmless = ("Reclaimed ", "Leaving filesystem unchanged.")
    return {line for line in out.splitlines()
            if line and not banner.match(line) and not line.startswith(harmless)
            and " files, " not in line}


class Volume:
    """A FAT volume image held in memory for patching, read as its boot sector describes it."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.b = bytearray(f.read())
        b = self.b
        self.bps, self.spc, self.reserved, self.fats, self.root_entries = \
            struct.unpack_from("<HBHBH", b, 11)
        total = struct.unpack_from("<H", b, 19)[0] or struct.unpack_from("<I", b, 32)[0]
        self.fat_sectors = struct.unpack_from("<H", b, 22)[0] or struct.unpack_from("<I", b, 36)[0]
        self.root_sectors = (self.root_entries * 32 + self.bps - 1) // self.bps
        self.data = self.reserved + self.fats * self.fat_sectors + self.root_sectors
        self.clusters = (total - self.data) // self.spc
        self.bits = 12 if self.clusters < 4085 else 16 if self.clusters < 65525 else 32
        self.root_cluster = struct.unpack_from("<I", b, 44)[0] if self.bits == 32 else 0

    def save(self):
        with open(self.path, "wb") as f:
            f.write(self.b)

    def _fat(self, copy):
        return (self.reserved + copy * self.fat_sectors) * self.bps

    def fat(self, cluster):
        at = self._fat(0)
        if self.bits == 12:
            pair = struct.unpack_from("<H", self.b, at + cluster * 3 // 2)[0]
            return pair >> 4 if cluster % 2 else pair & 0xFFF
        if self.bits == 16:
            return struct.unpack_from("<H", self.b, at + cluster * 2)[0]
        return struct.unpack_from("<I", self.b, at + cluster * 4)[0] & 0x0FFFFFFF

    def set_fat(self, cluster, value, copies=None):
        for copy in range(self.fats) if copies is None else copies:
            at = self._fat(copy)
            if self.bits == 12:
                where = at + cluster * 3 // 2
                pair = struct.unpack_from("<H", self.b, where)[0]
                pair = (pair & 0xF) | value << 4 if cluster % 2 else (pair & 0xF000) | value
                struct.pack_into("<H", self.b, where, pair & 0xFFFF)
            elif self.bits == 16:
                struct.pack_into("<H", self.b, at + cluster * 2, value)
            else:
                struct.pack_into("<I", self.b, at + cluster * 4, value)

    def set_extended_flags(self, flags):
        """FAT32's mirroring flags, in the boot sector and in its backup, which fsck.fat
        compares."""
        backup = struct.unpack_from("<H", self.b, 50)[0]
        for sector in (0, backup):
            struct.pack_into("<H", self.b, sector * self.bps + 40, flags)

    def fat_copy(self, copy):
        at = self._fat(copy)
        return bytes(self.b[at:at + self.fat_sectors * self.bps])

    def end(self):
        return {12: 0xFFF, 16: 0xFFFF, 32: 0x0FFFFFFF}[self.bits]

    def cluster_offset(self, cluster):
        return (self.data + (cluster - 2) * self.spc) * self.bps

    def entry(self, name11, directory=None):
        """The byte offset of the entry `name11` in the root, or in the directory whose first
        cluster is `directory` (its first cluster only)."""
        if directory is None and self.bits != 32:
            start, length = (self.reserved + self.fats * self.fat_sectors) * self.bps, \
                self.root_sectors * self.bps
        else:
            start, length = self.cluster_offset(directory or self.root_cluster), \
                self.spc * self.bps
        for at in range(start, start + length, 32):
            if self.b[at:at + 11] == name11:
                return at
        raise CheckFailed(f"no entry {name11!r}")

    def first_cluster(self, name11, directory=None):
        at = self.entry(name11, directory)
        high = struct.unpack_from("<H", self.b, at + 20)[0] if self.bits == 32 else 0
        return high << 16 | struct.unpack_from("<H", self.b, at + 26)[0]

    def set_first_cluster(self, name11, cluster, directory=None):
        at = self.entry(name11, directory)
        struct.pack_into("<H", self.b, at + 26, cluster & 0xFFFF)
        struct.pack_into("<H", self.b, at + 20, cluster >> 16 if self.bits == 32 else 0)

    def set_size(self, name11, size, directory=None):
        struct.pack_into("<I", self.b, self.entry(name11, directory) + 28, size)


CONFIG_SYS = b"CONFIG  SYS"
CONFIG_TRP = b"CONFIG  TRP"
OTHER_TXT = b"OTHER   TXT"
SUB = b"SUB        "
INNER_TXT = b"INNER   TXT"
OTHERS = ["TARPIN/TARPIN.SYS", "OTHER.TXT", "SUB/INNER.TXT"]


def make_volume(path, bits, backup=False):
    """A volume with 512-byte clusters: the driver, a CONFIG.SYS of several clusters, a file
    beside it and one in a subdirectory; with `backup` an older CONFIG.TRP too."""
    kilobytes = {12: 1440, 16: 8192, 32: 34 * 1024}[bits]
    sh("mkfs.fat", "-C", "-s", "1", *(["-F", str(bits)] if bits != 12 else []), path,
       str(kilobytes))
    files = {"TARPIN/TARPIN.SYS": b"driver", "CONFIG.SYS": CONFIG, "OTHER.TXT": b"other " * 200,
             "SUB/INNER.TXT": b"inner"}
    if backup:
        files["CONFIG.TRP"] = b"older\r\n" * 100
    sh("mmd", "-i", path, "::/TARPIN", "::/SUB")
    source = path + ".put"
    for name, data in files.items():
        with open(source, "wb") as f:
            f.write(data)
        sh("mcopy", "-i", path, source, "::/" + name)
    os.remove(source)
    return path


def contents(image, names):
    found = {}
    for name in names:
        result = subprocess.run(["mtype", "-i", image, "::/" + name], capture_output=True,
                                env=MTOOLS_ENV)
        found[name] = result.stdout if result.returncode == 0 else None
    return found


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT_BYTES, MEMORY_LIMIT_BYTES))


def run_quorvel(image, start="C:\\TARPIN"):
    environment = dict(os.environ)
    if "ASAN_OPTIONS" in environment or OPTIONS.sanitized:
        preexec = None  # the sanitizers reserve address space far beyond any limit
    else:
        preexec = limit_memory
    try:
        result = subprocess.run([OPTIONS.quorvel, "--drive", "C=" + image, "--start", start,
                                 "--keys", KEYS], capture_output=True, stdin=subprocess.DEVNULL,
                                timeout=TIME_LIMIT_SECONDS, preexec_fn=preexec, env=environment)
    except subprocess.TimeoutExpired:
        raise CheckFailed(f"the run did not end within {TIME_LIMIT_SECONDS} s")
    check(result.returncode in (0, 1, 2, 3), f"exit code {result.returncode}: "
          + result.stderr.decode(errors="replace"))
    return result


# ---------------------------------------------------------------------------------------- cases
# Each damages a fresh volume and says how the run must answer: "refused" before the program
# starts (exit code 2 and a message), or "read" (the damage named on standard error).

def loop_in_a_fat32_root_that_must_grow(v):
    v.set_fat(v.root_cluster, v.root_cluster)


def fat32_root_into_a_free_cluster(v):
    v.set_fat(v.root_cluster, v.clusters)  # the last cluster, free


def config_sys_linked_to_itself_four_gigabytes_long(v):
    first = v.first_cluster(CONFIG_SYS)
    v.set_fat(first, first)
    v.set_size(CONFIG_SYS, 0xFFFFFFFF)


def backup_sharing_clusters_with_another_file(v):
    v.set_first_cluster(CONFIG_TRP, v.first_cluster(OTHER_TXT))


def cluster_in_use_marked_free(v):
    first = v.first_cluster(CONFIG_SYS)
    v.set_fat(v.fat(first), 0)


def config_sys_with_a_first_cluster_out_of_range(v):
    v.set_first_cluster(CONFIG_SYS, v.clusters + 100)


def config_sys_chain_out_of_range(v):
    v.set_fat(v.first_cluster(CONFIG_SYS), v.clusters + 50)


def chains_that_cross(v):
    v.set_fat(v.first_cluster(OTHER_TXT), v.fat(v.first_cluster(CONFIG_SYS)))


def directory_that_contains_itself(v):
    sub = v.first_cluster(SUB)
    at = v.entry(INNER_TXT, sub)
    v.b[at + 11] = 0x10
    v.set_size(INNER_TXT, 0, sub)
    v.set_first_cluster(INNER_TXT, sub, sub)


def dot_entries_in_the_root(v):
    # "." and ".." as a subdirectory has them, the first leading to OTHER.TXT's cluster.
    first = v.entry(CONFIG_SYS)
    free = next(at for at in range(first, len(v.b), 32) if v.b[at] == 0)
    dot = bytearray(b".          \x10" + bytes(20))
    struct.pack_into("<H", dot, 26, v.first_cluster(OTHER_TXT) & 0xFFFF)
    v.b[free:free + 32] = dot
    v.b[free + 32:free + 64] = b"..         \x10" + bytes(20)


def config_sys_with_a_size_but_no_clusters(v):
    v.set_first_cluster(CONFIG_SYS, 0)


def config_sys_chain_into_reserved_values(v):
    # Just below the bad mark: no cluster on a volume of this size.
    v.set_fat(v.first_cluster(CONFIG_SYS), v.end() - 9)


def unmirrored_fat32_whose_first_copy_differs(v):
    # Mirroring off with FAT 2 active: DOS reads a sound volume, fsck.fat the first copy, where
    # OTHER.TXT leads into a free cluster.
    v.set_extended_flags(0x81)
    v.set_fat(v.first_cluster(OTHER_TXT), v.clusters, copies=[0])


def bad_cluster_in_mid_chain(v):
    v.set_fat(v.fat(v.first_cluster(CONFIG_SYS)), v.end() - 8)


def size_beyond_the_chain(v):
    v.set_size(OTHER_TXT, 200000)


# name: (FAT bits, damage, whether standard error names the damage and fsck.fat). A run that
# stops because CONFIG.SYS itself cannot be read whole names it too: the check runs at the read
# that failed.
READ_CASES = {
    "loop_in_a_fat32_root_that_must_grow": (32, loop_in_a_fat32_root_that_must_grow, True),
    "fat32_root_into_a_free_cluster": (32, fat32_root_into_a_free_cluster, True),
    "config_sys_linked_to_itself_four_gigabytes_long":
        (16, config_sys_linked_to_itself_four_gigabytes_long, True),
    "backup_sharing_clusters_with_another_file":
        (16, backup_sharing_clusters_with_another_file, True),
    "cluster_in_use_marked_free": (12, cluster_in_use_marked_free, True),
    "config_sys_with_a_first_cluster_out_of_range":
        (16, config_sys_with_a_first_cluster_out_of_range, True),
    "config_sys_chain_out_of_range_fat12": (12, config_sys_chain_out_of_range, True),
    "config_sys_chain_out_of_range_fat32": (32, config_sys_chain_out_of_range, True),
    "chains_that_cross": (16, chains_that_cross, True),
    "directory_that_contains_itself_fat16": (16, directory_that_contains_itself, True),
    "directory_that_contains_itself_fat32": (32, directory_that_contains_itself, True),
    "bad_cluster_in_mid_chain": (32, bad_cluster_in_mid_chain, True),
    "unmirrored_fat32_whose_first_copy_differs":
        (32, unmirrored_fat32_whose_first_copy_differs, True),
    "size_beyond_the_chain": (12, size_beyond_the_chain, True),
    "dot_entries_in_a_fat16_root": (16, dot_entries_in_the_root, True),
    "dot_entries_in_a_fat32_root": (32, dot_entries_in_the_root, True),
    "config_sys_with_a_size_but_no_clusters_fat16":
        (16, config_sys_with_a_size_but_no_clusters, True),
    "config_sys_with_a_size_but_no_clusters_fat32":
        (32, config_sys_with_a_size_but_no_clusters, True),
    "config_sys_chain_into_reserved_values_fat12":
        (12, config_sys_chain_into_reserved_values, True),
    "config_sys_chain_into_reserved_values_fat16":
        (16, config_sys_chain_into_reserved_values, True),
}


def read_case(bits, damage, names_the_damage):
    def case(root):
        image = make_volume(os.path.join(root, "c.img"), bits, backup=True)
        v = Volume(image)
        damage(v)
        v.save()
        with open(image, "rb") as f:
            before = f.read()
        problems_before = fsck_problems(image)
        check(problems_before, "fsck.fat finds the damage")
        result = run_quorvel(image)
        with open(image, "rb") as f:
            check(f.read() == before, "the damaged image is byte for byte what it was")
        error = result.stderr.decode(errors="replace")
        if names_the_damage:
            check("is damaged" in error and "fsck.fat" in error,
                  "standard error names the damage and fsck.fat: " + error)
    return case


for _name, (_bits, _damage, _reaches) in READ_CASES.items():
    globals()["case_" + _name] = read_case(_bits, _damage, _reaches)


def boot_sector_case(bits, patch, file_bytes=None):
    """A boot sector whose fields do not fit together, or claim more than the file holds."""
    def case(root):
        image = make_volume(os.path.join(root, "c.img"), bits)
        with open(image, "r+b") as f:
            boot = bytearray(f.read(512))
            patch(boot)
            f.seek(0)
            f.write(boot)
            if file_bytes:
                try:
                    f.truncate(file_bytes)
                except OSError as error:
                    raise Skipped(f"the host file system holds no sparse file that large: {error}")
        with open(image, "rb") as f:
            before = f.read(1 << 20)
        size = os.path.getsize(image)
        result = run_quorvel(image)
        error = result.stderr.decode(errors="replace")
        check(result.returncode != 0, "no run completes on such a volume")
        if result.returncode == 2:
            check(image in error, "the refusal names the image: " + error)
        with open(image, "rb") as f:
            check(f.read(1 << 20) == before and os.path.getsize(image) == size,
                  "the image is unchanged")
    return case


def put16(offset, value):
    return lambda boot: struct.pack_into("<H", boot, offset, value)


def put32(offset, value):
    return lambda boot: struct.pack_into("<I", boot, offset, value)


def both(*patches):
    def patch(boot):
        for p in patches:
            p(boot)
    return patch


TIB = 1 << 40
GIB = 1 << 30
BOOT_CASES = {
    "sector_size_zero": (16, put16(11, 0), None),
    "sector_size_not_a_power_of_two": (16, put16(11, 700), None),
    "cluster_size_not_a_power_of_two": (16, lambda b: b.__setitem__(13, 3), None),
    "no_reserved_sectors": (16, put16(14, 0), None),
    "no_fat_copy": (16, lambda b: b.__setitem__(16, 0), None),
    "volume_larger_than_the_file": (16, both(put16(19, 0), put32(32, 1 << 24)), None),
    "huge_fixed_root": (16, put16(17, 0xFFF0), None),
    # A sparse file of 16 TiB whose boot sector claims a FAT of 1 TiB, in sectors of 4 KiB.
    "sparse_file_claiming_a_fat_of_a_tebibyte":
        (32, both(put16(11, 4096), put32(32, (16 * TIB - (1 << 20)) // 4096),
                  put32(36, TIB // 4096)), 16 * TIB - (1 << 20)),
    # A sparse file of 16 GiB whose boot sector claims two FATs of 2 GiB each.
    "sparse_file_claiming_two_fats_of_two_gibibytes":
        (32, both(put32(32, 16 * GIB // 512), put32(36, 2 * GIB // 512)), 16 * GIB),
}
for _name, (_bits, _patch, _size) in BOOT_CASES.items():
    globals()["case_" + _name] = boot_sector_case(_bits, _patch, _size)


def case_partition_past_the_end_of_the_disk(root):
    # A disk image cut short, as a download or a copy that stopped: its partition, and the volume
    # in it, run on past the file's end.
    image = os.path.join(root, "disk.img")
    with open(image, "wb") as f:
        f.truncate(17 << 20)
    sh("sfdisk", "-q", image, stdin=b"label: dos\nstart=2048, size=32768, type=6\n")
    sh("mkfs.fat", "--offset", "2048", "-F", "16", image, "16384")
    sh("mmd", "-i", f"{image}@@1M", "::/TARPIN")
    with open(image, "r+b") as f:
        f.truncate(9 << 20)
    with open(image, "rb") as f:
        before = f.read()
    result = run_quorvel(image)
    check(result.returncode == 2, f"refused with exit code 2, not {result.returncode}")
    check("disk.img" in result.stderr.decode(errors="replace"), "the message names the image")
    with open(image, "rb") as f:
        check(f.read() == before, "the image is unchanged")


def case_refused_run_leaves_a_fat32_image_as_it_was(root):
    image = make_volume(os.path.join(root, "c.img"), 32)
    with open(image, "rb") as f:
        before = f.read()
    result = run_quorvel(image, start="C:\\NOWHERE")
    check(result.returncode == 2, "a start directory that is not there is refused")
    with open(image, "rb") as f:
        check(f.read() == before, "the refused run wrote nothing, not even the FSInfo hint")


def case_entries_after_the_end_marker_stay_hidden(root):
    # DOS stops reading a directory at its end marker; what follows is no entry, however much it
    # looks like one. Taking the marker's slot for a new file must not bring it to light.
    image = make_volume(os.path.join(root, "c.img"), 16)
    v = Volume(image)
    root_start = (v.reserved + v.fats * v.fat_sectors) * v.bps
    end = next(at for at in range(root_start, root_start + v.root_sectors * v.bps, 32)
               if v.b[at] == 0)
    v.b[end + 32:end + 64] = b"GHOST   TXT\x20" + bytes(20)  # an empty file, sound to fsck.fat
    v.save()
    check(fsck_problems(image) == set(), "fsck.fat finds the volume sound")
    result = run_quorvel(image)
    check(result.returncode == 0, "a complete run: " + result.stderr.decode(errors="replace"))
    check(fsck_problems(image) == set(), "fsck.fat finds nothing after the run")
    listing = sh("mdir", "-i", image, "-b", "::/").decode()
    check("GHOST" not in listing, "the bytes after the end marker stay hidden:\n" + listing)


def case_sound_volume_is_written(root):
    # The control: on the same volume undamaged the run does its work, and fsck.fat agrees.
    for bits in (12, 16, 32):
        image = make_volume(os.path.join(root, f"c{bits}.img"), bits, backup=True)
        others = contents(image, OTHERS)
        result = run_quorvel(image)
        check(result.returncode == 0, f"FAT{bits}: a complete run: "
              + result.stderr.decode(errors="replace"))
        check(fsck_problems(image) == set(), f"FAT{bits}: fsck.fat finds nothing")
        check(contents(image, OTHERS) == others, f"FAT{bits}: the other files are unchanged")
        check(b"TARPIN.SYS" in contents(image, ["CONFIG.SYS"])["CONFIG.SYS"],
              f"FAT{bits}: the new CONFIG.SYS loads the driver")


def case_root_ending_inside_a_sector_is_only_read(root):
    # mkfs.fat -r 100 -a (unaligned, or it rounds a FAT16 root up): a root of 6.25 sectors. DOS starts the data area after its seventh sector,
    # mtools after its sixth: what mtools put there, DOS reads a sector off, and the other way
    # round. The drive is only read, and standard error says why, also for a run that never
    # comes to write (here the start directory, read as DOS reads it, holds no driver).
    for bits, kilobytes in ((12, 1440), (16, 8192)):
        image = os.path.join(root, f"c{bits}.img")
        sh("mkfs.fat", "-C", "-s", "1", "-F", str(bits), "-r", "100", "-a", image,
           str(kilobytes))
        sh("mmd", "-i", image, "::/TARPIN")
        for name, data in (("TARPIN/TARPIN.SYS", b"driver"), ("CONFIG.SYS", CONFIG)):
            with open(image + ".put", "wb") as f:
                f.write(data)
            sh("mcopy", "-i", image, image + ".put", "::/" + name)
        with open(image, "rb") as f:
            before = f.read()
        result = run_quorvel(image)
        error = result.stderr.decode(errors="replace")
        check(result.returncode != 0, f"FAT{bits}: no run completes")
        check("is only read" in error and "100 entries ends inside a sector" in error,
              f"FAT{bits}: standard error says why the drive is only read: {error}")
        with open(image, "rb") as f:
            check(f.read() == before, f"FAT{bits}: the image is byte for byte what it was")


def case_unmirrored_fat32_is_written_to_every_copy(root):
    # Mirroring off (FAT 1 or FAT 2 active): DOS reads the active copy, fsck.fat and Linux the
    # first; with every copy alike, they all read the run's files.
    for flags in (0x80, 0x81):
        image = make_volume(os.path.join(root, f"c{flags:x}.img"), 32, backup=True)
        v = Volume(image)
        v.set_extended_flags(flags)
        v.save()
        others = contents(image, OTHERS)
        result = run_quorvel(image)
        check(result.returncode == 0, f"flags {flags:#x}: a complete run: "
              + result.stderr.decode(errors="replace"))
        check(fsck_problems(image) == set(), f"flags {flags:#x}: fsck.fat finds nothing: "
              + "\n".join(sorted(fsck_problems(image))))
        v = Volume(image)
        check(v.fat_copy(0) == v.fat_copy(1), f"flags {flags:#x}: the FAT copies are alike")
        check(contents(image, OTHERS) == others, f"flags {flags:#x}: the other files are unchanged")
        check(b"TARPIN.SYS" in contents(image, ["CONFIG.SYS"])["CONFIG.SYS"],
              f"flags {flags:#x}: mtools reads the new CONFIG.SYS")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def add_options(parser):
    parser.add_argument("--sanitized", action="store_true",
                        help="the build has the sanitizers: no memory limit")


def main():
    return scripted_cases.main(CASES, "quorvel-damaged-", add_options)


if __name__ == "__main__":
    sys.exit(main())
