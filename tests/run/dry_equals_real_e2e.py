#!/usr/bin/env python3
"""Each case runs `quorvel --answer` twice on the same drive, first with --dry-run and then for
real, and compares: the exit code, standard error (where every end that is not 0 gives its
reason) and what the dry run showed with what the real run did to the files. The drives are a host
directory, FAT12, FAT16 and FAT32 images (made by mkfs.fat, filled and read by mtools, judged by
`fsck.fat -n`) and a FAT16 image behind a loop device (root). A second run on a drive that is
done must leave every byte of it as the first run left it.

    dry_equals_real_e2e.py --quorvel PATH CASE
    dry_equals_real_e2e.py --list
"""

import contextlib
import os
import re
import stat
import subprocess
import sys

import answers_e2e
import damaged_e2e
import media_e2e
import scripted_cases
from answers_e2e import ALL_YES, OLD
from scripted_cases import Skipped, check, sh

# Longer than the room a full drive keeps, so that the new CONFIG.SYS cannot fit.
LONG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n" + b"".join(
    b"REM line %d of a long configuration\r\n" % n for n in range(3000))
# What a full drive keeps free: less than LONG, more than nothing.
SLACK = 64 * 1024


# ------------------------------------------------------------------------------ the drives

@contextlib.contextmanager
def read_only_view(directory):
    """`directory` through a read-only bind mount for one run; the mount point goes with it, so
    that the next run makes it again."""
    try:
        with media_e2e.read_only_bind_mount(directory) as path:
            yield path
    finally:
        with contextlib.suppress(OSError):
            os.rmdir(directory + "-read-only")


class Directory(answers_e2e.DirectoryDrive):
    host_read_only = False

    def put(self, name, data, marks=""):
        super().put(name, data, marks)
        bits = (2 if "H" in marks else 0) | (4 if "S" in marks else 0)
        if bits:
            # An ordinary user may not set an attribute of a file without write permission, as
            # the read-only mark leaves it: the mark waits until the attribute is set.
            path = os.path.join(self.path, name)
            mode = os.stat(path).st_mode
            os.chmod(path, mode | stat.S_IWUSR)
            os.setxattr(path, "user.DOSATTRIB", b"0x%x" % bits)
            os.chmod(path, mode)

    def root_files(self):
        files = super().root_files()
        for name, (data, marks) in files.items():
            try:
                bits = int(os.getxattr(os.path.join(self.path, name), "user.DOSATTRIB"), 16)
            except OSError:
                bits = 0
            files[name] = (data, marks + "".join(m for m, b in (("H", 2), ("S", 4)) if bits & b))
        return files

    @contextlib.contextmanager
    def session(self, start_in_root=False):
        """The command line's drive and the directory to start in, for one run."""
        with self.seen() as path:
            yield ["--drive", "C=" + path], path if start_in_root else os.path.join(path,
                                                                                     "TARPIN")

    @contextlib.contextmanager
    def seen(self):
        if not self.host_read_only:
            yield self.path
            return
        with read_only_view(self.path) as path:
            yield path


class Image(answers_e2e.ImageDrive):
    """A FAT volume image of BITS bits whose clusters are one sector, so that a full one keeps
    little room."""
    BITS = 16
    KILOBYTES = {12: 1440, 16: 8192, 32: 34 * 1024}
    host_read_only = False

    def __init__(self, root):
        self.path = os.path.join(root, "c.img")
        sh("mkfs.fat", "-C", "-s", "1", "-F", str(self.BITS), self.path,
           str(self.KILOBYTES[self.BITS]))
        sh("mmd", "-i", self.path, "::/TARPIN")
        self.put("TARPIN/TARPIN.SYS", b"driver")

    @contextlib.contextmanager
    def session(self, start_in_root=False):
        with self.seen() as path:
            yield ["--drive", "C=" + path, "--start", "C:\\" if start_in_root else "C:\\TARPIN"], \
                os.path.dirname(self.path)

    @contextlib.contextmanager
    def seen(self):
        if not self.host_read_only:
            yield self.path
            return
        with read_only_view(os.path.dirname(self.path)) as directory:
            yield os.path.join(directory, os.path.basename(self.path))

    def free_bytes(self):
        self.wait_until_unlocked()
        listing = sh("mdir", "-i", self.path, "::/").decode()
        return int(re.sub(r"\D", "", re.search(r"([\d ]+) bytes free", listing).group(1)))


class Fat12(Image):
    BITS = 12


class Fat16(Image):
    BITS = 16


class Fat32(Image):
    BITS = 32


class Loop(Fat16):
    """The FAT16 image seen through a loop device, attached for each run alone: between runs the
    tools read and write the file itself."""

    @contextlib.contextmanager
    def seen(self):
        with media_e2e.loop_device(self.path, read_only=self.host_read_only) as device:
            yield device


KINDS = {"directory": Directory, "fat12": Fat12, "fat16": Fat16, "fat32": Fat32, "loop": Loop}
IMAGES = ("fat12", "fat16", "fat32", "loop")


# ---------------------------------------------------------------------------- ways to spoil

def fill_image(drive):
    """Fills the volume until SLACK bytes are left."""
    free = drive.free_bytes()
    filler = drive.path + ".fill"
    with open(filler, "wb") as f:
        f.truncate(free - SLACK)
    sh("mcopy", "-i", drive.path, filler, "::/FILL.BIN")
    os.remove(filler)


def damage_image(drive):
    """Two files that share their clusters: CONFIG.TRP starts in those of OTHER.TXT."""
    drive.put("OTHER.TXT", b"other " * 200)
    drive.wait_until_unlocked()
    volume = damaged_e2e.Volume(drive.path)
    volume.set_first_cluster(damaged_e2e.CONFIG_TRP,
                             volume.first_cluster(damaged_e2e.OTHER_TXT))
    volume.save()


def protect_by_host(drive):
    if os.geteuid() != 0:
        raise Skipped("bind mounts and read-only loop devices need root")
    drive.host_read_only = True


def on_a_full_host(drive):
    """Nothing more: the drive was made on a small host file system of its own."""


@contextlib.contextmanager
def small_host_file_system(root):
    """A tmpfs of its own under `root` that a drive with LONG as CONFIG.SYS leaves SLACK bytes
    free on; its path."""
    if os.geteuid() != 0:
        raise Skipped("mounting a tmpfs needs root")
    media_e2e.need("mount", "umount")
    small = os.path.join(root, "small")
    os.mkdir(small)
    size = (len(LONG) + 3 * 4096 + SLACK) // 4096 * 4096
    made = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", small],
                          capture_output=True, text=True, timeout=60)
    if made.returncode != 0:
        raise Skipped("mount cannot make a tmpfs here: " + made.stderr.strip())
    try:
        yield small
    finally:
        subprocess.run(["umount", small], capture_output=True, timeout=60)


# -------------------------------------------------------------------------------- the table

KEPT = ALL_YES[:4] + ["delete-backup=no"]
TEMPORARY_LEFT = "Your new C:\\CONFIG.SYS is stored as C:\\TMPCFG.$$$."
NOT_WRITTEN = "Can't create temporary file C:\\TMPCFG.$$$"
# name: (kinds, CONFIG.SYS or None, CONFIG.TRP or None, its marks, answers, exit code, what
#        standard error says then, what spoils the drive first (or None), extra options, start
#        in the root)
TABLE = {
    "good_drive": (KINDS, OLD, None, "", ALL_YES, 0, "", None, [], False),
    "backup_kept": (KINDS, OLD, b"older\r\n", "", KEPT, 1, TEMPORARY_LEFT, None, [], False),
    "write_protected_given": (KINDS, OLD, None, "", ALL_YES, 1, NOT_WRITTEN, None,
                              ["--write-protect", "C"], False),
    "write_protected_by_host": (KINDS, OLD, None, "", ALL_YES, 1,
                                "so the drive is write-protected", protect_by_host, [], False),
    "damaged_image": (IMAGES, OLD, b"older\r\n", "", ALL_YES, 1,
                      "is damaged, so nothing is written to it", damage_image, [], False),
    "full_image": (IMAGES, LONG, None, "", ALL_YES, 1, "Error while writing.", fill_image, [],
                   False),
    "full_host_file_system": (("directory",), LONG, None, "", ALL_YES, 1,
                              "TMPCFG.$$$: No space left on device", on_a_full_host, [], False),
    "no_config_created": (KINDS, None, None, "", ALL_YES, 0, "", None, [], False),
    "no_config_not_created": (KINDS, None, None, "", ["drive=C", "create=no"], 1,
                              "Can't open C:\\CONFIG.SYS", None, [], False),
    "wrong_start_directory": (KINDS, OLD, None, "", ALL_YES, 1,
                              "Please start QUORVEL from the TARPIN directory", None, [], True),
    "read_only_hidden_backup_deleted": (KINDS, OLD, b"older\r\n", "RH", ALL_YES, 0, "", None,
                                        [], False),
    "read_only_hidden_backup_kept": (KINDS, OLD, b"older\r\n", "RH",
                                     ALL_YES[:5] + ["delete-marked-backup=no"], 1,
                                     TEMPORARY_LEFT, None, [], False),
}
# name: the answers of both runs on a drive that starts with OLD and no CONFIG.TRP.
SECOND_RUNS = {
    "second_run_backup_deleted": ALL_YES,
    "second_run_backup_kept": KEPT,
    "second_run_without_backup_answer": ALL_YES[:4],
}


def run(drive, answers, dry_run, options=(), start_in_root=False):
    with drive.session(start_in_root) as (arguments, where):
        command = [scripted_cases.OPTIONS.quorvel, *arguments, *options] + [
            a for answer in answers for a in ("--answer", answer)]
        if dry_run:
            command.append("--dry-run")
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_DRIVE_")}
        result = subprocess.run(command, cwd=where, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=answers_e2e.TIMEOUT_SECONDS,
                                env=env)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def check_reason(code, errors):
    """A run that does not end with 0 says why, and the last line names the drive."""
    if code == 0:
        return
    lines = errors.splitlines()
    check(lines and all(line.startswith("quorvel: ") for line in lines)
          and lines[-1].startswith("quorvel: drive C: "),
          f"exit code {code} with its reason on standard error, naming the drive: {errors!r}")


def dry_then_real(drive, work, answers, options=(), start_in_root=False, sound=True):
    """Both runs; the real one's exit code and standard error, once they agree. `work` is a
    directory for the files that diff compares. A drive that is not `sound` is not judged by
    fsck.fat: the real run must leave it as it was."""
    before_bytes = drive.fingerprint()
    before = drive.root_files()
    dry_code, report, dry_errors = run(drive, answers, True, options, start_in_root)
    check(drive.fingerprint() == before_bytes, "the dry run left the drive byte for byte")
    code, screen, errors = run(drive, answers, False, ["-q", *options], start_in_root)
    check(dry_code == code, f"the dry run's exit code {dry_code} is the real one's {code}: "
          f"{dry_errors!r} / {errors!r}")
    # A loop device is attached for each run, so the two may get different numbers.
    def same_device(text):
        return re.sub(r"/dev/loop[0-9]+", "/dev/loopN", text)
    check(same_device(dry_errors) == same_device(errors),
          f"the same standard error: {dry_errors!r} / {errors!r}")
    check_reason(code, errors)
    if sound:
        drive.judge()
    else:
        check(drive.fingerprint() == before_bytes, "the real run left the damaged drive as it was")
    wanted = answers_e2e.expected_report(before, drive.root_files(), work)
    check(report == wanted, f"the dry run showed what the run did:\n{report}---- what it did:\n"
          f"{wanted}")
    return code, errors


def try_row(kind, root, row):
    (_, config, backup, marks, answers, wanted_code, wanted_reason, spoil, options,
     start_in_root) = row
    with contextlib.ExitStack() as stack:
        home = root
        if spoil is on_a_full_host:
            home = stack.enter_context(small_host_file_system(root))
        drive = kind(home)
        if config is not None:
            drive.put("CONFIG.SYS", config)
        if backup is not None:
            drive.put("CONFIG.TRP", backup, marks)
        if spoil is not None:
            spoil(drive)
        code, errors = dry_then_real(drive, root, answers, options, start_in_root,
                                     sound=spoil is not damage_image)
        check(code == wanted_code, f"exit code {wanted_code}, got {code}: {errors!r}")
        check(wanted_reason in errors, f"{wanted_reason!r} on standard error: {errors!r}")


def try_second_run(kind, root, answers):
    drive = kind(root)
    drive.put("CONFIG.SYS", OLD)
    first_code, _, first_errors = run(drive, answers, False)
    check(first_code == 0, f"the first run ends with 0: {first_errors!r}")
    done = drive.fingerprint()
    code, errors = dry_then_real(drive, root, answers)
    check(code == 0 and "already installed" in errors,
          f"the second run ends with 0 and says the driver is there: {code} {errors!r}")
    check(drive.fingerprint() == done, "the second run left every byte as the first left it")


def row_case(kind, row):
    return lambda root: try_row(kind, root, row)


def second_run_case(kind, answers):
    return lambda root: try_second_run(kind, root, answers)


CASES = {}
for name, row in TABLE.items():
    for kind_name in row[0]:
        CASES[f"{kind_name}_{name}"] = row_case(KINDS[kind_name], row)
for name, answers in SECOND_RUNS.items():
    for kind_name, kind in KINDS.items():
        CASES[f"{kind_name}_{name}"] = second_run_case(kind, answers)


def main():
    return scripted_cases.main(CASES, "quorvel-dry-real-")


if __name__ == "__main__":
    sys.exit(main())
