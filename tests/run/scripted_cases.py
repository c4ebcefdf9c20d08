"""What the end-to-end scripts that run `quorvel` without a terminal share: a case's check and its
skip, running the system's tools, and the command line every such script has:

    SCRIPT --quorvel PATH [OPTIONS] CASE
    SCRIPT --list

A case is a function of a fresh temporary directory. It passes by returning, fails with
CheckFailed and is skipped (exit code 77, as CTest is told) with Skipped or by returning SKIPPED.
"""

import argparse
import os
import subprocess
import sys
import tempfile

SKIPPED = 77
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


class CheckFailed(Exception):
    pass


class Skipped(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def sh(*command, stdin=None):
    """Runs a tool (mtools, mkfs.fat, sfdisk ...); its standard output, or CheckFailed."""
    result = subprocess.run(command, input=stdin, capture_output=True, env=MTOOLS_ENV,
                            timeout=60)
    if result.returncode != 0:
        raise CheckFailed(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')}")
    return result.stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_drive(root, name, config):
    """A directory drive `root/name` holding `config` as CONFIG.SYS and the driver in TARPIN."""
    drive = os.path.join(root, name)
    os.makedirs(os.path.join(drive, "TARPIN"))
    with open(os.path.join(drive, "CONFIG.SYS"), "wb") as f:
        f.write(config)
    with open(os.path.join(drive, "TARPIN", "TARPIN.SYS"), "wb") as f:
        f.write(b"driver")
    return drive


def main(cases, prefix, add_options=None):
    """Runs the case the command line names, or lists them; `add_options(parser)` adds a
    script's own options. What was read is then in OPTIONS (OPTIONS.quorvel made absolute)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--quorvel")
    if add_options:
        add_options(parser)
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(cases))
        return 0
    options.quorvel = os.path.abspath(options.quorvel)
    OPTIONS.__dict__.update(vars(options))
    with tempfile.TemporaryDirectory(prefix=prefix) as work:
        try:
            if cases[options.case](os.path.realpath(work)) == SKIPPED:
                print("skipped: this host cannot give the case what it needs")
                return SKIPPED
        except CheckFailed as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        except Skipped as reason:
            print(f"skipped: {reason}")
            return SKIPPED
    print("passed")
    return 0


class _Options:
    quorvel = None


# The command line of the running script, once main has read it: OPTIONS.quorvel and the rest.
OPTIONS = _Options()
