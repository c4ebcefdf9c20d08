"""Headless DOSBox for tests: a private Xvfb display and DOSBox runs on it, keys typed with xdotool.

Many test processes may run at once on one machine, and a machine may be kept for many runs, so
the X server picks its own free display (-displayfd) instead of the caller guessing one, is used
only once it answers an X connection, keeps running between clients (an X server otherwise resets
when its last client leaves and refuses connections meanwhile), and is stopped with SIGTERM and
reaped, which removes its lock file and socket. Should the test process die first, the kernel
sends Xvfb the SIGTERM (PR_SET_PDEATHSIG).

    with XServer() as x:
        with Dosbox(x, drive_dir, "RUN.BAT") as dosbox:
            dosbox.send_key("c")
            dosbox.wait(60)
"""
import ctypes
import os
import select
import signal
import socket
import struct
import subprocess
import tempfile
import time

DEFAULT_CONF = """[sdl]
output=surface
[cpu]
cycles=max
[mixer]
nosound=true
[dosbox]
memsize=16
"""

_PR_SET_PDEATHSIG = 1


def _terminate_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def _read_line(fd, seconds, what):
    deadline = time.monotonic() + seconds
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise TimeoutError(f"timed out waiting for {what}")
        chunk = os.read(fd, 64)
        if not chunk:
            raise RuntimeError(f"{what}: the process ended first")
        data += chunk
    return data.decode().strip()


def _x_server_answers(display):
    """True when the server at :display completes an X11 connection setup."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(2)
            s.connect(f"/tmp/.X11-unix/X{display}")
            # Byte order 'l', protocol 11.0, no authorisation.
            s.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0))
            return s.recv(1)[:1] == b"\x01"  # 1: success
    except OSError:
        return False


class XServer:
    """An Xvfb on a display of its own choosing; `env` is the environment for its clients."""

    def __init__(self, screen="1024x768x24"):
        self.screen = screen
        self.process = None
        self.display = None
        self.log = tempfile.TemporaryFile()

    def __enter__(self):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log,
                stderr=self.log, preexec_fn=_terminate_with_parent)
            os.close(write_end)
            write_end = None
            try:
                self.display = int(_read_line(read_end, 30, "Xvfb to choose a display"))
                deadline = time.monotonic() + 30
                while not _x_server_answers(self.display):
                    if time.monotonic() > deadline or self.process.poll() is not None:
                        raise RuntimeError(f"Xvfb on :{self.display} does not answer")
                    time.sleep(0.05)
            except Exception as error:
                self.stop()
                raise RuntimeError(f"{error}; Xvfb said: {self.output()}") from error
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        return self

    def __exit__(self, *exc):
        self.stop()
        self.log.close()

    @property
    def env(self):
        return dict(os.environ, DISPLAY=f":{self.display}", SDL_AUDIODRIVER="dummy")

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace").strip()

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Dosbox:
    """DOSBox with host directory `drive` as C:, running `batch` from C:\\. The batch file must end
    with `exit`: DOSBox runs no -c command after a batch file. `conf` is DOSBox's configuration
    text (for example DEFAULT_CONF with a [dosbox] machine= line). `more_drives` maps further
    drive letters to host directories."""

    def __init__(self, xserver, drive, batch, conf=DEFAULT_CONF, more_drives=None):
        self.xserver = xserver
        self.drive = drive
        self.more_drives = more_drives or {}
        self.batch = batch
        self.conf = conf
        self.process = None
        self.folder = None
        self.log = None

    def __enter__(self):
        # The configuration stays outside the drive, whose files the test compares.
        self.folder = tempfile.TemporaryDirectory(prefix="quorvel-dosbox-conf-")
        conf_path = os.path.join(self.folder.name, "dosbox.conf")
        with open(conf_path, "w") as f:
            f.write(self.conf)
        self.log = tempfile.TemporaryFile()
        mounts = []
        for letter, directory in self.more_drives.items():
            mounts += ["-c", f"mount {letter} {directory}"]
        self.process = subprocess.Popen(
            ["dosbox", "-conf", conf_path, "-c", f"mount c {self.drive}", *mounts, "-c", "c:",
             "-c", self.batch],
            env=self.xserver.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            preexec_fn=_terminate_with_parent)
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.log.close()
        self.folder.cleanup()

    def output(self):
        """What DOSBox wrote to stdout and stderr so far (its reason when it could not start)."""
        self.log.seek(0)
        return self.log.read().decode(errors="replace").strip()

    def running(self):
        return self.process.poll() is None

    def send_key(self, key):
        """Types one key, with its modifiers: an xdotool key name such as "c", "Return",
        "shift+x", "ctrl+Pause". Synthetic events sent to a window reach DOSBox without their
        modifiers, so the window gets the input focus and the key goes through XTEST."""
        env = self.xserver.env
        # DOSBox may replace its window when the video mode changes: look it up for every key.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.running():
            windows = subprocess.run(["xdotool", "search", "--class", "dosbox"], env=env,
                                     capture_output=True, text=True, timeout=10).stdout.split()
            for window in reversed(windows):
                focused = subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env,
                                         capture_output=True, timeout=10).returncode == 0
                if focused and subprocess.run(["xdotool", "key", key], env=env,
                                              capture_output=True, timeout=10).returncode == 0:
                    return
            time.sleep(0.2)
        if self.running():
            raise RuntimeError(f"could not send {key} to DOSBox")

    def wait(self, seconds):
        """Waits for DOSBox to end and returns its exit status; raises TimeoutError."""
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"DOSBox still runs after {seconds} s") from None


def install_termination_handler():
    """Turns SIGTERM (a test runner's timeout) into SystemExit, so that `with` blocks stop the
    X server and DOSBox on the way out."""

    def on_term(signum, frame):
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, on_term)
