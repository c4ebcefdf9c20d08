#!/usr/bin/env python3
"""The scenario table on the DOS machines: each row runs on the emulated PC and on the machine
named (freedos: FreeDOS under QEMU; dosbox: DOSBox under Xvfb), and the machine's result is
compared with the emulated PC's: the exit code, every file of the drives with its attributes, the
80x25 characters and attributes, the cursor position, the cursor shape left against the one found,
and which interrupt vectors differ after the run from before it.

Usage: machine_table.py freedos|dosbox|images BUILD_DIR [ROW-NAME-PART...]
(images: the emulated PC itself on the FAT disk images that FreeDOS gets.)
Exit code 77 (a skipped test for CTest) when the machine is missing, with the reason.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_session  # noqa: E402
import freedos_machine  # noqa: E402
from scenario_table import ROWS  # noqa: E402

SKIPPED = 77
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DRIVER = ("TARPIN\\TARPIN.SYS", b"driver")
PROGRAM_IN_TARPIN = "TARPIN\\QUORVEL.COM"
XATTR = "user.DOSATTRIB"
COMPARED_ATTRIBUTES = 0x07  # read-only, hidden, system; the archive bit is DOS's bookkeeping


@dataclass
class Outcome:
    exit: str
    drives: dict  # letter -> {DOS path: (bytes or None, attributes)}
    screen: bytes  # SCRDUMP.COM's record after the run
    before: bytes  # and before it
    problems: list  # what the machine itself found wrong (fsck.fat)


def entries(files):
    """A row's drive contents as (DOS path, bytes or None, attributes), directories first."""
    made = []
    for path, value in files.items():
        data, attributes = value if isinstance(value, tuple) else (value, 0)
        parts = path.split("\\")
        for depth in range(1, len(parts)):
            directory = "\\".join(parts[:depth])
            if (directory, None, 0) not in made:
                made.append((directory, None, 0))
        made.append((path, data, attributes))
    return made


def c_entries(row, build=None):
    files = dict([DRIVER], **row.c)
    if row.release_floppy:
        # What the batch file copies there from the release floppy on a DOS machine.
        with open(os.path.join(build, "QUORVEL.COM"), "rb") as f:
            files[PROGRAM_IN_TARPIN] = f.read()
    return entries(files)


def release_floppy(build):
    path = os.path.join(build, "dos-release", "QUORVEL.IMG")
    if not os.path.isfile(path):
        raise FileNotFoundError(f"{path} is missing: build the dos_release target")
    return path


# ---------------------------------------------------------------- SCRDUMP.COM's record

def screen_parts(record):
    mode, columns, rows = record[0], record[1], record[2]
    cells = record[5:5 + 2 * columns * rows]
    rest = record[5 + 2 * columns * rows:]
    return {"mode": mode, "cursor": (record[3], record[4]), "cells": cells,
            "cursor shape": rest[0:2], "vectors": rest[2:2 + 1024]}


def rows_of(cells, attributes=False):
    if attributes:
        return ["".join(f"{cells[2 * (r * 80 + c) + 1]:02x}" for c in range(80))
                for r in range(len(cells) // 160)]
    return [bytes(cells[2 * (r * 80 + c)] for c in range(80)).decode("cp437").rstrip()
            for r in range(len(cells) // 160)]


def changed_vectors(before, after):
    b, a = screen_parts(before)["vectors"], screen_parts(after)["vectors"]
    return [n for n in range(256) if b[4 * n:4 * n + 4] != a[4 * n:4 * n + 4]]


# ---------------------------------------------------------------- the emulated PC

def put_host_drive(root, made):
    for path, data, attributes in made:
        host = os.path.join(root, *path.split("\\"))
        if data is None:
            os.makedirs(host, exist_ok=True)
            continue
        with open(host, "wb") as f:
            f.write(data)
        if attributes & ~0x01:
            os.setxattr(host, XATTR, b"0x%02X" % (attributes & ~0x01))
        if attributes & 0x01:
            os.chmod(host, 0o444)


def read_host_drive(root):
    found = {}
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories + files:
            host = os.path.join(directory, name)
            path = os.path.relpath(host, root).replace("/", "\\")
            try:
                attributes = int(os.getxattr(host, XATTR), 16)
            except OSError:
                attributes = 0
            if not os.access(host, os.W_OK) or not (os.stat(host).st_mode & 0o200):
                attributes |= 0x01
            data = None if os.path.isdir(host) else open(host, "rb").read()
            found[path] = (data, attributes)
    return found


def run_emulated(row, build, work, write_protected=""):
    """The row on the emulated PC with directory drives; `write_protected` names drives to
    write-protect beside the row's own."""
    c = os.path.join(work, "c")
    os.makedirs(c)
    put_host_drive(c, c_entries(row, build))
    command = [os.path.join(build, "tests", "emulated_run"), work, "--drive", f"C={c}",
               "--current", "TARPIN", "--break", "on" if row.break_on else "off"]
    if row.b is not None:
        b = os.path.join(work, "b")
        os.makedirs(b)
        put_host_drive(b, entries(row.b))
        command += ["--drive", f"B={b}"]
    for letter in sorted(set(write_protected + ("B" if row.b_write_protected else ""))):
        command += ["--write-protect", letter]
    if row.mono:
        command.append("--mono")
    subprocess.run(command + ["--", *row.keys], check=True, timeout=60)
    drives = {"C": read_host_drive(c)}
    if row.b is not None:
        drives["B"] = read_host_drive(os.path.join(work, "b"))
    return Outcome(open(os.path.join(work, "RESULT.TXT")).read().strip(), drives,
                   open(os.path.join(work, "SCREEN.BIN"), "rb").read(),
                   open(os.path.join(work, "BEFORE.BIN"), "rb").read(), [])


def run_emulated_on_images(row, build, work):
    """The emulated PC on the FAT images FreeDOS gets: its FAT code judged by mtools and
    fsck.fat."""
    c = freedos_machine.make_hard_disk(os.path.join(work, "C.img"), c_entries(row, build))
    command = [os.path.join(build, "tests", "emulated_run"), work, "--image", f"C={c.path}:1",
               "--current", "TARPIN", "--break", "on" if row.break_on else "off"]
    b = None
    if row.b is not None:
        b = freedos_machine.make_diskette(os.path.join(work, "B.img"), entries(row.b))
        command += ["--image", f"B={b.path}"]
    if row.b_write_protected:
        command += ["--write-protect", "B"]
    if row.mono:
        command.append("--mono")
    subprocess.run(command + ["--", *row.keys], check=True, timeout=60)
    images = [("C", c)] + ([("B", b)] if b else [])
    problems = [f"fsck.fat -n on {letter}: finds faults:\n{report}"
                for letter, image in images for report in [image.fsck()] if report]
    return Outcome(open(os.path.join(work, "RESULT.TXT")).read().strip(),
                   {letter: image.read() for letter, image in images},
                   open(os.path.join(work, "SCREEN.BIN"), "rb").read(),
                   open(os.path.join(work, "BEFORE.BIN"), "rb").read(), problems)


# ---------------------------------------------------------------- DOS machines: the batch file

def batch_file(tools, row, shutdown, resident=(), mono_switch=False):
    """What the DOS machine runs: its resident helpers, the vector table before, QUORVEL.COM from
    C:\\TARPIN, the exit code to RESULT.TXT and the screen after, all kept on the tools drive
    `tools`."""
    lines = ["@ECHO OFF"]
    if not row.break_on:
        lines.append("BREAK OFF")
    lines += [f"{tools}:", "CD \\", *resident]
    if row.mono and mono_switch:
        lines.append("MONO.COM")
    lines += ["SCRDUMP.COM", "REN SCREEN.BIN BEFORE.BIN"]
    if row.release_floppy:
        # As README.TXT says; the tools drive holds no QUORVEL.COM that could stand in for it.
        lines += ["COPY B:\\QUORVEL.COM C:\\TARPIN", "C:", "CD \\TARPIN", "CLS",
                  f"ECHO started>{tools}:\\STARTED.TXT", "QUORVEL"]
    else:
        lines += ["C:", "CD \\TARPIN", "CLS", f"ECHO started>{tools}:\\STARTED.TXT",
                  f"{tools}:\\QUORVEL.COM"]
    for code in (255, 2, 1):
        lines.append(f"IF ERRORLEVEL {code} GOTO E{code}")
    lines.append(f"ECHO 0>{tools}:\\RESULT.TXT")
    lines.append("GOTO DONE")
    for code in (255, 2, 1):
        lines += [f":E{code}", f"ECHO {code}>{tools}:\\RESULT.TXT", "GOTO DONE"]
    lines += [":DONE", f"{tools}:", f"{tools}:\\SCRDUMP.COM", shutdown]
    return "\n".join(lines) + "\n"


def press(machine, row, screen_ready):
    """Types the row's keys: each one once the screen has come to rest (the program waits)."""
    for key in row.keys:
        screen_ready()
        if key.startswith("eject-"):
            machine.eject(key[-1])
            time.sleep(3)  # DOS serves the drive from its buffers until they age
        else:
            machine.key(key)


# ---------------------------------------------------------------- FreeDOS under QEMU

def freedos_missing():
    missing = freedos_machine.missing_tools()
    if missing:
        return "FreeDOS tier skipped: missing " + ", ".join(missing) + \
            " (tools/test.sh installs qemu-system-x86, mtools, dosfstools, fdisk)"
    if freedos_machine.find_floppy(REPOSITORY) is None:
        return ("FreeDOS tier skipped: no FreeDOS boot floppy at ../shared/dos/" +
                freedos_machine.FLOPPY_NAME + " beside the repository "
                "(or give it in QUORVEL_FREEDOS_FLOPPY)")
    return None


def run_freedos(row, build, work):
    floppy = freedos_machine.find_floppy(REPOSITORY)
    helpers = ("SCRDUMP.COM", "QEMUEXIT.COM", "MONO.COM")
    if not row.release_floppy:
        helpers = ("QUORVEL.COM",) + helpers
    batch = batch_file("A", row, "A:\\QEMUEXIT.COM", mono_switch=True)
    a = freedos_machine.boot_floppy(work, floppy, batch, [os.path.join(build, n) for n in helpers])
    c = freedos_machine.make_hard_disk(os.path.join(work, "C.img"), c_entries(row, build))
    b = None
    if row.b is not None:
        b = freedos_machine.make_diskette(os.path.join(work, "B.img"), entries(row.b))
    elif row.release_floppy:
        b = freedos_machine.Image(os.path.join(work, "B.img"))
        shutil.copyfile(release_floppy(build), b.path)
    machine = freedos_machine.Machine(work, a.path, c.path, diskette=b.path if b else None,
                                      diskette_read_only=row.b_write_protected or
                                      row.release_floppy, cpu=row.cpu)
    try:
        machine.wait_for_text("(A..C)", seconds=60, mono=row.mono)
        press(machine, row, lambda: machine.wait_quiet(mono=row.mono))
        status = machine.wait_end(30, mono=row.mono)
        if status != 1:
            raise RuntimeError(f"QEMU ended with {status}: " +
                               machine.process.stderr.read().decode(errors="replace"))
    finally:
        machine.stop()
    problems = []
    images = [("A", a), ("C", c)] + ([("B", b)] if b else [])
    for letter, image in images:
        report = image.fsck()
        if report:
            problems.append(f"fsck.fat -n on {letter}: finds faults:\n{report}")
    tools = a.read()
    drives = {"C": c.read()}
    if b:
        drives["B"] = b.read()
    return Outcome(tools["RESULT.TXT"][0].decode().strip(), drives, tools["SCREEN.BIN"][0],
                   tools["BEFORE.BIN"][0], problems)


# ---------------------------------------------------------------- DOSBox

XDOTOOL_KEYS = {"enter": "Return", "esc": "Escape", "backspace": "BackSpace", "tab": "Tab",
                "ctrl-break": "ctrl+Pause", "/": "slash", "\\": "backslash", " ": "space",
                ".": "period", "-": "minus", ":": "colon", "$": "dollar", "=": "equal"}


def xdotool_key(key):
    if key in XDOTOOL_KEYS:
        return XDOTOOL_KEYS[key]
    if len(key) == 1 and key.isalnum():
        return key
    raise ValueError(f"no xdotool key for {key!r}")


def dosbox_missing():
    missing = [t for t in ("dosbox", "Xvfb", "xdotool") if shutil.which(t) is None]
    if missing:
        return "DOSBox table skipped: missing " + ", ".join(missing) + \
            " (tools/test.sh installs dosbox, xvfb, xdotool)"
    return None


class DosboxKeys:
    """press() on DOSBox: keys through xdotool (a DOSBox row never ejects a diskette)."""

    def __init__(self, dosbox):
        self.dosbox = dosbox

    def key(self, key):
        self.dosbox.send_key(xdotool_key(key))


def run_dosbox(row, build, work):
    c, tools = os.path.join(work, "c"), os.path.join(work, "d")
    os.makedirs(c)
    os.makedirs(tools)
    put_host_drive(c, c_entries(row, build))
    for name in ("QUORVEL.COM", "SCRDUMP.COM", "BRKKEY.COM"):
        shutil.copy(os.path.join(build, name), tools)
    with open(os.path.join(tools, "RUN.BAT"), "w", newline="") as f:
        f.write(batch_file("D", row, "exit", resident=["BRKKEY.COM"]).replace("\n", "\r\n"))
    # The default configuration ends with its [dosbox] section.
    conf = dosbox_session.DEFAULT_CONF + ("machine=hercules\n" if row.mono else "")
    with dosbox_session.XServer() as x, \
            dosbox_session.Dosbox(x, c, "D:\\RUN.BAT", conf, {"d": tools}) as dosbox:
        deadline = time.monotonic() + 60
        while not os.path.exists(os.path.join(tools, "STARTED.TXT")):
            if time.monotonic() > deadline or not dosbox.running():
                raise TimeoutError("DOSBox never started QUORVEL.COM:\n" + dosbox.output())
            time.sleep(0.1)
        time.sleep(1)  # QUORVEL.COM reaches its drive prompt; keys typed earlier would wait too
        press(DosboxKeys(dosbox), row, lambda: time.sleep(0.5))
        dosbox.wait(60)
    result = lambda name: open(os.path.join(tools, name), "rb").read()  # noqa: E731
    return Outcome(result("RESULT.TXT").decode().strip(), {"C": read_host_drive(c)},
                   result("SCREEN.BIN"), result("BEFORE.BIN"), [])


# ---------------------------------------------------------------- comparing

def differences(row, emulated, other):
    found = list(other.problems)
    if emulated.exit != str(row.exit):
        found.append(f"the emulated PC ended with {emulated.exit}, the row says {row.exit}")
    shown = rows_of(screen_parts(emulated.screen)["cells"])
    for line in row.shows:
        if not any(text.strip() == line for text in shown):
            found.append(f"the emulated PC's screen does not show {line!r}")
    if other.exit != emulated.exit:
        found.append(f"exit code {other.exit}, the emulated PC's {emulated.exit}")
    for letter in sorted(emulated.drives):
        mine = {p: (d, a & COMPARED_ATTRIBUTES) for p, (d, a) in emulated.drives[letter].items()}
        theirs = {p: (d, a & COMPARED_ATTRIBUTES)
                  for p, (d, a) in other.drives.get(letter, {}).items()}
        for path in sorted(set(mine) | set(theirs)):
            if mine.get(path) != theirs.get(path):
                found.append(f"{letter}:\\{path} is {theirs.get(path)!r}, "
                             f"on the emulated PC {mine.get(path)!r}")
    e, o = screen_parts(emulated.screen), screen_parts(other.screen)
    for what in ("mode", "cursor"):
        if e[what] != o[what]:
            found.append(f"{what} {o[what]!r}, on the emulated PC {e[what]!r}")
    # The program puts back the cursor shape it found, and machines start with their own.
    for name, outcome in (("the emulated PC", emulated), ("here", other)):
        found_shape = screen_parts(outcome.before)["cursor shape"]
        left_shape = screen_parts(outcome.screen)["cursor shape"]
        if found_shape != left_shape:
            found.append(f"cursor shape {left_shape.hex()} left {name}, "
                         f"{found_shape.hex()} found")
    for attributes in (False, True):
        mine, theirs = rows_of(e["cells"], attributes), rows_of(o["cells"], attributes)
        for r, (m, t) in enumerate(zip(mine, theirs)):
            if m != t:
                what = "attributes" if attributes else "characters"
                found.append(f"screen row {r} {what}:\n  here     {t!r}\n  emulated {m!r}")
    mine = changed_vectors(emulated.before, emulated.screen)
    theirs = changed_vectors(other.before, other.screen)
    if mine != theirs:
        found.append(f"vectors changed by the run: {theirs}, on the emulated PC {mine}")
    return found


def run_row(row, machine, build, runner):
    work = tempfile.mkdtemp(prefix=f"quorvel-{machine}-")
    try:
        emulated_work = os.path.join(work, "emulated")
        machine_work = os.path.join(work, machine)
        os.makedirs(emulated_work)
        os.makedirs(machine_work)
        emulated = run_emulated(row, build, emulated_work)
        other = runner(row, build, machine_work)
        return differences(row, emulated, other)
    except Exception as error:  # a row that cannot run is a failed row
        return [f"{type(error).__name__}: {error}"]
    finally:
        if os.environ.get("QUORVEL_KEEP_DRIVES"):
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def images_missing():
    missing = [t for t in ("mcopy", "mattrib", "mmd", "mkfs.fat", "fsck.fat")
               if shutil.which(freedos_machine.tool(t)) is None]
    if missing:
        return "FAT image table skipped: missing " + ", ".join(missing) + \
            " (tools/test.sh installs mtools, dosfstools)"
    return None


MACHINES = {"freedos": (freedos_missing, run_freedos), "dosbox": (dosbox_missing, run_dosbox),
            "images": (images_missing, run_emulated_on_images)}


def main():
    dosbox_session.install_termination_handler()
    machine, build = sys.argv[1], os.path.abspath(sys.argv[2])
    wanted = sys.argv[3:]
    missing, runner = MACHINES[machine]
    why = missing()
    if why:
        print(why)
        return SKIPPED
    rows = [r for r in ROWS if not wanted or any(w.lower() in r.name.lower() for w in wanted)]
    for row in rows:
        if machine in row.not_on:
            print(f"--   {row.name}: not on {machine}: {row.not_on[machine]}")
    rows = [r for r in rows if machine not in r.not_on]
    workers = max(1, min(len(rows), len(os.sched_getaffinity(0)), 8))
    failed = 0
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = pool.map(lambda r: (r, run_row(r, machine, build, runner)), rows)
        for row, found in results:
            if found:
                failed += 1
                print(f"FAIL {row.name}:\n  " + "\n  ".join(found))
            else:
                print(f"ok   {row.name}")
    print(f"{len(rows) - failed} passed, {failed} failed on {machine} "
          f"({time.monotonic() - started:.0f} s, {workers} at a time)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
