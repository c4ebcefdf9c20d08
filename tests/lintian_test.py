#!/usr/bin/env python3
"""The Debian package as Debian's own checkers see it: lintian at its default level finds no
error and no warning, the changelog's newest entry is the package's version, and `mandoc -Tlint`
finds nothing to warn about in the packaged man page. Exits with 77 without lintian.

    lintian_test.py --package DIR --version VERSION    (DIR as make_package.py left it)
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 240


def run(command, **kwargs):
    if "input" not in kwargs:
        kwargs["stdin"] = subprocess.DEVNULL
    return subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT_SECONDS,
                          **kwargs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--package", required=True)
    parser.add_argument("--version", required=True)
    options = parser.parse_args()
    if not shutil.which("lintian"):
        print("no lintian: the package is not checked")
        return 77
    debs = [name for name in os.listdir(options.package) if name.endswith(".deb")]
    deb = os.path.join(options.package, debs[0])
    failures = []

    checked = run(["lintian", deb])
    findings = [line for line in checked.stdout.splitlines() if re.match(r"[EW]: ", line)]
    print(checked.stdout, end="")
    if findings or checked.returncode not in (0, 1):
        failures.append(f"lintian: exit code {checked.returncode}\n" + "\n".join(findings))

    with tempfile.TemporaryDirectory(prefix="quorvel-lintian-") as unpacked:
        run(["dpkg-deb", "--extract", deb, unpacked])
        with gzip.open(os.path.join(unpacked, "usr/share/doc/quorvel/changelog.gz"), "rt") as f:
            newest = f.readline()
        if not newest.startswith(f"quorvel ({options.version}) "):
            failures.append(f"the changelog's newest entry is {newest.strip()!r}, "
                            f"the package is {options.version}")
        if shutil.which("mandoc"):
            with gzip.open(os.path.join(unpacked, "usr/share/man/man1/quorvel.1.gz"), "rb") as f:
                page = f.read()
            lint = run(["mandoc", "-Tlint", "-W", "warning"], input=page.decode(),
                       env={**os.environ, "LC_ALL": "C.UTF-8"})
            if lint.returncode != 0 or lint.stdout or lint.stderr:
                failures.append("mandoc -Tlint:\n" + lint.stdout + lint.stderr)
        else:
            print("no mandoc: the man page is not linted")

    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
