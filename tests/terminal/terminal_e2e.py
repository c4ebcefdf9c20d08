#!/usr/bin/env python3
"""End-to-end runs of quorvel in a real terminal: a tmux pane of 80x25 on a private socket.

Each case starts quorvel on a temporary drive, sends keys, reads the pane and checks the screens,
the drive's files and the exit code. Every wait polls with a deadline; the tmux server is killed
at the end whatever happens.

    terminal_e2e.py --quorvel PATH [--tmux PATH] CASE
    terminal_e2e.py --list
"""

import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tmux_pane import DEADLINE_SECONDS, CheckFailed, Pane, check  # noqa: E402

DRIVE_PROMPT = "Please specify the drive of the CONFIG.SYS to be modified (A..C): "
TITLE = "QUORVEL: Utility to add TARPIN.SYS to CONFIG.SYS"
ESC_MESSAGE = "You pressed ESC - program terminated."


def style_of(pane, text):
    """The style of the first character of `text` on the screen: foreground and background (SGR
    parameters as text, "" for the default), bold, reverse."""
    cells = pane.styled_screen()
    line = "".join(c[0] for c in cells)
    at = line.find(text)
    if at < 0:
        raise CheckFailed(f"{text!r} is not on the screen")
    style = cells[at][1]
    return style.fg, style.bg, style.bold, style.reverse


def make_drive(root, config_lines=None, config_bytes=None, with_driver=True):
    """A drive directory with a CONFIG.SYS and, in tarpin/, the driver."""
    drive = os.path.join(root, "drive-c")
    os.makedirs(os.path.join(drive, "tarpin"))
    if config_bytes is None and config_lines is not None:
        config_bytes = b"".join(line + b"\r\n" for line in config_lines)
    if config_bytes is not None:
        with open(os.path.join(drive, "CONFIG.SYS"), "wb") as f:
            f.write(config_bytes)
    if with_driver:
        with open(os.path.join(drive, "tarpin", "TARPIN.SYS"), "wb") as f:
            f.write(b"driver")
    return drive


def read(path):
    with open(path, "rb") as f:
        return f.read()


SAMPLE = [b"FILES=30", b"DEVICE=C:\\DOS\\HIMEM.SYS", b"BUFFERS=20",
          b"DEVICE=C:\\TARPIN\\TARPIN.SYS /X", b"LASTDRIVE=Z"]


def start_on_sample(pane, root, lines=SAMPLE, arguments=()):
    drive = make_drive(root, lines)
    pane.start([pane.quorvel, "--drive", "C=" + drive, *arguments], os.path.join(drive, "tarpin"))
    pane.wait_for(DRIVE_PROMPT.rstrip())
    return drive


# ---------------------------------------------------------------------------------------- cases

def case_complete_install(pane, root):
    drive = start_on_sample(pane, root)
    old = read(os.path.join(drive, "CONFIG.SYS"))
    rows = pane.lines()
    check(rows[12].strip() == TITLE, "the title line is on row 12:\n" + "\n".join(rows))
    check(rows[15].startswith(" " + "─" * 78), "the separator is on row 15")
    check(pane.value("cursor_y") == "16" and pane.value("cursor_x") == str(1 + len(DRIVE_PROMPT)),
          "the cursor stands after the drive prompt")
    pane.keys("c")
    pane.wait_for(DRIVE_PROMPT + "C")
    pane.keys("Enter")
    pane.wait_for("first Position ? Yes")
    screen = pane.screen()
    check("Found first DEVICE in line 2 of C:\\CONFIG.SYS." in screen, "the scan report")
    check('Parameters are "/X"' in screen, "the parameters found")
    pane.keys("Enter")
    pane.wait_for("Parameters for TARPIN.SYS: /X")
    pane.keys("Enter")
    check(pane.exit_code() == 0, "exit code 0 after a complete run")
    # The final screen stays in the terminal after the end.
    screen = pane.wait_for("Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP.")
    check(TITLE in screen, "the title is part of the final screen")
    pane.check_terminal_restored()
    check(read(os.path.join(drive, "CONFIG.TRP")) == old, "CONFIG.TRP holds the old file")
    check(read(os.path.join(drive, "CONFIG.SYS")) ==
          b"FILES=30\r\nDevice=C:\\TARPIN\\TARPIN.SYS /X\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n"
          b"BUFFERS=20\r\nLASTDRIVE=Z\r\n", "the new CONFIG.SYS")
    check(not os.path.exists(os.path.join(drive, "TMPCFG.$$$")), "no temporary file is left")


def case_interactive_dry_run(pane, root):
    # The screen says what the program did; standard error then says none of it was written,
    # below the diff, and the drive keeps every byte.
    drive = start_on_sample(pane, root, arguments=["--dry-run"])
    old = read(os.path.join(drive, "CONFIG.SYS"))
    pane.keys("c", "Enter")
    pane.wait_for("first Position ? Yes")
    pane.keys("Enter")
    pane.wait_for("Parameters for TARPIN.SYS: /X")
    pane.keys("Enter")
    check(pane.exit_code() == 0, "exit code 0 after a complete dry run")
    screen = pane.wait_for("quorvel: a dry run: nothing was written to the drives")
    check("+Device=C:\\TARPIN\\TARPIN.SYS /X" in screen, "the diff is shown:\n" + screen)
    pane.check_terminal_restored()
    check(read(os.path.join(drive, "CONFIG.SYS")) == old, "CONFIG.SYS unchanged")
    check(sorted(os.listdir(drive)) == ["CONFIG.SYS", "tarpin"], "nothing written on the drive")


def case_escape_at_drive_prompt(pane, root):
    drive = start_on_sample(pane, root)
    pane.keys("b")
    pane.wait_for(DRIVE_PROMPT + "B")
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1 after ESC")
    screen = pane.wait_for(ESC_MESSAGE)
    rows = screen.split("\n")
    at = next(i for i, row in enumerate(rows) if ESC_MESSAGE in row)
    check(rows[at - 1].strip() == "" and DRIVE_PROMPT.strip() in rows[at - 2],
          "the prompt, an empty line, then the message:\n" + screen)
    pane.check_terminal_restored()
    check(sorted(os.listdir(drive)) == ["CONFIG.SYS", "tarpin"], "nothing written on the drive")


def case_no_tarpin_sys(pane, root):
    drive = make_drive(root, SAMPLE, with_driver=False)
    pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"))
    check(pane.exit_code() == 1, "exit code 1 without the driver")
    screen = pane.wait_for("Please start QUORVEL from the TARPIN directory")
    check(DRIVE_PROMPT.strip() not in screen, "no drive prompt without the driver")
    check(TITLE in screen, "the title screen came first")


def case_start_from_a_long_named_directory(pane, root):
    drive = make_drive(root, SAMPLE, with_driver=False)
    here = os.path.join(drive, "tarpin-install-2024")
    os.makedirs(here)
    with open(os.path.join(here, "TARPIN.SYS"), "wb") as f:
        f.write(b"driver")
    pane.start([pane.quorvel, "--drive", "C=" + drive], here)
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("c")
    pane.wait_for(DRIVE_PROMPT + "C")
    pane.keys("Enter")
    pane.wait_for("first Position ? Yes")
    pane.keys("Enter")
    pane.wait_for("Parameters for TARPIN.SYS: /X")
    pane.keys("Enter")
    check(pane.exit_code() == 0, "exit code 0 after a complete run")
    pane.wait_for("Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP.")
    check(read(os.path.join(drive, "CONFIG.SYS")) ==
          b"FILES=30\r\nDevice=C:\\TARPIN~1\\TARPIN.SYS /X\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n"
          b"BUFFERS=20\r\nLASTDRIVE=Z\r\n", "the driver's line names the directory's alias")


def case_write_protected_drive(pane, root):
    drive = start_on_sample(pane, root, arguments=["--write-protect", "C"])
    old = read(os.path.join(drive, "CONFIG.SYS"))
    pane.keys("c", "Enter")
    pane.wait_for("first Position ? Yes")
    pane.keys("Enter")
    pane.wait_for("Parameters for TARPIN.SYS: /X")
    pane.keys("Enter")
    check(pane.exit_code() == 1, "exit code 1 when the drive cannot be written")
    pane.wait_for("Can't create")
    check(read(os.path.join(drive, "CONFIG.SYS")) == old, "CONFIG.SYS unchanged")
    check(sorted(os.listdir(drive)) == ["CONFIG.SYS", "tarpin"], "nothing written on the drive")


def case_drive_from_environment_and_one_without_medium(pane, root):
    drive = make_drive(root, SAMPLE)
    pane.start([pane.quorvel], os.path.join(drive, "tarpin"), {"QUORVEL_DRIVE_C": drive})
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("a", "Enter")  # drive A: has no medium unless one is given
    check(pane.exit_code() == 1, "exit code 1")
    pane.wait_for("Drive is not ready.")


def break_by_key(pane, root, key):
    drive = start_on_sample(pane, root)
    pane.keys(key)
    check(pane.exit_code() == 255, f"exit code 255 after {key}")
    pane.wait_for(DRIVE_PROMPT + "^C")
    pane.check_terminal_restored()
    check(sorted(os.listdir(drive)) == ["CONFIG.SYS", "tarpin"], "nothing written on the drive")


def case_break_by_ctrl_backslash(pane, root):
    break_by_key(pane, root, "C-\\")


def case_break_by_ctrl_c(pane, root):
    # A Linux user's interrupt key interrupts: Ctrl-C is a Ctrl-Break here, not DOS's character.
    break_by_key(pane, root, "C-c")


def break_by_signal(pane, root, signal_number):
    start_on_sample(pane, root)
    os.kill(pane.quorvel_pid(), signal_number)
    check(pane.exit_code() == 255, f"exit code 255 after signal {signal_number}")
    pane.wait_for("^C")
    pane.check_terminal_restored()


def case_break_by_sigint(pane, root):
    break_by_signal(pane, root, signal.SIGINT)


def case_break_by_sigterm(pane, root):
    break_by_signal(pane, root, signal.SIGTERM)


def case_break_by_sighup(pane, root):
    break_by_signal(pane, root, signal.SIGHUP)


def make_long_scan_drive(root):
    # Millions of short lines: the scan works for about a second without waiting for a key.
    return make_drive(root, config_bytes=b"R\r\n" * 10_000_000)


def case_progress_during_a_long_scan(pane, root):
    drive = make_long_scan_drive(root)
    pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"))
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("c", "Enter")
    counter = re.compile(r"Searching for DEVICE TARPIN\.SYS in C:\\CONFIG\.SYS line (\d+)")

    def progress(screen):
        found = counter.search(screen)
        return int(found.group(1)) if found else None
    first = progress(pane.wait_for(lambda s: progress(s) is not None, "the progress counter"))
    pane.wait_for(lambda s: (progress(s) or 0) > first, "the counter moving on")
    # The program is held while the break key waits in the terminal, so that however slowly this
    # machine runs the test, the break arrives while the scan still works; it takes effect at the
    # next output.
    os.kill(pane.quorvel_pid(), signal.SIGSTOP)
    check("No DEVICE found" not in pane.screen(), "the scan still works when the break is typed")
    pane.keys("C-\\")
    os.kill(pane.quorvel_pid(), signal.SIGCONT)
    check(pane.exit_code() == 255, "exit code 255")
    check("No DEVICE found" not in pane.screen(), "the scan was broken off")


def case_field_edit(pane, root):
    lines = [b"DEVICE=C:\\DOS\\HIMEM.SYS", b"DEVICE=C:\\TARPIN\\TARPIN.SYS /A /B"]
    drive = start_on_sample(pane, root, lines)
    pane.keys("c")
    pane.wait_for(DRIVE_PROMPT + "C")
    pane.keys("Enter")
    pane.wait_for("first Position ? Yes")
    pane.keys("n")
    pane.wait_for("first Position ? No")
    pane.keys("Enter")
    field = "Parameters for TARPIN.SYS: "
    pane.wait_for(field + "/A /B")
    # Left to the B, Ctrl-Left to the A, X over it (Insert is off), Home, Del of the slash,
    # Ins to insert Q before the X, End and more text.
    pane.keys("Left", "C-Left")
    pane.text("X")
    pane.keys("Home", "DC", "IC")
    pane.text("Q")
    pane.keys("End")
    pane.text(" /C")
    screen = pane.wait_for(field + "QX /B /C")
    row = next(r for r in screen.split("\n") if field in r)
    check(pane.value("cursor_x") == str(row.index(field) + len(field) + len("QX /B /C")),
          "the cursor stands after the text")
    pane.keys("Enter")
    check(pane.exit_code() == 0, "exit code 0")
    check(read(os.path.join(drive, "CONFIG.SYS")) ==
          b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nDevice=C:\\TARPIN\\TARPIN.SYS QX /B /C\r\n",
          "the edited parameters in the driver's old place")


def case_word_left_reaches_a_one_letter_word(pane, root):
    drive = start_on_sample(pane, root, [b"DEVICE=C:\\TARPIN\\TARPIN.SYS /A /B"])
    pane.keys("c", "Enter")
    field = "Parameters for TARPIN.SYS: "
    pane.wait_for(field + "/A /B")
    # From the end, Ctrl-Left lands on the B; X goes over it (Insert is off).
    pane.keys("C-Left")
    pane.text("X")
    pane.wait_for(field + "/A /X")
    pane.keys("Enter")
    check(pane.exit_code() == 0, "exit code 0")
    check(read(os.path.join(drive, "CONFIG.SYS")) == b"Device=C:\\TARPIN\\TARPIN.SYS /A /X\r\n",
          "the edited parameters")


def case_typed_characters_in_code_page_437(pane, root):
    drive = start_on_sample(pane, root, [b"DEVICE=C:\\TARPIN\\TARPIN.SYS"])
    pane.keys("c", "Enter")
    pane.wait_for("Parameters for TARPIN.SYS:")
    pane.text("/Größe=½€")  # the euro sign is not in code page 437 and types nothing
    pane.wait_for("Parameters for TARPIN.SYS: /Größe=½")
    pane.keys("Enter")
    check(pane.exit_code() == 0, "exit code 0")
    check(read(os.path.join(drive, "CONFIG.SYS")) ==
          b"Device=C:\\TARPIN\\TARPIN.SYS /Gr\x94\xe1e=\xab\r\n", "the bytes of code page 437")


def case_escape_sequences_in_config(pane, root):
    hostile = (b"\x1b]2;HACKED\x1b\\\x1b[31mRED\x1b[?1049l\x1b(0qqq\x9b2J\x1b[5n")
    lines = [b"DEVICE=C:\\TARPIN\\TARPIN.SYS " + hostile]
    start_on_sample(pane, root, lines)
    title_before = pane.value("pane_title")
    pane.keys("c")
    pane.wait_for(DRIVE_PROMPT + "C")
    pane.keys("Enter")
    glyphs = "←]2;HACKED←\\←[31mRED←[?1049l←(0qqq¢2J←[5n"
    screen = pane.wait_for('Parameters are "' + glyphs + '"')
    check("Parameters for TARPIN.SYS: " + glyphs in screen, "the field shows the glyphs too")
    check(pane.value("pane_title") == title_before, "the pane's title is unchanged")
    check(pane.value("alternate_on") == "1", "still on the program's screen")
    # The file's own SGR sequence is text: the letters after it keep the report's light grey.
    check(style_of(pane, "mRED") == style_of(pane, "Parameters are"),
          "the file's colour took effect: " + repr(style_of(pane, "mRED")))
    check(TITLE in pane.screen(), "the title is still there")
    pane.keys("Escape")  # empties the field: the program goes on
    pane.wait_for(lambda s: "Parameters for TARPIN.SYS: " + glyphs not in s, "an empty field")
    pane.keys("C-\\")
    check(pane.exit_code() == 255, "exit code 255")
    pane.check_terminal_restored()


def case_terminal_too_small(pane, root):
    pane.width, pane.height = 60, 20
    drive = make_drive(root, SAMPLE)
    pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"))
    # At the drive prompt the top row is the banner's empty one: 24 rows would do.
    screen = pane.wait_for("It needs 80 columns and 24 rows;")
    check("it has 60 columns and 20 rows." in screen, "the message names both sizes:\n" + screen)
    check("Ctrl-C or Ctrl-\\ (Ctrl-Break) ends the run." in screen,
          "the message names the keys that end the run:\n" + screen)
    check(DRIVE_PROMPT.strip() not in screen, "no part of the screen is drawn")
    pane.run("resize-window", "-t", "q", "-x", "80", "-y", "25")
    pane.height = 25
    screen = pane.wait_for(DRIVE_PROMPT.rstrip())
    check(TITLE in screen and "too small" not in screen, "the whole screen after the resize")
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1")


def case_dialogue_on_80x24(pane, root):
    # The usual default size: the screen's top row, empty all through, is left out.
    pane.height = 24
    drive = start_on_sample(pane, root)
    old = read(os.path.join(drive, "CONFIG.SYS"))
    rows = pane.lines()
    check(rows[11].strip() == TITLE, "the title line on row 11:\n" + "\n".join(rows))
    check(pane.value("cursor_y") == "15" and pane.value("cursor_x") == str(1 + len(DRIVE_PROMPT)),
          "the cursor after the drive prompt, one row up")
    steps = [("c", DRIVE_PROMPT + "C"), ("Enter", "first Position ? Yes"),
             ("Enter", "Parameters for TARPIN.SYS: /X"),
             ("Enter", "Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP.")]
    for key, shown in steps:
        pane.keys(key)
        screen = pane.wait_for(shown)
        check(TITLE in screen and "too small" not in screen, "the whole dialogue:\n" + screen)
    check(pane.exit_code() == 0, "exit code 0")
    pane.check_terminal_restored()
    check(read(os.path.join(drive, "CONFIG.TRP")) == old, "CONFIG.TRP holds the old file")


def case_keys_wait_while_too_small(pane, root):
    pane.height = 23
    drive = make_drive(root, SAMPLE)
    old = read(os.path.join(drive, "CONFIG.SYS"))
    pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"))
    pane.wait_for("It needs 80 columns and 24 rows;")
    # A whole dialogue typed blind changes nothing while the screen cannot be seen.
    pane.keys("c", "Enter", "Enter", "Enter")
    time.sleep(1.0)
    check(not os.path.exists(pane.rc_file), "quorvel still runs")
    check(read(os.path.join(drive, "CONFIG.SYS")) == old, "CONFIG.SYS unchanged while too small")
    check(sorted(os.listdir(drive)) == ["CONFIG.SYS", "tarpin"], "nothing written on the drive")
    check("too small" in pane.screen(), "still the message")
    # Room for the screen: it is shown, and the keys that waited act.
    pane.run("resize-window", "-t", "q", "-x", "80", "-y", "24")
    pane.height = 24
    check(pane.exit_code() == 0, "exit code 0 once the keys could act")
    pane.wait_for("Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP.")
    check(read(os.path.join(drive, "CONFIG.TRP")) == old, "CONFIG.TRP holds the old file")


def case_bad_command_lines(pane, root):
    drive = make_drive(root, SAMPLE)
    here = os.path.join(drive, "tarpin")
    rows = [
        (["--frobnicate"], {}, "unknown option --frobnicate"),
        (["--drive", "C=" + os.path.join(root, "missing")], {}, "does not exist"),
        (["--drive", "D=" + drive], {}, "L=DEVICE"),
        (["--video-mode", "300", "--drive", "C=" + drive], {}, "0 to 255"),
        ([], {}, "no drive is given"),
        (["--drive", "C=none"], {}, "no drive is given"),
        ([], {"QUORVEL_DRIVE_C": os.path.join(root, "missing")}, "does not exist"),
    ]
    for arguments, environment, message in rows:
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_DRIVE_")}
        env.update(environment)
        result = subprocess.run([pane.quorvel, *arguments], cwd=here, env=env, capture_output=True,
                                text=True, timeout=DEADLINE_SECONDS)
        check(result.returncode == 2, f"exit code 2 for {arguments}: {result.returncode}")
        check(message in result.stderr, f"{message!r} for {arguments}: {result.stderr!r}")
    # Standard input that is not a terminal.
    result = subprocess.run([pane.quorvel, "--drive", "C=" + drive], cwd=here,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=DEADLINE_SECONDS)
    check(result.returncode == 2 and "no terminal" in result.stderr and "--answer" in result.stderr
          and "--keys" in result.stderr, "no terminal, and both ways without one: " + result.stderr)
    # And in the terminal itself: the message is shown and nothing of the PC's screen.
    pane.start([pane.quorvel, "--frobnicate"], here)
    check(pane.exit_code() == 2, "exit code 2 in the terminal")
    pane.wait_for("unknown option --frobnicate")
    help_text = subprocess.run([pane.quorvel, "--help"], capture_output=True, text=True).stdout
    check("--drive L=DIR" in help_text and "--write-protect L" in help_text, "--help")
    version = subprocess.run([pane.quorvel, "--version"], capture_output=True, text=True)
    check(version.returncode == 0 and version.stdout.startswith("quorvel "), "--version")


def case_colours(pane, root):
    start_on_sample(pane, root)
    # 256 colours: the VGA palette. Bright white, light grey; the hint's dark grey on light grey.
    check(style_of(pane, "TARPIN.SYS setup") == ("38;5;248", "48;5;16", False, False),
          "light grey on black: " + repr(style_of(pane, "TARPIN.SYS setup")))
    check(style_of(pane, "ESC ") == ("38;5;240", "48;5;248", False, False),
          "dark grey on light grey: " + repr(style_of(pane, "ESC ")))
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1")


def case_eight_colours(pane, root):
    drive = make_drive(root, SAMPLE)
    pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"),
               {"TERM": "xterm"})
    pane.wait_for(DRIVE_PROMPT.rstrip())
    # Eight colours: a bright foreground is the dark colour in bold.
    check(style_of(pane, "ESC ") == ("30", "47", True, False),
          "dark grey on light grey as bold black on white: " + repr(style_of(pane, "ESC ")))
    check(style_of(pane, "QUORVEL: Utility")[2] is False, "the title line is not bold")
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1")


def case_monochrome(pane, root):
    start_on_sample(pane, root, arguments=["--mono"])
    fg, bg, bold, reverse = style_of(pane, "ESC ")
    check(reverse and not bold, "the ESC of the hint in reverse video (70h)")
    check(not style_of(pane, "QUORVEL: Utility")[3], "the title in normal video")
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1")


def case_graphics_mode_at_start(pane, root):
    start_on_sample(pane, root, arguments=["--video-mode", "19"])
    check(TITLE in pane.screen(), "the program switched to a text mode and drew its title")
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1")


# SGR parameters that choose a colour: 30-39 and 40-49 (38 and 48 the extended forms), 90-97 and
# 100-107 the bright ones.
COLOUR_PARAMETER = re.compile(r"^(3[0-9]|4[0-9]|9[0-7]|10[0-7])$")


def colour_sequences(raw):
    """The SGR sequences in `raw` (bytes a program wrote) that set or reset a colour."""
    found = []
    for match in re.finditer(rb"\x1b\[([0-9;:]*)m", raw):
        parameters = re.split(r"[;:]", match.group(1).decode())
        if any(COLOUR_PARAMETER.match(p) for p in parameters):
            found.append(match.group(0))
    return found


def case_no_color_sends_no_colours(pane, root):
    drive = make_drive(root, SAMPLE)
    # Everything quorvel writes to the pane is recorded from its first byte: the pane's command
    # waits until the recording runs.
    raw_file = os.path.join(root, "raw-output")
    go_file = os.path.join(root, "go")
    command = (f"while [ ! -e {shlex.quote(go_file)} ]; do sleep 0.02; done; "
               f"exec {shlex.quote(pane.quorvel)} --drive C={shlex.quote(drive)}")
    pane.start(["sh", "-c", command], os.path.join(drive, "tarpin"), {"NO_COLOR": "1"})
    pane.run("pipe-pane", "-o", "-t", "q", "cat >> " + shlex.quote(raw_file))
    open(go_file, "w").close()
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1")
    pane.wait_for(ESC_MESSAGE)
    raw = read(raw_file)
    check(TITLE.encode() in raw, "the recording holds the screen")
    check(colour_sequences(raw) == [], f"no colour sequences, found {colour_sequences(raw)[:5]}")


def recorded_run(pane, root, environment):
    """A run that ends with ESC at the drive prompt, everything quorvel wrote to the pane
    recorded from its first byte (the pane's command waits until the recording runs)."""
    drive = make_drive(root, SAMPLE)
    raw_file = os.path.join(root, "raw-output")
    go_file = os.path.join(root, "go")
    command = (f"while [ ! -e {shlex.quote(go_file)} ]; do sleep 0.02; done; "
               f"exec {shlex.quote(pane.quorvel)} --drive C={shlex.quote(drive)}")
    pane.start(["sh", "-c", command], os.path.join(drive, "tarpin"), environment)
    pane.run("pipe-pane", "-o", "-t", "q", "cat >> " + shlex.quote(raw_file))
    open(go_file, "w").close()
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1")
    return read(raw_file), pane.wait_for(ESC_MESSAGE)


# The separator below the title is 78 horizontal lines (C4h).
def case_utf8_locale_sends_unicode_lines(pane, root):
    raw, screen = recorded_run(pane, root, {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    check(("\u2500" * 78).encode() in raw, "the lines go out in UTF-8")
    check(" " + "\u2500" * 78 in screen.split("\n"), "the final screen's separator:\n" + screen)


def case_c_locale_sends_the_terminals_own_lines(pane, root):
    # Nothing above ASCII is sent: the lines come from the terminal's line-drawing set (smacs,
    # then the letter q), and the final screen left in the scrollback is ASCII.
    smacs = subprocess.run(["tput", "-T", "tmux-256color", "smacs"], capture_output=True,
                           timeout=10).stdout
    check(smacs != b"", "tmux-256color has smacs")
    raw, screen = recorded_run(pane, root, {"LANG": "C", "LC_ALL": "C"})
    check(all(byte < 0x80 for byte in raw), "nothing above ASCII is sent")
    check(smacs in raw and b"q" * 78 in raw, "the lines are drawn from the line-drawing set")
    check(" " + "-" * 78 in screen.split("\n"), "the final screen's separator:\n" + screen)


def case_dumb_terminal_is_refused(pane, root):
    drive = make_drive(root, SAMPLE)
    pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"),
               {"TERM": "dumb"})
    check(pane.exit_code() == 2, "exit code 2")
    screen = pane.wait_for("--keys")
    # One line that says why and what to do, and no pointer to the help: the command line was
    # good.
    # The pane wraps it at 80 columns.
    check("quorvel: TERM=dumb cannot move the cursor; use another terminal, or --answer NAME=VALUE "
          "or --keys SCRIPT\n" in "".join(line if len(line) == 80 else line.rstrip() + "\n"
                                          for line in screen.split("\n")),
          "the message says why, in one line:\n" + screen)
    check("--help" not in screen, "no pointer to --help:\n" + screen)
    check(read(os.path.join(drive, "CONFIG.SYS")) == b"".join(l + b"\r\n" for l in SAMPLE),
          "CONFIG.SYS unchanged")


def case_demo(pane, root):
    pane.start([pane.quorvel, "--demo"], root, {"TMPDIR": root})
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("c")
    pane.wait_for(DRIVE_PROMPT + "C")
    pane.keys("Enter")
    pane.wait_for("first Position ? Yes")
    pane.keys("Enter")
    pane.wait_for("Parameters for TARPIN.SYS: /P:378 /Q")
    pane.keys("Enter")
    check(pane.exit_code() == 0, "exit code 0")
    screen = pane.wait_for("The sample drive C: is " + root)
    check("+ Device=C:\\TARPIN\\TARPIN.SYS /P:378 /Q" in screen and
          "- DEVICE=C:\\TARPIN\\TARPIN.SYS /P:378 /Q" in screen, "the difference:\n" + screen)
    drives = [name for name in os.listdir(root) if name.startswith("quorvel-demo-")]
    check(len(drives) == 1, "the changed sample drive is kept")
    drive = os.path.join(root, drives[0])
    screen = pane.wait_for("rm -r")
    # quorvel was started by its path, so the hint names it by its path.
    check(f"cd '{drive}/TARPIN' && '{pane.quorvel}' --drive C='{drive}'"
          in screen.replace("\n", ""), "how to run again:\n" + screen)


def case_demo_left_unchanged_is_removed(pane, root):
    pane.start([pane.quorvel, "--demo"], root, {"TMPDIR": root})
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("Escape")
    check(pane.exit_code() == 1, "exit code 1")
    pane.wait_for("Nothing on the sample drive changed; it has been removed.")
    check(not [n for n in os.listdir(root) if n.startswith("quorvel-demo-")], "no sample drive left")


def case_crash_restores_terminal(pane, root):
    start_on_sample(pane, root)
    os.kill(pane.quorvel_pid(), signal.SIGSEGV)
    check(pane.exit_code() == 128 + signal.SIGSEGV, "the crash's own exit status")
    screen = pane.wait_for(DRIVE_PROMPT.strip())
    check(TITLE in screen, "the last screen is printed")
    pane.check_terminal_restored()


def end_by_signal(signal_number, as_break):
    """A signal that ends a process: the run stops (as after Ctrl-Break, unless the signal is a
    fault's), the terminal is given back, the last screen stays, and the process ends by that
    signal (the shell's status 128 + its number); the drive is untouched."""
    def case(pane, root):
        drive = start_on_sample(pane, root)
        os.kill(pane.quorvel_pid(), signal_number)
        check(pane.exit_code() == 128 + signal_number,
              f"ended by signal {signal_number}: status {pane.exit_code()}")
        screen = pane.wait_for(DRIVE_PROMPT + "^C" if as_break else DRIVE_PROMPT.strip())
        check(TITLE in screen, "the last screen is printed")
        pane.check_terminal_restored()
        check(sorted(os.listdir(drive)) == ["CONFIG.SYS", "tarpin"], "nothing written on the drive")
    return case


ENDING_SIGNALS = {
    "sigquit": signal.SIGQUIT, "sigusr1": signal.SIGUSR1, "sigusr2": signal.SIGUSR2,
    "sigalrm": signal.SIGALRM, "sigpipe": signal.SIGPIPE, "sigxcpu": signal.SIGXCPU,
    "sigxfsz": signal.SIGXFSZ, "sigvtalrm": signal.SIGVTALRM, "sigprof": signal.SIGPROF,
    "sigio": signal.SIGIO, "sigstkflt": 16, "sigpwr": signal.SIGPWR,
    "sigrtmin": signal.SIGRTMIN, "sigrtmax": signal.SIGRTMAX,
}
for _name, _number in ENDING_SIGNALS.items():
    globals()["case_end_by_" + _name] = end_by_signal(_number, as_break=True)
for _name, _number in {"sigsys": signal.SIGSYS, "sigtrap": signal.SIGTRAP}.items():
    globals()["case_end_by_" + _name] = end_by_signal(_number, as_break=False)


def case_end_by_signal_during_a_long_scan(pane, root):
    drive = make_long_scan_drive(root)
    pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"))
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("c", "Enter")
    pane.wait_for("Searching for DEVICE TARPIN.SYS in C:\\CONFIG.SYS line ")
    os.kill(pane.quorvel_pid(), signal.SIGUSR1)
    check(pane.exit_code() == 128 + signal.SIGUSR1, "ended by SIGUSR1 while the program works")
    check("No DEVICE found" not in pane.screen(), "the scan was broken off")
    pane.check_terminal_restored()


def seconds_until_gone(pid):
    """How long process `pid` takes to end from now (its zombie counts as ended)."""
    start = time.monotonic()
    while time.monotonic() - start < DEADLINE_SECONDS:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    break
        except FileNotFoundError:
            break
        time.sleep(0.01)
    return time.monotonic() - start


# SIGTERM, SIGINT and SIGHUP end a run this soon, whatever it is doing.
BREAK_SIGNAL_SECONDS = 2


def case_sigterm_during_a_long_scan(pane, root):
    drive = make_long_scan_drive(root)
    pane.start([pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"))
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("c", "Enter")
    pane.wait_for("Searching for DEVICE TARPIN.SYS in C:\\CONFIG.SYS line ")
    pid = pane.quorvel_pid()
    # Held while the signal comes, so that however slowly this machine runs the test, the scan
    # still works when quorvel sees it; the time runs from letting it go on.
    os.kill(pid, signal.SIGSTOP)
    time.sleep(0.2)  # for the pane to show what quorvel wrote before it stopped
    check("No DEVICE found" not in pane.screen(), "the scan still works when the signal comes")
    os.kill(pid, signal.SIGTERM)
    os.kill(pid, signal.SIGCONT)
    took = seconds_until_gone(pid)
    check(took < BREAK_SIGNAL_SECONDS, f"SIGTERM ended the scan after {took:.1f} s")
    check(pane.exit_code() == 255, "exit code 255, as after Ctrl-Break")
    check("No DEVICE found" not in pane.screen(), "the scan was broken off")
    pane.check_terminal_restored()


def case_file_size_limit(pane, root):
    # Writing the new file beyond `ulimit -f` raises SIGXFSZ in the middle of the rewrite.
    lines = SAMPLE + [b"REM " + b"x" * 70] * 40
    drive = make_drive(root, lines)
    old = read(os.path.join(drive, "CONFIG.SYS"))
    limited = ["sh", "-c", 'ulimit -c 0 && ulimit -f 1 && exec "$@"', "sh"]
    pane.start(limited + [pane.quorvel, "--drive", "C=" + drive], os.path.join(drive, "tarpin"))
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("c", "Enter")
    pane.wait_for("first Position ? Yes")
    pane.keys("Enter")
    pane.wait_for("Parameters for TARPIN.SYS: /X")
    pane.keys("Enter")
    check(pane.exit_code() == 128 + signal.SIGXFSZ, "ended by SIGXFSZ: " + str(pane.exit_code()))
    pane.check_terminal_restored()
    check(read(os.path.join(drive, "CONFIG.SYS")) == old, "CONFIG.SYS unchanged")
    check(not os.path.exists(os.path.join(drive, "CONFIG.TRP")), "no backup made")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main(cases=None):
    """Runs the case the command line names: one of `cases` (this file's own by default)."""
    cases = cases or CASES
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--quorvel")
    parser.add_argument("--tmux", default=shutil.which("tmux") or "tmux")
    parser.add_argument("--slow-reads", help="the library that makes reads slow (image cases)")
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(cases))
        return 0
    with tempfile.TemporaryDirectory(prefix="quorvel-e2e-") as work:
        root = os.path.realpath(os.path.join(work, "root"))
        os.makedirs(root)
        pane = Pane(options.tmux, work, os.path.abspath(options.quorvel))
        pane.slow_reads = options.slow_reads
        try:
            cases[options.case](pane, root)
        except CheckFailed as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        finally:
            pane.kill()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
