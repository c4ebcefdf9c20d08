#!/usr/bin/env python3
"""The DOS release as a DOS user gets it: the FreeDOS package checked by its layout and its LSM,
the floppy image judged by fsck.fat and read back with mtools, the text files as DOS reads them.

    dos_release_test.py --build BUILD_DIR --version X.Y.Z
"""

import argparse
import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

TIMEOUT_SECONDS = 60
FLOPPY_BYTES = 1440 * 1024
# Where each file of the package is, and under which name the floppy holds it (None: not there).
PACKAGE_LAYOUT = {
    "APPINFO/QUORVEL.LSM": None,
    "BIN/QUORVEL.COM": "QUORVEL.COM",
    "DOC/QUORVEL/README.TXT": "README.TXT",
    "DOC/QUORVEL/LICENSE.TXT": "LICENSE.TXT",
    "SOURCE/QUORVEL/SOURCES.ZIP": None,
}
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author",
              "Maintained-by", "Copying-policy"]
TEXT_FILES = ["APPINFO/QUORVEL.LSM", "DOC/QUORVEL/README.TXT", "DOC/QUORVEL/LICENSE.TXT"]
# What a DOS user must learn from README.TXT.
README_TELLS = ["TARPIN.SYS", "CONFIG.TRP", "COPY C:\\CONFIG.TRP C:\\CONFIG.SYS", "80386",
                "TMPCFG.$$$"]
SOURCES_HOLD = ["CMakeLists.txt", "LICENSE", "src/dos/entry.cpp", "packaging/dos/README.TXT.in"]


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def tool(name):
    """mtools and fsck.fat; fsck.fat lives in /usr/sbin, outside an ordinary user's PATH."""
    for place in ("", "/usr/sbin", "/sbin"):
        found = shutil.which(name, path=place or None)
        if found:
            return found
    raise CheckFailed(f"{name} is not installed (mtools, dosfstools)")


def run(*command):
    return subprocess.run(command, capture_output=True, timeout=TIMEOUT_SECONDS,
                          stdin=subprocess.DEVNULL)


def dos_lines(data, name):
    """The lines of a DOS text file: code page 437, every line ended by CR LF, none wider than
    the 80 columns of the screen that TYPE shows it on."""
    check(data.endswith(b"\r\n"), f"{name} ends with CR LF")
    lines = data[:-2].split(b"\r\n")
    for number, line in enumerate(lines, 1):
        check(b"\r" not in line and b"\n" not in line, f"{name}:{number}: a lone CR or LF")
        text = line.decode("cp437")
        check(len(text) <= 80, f"{name}:{number}: {len(text)} columns")
    return [line.decode("cp437") for line in lines]


def lsm_fields(lines):
    """The fields of an LSM: Begin3, one "Name: value" per line, End."""
    check(lines[0] == "Begin3" and lines[-1] == "End", "the LSM is framed by Begin3 and End")
    fields = {}
    for line in lines[1:-1]:
        name, colon, value = line.partition(":")
        check(colon and name and " " not in name, f"an LSM line is Name: value: {line!r}")
        check(name not in fields, f"the LSM names {name} once")
        fields[name] = value.strip()
    return fields


def check_package(package, program, version):
    with zipfile.ZipFile(package) as packed:
        check(packed.testzip() is None, "the package's entries are intact")
        names = sorted(i.filename for i in packed.infolist() if not i.is_dir())
        check(names == sorted(PACKAGE_LAYOUT), f"the package holds {sorted(PACKAGE_LAYOUT)}, "
              f"not {names}")
        files = {name: packed.read(name) for name in names}
    check(files["BIN/QUORVEL.COM"] == program, "BIN/QUORVEL.COM is the built QUORVEL.COM")
    texts = {name: dos_lines(files[name], name) for name in TEXT_FILES}
    fields = lsm_fields(texts["APPINFO/QUORVEL.LSM"])
    for name in LSM_FIELDS:
        check(fields.get(name), f"the LSM gives {name}")
    check(fields["Title"] == "QUORVEL", "the LSM's title")
    check(fields["Version"] == version, f"the LSM's version is {version}")
    datetime.date.fromisoformat(fields["Entered-date"])
    readme = "\n".join(texts["DOC/QUORVEL/README.TXT"])
    for told in README_TELLS:
        check(told in readme, f"README.TXT tells {told}")
    with zipfile.ZipFile(io.BytesIO(files["SOURCE/QUORVEL/SOURCES.ZIP"])) as sources:
        held = sources.namelist()
    for path in SOURCES_HOLD:
        check(f"quorvel-{version}/{path}" in held, f"SOURCES.ZIP holds {path}")
    check(not any("__pycache__" in name for name in held), "SOURCES.ZIP holds no Python cache")
    return files


def check_floppy(floppy, files):
    check(os.path.getsize(floppy) == FLOPPY_BYTES, "the floppy image is 1.44 MB")
    with open(floppy, "rb") as f:
        boot = f.read(512)
    check(boot[54:62] == b"FAT12   " and boot[510:512] == b"\x55\xaa", "a FAT12 boot sector")
    checked = run(tool("fsck.fat"), "-n", floppy)
    check(checked.returncode == 0, "fsck.fat -n finds no fault:\n" +
          (checked.stdout + checked.stderr).decode(errors="replace"))
    listing = run(tool("mdir"), "-b", "-i", floppy, "::/")
    check(listing.returncode == 0, "mdir reads the floppy: " + listing.stderr.decode())
    on_floppy = {name: packaged for packaged, name in PACKAGE_LAYOUT.items() if name}
    found = sorted(line.removeprefix("::/") for line in listing.stdout.decode().splitlines())
    check(found == sorted(on_floppy), f"the floppy holds {sorted(on_floppy)}, not {found}")
    with tempfile.TemporaryDirectory(prefix="quorvel-floppy-") as work:
        for name, packaged in on_floppy.items():
            copy = os.path.join(work, name)
            check(run(tool("mcopy"), "-n", "-i", floppy, "::/" + name, copy).returncode == 0,
                  f"mcopy reads {name}")
            with open(copy, "rb") as f:
                check(f.read() == files[packaged], f"{name} on the floppy is the package's")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    options = parser.parse_args()
    release = os.path.join(options.build, "dos-release")
    try:
        with open(os.path.join(options.build, "QUORVEL.COM"), "rb") as f:
            program = f.read()
        files = check_package(os.path.join(release, "QUORVEL.ZIP"), program, options.version)
        check_floppy(os.path.join(release, "QUORVEL.IMG"), files)
    except (CheckFailed, OSError, ValueError, zipfile.BadZipFile) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
