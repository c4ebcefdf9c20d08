"""quorvel in a real terminal: a tmux pane on a private tmux server, and its screen read back with
the styles of its cells (capture-pane -e gives them as SGR sequences).

Shared by the end-to-end tests (tests/terminal/*_e2e.py) and the README's pictures
(tools/readme_pictures.py). Every wait polls with a deadline.
"""

import os
import re
import shlex
import subprocess
import time
from typing import NamedTuple

DEADLINE_SECONDS = 15.0
POLL_SECONDS = 0.05


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def read_file(path):
    with open(path) as f:
        return f.read()


class Pane:
    """A program (normally quorvel, whose path the pane holds) running in a tmux pane of its own
    tmux server, whose files live in the directory `work`."""

    def __init__(self, tmux, work, quorvel, width=80, height=25):
        self.tmux = tmux
        self.work = work
        self.quorvel = quorvel
        self.socket = os.path.join(work, "tmux.sock")
        self.rc_file = os.path.join(work, "exit-code")
        self.stty_before = os.path.join(work, "stty-before")
        self.stty_after = os.path.join(work, "stty-after")
        self.config = os.path.join(work, "tmux.conf")
        self.width, self.height = width, height
        with open(self.config, "w") as f:
            f.write("set -g status off\n"
                    "set -g escape-time 0\n"
                    "set -g default-terminal tmux-256color\n"
                    "set -g monitor-bell on\n"
                    "set -g history-limit 200\n")

    def run(self, *arguments, check_result=True):
        result = subprocess.run([self.tmux, "-S", self.socket, "-f", self.config, *arguments],
                                capture_output=True, text=True, timeout=DEADLINE_SECONDS)
        if check_result and result.returncode != 0:
            raise CheckFailed(f"tmux {' '.join(arguments)} failed: {result.stderr.strip()}")
        return result.stdout

    def start(self, command, cwd, environment=None):
        """Starts `command` (a list; quorvel is pane.quorvel) in the pane, in directory `cwd`."""
        env = {"LANG": "C.UTF-8"}
        env.update(environment or {})
        assignments = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items())
        unset = "unset QUORVEL_DRIVE_A QUORVEL_DRIVE_B QUORVEL_DRIVE_C"
        # The shell stays in the pane after the command, so the pane shows what the terminal is
        # like afterwards; the terminal's modes before and after are kept for comparison.
        line = (f"cd {shlex.quote(cwd)} && {unset}; stty -g > {shlex.quote(self.stty_before)}; "
                f"env {assignments} "
                f"{' '.join(shlex.quote(a) for a in command)}; "
                f"code=$?; stty -g > {shlex.quote(self.stty_after)}; "
                f"echo $code > {shlex.quote(self.rc_file)}; exec sleep 600")
        self.run("new-session", "-d", "-s", "q", "-x", str(self.width), "-y", str(self.height),
                 "sh -c " + shlex.quote(line))

    def keys(self, *keys):
        for key in keys:
            self.run("send-keys", "-t", "q", key)

    def text(self, text):
        self.run("send-keys", "-t", "q", "-l", text)

    def lines(self, escapes=False):
        arguments = ["capture-pane", "-p", "-t", "q"] + (["-e"] if escapes else [])
        return self.run(*arguments).split("\n")[:self.height]

    def screen(self):
        return "\n".join(self.lines())

    def styled_screen(self):
        """The screen as (character, Style) pairs, the rows joined by line feeds. tmux writes
        only the changes from one cell to the next, across the ends of rows too, so the screen
        is read as a whole."""
        return styled_cells("\n".join(self.lines(escapes=True)))

    def value(self, name):
        return self.run("display-message", "-p", "-t", "q", "#{" + name + "}").strip()

    def wait_for(self, wanted, what=None):
        """Polls the pane until `wanted` (text, or a function of the screen) is true."""
        test = wanted if callable(wanted) else (lambda screen: wanted in screen)
        deadline = time.monotonic() + DEADLINE_SECONDS
        while True:
            screen = self.screen()
            if test(screen):
                return screen
            if time.monotonic() > deadline:
                raise CheckFailed(f"timed out waiting for {what or wanted!r}; the pane shows:\n"
                                  f"{screen}")
            time.sleep(POLL_SECONDS)

    def wait_value(self, name, wanted):
        deadline = time.monotonic() + DEADLINE_SECONDS
        while self.value(name) != wanted:
            if time.monotonic() > deadline:
                raise CheckFailed(f"timed out waiting for #{{{name}}} to be {wanted!r}")
            time.sleep(POLL_SECONDS)

    def exit_code(self):
        deadline = time.monotonic() + DEADLINE_SECONDS
        while not os.path.exists(self.rc_file) or not read_file(self.rc_file).strip():
            if time.monotonic() > deadline:
                raise CheckFailed("quorvel did not end; the pane shows:\n" + self.screen())
            time.sleep(POLL_SECONDS)
        return int(read_file(self.rc_file))

    def quorvel_pid(self):
        """The quorvel process: the one below the pane's shell that runs the pane's quorvel. The
        shells in between depend on tmux's default shell (bash runs the last command in its own
        process, dash forks), so the tree is searched."""
        program = os.path.realpath(self.quorvel)
        deadline = time.monotonic() + DEADLINE_SECONDS
        while time.monotonic() < deadline:
            waiting = [self.value("pane_pid")]
            while waiting:
                pid = waiting.pop()
                try:
                    if os.readlink(f"/proc/{pid}/exe") == program:
                        return int(pid)
                    with open(f"/proc/{pid}/task/{pid}/children") as f:
                        waiting += f.read().split()
                except OSError:  # gone, or not ours to read
                    pass
            time.sleep(POLL_SECONDS)
        raise CheckFailed("no quorvel process under the pane's shell")

    def check_terminal_restored(self):
        self.exit_code()
        check(read_file(self.stty_before) == read_file(self.stty_after),
              "the terminal's modes are not those from before the run")
        check(self.value("alternate_on") == "0", "the terminal is still on the alternate screen")
        check(self.value("cursor_flag") == "1", "the cursor is still hidden")
        check(self.value("keypad_cursor_flag") == "0", "the cursor keys are still in application mode")

    def kill(self):
        self.run("kill-server", check_result=False)


class Style(NamedTuple):
    """How a cell looks. A colour is given by its SGR parameters: "31" or "91" (one of the 16),
    "38;5;248" (of 256), "38;2;R;G;B"; the background's start with 4 or 10; "" is the default."""
    fg: str = ""
    bg: str = ""
    bold: bool = False
    underline: bool = False
    reverse: bool = False


def next_style(style, parameters):
    """The style after an SGR sequence with these parameters ("1;38;5;248")."""
    values = parameters.split(";") if parameters else ["0"]
    i = 0
    while i < len(values):
        v = int(values[i] or "0")
        if v == 0:
            style = Style()
        elif v in (1, 22):
            style = style._replace(bold=v == 1)
        elif v in (4, 24):
            style = style._replace(underline=v == 4)
        elif v in (7, 27):
            style = style._replace(reverse=v == 7)
        elif v in (38, 48):
            taken = {"5": 3, "2": 5}.get(values[i + 1] if i + 1 < len(values) else "", 0)
            if taken and i + taken <= len(values):
                colour = ";".join(values[i:i + taken])
                style = style._replace(**{"fg" if v == 38 else "bg": colour})
                i += taken - 1
        elif 30 <= v <= 37 or 90 <= v <= 97:
            style = style._replace(fg=str(v))
        elif v == 39:
            style = style._replace(fg="")
        elif 40 <= v <= 47 or 100 <= v <= 107:
            style = style._replace(bg=str(v))
        elif v == 49:
            style = style._replace(bg="")
        i += 1
    return style


SGR_SEQUENCE = re.compile(r"(\x1b\[[0-9;]*m)")


def styled_cells(captured, style=Style()):
    """The characters of text captured with escapes (line feeds included), each with its Style."""
    cells = []
    for token in SGR_SEQUENCE.split(captured):
        if token.startswith("\x1b["):
            style = next_style(style, token[2:-1])
        else:
            cells += [(ch, style) for ch in token]
    return cells
