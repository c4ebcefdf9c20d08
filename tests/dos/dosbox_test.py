#!/usr/bin/env python3
"""QUORVEL.COM on a real DOS machine: DOSBox, headless under Xvfb, keys typed with xdotool.

Each case lays out a drive C: in a temporary directory, runs QUORVEL.COM from C:\\TARPIN through a
batch file that records the exit code and saves the screen (SCRDUMP.COM), types the case's keys
into the DOSBox window and checks the exit code, the screen and the files afterwards.

Ctrl-Break is not among the cases: DOSBox's keyboard BIOS does not turn Ctrl+Pause into a break.
The emulated PC's tests cover the break.

Usage: dosbox_test.py QUORVEL.COM SCRDUMP.COM
"""
import os
import shutil
import sys
import tempfile
import time

from dosbox_session import Dosbox, XServer, install_termination_handler

OLD_CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n"
RUN_BAT = r"""@echo off
SCRDUMP.COM
ren SCREEN.BIN BEFORE.BIN
cd \TARPIN
echo started>C:\STARTED.TXT
QUORVEL.COM
if errorlevel 255 goto e255
if errorlevel 1 goto e1
echo 0>C:\RESULT.TXT
goto done
:e255
echo 255>C:\RESULT.TXT
goto done
:e1
echo 1>C:\RESULT.TXT
:done
cd \
SCRDUMP.COM
exit
"""
CASES = [
    {
        "name": "complete install",
        "keys": ["c", "Return", "Return"],
        "exit": 0,
        "screen": "Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP.",
        "config": b"FILES=30\r\nDevice=C:\\TARPIN\\TARPIN.SYS \r\n"
                  b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n",
        "backup": OLD_CONFIG,
    },
    {
        "name": "parameters typed into the field",
        "keys": ["c", "Return", "slash", "x", "shift+y", "Return"],
        "exit": 0,
        "screen": "Finished.",
        "config": b"FILES=30\r\nDevice=C:\\TARPIN\\TARPIN.SYS /xY\r\n"
                  b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n",
        "backup": OLD_CONFIG,
    },
    {
        "name": "ESC at the drive prompt",
        "keys": ["Escape"],
        "exit": 1,
        "screen": "You pressed ESC - program terminated.",
        "config": OLD_CONFIG,
        "backup": None,
    },
]


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise TimeoutError(f"timed out waiting for {what}")


def vectors(path):
    data = open(path, "rb").read()
    return data[-1024:]


def screen_rows(path):
    data = open(path, "rb").read()
    columns, rows = data[1], data[2]
    cells = data[5:5 + 2 * columns * rows]
    return [bytes(cells[2 * (r * columns + c)] for c in range(columns)).decode("cp437")
            for r in range(rows)]


def run_case(case, quorvel, scrdump, xserver):
    drive = tempfile.mkdtemp(prefix="quorvel-dosbox-")
    try:
        os.makedirs(os.path.join(drive, "TARPIN"))
        shutil.copy(quorvel, os.path.join(drive, "TARPIN", "QUORVEL.COM"))
        open(os.path.join(drive, "TARPIN", "TARPIN.SYS"), "wb").write(b"driver")
        shutil.copy(scrdump, os.path.join(drive, "SCRDUMP.COM"))
        open(os.path.join(drive, "CONFIG.SYS"), "wb").write(OLD_CONFIG)
        open(os.path.join(drive, "RUN.BAT"), "w").write(RUN_BAT.replace("\n", "\r\n"))
        with Dosbox(xserver, drive, "RUN.BAT") as dosbox:
            try:
                wait_for(lambda: os.path.exists(os.path.join(drive, "STARTED.TXT")) or
                         not dosbox.running(), 30, "DOSBox to start the batch file")
                time.sleep(0.5)  # let the program reach its first key wait; early keys wait too
                for key in case["keys"]:
                    dosbox.send_key(key)
                    time.sleep(0.5)
                dosbox.wait(60)
            except Exception as error:
                raise RuntimeError(f"{error}; DOSBox said: {dosbox.output()}") from error
            if not os.path.exists(os.path.join(drive, "RESULT.TXT")):
                return [f"no result; DOSBox said: {dosbox.output()}"]

        failures = []
        result = open(os.path.join(drive, "RESULT.TXT")).read().strip()
        if result != str(case["exit"]):
            failures.append(f"exit code {result}, expected {case['exit']}")
        rows = screen_rows(os.path.join(drive, "SCREEN.BIN"))
        if not any(case["screen"] in row for row in rows):
            failures.append("screen lacks %r:\n%s" % (case["screen"], "\n".join(rows)))
        if vectors(os.path.join(drive, "SCREEN.BIN")) != vectors(os.path.join(drive, "BEFORE.BIN")):
            failures.append("interrupt vector table not as before")
        config = open(os.path.join(drive, "CONFIG.SYS"), "rb").read()
        if config != case["config"]:
            failures.append(f"CONFIG.SYS is {config!r}")
        backup_path = os.path.join(drive, "CONFIG.TRP")
        backup = open(backup_path, "rb").read() if os.path.exists(backup_path) else None
        if backup != case["backup"]:
            failures.append(f"CONFIG.TRP is {backup!r}")
        return failures
    finally:
        shutil.rmtree(drive, ignore_errors=True)


def main():
    quorvel, scrdump = sys.argv[1], sys.argv[2]
    install_termination_handler()
    passed = failed = 0
    with XServer() as xserver:
        print(f"Xvfb on :{xserver.display}")
        for case in CASES:
            try:
                failures = run_case(case, quorvel, scrdump, xserver)
            except Exception as error:  # a case that cannot run is a failed case
                failures = [repr(error)]
            if failures:
                failed += 1
                print(f"FAIL {case['name']}:\n  " + "\n  ".join(failures))
            else:
                passed += 1
                print(f"ok   {case['name']}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
