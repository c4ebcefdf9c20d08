#!/usr/bin/env python3
"""Fails when an #include breaks the order of the tree's folders, or a test lives among the sources.

Each folder of src/ may include its own headers and those of the folders listed for it below (the
table of the README's layout section); tests/, bench/ and fuzz/ stand above everything and may
include any of them. A source folder never includes from tests/, nor the headers kept for tests
(TESTS_ONLY), and no test or test helper lives under src/: every test is in the folder of tests/
that mirrors its source folder.

    python3 tools/check_includes.py [REPOSITORY]
"""
import pathlib
import re
import sys

# folder -> the folders it may include, besides itself. The program's modules first, each above the
# ones it names; then the emulated PC's rooms, each above the rooms it names; then the host command.
MAY_INCLUDE = {
    "src/machine": [],
    "src/runtime": ["src/machine"],
    "src/files": ["src/runtime", "src/machine"],
    "src/kwtools": ["src/runtime", "src/machine"],
    "src/kwcrt": ["src/kwtools", "src/runtime", "src/machine"],
    "src/installer": ["src/kwcrt", "src/kwtools", "src/files", "src/runtime", "src/machine"],
    "src/dos_machine": ["src/installer", "src/runtime", "src/machine"],
    "src/emulator/core": ["src/machine"],
    "src/emulator/dos_terms": [],
    "src/host_io": [],
    "src/emulator/drives/fat": ["src/host_io"],
    "src/emulator/drives": ["src/emulator/drives/fat", "src/emulator/dos_terms", "src/host_io"],
    "src/emulator/video": ["src/emulator/core", "src/machine"],
    "src/emulator/keyboard": ["src/emulator/video", "src/emulator/core", "src/machine"],
    "src/emulator/dos_kernel": ["src/emulator/drives", "src/emulator/dos_terms", "src/emulator/video",
                         "src/emulator/core", "src/machine"],
    "src/emulator": ["src/emulator/dos_kernel", "src/emulator/keyboard", "src/emulator/video",
                     "src/emulator/drives", "src/emulator/dos_terms", "src/emulator/core",
                     "src/machine"],
    "src/emulator/testing": ["src/emulator", "src/emulator/dos_kernel", "src/emulator/keyboard",
                             "src/emulator/video", "src/emulator/drives",
                             "src/emulator/dos_terms", "src/emulator/core", "src/machine"],
    # The host side of quorvel: code page text at the bottom, then the command line read into a
    # plan, the reports of a run's changes and the terminal, and the run over them all.
    "src/code_page": [],
    "src/command_line": ["src/emulator", "src/installer", "src/code_page", "src/host_io"],
    "src/reports": ["src/emulator", "src/emulator/drives", "src/code_page"],
    "src/terminal": ["src/emulator", "src/code_page", "src/host_io"],
    "src/run": ["src/command_line", "src/reports", "src/terminal", "src/code_page", "src/emulator",
                "src/installer", "src/runtime", "src/host_io"],
}

# Folders whose headers only tests and the folder's own files may include, whatever the table says:
# what tests ask of the emulated PC (faults, counters, scripted keys) stays out of the product.
TESTS_ONLY = {"src/emulator/testing"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# What only a test is or needs: a test file, a test helper, an end-to-end script.
TEST_FILE = re.compile(r"(_test\.cpp|_test_support\.h|^test_[^/]*\.h|_e2e\.py)$")


def resolve(top, including, name):
    """The file an include names, as the compiler finds it: beside the includer, then in src/,
    then in tests/ (the test binaries' include paths)."""
    for base in (including.parent, top / "src", top / "tests"):
        candidate = base / name
        if candidate.is_file():
            return candidate.resolve()
    return None


def folder_of(top, path):
    return path.parent.relative_to(top).as_posix()


def check(top):
    problems = []
    for path in sorted((top / "src").rglob("*")):
        if not path.is_file():
            continue
        relative = path.relative_to(top).as_posix()
        if TEST_FILE.search(path.name):
            problems.append(f"{relative}: a test among the sources; it belongs under tests/")
        if path.suffix not in (".h", ".cpp", ".S"):
            continue
        folder = folder_of(top, path)
        if folder not in MAY_INCLUDE:
            problems.append(f"{relative}: the folder {folder} has no place in the include order")
            continue
        allowed = set(MAY_INCLUDE[folder]) | {folder}
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = resolve(top, path, name)
            if target is None:
                continue  # a generated or system header
            target_folder = folder_of(top, target)
            if target_folder.split("/")[0] == "tests":
                problems.append(f"{relative}: includes {name} from tests/")
            elif target_folder in TESTS_ONLY and target_folder != folder:
                problems.append(f"{relative}: includes {name}, which only tests may include")
            elif target_folder not in allowed:
                problems.append(f"{relative}: includes {name} from {target_folder}, "
                                f"which {folder} may not include")
    return problems


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    problems = check(top.resolve())
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check_includes: {len(problems)} include(s) break the layout's order",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
