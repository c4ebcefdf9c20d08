#!/usr/bin/env python3
"""Makes the Debian package of a built tree for the tests that check it.

The tree is installed with `cmake --install --strip` (which builds nothing, so no test's program
is relinked under it) and cpack packs that installed tree. Exits with 77 where there is no
dpkg-deb to make a package with.

    make_package.py --build BUILD_DIR --cmake CMAKE --cpack CPACK --out DIR
"""

import argparse
import os
import shutil
import subprocess
import sys

TIMEOUT_SECONDS = 240


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--out", required=True)
    options = parser.parse_args()
    if not shutil.which("dpkg-deb"):
        print("no dpkg-deb: no Debian package is made")
        return 77
    build, out = os.path.abspath(options.build), os.path.abspath(options.out)
    shutil.rmtree(out, ignore_errors=True)
    root = os.path.join(out, "root")
    steps = [
        ([options.cmake, "--install", build, "--prefix", "/usr", "--strip"],
         {**os.environ, "DESTDIR": root}),
        ([options.cpack, "-G", "DEB", "-B", out, "--config",
          os.path.join(build, "CPackConfig.cmake"), "-D", "CPACK_INSTALL_CMAKE_PROJECTS=",
          "-D", f"CPACK_INSTALLED_DIRECTORIES={root};."], None),
    ]
    for command, environment in steps:
        result = subprocess.run(command, capture_output=True, text=True, env=environment,
                                stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS)
        if result.returncode != 0:
            print(f"FAILED: {' '.join(command)}\n{result.stdout}{result.stderr}", file=sys.stderr)
            return 1
    debs = [name for name in os.listdir(out) if name.endswith(".deb")]
    if len(debs) != 1:
        print(f"FAILED: one .deb expected, found {debs}", file=sys.stderr)
        return 1
    print(os.path.join(out, debs[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
