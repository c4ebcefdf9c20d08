#!/usr/bin/env python3
"""FreeDOS judges where the data area of a volume begins whose root directory ends inside a
sector (mkfs.fat -r 100: 100 entries, 6.25 sectors). FreeDOS makes C:\\TARPIN and writes the
driver and CONFIG.SYS there; quorvel must then read them where DOS put them (it starts the program
from C:\\TARPIN and offers the parameters of CONFIG.SYS's driver line), keep the drive
write-protected, saying why, and leave the image as it was. mtools, which starts the data area a sector earlier, reads something
else there: the tools disagree, and the message says so.

Usage: freedos_root_size_test.py BUILD_DIR
Exit code 77 (a skipped test for CTest) when the FreeDOS machine is missing, with the reason.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import freedos_machine  # noqa: E402
from freedos_cluster_limits_test import make_disk  # noqa: E402
from machine_table import REPOSITORY, SKIPPED, freedos_missing  # noqa: E402

# Its driver line's parameters are what the program offers in its field: read where DOS wrote
# them, they are on the screen.
CONFIG = b"FILES=30\r\nDEVICE=C:\\TARPIN\\TARPIN.SYS /FROMDOS\r\nBUFFERS=20\r\n"
# FAT12 in 2880 sectors of one cluster each: the root of 100 entries, the data area after it.
VOLUME = (["-F", "12", "-s", "1", "-r", "100"], 2880, 0x01)


def main():
    build = os.path.abspath(sys.argv[1])
    missing = freedos_missing()
    if missing:
        print(missing)
        return SKIPPED
    problems = []
    with tempfile.TemporaryDirectory(prefix="quorvel-root-size-") as work:
        options, sectors, kind = VOLUME
        c = make_disk(os.path.join(work, "C.img"), options, sectors, kind)
        driver = os.path.join(work, "TARPIN.SYS")
        config = os.path.join(work, "OLDCFG.SYS")  # the boot floppy has a CONFIG.SYS of its own
        with open(driver, "wb") as f:
            f.write(b"driver")
        with open(config, "wb") as f:
            f.write(CONFIG)
        batch = ("@ECHO OFF\nMD C:\\TARPIN\nCOPY A:\\TARPIN.SYS C:\\TARPIN\n"
                 "COPY A:\\OLDCFG.SYS C:\\CONFIG.SYS\nA:\\QEMUEXIT.COM\n")
        a = freedos_machine.boot_floppy(work, freedos_machine.find_floppy(REPOSITORY), batch,
                                        [driver, config, os.path.join(build, "QEMUEXIT.COM")])
        machine = freedos_machine.Machine(work, a.path, c.path)
        try:
            status = machine.wait_end(60)
        finally:
            machine.stop()
        if status != 1:
            problems.append(f"QEMU ended with {status}")
        with open(c.path, "rb") as f:
            before = f.read()

        answers = ["drive=C"]
        result = subprocess.run([os.path.join(build, "quorvel"), "--drive", f"C={c.path}:1",
                                 "--start", "C:\\TARPIN"] +
                                [a for answer in answers for a in ("--answer", answer)],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        screen = result.stdout.decode(errors="replace")
        error = result.stderr.decode(errors="replace")
        if "Please start QUORVEL from the TARPIN directory" in screen:
            problems.append("quorvel does not find C:\\TARPIN\\TARPIN.SYS where DOS wrote it")
        if "/FROMDOS" not in screen:
            problems.append("quorvel does not show the driver's parameters from the CONFIG.SYS "
                            "DOS wrote:\n" + screen)
        if "is only read" not in error or "mtools" not in error:
            problems.append("standard error does not say why the drive is only read: " + error)
        with open(c.path, "rb") as f:
            if f.read() != before:
                problems.append("the image changed")
    for problem in problems:
        print("FAILED: " + problem)
    if not problems:
        print("passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
