"""DOSBox as a test machine for the scenario table: its own Xvfb display (chosen by Xvfb itself
with -displayfd, stopped with SIGTERM so that it leaves no lock file), DOS drives as host
directories, keys typed with xdotool through XTEST so that Ctrl and Shift arrive."""
import os
import shutil
import signal
import subprocess
import time

CONFIG = """[sdl]
output=surface
[cpu]
cycles=max
[mixer]
nosound=true
[dosbox]
memsize=16
machine={machine}
"""
XDOTOOL_KEYS = {"enter": "Return", "esc": "Escape", "backspace": "BackSpace", "tab": "Tab",
                "ctrl-break": "ctrl+Pause", "/": "slash", "\\": "backslash", " ": "space",
                ".": "period", "-": "minus", ":": "colon", "$": "dollar", "=": "equal"}


def missing_tools():
    return [t for t in ("dosbox", "Xvfb", "xdotool") if shutil.which(t) is None]


def xdotool_key(key):
    if key in XDOTOOL_KEYS:
        return XDOTOOL_KEYS[key]
    if len(key) == 1 and key.isalnum():
        return key
    raise ValueError(f"no xdotool key for {key!r}")


class Display:
    """An Xvfb server of its own."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 16)  # Xvfb writes the number once it accepts connections
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{int(number)}", SDL_AUDIODRIVER="dummy")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Machine:
    """One DOSBox run: `mounts` maps drive letters to host directories; `commands` are typed at
    DOSBox's shell in turn (the last should run a batch file that ends with `exit`)."""

    def __init__(self, work, mounts, commands, machine="svga_s3"):
        self.display = Display()
        conf = os.path.join(work, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONFIG.format(machine=machine))
        arguments = ["dosbox", "-conf", conf]
        for letter, directory in mounts.items():
            arguments += ["-c", f"mount {letter} {directory}"]
        for command in commands:
            arguments += ["-c", command]
        self.log = open(os.path.join(work, "dosbox.log"), "w")
        self.process = subprocess.Popen(arguments, env=self.display.env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=self.display.env,
                              capture_output=True, text=True, timeout=10)

    def focus(self):
        """Gives DOSBox's window the keyboard (it may replace its window on a mode change)."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.process.poll() is None:
            windows = self.xdotool("search", "--class", "dosbox").stdout.split()
            if windows and self.xdotool("windowfocus", "--sync", windows[-1]).returncode == 0:
                return
            time.sleep(0.2)
        if self.process.poll() is not None:
            raise RuntimeError("DOSBox ended before all keys were typed")
        raise RuntimeError("DOSBox's window never took the keyboard")

    def key(self, key):
        self.focus()
        if self.xdotool("key", xdotool_key(key)).returncode != 0:
            raise RuntimeError(f"xdotool could not type {key}")

    def wait_end(self, seconds=60):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise TimeoutError("DOSBox did not end (the batch file did not reach its exit)")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.display.stop()
