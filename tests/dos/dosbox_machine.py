"""DOSBox as a test machine for the scenario table: a session of dosbox_session.py (its own Xvfb
display, DOS drives as host directories, keys through XTEST so that Ctrl and Shift arrive) with
the table's key names and DOSBox's machine type."""
import os
import shutil

import dosbox_session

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


class Machine:
    """One DOSBox run: `mounts` maps drive letters to host directories; `commands` are typed at
    DOSBox's shell in turn (the last should run a batch file that ends with `exit`). What DOSBox
    writes goes to WORK/dosbox.log."""

    def __init__(self, work, mounts, commands, machine="svga_s3"):
        self.xserver = dosbox_session.XServer().start()
        try:
            self.dosbox = dosbox_session.Dosbox(
                self.xserver, mounts, commands, conf=dosbox_session.configuration(machine),
                log_path=os.path.join(work, "dosbox.log")).start()
        except BaseException:
            self.xserver.stop()
            raise
        self.process = self.dosbox.process

    def key(self, key):
        self.dosbox.send_key(xdotool_key(key))

    def wait_end(self, seconds=60):
        return self.dosbox.wait(seconds)

    def stop(self):
        self.dosbox.stop()
        self.xserver.stop()
