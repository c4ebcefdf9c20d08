#!/usr/bin/env python3
"""Makes the DOS release of a built tree: the FreeDOS package and the 1.44 MB floppy image.

The package is a zip in the FreeDOS layout:
    APPINFO/QUORVEL.LSM          the package's description (LSM)
    BIN/QUORVEL.COM              the program
    DOC/QUORVEL/README.TXT       for the DOS user, in code page 437 with CR LF line ends
    DOC/QUORVEL/LICENSE.TXT
    SOURCE/QUORVEL/SOURCES.ZIP   the source tree, in a zip of its own: its long names would not
                                 survive being unpacked on DOS
The floppy, made with mtools, holds QUORVEL.COM, README.TXT and LICENSE.TXT in its root.

CMake (cmake/dos_release.cmake) has put the LSM and LICENSE.TXT with CR LF line ends, the README's
UTF-8 text and the list of source files into the staged directory. Every file of both is dated at
the release date, so that the same tree gives the same zip.

    dos_release.py --program QUORVEL.COM --staged DIR --sources TREE --name quorvel-1.0.0
                   --date YYYY-MM-DD --mformat PATH --mcopy PATH --package ZIP --floppy IMG
"""

import argparse
import datetime
import io
import os
import subprocess
import sys
import tempfile
import zipfile

# An 80-character line would fill the row of an 80-column screen, and TYPE's line end after it
# would leave an empty row: the text stays one column short of that.
README_COLUMNS = 79
FLOPPY_KILOBYTES = 1440
TIMEOUT_SECONDS = 60


class ReleaseError(Exception):
    pass


def dos_text(utf8_text, name):
    """The text in code page 437 with CR LF line ends; a line too wide or a character that code
    page 437 does not have is refused, naming the line."""
    lines = utf8_text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if "\r" in line or "\t" in line:
            raise ReleaseError(f"{name}:{number}: a CR or a tab; write the line with spaces only")
        if len(line) > README_COLUMNS:
            raise ReleaseError(f"{name}:{number}: {len(line)} columns, at most {README_COLUMNS}")
        try:
            line.encode("cp437")
        except UnicodeEncodeError as error:
            raise ReleaseError(f"{name}:{number}: {line[error.start]!r} is not in code page 437")
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def zip_bytes(entries, date):
    """A zip of (name, bytes) in the given order, every entry dated at noon of `date`."""
    stamp = (date.year, date.month, date.day, 12, 0, 0)
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as packed:
        for name, data in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix permissions to carry over
            packed.writestr(info, data)
    return buffer.getvalue()


def source_entries(tree, staged, name):
    with open(os.path.join(staged, "sources.txt")) as listing:
        paths = [line for line in listing.read().splitlines() if line]
    entries = []
    for path in paths:
        with open(os.path.join(tree, path), "rb") as f:
            entries.append((f"{name}/{path}", f.read()))
    return entries


def make_floppy(path, files, date, mformat, mcopy):
    """A 1.44 MB FAT12 image labelled QUORVEL holding `files` (DOS name, bytes) in its root."""
    noon = datetime.datetime(date.year, date.month, date.day, 12, tzinfo=datetime.timezone.utc)
    epoch = int(noon.timestamp())
    # mtools takes the clock from SOURCE_DATE_EPOCH where it reads it; the serial number is fixed
    # rather than drawn from the clock.
    environment = {**os.environ, "SOURCE_DATE_EPOCH": str(epoch), "MTOOLS_SKIP_CHECK": "1"}
    partial = path + ".partial"
    if os.path.exists(partial):
        os.remove(partial)
    commands = [[mformat, "-C", "-f", str(FLOPPY_KILOBYTES), "-v", "QUORVEL", "-N", "51A0C0DE",
                 "-i", partial, "::"]]
    with tempfile.TemporaryDirectory(prefix="quorvel-floppy-") as work:
        for name, data in files:
            host = os.path.join(work, name)
            with open(host, "wb") as f:
                f.write(data)
            os.utime(host, (epoch, epoch))
            commands.append([mcopy, "-m", "-i", partial, host, "::" + name])
        for command in commands:
            done = subprocess.run(command, capture_output=True, text=True, env=environment,
                                  stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS)
            if done.returncode != 0:
                raise ReleaseError(f"{' '.join(command)}: {done.stdout}{done.stderr}")
    os.replace(partial, path)


def write_atomically(path, data):
    partial = path + ".partial"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, path)


def main():
    parser = argparse.ArgumentParser()
    for option in ("program", "staged", "sources", "name", "date", "mformat", "mcopy", "package",
                   "floppy"):
        parser.add_argument("--" + option, required=True)
    options = parser.parse_args()
    try:
        date = datetime.date.fromisoformat(options.date)
        staged = options.staged

        def staged_file(name):
            with open(os.path.join(staged, name), "rb") as f:
                return f.read()

        with open(options.program, "rb") as f:
            program = f.read()
        with open(os.path.join(staged, "README.utf8"), encoding="utf-8") as f:
            readme = dos_text(f.read(), "packaging/dos/README.TXT.in")
        licence = staged_file("LICENSE.TXT")
        sources = zip_bytes(source_entries(options.sources, staged, options.name), date)
        package = zip_bytes([("APPINFO/QUORVEL.LSM", staged_file("QUORVEL.LSM")),
                             ("BIN/QUORVEL.COM", program),
                             ("DOC/QUORVEL/README.TXT", readme),
                             ("DOC/QUORVEL/LICENSE.TXT", licence),
                             ("SOURCE/QUORVEL/SOURCES.ZIP", sources)], date)
        write_atomically(options.package, package)
        make_floppy(options.floppy,
                    [("QUORVEL.COM", program), ("README.TXT", readme), ("LICENSE.TXT", licence)],
                    date, options.mformat, options.mcopy)
    except (ReleaseError, OSError, ValueError, subprocess.TimeoutExpired) as error:
        print(f"dos_release.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
