#!/usr/bin/env python3
"""Measures quorvel in a terminal (a pseudo-terminal of 80x25 driven from here), run by hand:

  - CPU time used during 5 seconds of waiting at the drive prompt (goal: under 1 % of a core),
  - bytes sent to the terminal per key in the parameter field (goal: under 100 on average),
    next to the bytes of drawing the whole screen once,
  - the time from a key arriving to the screen being updated.

    bench/terminal_bench.py [path/to/quorvel]      (default: build/quorvel)
"""

import os
import pty
import select
import signal
import struct
import sys
import tempfile
import termios
import fcntl
import time

QUIET_SECONDS = 0.05  # no output for this long: the terminal is up to date
DEADLINE_SECONDS = 10.0


def cpu_seconds(pid):
    """CPU time of a process so far: nanoseconds from schedstat, else clock ticks from stat."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Terminal:
    def __init__(self, quorvel, drive):
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(os.path.join(drive, "TARPIN"))
            env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_")}
            env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8"})
            os.execve(quorvel, [quorvel, "--drive", "C=" + drive], env)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.output = b""

    def read_burst(self, first_timeout=DEADLINE_SECONDS):
        """Reads until the output pauses. Returns (bytes, seconds to the first byte, seconds to
        the last byte) from the call."""
        start = time.perf_counter()
        data, first, last = b"", None, None
        timeout = first_timeout
        while True:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            if not ready:
                break
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            now = time.perf_counter() - start
            first = now if first is None else first
            last = now
            data += chunk
            timeout = QUIET_SECONDS
        self.output += data
        return data, first, last

    def wait_for(self, text):
        """Reads until `text` has come; returns everything read."""
        deadline = time.monotonic() + DEADLINE_SECONDS
        collected = b""
        while text not in collected:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(remaining, 0))
            if not ready:
                raise SystemExit(f"timed out waiting for {text!r}")
            chunk = os.read(self.fd, 65536)
            if not chunk:
                raise SystemExit(f"quorvel ended before {text!r}")
            collected += chunk
        self.output += collected
        return collected

    def send(self, data):
        os.write(self.fd, data)

    def end(self):
        self.send(b"\x1c")  # Ctrl-Break
        self.read_burst(1.0)
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)


def make_drive(root):
    drive = os.path.join(root, "c")
    os.makedirs(os.path.join(drive, "TARPIN"))
    with open(os.path.join(drive, "CONFIG.SYS"), "wb") as f:
        f.write(b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n"
                b"DEVICE=C:\\TARPIN\\TARPIN.SYS /P:378 /Q\r\n")
    with open(os.path.join(drive, "TARPIN", "TARPIN.SYS"), "wb") as f:
        f.write(b"driver")
    return drive


# Keys for the parameter field: typing, moves, deletions, Insert.
FIELD_KEYS = ([c.encode() for c in "/IRQ:7 /DMA:3 "] +
              [b"\x1b[D"] * 5 + [b"\x1b[H", b"\x1b[F", b"\x1b[1;5D", b"\x1b[1;5C", b"\x1b[3~",
                                b"\x7f", b"\x1b[2~"] + [c.encode() for c in "ABCDEF"] +
              [b"\x1b[2~"] + [b"\x7f"] * 4)


def main():
    quorvel = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "quorvel")
    quorvel = os.path.abspath(quorvel)
    with tempfile.TemporaryDirectory(prefix="quorvel-bench-") as root:
        terminal = Terminal(quorvel, make_drive(root))
        first_screen = terminal.wait_for(b"(A..C):")
        terminal.read_burst(0.2)
        print(f"title screen drawn: {len(first_screen)} bytes")

        before = cpu_seconds(terminal.pid)
        time.sleep(5.0)
        used = cpu_seconds(terminal.pid) - before
        print(f"CPU time in 5 s at the drive prompt: {1000 * used:.1f} ms "
              f"= {100 * used / 5.0:.3f} % of a core (goal: under 1 %)")

        terminal.send(b"c")
        terminal.read_burst()
        terminal.send(b"\r")
        terminal.wait_for(b"Position ?")
        terminal.read_burst(0.2)
        terminal.send(b"\r")
        terminal.wait_for(b"Parameters for TARPIN.SYS:")
        terminal.read_burst(0.2)

        # A resize makes quorvel draw every cell again: the cost of a full repaint of this screen.
        fcntl.ioctl(terminal.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.kill(terminal.pid, signal.SIGWINCH)
        repaint, _, _ = terminal.read_burst(1.0)

        sizes, latencies = [], []
        for key in FIELD_KEYS:
            terminal.send(key)
            data, first, last = terminal.read_burst(1.0)
            if first is None:
                continue
            sizes.append(len(data))
            latencies.append(last)
        terminal.send(b"\x1b")  # ESC alone empties the field: it waits for the sequence timeout
        data, _, esc_last = terminal.read_burst(1.0)
        terminal.end()

        print(f"bytes sent per key in the parameter field: {sum(sizes) / len(sizes):.1f} on average, "
              f"{max(sizes)} at most, over {len(sizes)} keys (goal: under 100; "
              f"a full repaint of the screen: {len(repaint)})")
        latencies.sort()
        print(f"key to screen updated: {1000 * latencies[len(latencies) // 2]:.2f} ms median, "
              f"{1000 * latencies[-1]:.2f} ms at most")
        if esc_last is not None:
            print(f"ESC alone to screen updated: {1000 * esc_last:.1f} ms "
                  f"(includes the wait for the rest of an escape sequence; goal: within 50 ms)")


if __name__ == "__main__":
    main()
