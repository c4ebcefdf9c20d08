#!/usr/bin/env python3
"""End-to-end runs of `quorvel --answer` and `--dry-run` over a table of drives, each laid out as
a host directory and as a FAT16 volume image (made by mkfs.fat, filled, read and judged by mtools
and `fsck.fat -n`).

For every row the dry run comes first: it must leave the drive byte-identical (hashes compared)
and exit as the real run then does, and its report must be what `diff -u` of the drive's files
before and after the real run shows, with the attribute changes that mattrib or the file modes
show.

    answers_e2e.py --quorvel PATH CASE
    answers_e2e.py --list
"""

import fcntl
import hashlib
import os
import stat
import subprocess
import sys
import time

import scripted_cases
from scripted_cases import OPTIONS, check, sh

TIMEOUT_SECONDS = 30
DRIVER = b"C:\\TARPIN\\TARPIN.SYS"
HIMEM = b"DEVICE=C:\\DOS\\HIMEM.SYS\r\n"
REM = b"REM *** CONFIG.SYS created by QUORVEL ***\r\n"
ALL_YES = ["drive=C", "create=yes", "move=yes", "parameters=/P:378", "delete-backup=yes",
           "delete-marked-backup=yes"]




def device(parameters):
    return b"Device=" + DRIVER + b" " + parameters + b"\r\n"


# name: (CONFIG.SYS or None, CONFIG.TRP or None, marks of CONFIG.TRP ("R", "RHS"), answers,
#        exit code, CONFIG.SYS after, CONFIG.TRP after (None: as before), TMPCFG.$$$ left)
OLD = b"FILES=30\r\n" + HIMEM + b"BUFFERS=20\r\n"
TABLE = {
    "no_config_created": (None, None, "", ALL_YES, 0, device(b"/P:378") + REM, REM, False),
    "no_config_kept": (None, None, "", ["drive=c", "create=no"], 1, None, None, False),
    "driver_missing": (OLD, None, "", ALL_YES, 0,
                       b"FILES=30\r\n" + device(b"/P:378") + HIMEM + b"BUFFERS=20\r\n", OLD,
                       False),
    "driver_first_parameters_kept": (
        b"FILES=30\r\nDEVICE=" + DRIVER + b" /OLD\r\n" + HIMEM, None, "", ["drive=C"], 0,
        b"FILES=30\r\n" + device(b"/OLD") + HIMEM,
        b"FILES=30\r\nDEVICE=" + DRIVER + b" /OLD\r\n" + HIMEM, False),
    "driver_elsewhere_moved": (
        OLD + b"REM 1\r\nREM 2\r\nREM 3\r\nREM 4\r\nDEVICE=" + DRIVER + b" /OLD\r\nLAST=1\r\n",
        None, "", ALL_YES, 0,
        b"FILES=30\r\n" + device(b"/P:378") + HIMEM +
        b"BUFFERS=20\r\nREM 1\r\nREM 2\r\nREM 3\r\nREM 4\r\nLAST=1\r\n",
        OLD + b"REM 1\r\nREM 2\r\nREM 3\r\nREM 4\r\nDEVICE=" + DRIVER + b" /OLD\r\nLAST=1\r\n",
        False),
    "driver_elsewhere_kept_in_place": (
        OLD + b"DEVICE=" + DRIVER + b"\r\n", None, "",
        ["drive=C", "move=NO", "parameters=/Gr\u00f6\u00dfe=\u00bd"], 0,
        OLD + device("/Gr\u00f6\u00dfe=\u00bd".encode("cp437")), OLD + b"DEVICE=" + DRIVER + b"\r\n",
        False),
    "older_backup_deleted": (OLD, b"backup\r\n", "", ALL_YES, 0,
                             b"FILES=30\r\n" + device(b"/P:378") + HIMEM + b"BUFFERS=20\r\n", OLD,
                             False),
    "older_backup_kept": (OLD, b"backup\r\n", "", ALL_YES[:4] + ["delete-backup=no"], 1, OLD,
                          None, True),
    "marked_backup_deleted": (OLD, b"backup\r\n", "R", ALL_YES, 0,
                              b"FILES=30\r\n" + device(b"/P:378") + HIMEM + b"BUFFERS=20\r\n",
                              OLD, False),
    "marked_backup_kept": (OLD, b"backup\r\n", "R", ALL_YES[:5] + ["delete-marked-backup=no"], 1,
                           OLD, None, True),
}
# Marks a directory drive cannot keep without extended attributes are tried on images alone.
IMAGE_ONLY_TABLE = {
    "hidden_system_backup_deleted": (OLD, b"backup\r\n", "RHS", ALL_YES, 0,
                                     b"FILES=30\r\n" + device(b"/P:378") + HIMEM +
                                     b"BUFFERS=20\r\n", OLD, False),
}



# ------------------------------------------------------------------------------- the two kinds

class DirectoryDrive:
    def __init__(self, root):
        self.path = os.path.join(root, "c")
        os.makedirs(os.path.join(self.path, "TARPIN"))
        self.put("TARPIN/TARPIN.SYS", b"driver")

    def put(self, name, data, marks=""):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)
        if "R" in marks:
            os.chmod(os.path.join(self.path, name), 0o444)

    def arguments(self):
        return ["--drive", "C=" + self.path], os.path.join(self.path, "TARPIN")

    def fingerprint(self):
        found = []
        for parent, directories, files in os.walk(self.path):
            directories.sort()
            for name in sorted(directories + files):
                path = os.path.join(parent, name)
                s = os.lstat(path)
                data = b"" if stat.S_ISDIR(s.st_mode) else open(path, "rb").read()
                found.append((os.path.relpath(path, self.path), s.st_mode,
                              hashlib.sha256(data).hexdigest()))
        return found

    def root_files(self):
        """name -> (bytes, attribute letters) of the files in the root."""
        files = {}
        for name in os.listdir(self.path):
            path = os.path.join(self.path, name)
            if os.path.isfile(path):
                marks = "" if os.stat(path).st_mode & 0o222 else "R"
                files[name] = (open(path, "rb").read(), marks)
        return files

    def judge(self):
        pass


class ImageDrive:
    def __init__(self, root):
        self.path = os.path.join(root, "c.img")
        sh("mkfs.fat", "-C", "-F", "16", self.path, "20480")
        sh("mmd", "-i", self.path, "::/TARPIN")
        self.put("TARPIN/TARPIN.SYS", b"driver")

    def put(self, name, data, marks=""):
        source = self.path + ".put"
        with open(source, "wb") as f:
            f.write(data)
        sh("mcopy", "-o", "-i", self.path, source, "::/" + name)
        os.remove(source)
        if marks:
            sh("mattrib", "-i", self.path, *["+" + m.lower() for m in marks], "::/" + name)

    def arguments(self):
        return ["--drive", "C=" + self.path, "--start", "C:\\TARPIN"], os.path.dirname(self.path)

    def fingerprint(self):
        self.wait_until_unlocked()
        with open(self.path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def root_files(self):
        self.wait_until_unlocked()
        files = {}
        for line in sh("mattrib", "-i", self.path, "::/*").decode().splitlines():
            marks, name = line.split("::/")
            if name == "TARPIN":
                continue
            letters = "".join(m for m in "RHSA" if m in marks)
            data = sh("mtype", "-i", self.path, "::/" + name)
            files[name] = (data, letters)
        return files

    def judge(self):
        result = subprocess.run(["fsck.fat", "-n", self.path], capture_output=True, text=True)
        check(result.returncode == 0, "fsck.fat -n finds the volume damaged:\n" + result.stdout)

    def wait_until_unlocked(self):
        """quorvel's writer finishes what it has after quorvel is gone; its lock says when."""
        deadline = time.monotonic() + TIMEOUT_SECONDS
        with open(self.path, "rb+") as f:
            while True:
                try:
                    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    fcntl.lockf(f, fcntl.LOCK_UN)
                    return
                except OSError:
                    check(time.monotonic() < deadline, "the image stays locked after quorvel")
                    time.sleep(0.02)


# ------------------------------------------------------------------------ what diff -u shows

def letters(marks):
    return marks or "none"


def expected_report(before, after, work):
    """diff -u of each root file that changed, with its DOS path and no line ends, and the
    attribute lines."""
    report = ""
    for name in sorted(set(before) | set(after)):
        old, new = before.get(name), after.get(name)
        if old == new:
            continue
        path = "C:\\" + name
        if old is None or new is None or old[0] != new[0]:
            sides = []
            for side, version in (("old", old), ("new", new)):
                file = os.path.join(work, side)
                with open(file, "w", encoding="utf-8") as f:
                    f.write(version[0].decode("cp437").replace("\r\n", "\n") if version else "")
                sides.append(file if version else "/dev/null")
            result = subprocess.run(
                ["diff", "-u", "--label", path if old else "/dev/null", "--label",
                 path if new else "/dev/null", *sides], capture_output=True, text=True)
            lines = [line for line in result.stdout.splitlines(keepends=True)
                     if not line.startswith("\\ ")]
            report += "".join(lines) or (f"--- {path if old else '/dev/null'}\n"
                                         f"+++ {path if new else '/dev/null'}\n")
        if old is not None and new is not None and old[1] != new[1]:
            report += f"attributes {path}: {letters(old[1])} -> {letters(new[1])}\n"
    return report


def run(drive, answers, dry_run):
    arguments, where = drive.arguments()
    command = [OPTIONS.quorvel, *arguments] + [
        a for answer in answers for a in ("--answer", answer)]
    if dry_run:
        command.append("--dry-run")
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_DRIVE_")}
    result = subprocess.run(command, cwd=where, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=TIMEOUT_SECONDS, env=env)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def try_row(kind, root, row):
    config, backup, marks, answers, code, new_config, new_backup, temp_left = row
    drive = kind(root)
    if config is not None:
        drive.put("CONFIG.SYS", config)
    if backup is not None:
        drive.put("CONFIG.TRP", backup, marks)
    before_bytes = drive.fingerprint()
    before = drive.root_files()

    dry_code, report, dry_errors = run(drive, answers, dry_run=True)
    check(drive.fingerprint() == before_bytes, "the dry run left the drive byte-identical")
    drive.judge()

    real_code, screen, errors = run(drive, answers, dry_run=False)
    check(real_code == code, f"exit code {code}, got {real_code}: {errors}\n{screen}")
    check(dry_code == real_code, f"the dry run's exit code {dry_code} is the real one {real_code}")
    check(dry_errors == errors, f"the same standard error: {dry_errors!r} / {errors!r}")
    drive.judge()
    after = drive.root_files()
    check(after.get("CONFIG.SYS", (None,))[0] == new_config,
          f"CONFIG.SYS: {after.get('CONFIG.SYS')!r}")
    wanted_backup = backup if new_backup is None else new_backup
    check(after.get("CONFIG.TRP", (None,))[0] == wanted_backup,
          f"CONFIG.TRP: {after.get('CONFIG.TRP')!r}")
    check(("TMPCFG.$$$" in after) == temp_left, f"TMPCFG.$$$ left: {temp_left}")
    wanted = expected_report(before, after, root)
    check(report == wanted, f"the dry run's report is what the run did:\n{report}---- wanted:\n"
                            f"{wanted}")


def table_case(kind, row):
    return lambda root: try_row(kind, root, row)


def case_unanswered_question_names_drive_question_and_option(root):
    for kind in (DirectoryDrive, ImageDrive):
        for index, (config, backup, answers, question, option) in enumerate([
            (None, None, ["drive=c"], "C:\\CONFIG.SYS not found. Create ?",
             "--answer create=yes or --answer create=no"),
            (OLD + b"DEVICE=" + DRIVER + b"\r\n", None, ["drive=C"],
             "TARPIN.SYS is not the first DEVICE. Do you want to move TARPIN.SYS to the "
             "first Position ?", "--answer move=yes or --answer move=no"),
            (OLD, b"x\r\n", ["drive=C"], "C:\\CONFIG.TRP exists. Delete ?",
             "--answer delete-backup=yes"),
            (OLD, b"x\r\n", ["drive=C", "delete-backup=yes"],
             "C:\\CONFIG.TRP is marked as read-only. Delete ?",
             "--answer delete-marked-backup=yes"),
            (OLD, None, ["create=yes"],
             "Please specify the drive of the CONFIG.SYS to be modified (A..C):",
             "--answer drive=A, B or C"),
        ]):
            where = os.path.join(root, f"{kind.__name__}{index}")
            os.makedirs(where)
            drive = kind(where)
            if config is not None:
                drive.put("CONFIG.SYS", config)
            if backup is not None:
                drive.put("CONFIG.TRP", backup, "R")
            for dry_run in (True, False):
                code, _, errors = run(drive, answers, dry_run)
                check(code == 3, f"{question}: exit code 3, got {code}: {errors}")
                check(f'"{question}"' in errors and option in errors,
                      f"the question and {option} in {errors!r}")
                on_drive = "before a drive was chosen" if "drive=A" in option else "on drive C:"
                check(on_drive in errors, f"{on_drive!r} in {errors!r}")
            drive.judge()


def case_bad_answers_are_refused_before_the_start(root):
    drive = DirectoryDrive(root)
    before = drive.fingerprint()
    for answers, extra, wanted in [
        (["drive=D"], [], "--answer drive=D: drive takes A, B or C"),
        (["move=maybe"], [], "move takes yes or no"),
        (["colour=red"], [], "unknown name colour"),
        (["parameters=" + "x" * 128], [], "at most 127 characters"),
        (["drive=C"], ["--keys", "c{Enter}"], "--answer cannot be combined with --keys"),
    ]:
        arguments, where = drive.arguments()
        command = [OPTIONS.quorvel, *arguments, *extra] + [
            a for answer in answers for a in ("--answer", answer)]
        result = subprocess.run(command, cwd=where, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS)
        check(result.returncode == 2, f"{answers}: exit code 2, got {result.returncode}")
        check(wanted in result.stderr, f"{wanted!r} in {result.stderr!r}")
        check(result.stdout == "", f"{answers}: the program did not start")
    check(drive.fingerprint() == before, "the drive is unchanged")


def case_key_script_run_out_names_drive_and_question(root):
    drive = DirectoryDrive(root)
    drive.put("CONFIG.SYS", OLD)
    drive.put("CONFIG.TRP", b"x\r\n")
    arguments, where = drive.arguments()
    for dry_run in (True, False):
        command = [OPTIONS.quorvel, *arguments, "--keys", "c{Enter}{Enter}"]
        if dry_run:
            command.append("--dry-run")
        result = subprocess.run(command, cwd=where, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS)
        check(result.returncode == 3, f"exit code 3, got {result.returncode}")
        check('the key script ran out on drive C: at "C:\\CONFIG.TRP exists. Delete ?"'
              in result.stderr and "--answer delete-backup=yes" in result.stderr,
              result.stderr)
        if dry_run:
            # What the break leaves: the rewritten file under the temporary name.
            check(result.stdout.startswith("--- /dev/null\n+++ C:\\TMPCFG.$$$\n@@ -0,0 +1,4 @@\n"),
                  "the dry run shows the temporary file:\n" + result.stdout)


CASES = {}
for name, row in TABLE.items():
    CASES["directory_" + name] = table_case(DirectoryDrive, row)
    CASES["image_" + name] = table_case(ImageDrive, row)
for name, row in IMAGE_ONLY_TABLE.items():
    CASES["image_" + name] = table_case(ImageDrive, row)
CASES.update({name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")})


def main():
    return scripted_cases.main(CASES, "quorvel-answers-")


if __name__ == "__main__":
    sys.exit(main())
