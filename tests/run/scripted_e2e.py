#!/usr/bin/env python3
"""End-to-end runs of `quorvel --keys`: no terminal at all, standard input from /dev/null.

Each case lays out drives in a temporary directory, runs quorvel as a shell script would and
checks the exit code, standard output (the final screen as plain text), standard error and the
files afterwards.

    scripted_e2e.py --quorvel PATH CASE
    scripted_e2e.py --list
"""

import os
import re
import shutil
import subprocess
import sys

import scripted_cases
from scripted_cases import OPTIONS, SKIPPED, check, read

TIMEOUT_SECONDS = 30
OLD_CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n"
WITH_DRIVER = OLD_CONFIG + b"DEVICE=C:\\TARPIN\\TARPIN.SYS /OLD\r\n"
FINISHED = "Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP."
RAN_OUT = "the key script ran out"


def make_drive(root, name="c", config=OLD_CONFIG):
    return scripted_cases.make_drive(root, name, config)


def tree(directory):
    """Every file below `directory` with its contents."""
    found = {}
    for parent, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, directory)] = f.read()
    return found


def run(drive, *arguments, keys=None):
    """quorvel from the drive's TARPIN directory with stdin from /dev/null."""
    command = [OPTIONS.quorvel, "--drive", "C=" + drive]
    if keys is not None:
        command += ["--keys", keys]
    command += list(arguments)
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_DRIVE_")}
    env.pop("TERM", None)  # no terminal is needed, whatever TERM says
    result = subprocess.run(command, cwd=os.path.join(drive, "TARPIN"), stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=TIMEOUT_SECONDS, env=env)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def check_plain_screen(screen):
    rows = screen.split("\n")
    check(screen.endswith("\n"), "the screen ends with a line end")
    check(len(rows) - 1 <= 25, f"at most 25 rows, got {len(rows) - 1}")
    check(all(len(row) <= 80 for row in rows), "at most 80 characters a row")
    check(all(not row.endswith(" ") for row in rows), "no blanks at the ends of rows")
    check("\x1b" not in screen, "no escape sequences")


# ---------------------------------------------------------------------------------------- cases

def case_install_and_leftover_keys(root):
    drive = make_drive(root)
    code, screen, errors = run(drive, keys="c{Enter}/X{Enter}left{Enter}over")
    check(code == 0, f"exit code 0, got {code}: {errors}")
    check(errors == "", "nothing on standard error: " + errors)
    check_plain_screen(screen)
    check(FINISHED in screen, "the finished line:\n" + screen)
    check(read(os.path.join(drive, "CONFIG.TRP")) == OLD_CONFIG, "CONFIG.TRP is the old file")
    lines = read(os.path.join(drive, "CONFIG.SYS")).split(b"\r\n")
    new = [line for line in lines if line.startswith(b"Device=")]
    check(new == [b"Device=C:\\TARPIN\\TARPIN.SYS /X"], f"the new line ends in /X: {lines}")


def case_quiet_leaves_the_screen_out(root):
    # -q: nothing on standard output, and the reason of an end that is not 0 still said; a dry
    # run's diffs stay.
    drive = make_drive(root)
    code, screen, errors = run(drive, "-q", keys="{Esc}")
    check(code == 1 and screen == "", f"exit code 1 and no screen: {code} {screen!r}")
    check(errors == "quorvel: drive C: You pressed ESC - program terminated.\n", errors)
    code, screen, errors = run(drive, "--quiet", "--dry-run", keys="c{Enter}{Enter}")
    check(code == 0 and screen.startswith("--- C:\\CONFIG.SYS\n"), f"the diff: {screen!r}")
    code, screen, errors = run(drive, "--quiet", keys="c{Enter}{Enter}")
    check(code == 0 and screen == "" and errors == "", f"a quiet run: {code} {screen!r} {errors!r}")
    check(FINISHED.encode() not in read(os.path.join(drive, "CONFIG.SYS")), "the run was made")
    check(os.path.exists(os.path.join(drive, "CONFIG.TRP")), "the backup is kept")


def case_keys_file(root):
    drive = make_drive(root)
    script = os.path.join(root, "keys.txt")
    with open(script, "w") as f:
        f.write("c{Enter}/Y{Enter}\n")
    code, screen, errors = run(drive, "--keys-file", script)
    check(code == 0, f"exit code 0, got {code}: {errors}")
    check(b"TARPIN.SYS /Y\r\n" in read(os.path.join(drive, "CONFIG.SYS")), "the new line")


def case_script_runs_out_as_a_break_would(root):
    # The same point of the dialogue reached twice: once the script ends there, once it ends
    # with {Break}. The drives must look the same afterwards, and as before.
    for keys in ["", "c", "c{Enter}", "c{Enter}/X"]:
        ran_out = make_drive(os.path.join(root, "out-" + str(len(keys))))
        broken = make_drive(os.path.join(root, "break-" + str(len(keys))))
        before = tree(ran_out)
        code, screen, errors = run(ran_out, keys=keys)
        check(code == 3, f"{keys!r}: exit code 3, got {code}")
        check(RAN_OUT in errors, f"{keys!r}: the message on standard error: {errors!r}")
        check_plain_screen(screen)
        break_code, break_screen, _ = run(broken, keys=keys + "{Break}")
        check(break_code == 255, f"{keys!r}{{Break}}: exit code 255, got {break_code}")
        check(screen == break_screen, f"{keys!r}: the same screen as after the break")
        check(tree(ran_out) == tree(broken) == before, f"{keys!r}: the drives as before")


def case_break_key(root):
    drive = make_drive(root)
    before = tree(drive)
    code, screen, errors = run(drive, keys="c{Enter}/X{Break}{Enter}")
    check(code == 255, f"exit code 255, got {code}")
    check(errors == "quorvel: drive C: the run was ended by Ctrl-Break; C:\\CONFIG.SYS was not "
          "replaced\n",
          "the break and its drive on standard error: " + errors)
    check(FINISHED not in screen, "no finished line")
    check(tree(drive) == before, "the drive is unchanged")


def case_malformed_scripts_are_refused(root):
    drive = make_drive(root)
    before = tree(drive)
    bad_file = os.path.join(root, "bad.txt")
    with open(bad_file, "w") as f:
        f.write("c{Enter}{Retrun}")
    for arguments, wanted in [
        (["--keys", "c{Enter"], "--keys: at character 2: a { without its }"),
        (["--keys", "c{Enter}{F13}"], "unknown key {F13}"),
        (["--keys", "c\n"], "a control character"),
        (["--keys", "\u20ac"], "code page 437"),
        (["--keys-file", bad_file], "--keys-file: at character 9: unknown key {Retrun}"),
        (["--keys-file", os.path.join(root, "missing")], "No such file"),
    ]:
        code, screen, errors = run(drive, *arguments)
        check(code == 2, f"{arguments}: exit code 2, got {code}")
        check(wanted in errors, f"{arguments}: {wanted!r} in {errors!r}")
        check(screen == "", f"{arguments}: the program did not start")
    check(tree(drive) == before, "the drive is unchanged")


README_LOOP = """for drive in "$ROOT"/*; do
  (cd "$drive/TARPIN" && "$QUORVEL" --drive C="$drive" $DRY_RUN --answer drive=C \\
      --answer create=yes --answer move=yes --answer parameters=/P:378 \\
      --answer delete-backup=no >"$OUT/${drive##*/}") ||
    echo "$drive: not done (exit code $?)"
done
"""


def case_shell_loop_over_drives(root):
    # The README's loop, shown first with --dry-run and then for real, and run a second time.
    drives_root = os.path.join(root, "drives")
    out = os.path.join(root, "out")
    os.makedirs(out)
    drives = [make_drive(drives_root, "fresh"), make_drive(drives_root, "loaded", WITH_DRIVER),
              make_drive(drives_root, "none", b"")]
    os.remove(os.path.join(drives[2], "CONFIG.SYS"))

    def loop(dry_run):
        result = subprocess.run(["sh", "-c", README_LOOP], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS,
                                env={"ROOT": drives_root, "QUORVEL": OPTIONS.quorvel, "OUT": out,
                                     "DRY_RUN": "--dry-run" if dry_run else "",
                                     "PATH": os.environ["PATH"]})
        return result.stdout + result.stderr, {d: read(os.path.join(out, os.path.basename(d)))
                                               for d in drives}

    before = {d: tree(d) for d in drives}
    said, shown = loop(dry_run=True)
    check(said == "", "every drive would be done: " + said)
    check({d: tree(d) for d in drives} == before, "the dry run leaves every drive as it was")
    check(all(b"+Device=C:\\TARPIN\\TARPIN.SYS /P:378\n" in shown[d] for d in drives),
          f"each dry run shows the new line: {shown}")

    said, _ = loop(dry_run=False)
    check(said == "", "every drive is done: " + said)
    line = b"Device=C:\\TARPIN\\TARPIN.SYS /P:378\r\n"
    check(read(os.path.join(drives[0], "CONFIG.SYS")) == OLD_CONFIG.replace(
        b"DEVICE=", line + b"DEVICE=", 1), "the fresh drive has the driver first")
    check(read(os.path.join(drives[1], "CONFIG.SYS")) == OLD_CONFIG.replace(
        b"DEVICE=", line + b"DEVICE=", 1), "the loaded drive has its driver line moved first")
    check(read(os.path.join(drives[2], "CONFIG.SYS")).startswith(line + b"REM "),
          "the drive without CONFIG.SYS has a new one with the driver")
    done = {d: tree(d) for d in drives}

    # A second run with the same answers changes nothing, with each answer about an older
    # backup: every drive keeps every byte (no TMPCFG.$$$, the original still in CONFIG.TRP), the
    # exit code is 0, and standard error says why for each drive. A dry run says the same and
    # shows no diff.
    already = "quorvel: drive C: TARPIN.SYS is already installed as asked; nothing is written\n"
    for delete_backup in ["no", "yes", None]:
        for dry_run in [True, False]:
            loop_text = README_LOOP if delete_backup == "no" else README_LOOP.replace(
                "--answer delete-backup=no",
                "" if delete_backup is None else f"--answer delete-backup={delete_backup}")
            result = subprocess.run(["sh", "-c", loop_text], capture_output=True, text=True,
                                    stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS,
                                    env={"ROOT": drives_root, "QUORVEL": OPTIONS.quorvel,
                                         "OUT": out, "DRY_RUN": "--dry-run" if dry_run else "",
                                         "PATH": os.environ["PATH"]})
            what = f"a second run with delete-backup={delete_backup}, dry run {dry_run}"
            check(result.stdout == "" and result.stderr == already * len(drives),
                  f"{what}: every drive is already done: {result.stdout + result.stderr}")
            check(all(read(os.path.join(out, os.path.basename(d))) == b"" for d in drives),
                  f"{what}: no screen and no diff")
            check({d: tree(d) for d in drives} == done, f"{what}: every byte as the first run left it")


def case_boot_config_notes_on_standard_error(root):
    # Where FreeDOS or DR-DOS reads another file, a run nobody watches says so on standard error,
    # naming the drive, and keeps the exit code of the work that was done.
    notes = {"FDCONFIG.SYS": "quorvel: drive C: Note: FreeDOS reads C:\\FDCONFIG.SYS, not "
                             "C:\\CONFIG.SYS.\n",
             "DCONFIG.SYS": "quorvel: drive C: Note: DR-DOS reads C:\\DCONFIG.SYS, not "
                            "C:\\CONFIG.SYS.\n"}
    answers = ["--answer", "drive=C", "--answer", "move=yes", "--answer", "parameters=/Q"]
    for name, note in notes.items():
        for dry_run in [["--dry-run"], []]:
            drive = make_drive(os.path.join(root, name + "".join(dry_run)))
            with open(os.path.join(drive, name), "wb") as f:
                f.write(b"SET WHICH=FDCONFIG\r\n")
            code, screen, errors = run(drive, *answers, *dry_run)
            check(code == 0, f"{name} {dry_run}: exit code 0, got {code}: {errors}")
            check(errors == note, f"{name} {dry_run}: the note on standard error: {errors!r}")
    drive = make_drive(os.path.join(root, "plain"))
    code, screen, errors = run(drive, *answers)
    check(code == 0 and errors == "", f"no such file, no note: {code} {errors!r}")


def case_command_line_conventions(root):
    drive = make_drive(root)
    before = tree(drive)
    for arguments, code, wanted_out, wanted_err in [
        (["-V"], 0, "quorvel ", ""),
        (["-h"], 0, "--keys SCRIPT", ""),
        (["--keys", "{Esc}", "--"], 1, "ESC", ""),
        (["--", "c{Enter}"], 2, "", "quorvel: unexpected argument c{Enter}"),
        (["stray"], 2, "", "quorvel: unexpected argument stray"),
        (["-x"], 2, "", "quorvel: unknown option -x"),
        (["--keys-f", "/no/such/file"], 2, "", "quorvel: --keys-file /no/such/file: No such"),
    ]:
        got_code, out, errors = run(drive, *arguments)
        check(got_code == code, f"{arguments}: exit code {code}, got {got_code}: {errors}")
        check(wanted_out in out and wanted_err in errors, f"{arguments}: {out!r} {errors!r}")
    check(tree(drive) == before, "the drive is unchanged")
    # The pointer to --help follows mistakes of the command line only.
    help_line = "Try 'quorvel --help' for more information.\n"
    for arguments, wanted in [
        (["--video-mode", "x"], True),
        (["--keys", "{Nope}"], True),
        (["--drive", "C=" + os.path.join(root, "missing")], False),
        (["--drive", "C=" + drive, "--keys", "x", "--start", "C:\\NOWHERE"], False),
        (["--keys-file", os.path.join(root, "missing")], False),
    ]:
        result = subprocess.run([OPTIONS.quorvel, *arguments], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS,
                                cwd=os.path.join(drive, "TARPIN"), env={"PATH": os.environ["PATH"]})
        check(result.returncode == 2, f"{arguments}: exit code 2, got {result.returncode}")
        lines = result.stderr.splitlines(keepends=True)
        check(len(lines) == (2 if wanted else 1) and lines[0].startswith("quorvel: ") and
              (help_line in lines) == wanted, f"{arguments}: {result.stderr!r}")
    # Help and version that cannot be written are a failure, not a success.
    for option in ["--help", "--version"]:
        with open("/dev/full", "w") as full:
            result = subprocess.run([OPTIONS.quorvel, option], stdout=full, stderr=subprocess.PIPE,
                                    text=True, timeout=TIMEOUT_SECONDS)
        check(result.returncode == 1, f"{option} >/dev/full: exit code 1, got {result.returncode}")
        check("cannot write" in result.stderr, f"{option} >/dev/full: {result.stderr!r}")


def case_help_makes_a_sound_man_page(root):
    # help2man reads --help and --version as a GNU command's: the options land in OPTIONS, the
    # exit codes below them, the copyright in COPYRIGHT, and groff finds nothing to warn about.
    if not shutil.which("help2man"):
        print("no help2man")
        sys.exit(77)
    made = subprocess.run(["help2man", "--no-info", OPTIONS.quorvel], capture_output=True,
                          text=True, timeout=TIMEOUT_SECONDS, stdin=subprocess.DEVNULL)
    check(made.returncode == 0, "help2man: " + made.stderr)
    page = made.stdout
    sections = re.split(r"^\.SH ", page, flags=re.M)
    named = {section.split("\n", 1)[0].strip('"'): section for section in sections[1:]}
    check(["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "COPYRIGHT"] ==
          list(named), f"the page's sections: {list(named)}")
    help_text = subprocess.run([OPTIONS.quorvel, "--help"], capture_output=True, text=True,
                               timeout=TIMEOUT_SECONDS).stdout
    for option in sorted(set(re.findall(r"^  (?:-\w, )?(--[\w-]+)", help_text, flags=re.M))):
        check("\\fB" + option.replace("-", "\\-") + "\\fR" in named["OPTIONS"],
              f"{option} is under OPTIONS")
    check('.SS "Exit status:"' in named["OPTIONS"] and "\n128+N\n" in named["OPTIONS"],
          "the exit codes are part of the page")
    check("MIT" in named["COPYRIGHT"] and "NO WARRANTY" in named["COPYRIGHT"], "the licence")
    page_file = os.path.join(root, "quorvel.1")
    with open(page_file, "w") as f:
        f.write(page)
    if shutil.which("man"):
        shown = subprocess.run(["man", "--warnings", "-l", page_file], capture_output=True,
                               text=True, timeout=TIMEOUT_SECONDS,
                               env={**os.environ, "MANWIDTH": "80"})
        check(shown.returncode == 0 and shown.stderr == "", "man --warnings: " + shown.stderr)


# ------------------------------------------------------------- a host disk that fills up

LONG_CONFIG = b"".join(line + b"\r\n" for line in [b"FILES=30", b"DEVICE=C:\\DOS\\HIMEM.SYS"] + [
    b"REM line %d of a long configuration" % n for n in range(8000)])
SLACK = 96 * 1024  # what the small host file system has free: far less than the new CONFIG.SYS

# Runs quorvel with the drive (a directory, or an image file) on a host file system of its own
# that has SLACK bytes free (or that is mounted read-only): a tmpfs in a mount namespace of a user
# namespace, where anyone may mount one. The drive is copied there and back. None when this host
# allows no such namespace.
FULL_DISK_SCRIPT = """set -e
mount -t tmpfs -o size=$1 tmpfs "$2"
cp -a --sparse=always "$3" "$2/"
if [ "$READ_ONLY" = 1 ]; then mount -o remount,bind,ro "$2"; fi
set +e
cd "$4"
shift 4
"$@" >"$OLDPWD/out.txt" 2>"$OLDPWD/err.txt"
echo $? >"$OLDPWD/code.txt"
cd "$OLDPWD"
"""


def run_on_a_full_disk(root, drive, used_bytes, drive_argument, cwd, *arguments,
                       read_only=False):
    if shutil.which("unshare") is None:
        return None
    small = os.path.join(root, "small")
    os.makedirs(small)
    size = (used_bytes + SLACK + 4095) // 4096 * 4096
    inner = os.path.join(small, os.path.basename(drive))
    back = drive + ".after"
    script = FULL_DISK_SCRIPT + f'cp -a --sparse=always "{inner}" "{back}"\n'
    command = ["unshare", "-rm", "sh", "-c", script, "sh", str(size), small, drive,
               cwd.replace(drive, inner), OPTIONS.quorvel, "--drive",
               "C=" + drive_argument.replace(drive, inner)] + list(arguments)
    probe = subprocess.run(["unshare", "-rm", "sh", "-c", f"mount -t tmpfs tmpfs {small}"],
                           capture_output=True)
    if probe.returncode != 0:
        return None
    subprocess.run(command, cwd=root, stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS,
                   check=True, env=dict({k: v for k, v in os.environ.items()
                                         if not k.startswith("QUORVEL_DRIVE_")},
                                        READ_ONLY="1" if read_only else "0"))
    code = int(read(os.path.join(root, "code.txt")))
    return (code, read(os.path.join(root, "out.txt")).decode(),
            read(os.path.join(root, "err.txt")).decode(), back)


def case_image_on_a_full_host_disk(root):
    if shutil.which("mkfs.fat") is None or shutil.which("mcopy") is None:
        return SKIPPED
    image = os.path.join(root, "c.img")
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run(["mkfs.fat", "-C", image, "1440"], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(root, "CONFIG.SYS"), "wb") as f:
        f.write(LONG_CONFIG)
    with open(os.path.join(root, "TARPIN.SYS"), "wb") as f:
        f.write(b"driver")
    subprocess.run(["mmd", "-i", image, "::TARPIN"], check=True, env=env)
    subprocess.run(["mcopy", "-i", image, os.path.join(root, "CONFIG.SYS"), "::CONFIG.SYS"],
                   check=True, env=env)
    subprocess.run(["mcopy", "-i", image, os.path.join(root, "TARPIN.SYS"), "::TARPIN"],
                   check=True, env=env)
    ran = run_on_a_full_disk(root, image, os.stat(image).st_blocks * 512, image, root,
                             "--start", "C:\\TARPIN", "--keys", "c{Enter}{Enter}{Enter}")
    if ran is None:
        return SKIPPED
    code, screen, errors, after = ran
    check(code == 1, f"exit code 1, got {code}: {errors}")
    check("Error while" in screen, "the program's message:\n" + screen)
    cause, reason = (errors.splitlines() + ["", ""])[:2]
    check(errors.count("\n") == 2 and cause.endswith(": No space left on device")
          and "c.img" in cause and reason == "quorvel: drive C: Error while closing.",
          "a line on standard error naming the image and the host's "
          "error: " + errors)
    config = subprocess.run(["mtype", "-i", after, "::CONFIG.SYS"], capture_output=True,
                            env=env).stdout
    check(config == LONG_CONFIG, "the old CONFIG.SYS is there whole")
    # The data of TMPCFG.$$$ did not all reach the image: nothing after the failed write did.
    temporary = subprocess.run(["mtype", "-i", after, "::TMPCFG.$$$"], capture_output=True,
                               env=env).stdout
    check(temporary == b"", f"TMPCFG.$$$ is still empty, not {len(temporary)} bytes")
    fsck = subprocess.run(["fsck.fat", "-n", after], capture_output=True, text=True).stdout
    problems = [line for line in fsck.splitlines() if line and not line.startswith(
        ("fsck.fat ", "Leaving filesystem unchanged.")) and " files, " not in line]
    check(problems == [], "fsck.fat: " + "\n".join(problems))


def case_directory_drive_on_a_full_host_disk(root):
    drive = make_drive(root, config=LONG_CONFIG)
    ran = run_on_a_full_disk(root, drive, len(LONG_CONFIG) + 16384, drive,
                             os.path.join(drive, "TARPIN"), "--keys", "c{Enter}{Enter}{Enter}")
    if ran is None:
        return SKIPPED
    code, screen, errors, after = ran
    check(code == 1, f"exit code 1, got {code}: {errors}")
    check("Error while" in screen, "the program's message:\n" + screen)
    cause, reason = (errors.splitlines() + ["", ""])[:2]
    check(errors.count("\n") == 2 and cause.endswith(": No space left on device")
          and reason.startswith("quorvel: drive C: Error while"),
          "a line on standard error naming the host's error, and the program's: " + errors)
    check(read(os.path.join(after, "CONFIG.SYS")) == LONG_CONFIG, "the old CONFIG.SYS is whole")


def case_directory_drive_on_a_read_only_host_file_system(root):
    drive = make_drive(root)
    ran = run_on_a_full_disk(root, drive, 65536, drive, os.path.join(drive, "TARPIN"),
                             "--keys", "c{Enter}{Enter}{Enter}", read_only=True)
    if ran is None:
        return SKIPPED
    code, screen, errors, after = ran
    check(code == 1, f"exit code 1, got {code}: {errors}")
    check("Can't create temporary file C:\\TMPCFG.$$$" in screen, "the program's message:\n" + screen)
    # The read-only file system is found at start: the drive is write-protected from the first.
    notice, reason = (errors.splitlines() + ["", ""])[:2]
    check(errors.count("\n") == 2 and notice.endswith(" is on a read-only file system, so the "
                                                      "drive is write-protected")
          and reason == "quorvel: drive C: Can't create temporary file C:\\TMPCFG.$$$",
          "the notice at start and the program's reason on standard error: " + errors)
    check(read(os.path.join(after, "CONFIG.SYS")) == OLD_CONFIG, "CONFIG.SYS as it was")

CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    return scripted_cases.main(CASES, "quorvel-scripted-")


if __name__ == "__main__":
    sys.exit(main())
