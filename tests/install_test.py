#!/usr/bin/env python3
"""The installed quorvel: `cmake --install` into a DESTDIR, and the Debian package.

Checks that the files land where a packager expects them, that the installed binary runs (a
whole scripted install on a temporary drive), that the man page renders and names every option
of --help, and that the .deb holds the same files with its library dependencies.

    install_test.py --build BUILD_DIR --cmake CMAKE [--package DIR]

DIR holds the .deb that make_package.py made of the same tree.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 120
FILES = ["usr/bin/quorvel", "usr/share/man/man1/quorvel.1.gz", "usr/share/doc/quorvel/README.md",
         "usr/share/doc/quorvel/copyright", "usr/share/doc/quorvel/changelog.gz"]
DOS_PROGRAM = "usr/share/quorvel/QUORVEL.COM"
# The FreeDOS package and the floppy image, beside QUORVEL.COM where the tree built them.
DOS_RELEASE = ["usr/share/quorvel/QUORVEL.ZIP", "usr/share/quorvel/QUORVEL.IMG"]


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT_SECONDS,
                          stdin=subprocess.DEVNULL, **kwargs)


def expected_files(build):
    dos = [DOS_PROGRAM] if os.path.exists(os.path.join(build, "QUORVEL.COM")) else []
    if os.path.isdir(os.path.join(build, "dos-release")):
        dos += DOS_RELEASE
    return FILES + dos


def check_installed_binary(root, work):
    quorvel = os.path.join(root, "usr/bin/quorvel")
    version = run([quorvel, "--version"])
    check(version.returncode == 0 and re.match(r"quorvel \d+\.\d+\.\d+\n", version.stdout),
          f"--version: {version.returncode} {version.stdout!r} {version.stderr!r}")
    drive = os.path.join(work, "drive")
    os.makedirs(os.path.join(drive, "TARPIN"))
    with open(os.path.join(drive, "CONFIG.SYS"), "wb") as f:
        f.write(b"DEVICE=C:\\DOS\\HIMEM.SYS\r\n")
    with open(os.path.join(drive, "TARPIN", "TARPIN.SYS"), "wb") as f:
        f.write(b"driver")
    result = run([quorvel, "--drive", "C=" + drive, "--keys", "c{Enter}/X{Enter}"],
                 cwd=os.path.join(drive, "TARPIN"))
    check(result.returncode == 0, f"a scripted run: exit code {result.returncode}: {result.stderr}")
    with open(os.path.join(drive, "CONFIG.SYS"), "rb") as f:
        check(b"Device=C:\\TARPIN\\TARPIN.SYS /X\r\n" in f.read(), "the run changed CONFIG.SYS")
    return run([quorvel, "--help"]).stdout


def check_man_page(page, help_text):
    with gzip.open(page, "rt") as f:
        source = f.read()
    # Every option --help lists is described in the man page (where "-" is written "\-").
    for option in sorted(set(re.findall(r"(?<![\w-])--?[a-zA-Z][\w-]*", help_text))):
        check(option.replace("-", "\\-") in source, f"the man page describes {option}")
    if shutil.which("man"):
        rendered = run(["man", "--warnings", "-l", page], env={**os.environ, "MANWIDTH": "80"})
        check(rendered.returncode == 0 and "EXIT STATUS" in rendered.stdout,
              f"man -l renders the page: {rendered.stderr}")
        check(rendered.stderr == "", "man page warnings:\n" + rendered.stderr)


def check_package(packages, work, files):
    debs = [name for name in os.listdir(packages) if name.endswith(".deb")]
    check(len(debs) == 1, f"one .deb, found {debs}")
    deb = os.path.join(packages, debs[0])
    info = run(["dpkg-deb", "--field", deb, "Package", "Depends"]).stdout
    check("Package: quorvel" in info, "the package's name: " + info)
    # The C++ runtime is linked into quorvel; the C library and curses are not.
    for library in ["libc6", "libncursesw6", "libtinfo6"]:
        check(library in info, f"the package depends on {library}: {info}")
    contents = run(["dpkg-deb", "--contents", deb]).stdout
    for name in files:
        check("./" + name in contents, f"the package holds /{name}")
    unpacked = os.path.join(work, "unpacked")
    check(run(["dpkg-deb", "--extract", deb, unpacked]).returncode == 0, "dpkg-deb --extract")
    version = run([os.path.join(unpacked, "usr/bin/quorvel"), "--version"])
    check(version.returncode == 0, "the packaged quorvel runs: " + version.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--package")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    files = expected_files(build)
    with tempfile.TemporaryDirectory(prefix="quorvel-install-") as work:
        try:
            root = os.path.join(work, "destdir")
            installed = run([options.cmake, "--install", build, "--prefix", "/usr"],
                            env={**os.environ, "DESTDIR": root})
            check(installed.returncode == 0, "cmake --install: " + installed.stderr)
            for name in files:
                check(os.path.isfile(os.path.join(root, name)), f"{name} is installed")
            check(os.access(os.path.join(root, FILES[0]), os.X_OK), "quorvel is executable")
            help_text = check_installed_binary(root, work)
            check_man_page(os.path.join(root, FILES[1]), help_text)
            if options.package and shutil.which("dpkg-deb"):
                check_package(options.package, work, files)
            else:
                print("no dpkg-deb: the Debian package is not checked")
        except CheckFailed as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
