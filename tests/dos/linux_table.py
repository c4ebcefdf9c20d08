#!/usr/bin/env python3
"""The scenario table on FAT volumes that Linux's own vfat driver mounts: quorvel runs each row
inside Debian's kernel under QEMU (tests/dos/linux_machine.py), once for each way of mounting the
volumes, and its result is compared with the emulated PC's on host directories. One machine boots
for the whole table, and for a run under each writable mount that shows the driver line naming
the card's own short names (tests/dos/linux_short_names.py).

A row's C: (a FAT16 volume) and B: (a 1.44 MB diskette) are images made with mtools; the machine
mounts them through loop devices, runs `quorvel --keys` in C:\\TARPIN, and unmounts them. The
images are then judged on the host: `fsck.fat -n` finds no fault, and every file mtools reads,
with its read-only, hidden and system attributes, is the emulated PC's. The exit code and the
final screen's characters are the emulated PC's too. Standard error holds nothing but notices
of drives mounted read-only, and names each such drive that the run would have written, as
write-protected or by the file the host refused.

A write-protected diskette is a diskette mounted read-only; under the `ro` mount every drive is,
and the emulated PC has every drive write-protected.

Usage: linux_table.py BUILD_DIR [ROW-NAME-PART...]
Exit code 77 (a skipped test for CTest) when QEMU is missing, with the reason; without mtools or
dosfstools the images cannot be made or judged, and that is a failure. The kernel and busybox
packages are kept in BUILD_DIR/linux-machine.
"""
import concurrent.futures
import dataclasses
import os
import re
import shutil
import sys
import tempfile
import time
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import freedos_machine  # noqa: E402
import linux_machine  # noqa: E402
import linux_runs  # noqa: E402
import linux_short_names  # noqa: E402
import machine_table  # noqa: E402
from scenario_table import ROWS  # noqa: E402

SKIPPED = 77
MACHINE = "linux"
# The ways of mounting a card that users meet: the kernel's defaults, short names shown in lower
# case, Windows NT's rule for the case of short names, short names without a ~N tail where one
# can be avoided, and a read-only mount.
MOUNTS = ["defaults", "shortname=lower", "shortname=winnt", "nonumtail", "ro"]
SECONDS_FOR_THE_MACHINE = 600
# The glyphs quorvel draws for the control codes 00h-1Fh and 7Fh; from 80h on Python's cp437 codec
# gives the same ones.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
KEY_NAMES = {"enter": "{Enter}", "esc": "{Esc}", "backspace": "{Backspace}",
             "ctrl-break": "{Break}"}


def key_script(keys):
    """The row's keys as quorvel --keys takes them."""
    script = ""
    for key in keys:
        if key in KEY_NAMES:
            script += KEY_NAMES[key]
        elif len(key) == 1 and key not in "{}":
            script += key
        else:
            raise ValueError(f"no --keys spelling for the key {key!r}")
    return script


def screen_text(record):
    """The characters of SCRDUMP.COM's record as quorvel prints the final screen: rows without
    trailing blanks, trailing empty rows left out."""
    cells = machine_table.screen_parts(record)["cells"]
    rows = []
    for r in range(len(cells) // 160):
        glyphs = bytes(cells[2 * (r * 80 + c)] for c in range(80))
        text = "".join(LOW_GLYPHS[g] if g < 0x20 else "⌂" if g == 0x7F else
                       bytes([g]).decode("cp437") for g in glyphs)
        rows.append(text.replace("\u00a0", " ").rstrip())
    while rows and not rows[-1]:
        rows.pop()
    return rows


def printed_rows(stdout):
    rows = [row.replace("\u00a0", " ").rstrip() for row in stdout.split("\n")]
    while rows and not rows[-1]:
        rows.pop()
    return rows


# ---------------------------------------------------------------- one row under one mount

@dataclass
class TableRun:
    """One row under one mount: its images and where they lie on the machine's disk."""
    number: int
    row: object
    mount: str
    c: freedos_machine.Image = None
    b: freedos_machine.Image = None
    c_offset: int = 0
    b_offset: int = 0

    @property
    def read_only(self):
        return self.mount == "ro"

    @property
    def title(self):
        return f"{self.row.name} [{self.mount}]"

    def make_images(self, work):
        self.c = linux_runs.fat16_volume(os.path.join(work, f"{self.number}-C.img"),
                              machine_table.c_entries(self.row))
        if self.row.b is not None:
            self.b = freedos_machine.make_diskette(os.path.join(work, f"{self.number}-B.img"),
                                                   machine_table.entries(self.row.b))

    def lines(self, lane):
        """The shell lines of the run: mount, quorvel, unmount."""
        c_loop, b_loop = linux_runs.loop_devices(lane)
        c_point, b_point = f"/mnt/{self.number}/c", f"/mnt/{self.number}/b"
        lines = linux_machine.mount_lines(c_loop, self.c_offset, self.mount, c_point)
        command = ["/quorvel", "--drive", f"C={c_point}", "--start", "C:\\TARPIN"]
        if self.b is not None:
            b_mount = "ro" if self.row.b_write_protected else self.mount
            lines += linux_machine.mount_lines(b_loop, self.b_offset, b_mount, b_point)
            command += ["--drive", f"B={b_point}"]
        if self.row.mono:
            command.append("--mono")
        command += ["--keys", key_script(self.row.keys)]
        lines.append(linux_runs.quorvel_line(self.number, f"{c_point}/TARPIN", command))
        lines.append(f"umount {c_point} && losetup -d {c_loop}")
        if self.b is not None:
            lines.append(f"umount {b_point} && losetup -d {b_loop}")
        return lines

    def read_only_letters(self):
        return "CB" if self.read_only else "B" if self.row.b_write_protected else ""

    def read_only_notices(self, letter):
        """What standard error may say of a drive mounted read-only: the write-protect notice at
        start, or the name of a file the host refused to write."""
        point = re.escape(f"/mnt/{self.number}/{letter.lower()}/")
        return [re.compile(f"quorvel: drive {letter}: .*write-protected"),
                re.compile(f"quorvel: {point}\\S+: Read-only file system")]

    def standard_error_faults(self, errors, build, work, emulated):
        """Standard error holds nothing but the notices of drives mounted read-only, and has one
        for each such drive that the run would have written: where the emulated PC's run with
        the drive writable changes it."""
        letters = self.read_only_letters()
        notices = {letter: self.read_only_notices(letter) for letter in letters}
        lines = errors.splitlines()
        # An end that is not 0 says why in one line: the program's last message, which the
        # emulated PC's screen shows too, or the break.
        shown = " ".join(" ".join(screen_text(emulated.screen)).split())
        reason = re.compile(r"quorvel: drive [ABC]: (.+)")
        # The note where FreeDOS or DR-DOS reads another file, as the screen shows it.
        boot_notes = [line for line in lines
                      if re.fullmatch(r"quorvel: drive [ABC]: (Note: .* reads .*)", line)
                      and line.split(": ", 2)[2] in shown]
        reasons = [line for line in lines if line not in boot_notes and reason.fullmatch(line) and (
            reason.fullmatch(line)[1].startswith("the run was ended by Ctrl-Break")
            or " ".join(reason.fullmatch(line)[1].split()) in shown)
            and not any(n.fullmatch(line) for ns in notices.values() for n in ns)]
        found = [f"standard error: {line}" for line in lines
                 if line not in reasons and line not in boot_notes and
                 not any(n.fullmatch(line) for ns in notices.values() for n in ns)]
        if emulated.exit != "0" and len(reasons) != 1:
            found.append(f"standard error gives {len(reasons)} reasons for exit code "
                         f"{emulated.exit}: {errors!r}")
        if letters:
            writable = machine_table.run_emulated(
                dataclasses.replace(self.row, b_write_protected=False), build,
                os.path.join(work, "writable"))
            for letter in letters:
                written = writable.drives.get(letter) != emulated.drives.get(letter)
                said = any(n.fullmatch(line) for n in notices[letter] for line in lines)
                if written and not said:
                    found.append(f"standard error says nothing of read-only {letter}:, which "
                                 f"the run would have written: {errors!r}")
        return found

    def judge(self, results, build, work):
        """What differs from the emulated PC, and what the host's tools find wrong."""
        emulated = machine_table.run_emulated(self.row, build, work,
                                              write_protected="CB" if self.read_only else "")
        found = []
        if not self.read_only and emulated.exit != str(self.row.exit):
            found.append(f"the emulated PC ended with {emulated.exit}, "
                         f"the row says {self.row.exit}")
        status, printed, errors = linux_runs.quorvel_results(results, self.number)
        if status != emulated.exit:
            found.append(f"quorvel ended with {status or 'nothing'}, the emulated PC with "
                         f"{emulated.exit}")
        found += self.standard_error_faults(errors, build, work, emulated)
        images = [("C", self.c)] + ([("B", self.b)] if self.b else [])
        for letter, image in images:
            found += linux_runs.fsck_faults(letter, image)
            mine = {p: (d, a & machine_table.COMPARED_ATTRIBUTES)
                    for p, (d, a) in emulated.drives.get(letter, {}).items()}
            theirs = {p: (d, a & machine_table.COMPARED_ATTRIBUTES)
                      for p, (d, a) in image.read().items()}
            for path in sorted(set(mine) | set(theirs)):
                if mine.get(path) != theirs.get(path):
                    found.append(f"{letter}:\\{path} is {theirs.get(path)!r}, "
                                 f"on the emulated PC {mine.get(path)!r}")
        expected = screen_text(emulated.screen)
        if printed_rows(printed) != expected:
            found.append("the final screen:\n  here     " +
                         "\n           ".join(printed_rows(printed)) +
                         "\n  emulated " + "\n           ".join(expected))
        return found


# ---------------------------------------------------------------- the table

def tools_missing():
    return [t for t in ("mcopy", "mattrib", "mmd", "mkfs.fat", "fsck.fat", "dpkg-deb", "apt-get")
            if shutil.which(freedos_machine.tool(t)) is None]


def main():
    build = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    if shutil.which("qemu-system-x86_64") is None:
        print("Linux tier skipped: no qemu-system-x86_64 (tools/test.sh installs qemu-system-x86)")
        return SKIPPED
    absent = tools_missing()
    if absent:
        print("Linux tier cannot run: missing " + ", ".join(absent) +
              " (tools/test.sh installs mtools, dosfstools)")
        return 1
    rows = [r for r in ROWS if not wanted or any(w.lower() in r.name.lower() for w in wanted)]
    for row in rows:
        if MACHINE in row.not_on:
            print(f"--   {row.name}: not on {MACHINE}: {row.not_on[MACHINE]}")
    rows = [r for r in rows if MACHINE not in r.not_on]
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="quorvel-linux-")
    try:
        runs = [TableRun(n, row, mount) for n, (mount, row) in
                enumerate((m, r) for m in MOUNTS for r in rows)]
        if not wanted:
            runs += linux_short_names.runs(len(runs), [m for m in MOUNTS if m != "ro"])
        workers = max(1, min(len(os.sched_getaffinity(0)), 8))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            list(pool.map(lambda run: run.make_images(work), runs))
        disk = os.path.join(work, "disk.img")
        linux_machine.lay_out_disk(disk, runs)
        try:
            results, accelerator, _ = linux_machine.run(
                os.path.join(build, "linux-machine"),
                {os.path.join(build, "quorvel"): "quorvel"}, linux_runs.machine_script(runs), disk,
                SECONDS_FOR_THE_MACHINE)
        except linux_machine.MachineMissing as reason:
            print(f"Linux tier cannot start its machine: {reason}")
            return 1
        booted = time.monotonic()
        linux_machine.take_back_images(disk, runs)

        def outcome(run):
            directory = os.path.join(work, f"{run.number}-emulated")
            os.makedirs(directory)
            try:
                return run, run.judge(results, build, directory)
            except Exception as error:  # a run that cannot be judged is a failed run
                return run, [f"{type(error).__name__}: {error}"]

        failed = 0
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for run, found in pool.map(outcome, runs):
                if found:
                    failed += 1
                    print(f"FAIL {run.title}:\n  " + "\n  ".join(found))
                else:
                    print(f"ok   {run.title}")
        log = results.get("run.log", b"").decode(errors="replace").strip()
        if log:
            print("the machine's own output:\n" + log)
        print(f"{len(runs) - failed} passed, {failed} failed on Linux's vfat driver "
              f"({accelerator}; {booted - started:.0f} s to the machine's end, "
              f"{time.monotonic() - started:.0f} s in all)")
        return 1 if failed or log else 0
    finally:
        if os.environ.get("QUORVEL_KEEP_DRIVES"):
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
