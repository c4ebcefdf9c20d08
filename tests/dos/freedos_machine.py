"""FreeDOS under QEMU as a test machine: a copy of the FreeDOS boot floppy with our batch file as
AUTOEXEC.BAT, drives as FAT disk images made and read back with mtools, keys through the QMP
monitor, the screen read from video memory, QEMU ended by QEMUEXIT.COM.

As a script it boots one machine to QUORVEL.COM's drive prompt (or FreeCOM's own prompt) and can
leave it there, for trying things by hand or for measurements:
    freedos_machine.py BUILD_DIR WORK_DIR [--shell] [--cpu 486] [--keep-running]
"""
import gzip
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

from dosbox_session import _terminate_with_parent as stop_with_parent

FLOPPY_NAME = "freedos-boot-1440k.img"
PARTITION_START = 63  # sectors: the first partition of a hard disk, after the MBR's track
SECTOR = 512
HEADS, SECTORS_PER_TRACK = 255, 63
ATTRIBUTE_LETTERS = {"R": 0x01, "H": 0x02, "S": 0x04, "A": 0x20}


def find_floppy(repository):
    """The FreeDOS boot floppy: $QUORVEL_FREEDOS_FLOPPY, else ../shared/dos/ beside the
    repository (where the machine keeps it), else the compressed copy kept in tests/dos/ for a
    clone that stands alone."""
    given = os.environ.get("QUORVEL_FREEDOS_FLOPPY")
    if given:
        return given if os.path.isfile(given) else None
    path = os.path.join(repository, "..", "shared", "dos", FLOPPY_NAME)
    if os.path.isfile(path):
        return os.path.realpath(path)
    kept = os.path.join(repository, "tests", "dos", FLOPPY_NAME + ".gz")
    return kept if os.path.isfile(kept) else None


def tool(name):
    """The program's path; mkfs.fat and fsck.fat live in /usr/sbin, outside a user's PATH."""
    for place in ("/usr/sbin", "/sbin"):
        if shutil.which(name) is None and os.path.exists(os.path.join(place, name)):
            return os.path.join(place, name)
    return name


def missing_tools():
    tools = ["qemu-system-i386", "mcopy", "mattrib", "mmd", "mkfs.fat", "fsck.fat"]
    return [t for t in tools if shutil.which(tool(t)) is None]


def run(*command):
    done = subprocess.run([tool(command[0]), *command[1:]], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {done.stderr.decode(errors='replace')}")


# ---------------------------------------------------------------- FAT images with mtools

class Image:
    """A FAT file system in an image file, as mtools reaches it (a hard disk's partition at its
    byte offset)."""

    def __init__(self, path, offset=0):
        self.path = path
        self.offset = offset

    @property
    def mtools(self):
        return f"{self.path}@@{self.offset}" if self.offset else self.path

    def put(self, entries):
        """entries: list of (DOS path, bytes or None for a directory, attributes)."""
        for path, data, attributes in sorted(entries, key=lambda e: e[0].count("\\")):
            target = "::/" + path.replace("\\", "/")
            if data is None:
                run("mmd", "-i", self.mtools, target)
            else:
                with tempfile.NamedTemporaryFile() as f:
                    f.write(data)
                    f.flush()
                    run("mcopy", "-o", "-i", self.mtools, f.name, target)
            letters = [f"+{k.lower()}" for k, bit in ATTRIBUTE_LETTERS.items()
                       if attributes & bit and k != "A"]
            flags = ["+a" if attributes & 0x20 else "-a"] + letters
            run("mattrib", "-i", self.mtools, *flags, target)

    def read(self):
        """Every file and directory: {DOS path: (bytes or None for a directory, attributes)}."""
        # mattrib fails on a file system without a single file: nothing to list then.
        listing = subprocess.run(["mattrib", "-i", self.mtools, "-/", "::"],
                                 capture_output=True, timeout=60).stdout.decode("cp437")
        entries = {}
        with tempfile.TemporaryDirectory() as copy:
            subprocess.run(["mcopy", "-s", "-n", "-i", self.mtools, "::/*", copy],
                           capture_output=True, timeout=60)
            for line in listing.splitlines():
                if "::/" not in line:
                    continue
                letters, name = line.split("::/", 1)
                if not name:
                    continue
                attributes = sum(bit for k, bit in ATTRIBUTE_LETTERS.items() if k in letters)
                host = os.path.join(copy, *name.split("/"))
                if os.path.isdir(host):
                    entries[name.replace("/", "\\")] = (None, attributes)
                else:
                    entries[name.replace("/", "\\")] = (open(host, "rb").read(), attributes)
        return entries

    def fsck(self):
        """fsck.fat -n of the file system; its report when it finds a fault, else None."""
        with tempfile.NamedTemporaryFile() as part:
            with open(self.path, "rb") as whole:
                whole.seek(self.offset)
                shutil.copyfileobj(whole, part)
            part.flush()
            checked = subprocess.run([tool("fsck.fat"), "-n", part.name], capture_output=True,
                                     text=True, timeout=60)
        return None if checked.returncode == 0 else checked.stdout + checked.stderr


def chs(sector, heads=HEADS):
    """A sector's CHS bytes in a partition entry (by default the 255-head geometry of
    partitioning tools)."""
    cylinder, rest = divmod(sector, heads * SECTORS_PER_TRACK)
    head, index = divmod(rest, SECTORS_PER_TRACK)
    return bytes([head, (index + 1) | (cylinder >> 8) << 6, cylinder & 0xFF])


def master_boot_record(total_sectors, kind=0x04, heads=HEADS):
    """One partition from the second track to the disk's end: FAT16 under 32 MB (type 04h) unless
    `kind` says another, its CHS bytes for a disk of `heads`."""
    count = total_sectors - PARTITION_START
    entry = (b"\x00" + chs(PARTITION_START, heads) + bytes([kind]) +
             chs(total_sectors - 1, heads) + struct.pack("<II", PARTITION_START, count))
    return bytes(0x1BE) + entry + bytes(48) + b"\x55\xAA"


def make_hard_disk(path, entries, megabytes=16):
    with open(path, "wb") as f:
        f.write(master_boot_record((megabytes << 20) // SECTOR))
        f.truncate(megabytes << 20)
    run("mkfs.fat", "-F", "16", "--offset", str(PARTITION_START), path)
    image = Image(path, PARTITION_START * SECTOR)
    image.put(entries)
    return image


def make_diskette(path, entries):
    run("mkfs.fat", "-C", path, "1440")
    image = Image(path)
    image.put(entries)
    return image


# ---------------------------------------------------------------- the machine

QCODES = {" ": "spc", "/": "slash", "\\": "backslash", ".": "dot", "-": "minus", "=": "equal",
          ",": "comma", ";": "semicolon", "'": "apostrophe", "[": "bracket_left",
          "]": "bracket_right", "`": "grave_accent"}
SHIFTED = {":": "semicolon", "$": "4", "_": "minus", "+": "equal", "\"": "apostrophe",
           "?": "slash", "!": "1", "*": "8"}
NAMED_KEYS = {"enter": ["ret"], "esc": ["esc"], "backspace": ["backspace"], "tab": ["tab"],
              "ctrl-break": ["ctrl", "pause"], "left": ["left"], "right": ["right"],
              "home": ["home"], "end": ["end"], "del": ["delete"]}


def qcodes(key):
    """The keys to hold together for one neutral key name of the scenario table."""
    if key in NAMED_KEYS:
        return NAMED_KEYS[key]
    if len(key) != 1:
        raise ValueError(f"unknown key {key!r}")
    if key.isalpha():
        return ["shift", key.lower()] if key.isupper() else [key]
    if key.isdigit():
        return [key]
    if key in QCODES:
        return [QCODES[key]]
    if key in SHIFTED:
        return ["shift", SHIFTED[key]]
    raise ValueError(f"no key for {key!r}")


class Qmp:
    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise TimeoutError("QEMU's monitor did not answer")
                time.sleep(0.02)
        self.file = self.sock.makefile("rw")
        self.file.readline()  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        self.file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
        self.file.flush()
        while True:
            line = self.file.readline()
            if not line:
                raise ConnectionError("QEMU's monitor went away")
            answer = json.loads(line)
            if "error" in answer:
                raise RuntimeError(f"QEMU {name}: {answer['error']}")
            if "return" in answer:
                return answer["return"]

    def close(self):
        self.sock.close()


class Machine:
    """One QEMU run: A: the boot floppy copy, B: a diskette or an empty drive (without a B:
    drive DOS would make B: a phantom of A: and ask for diskette swaps), C: a hard disk."""

    def __init__(self, work, floppy, hard_disk, diskette=None, diskette_read_only=False,
                 cpu=None):
        self.work = work
        self.socket = os.path.join(work, "qmp.sock")
        b_drive = "if=floppy,index=1"
        if diskette:
            b_drive = f"file={diskette},{b_drive},format=raw"
            if diskette_read_only:
                b_drive += ",readonly=on"
        command = ["qemu-system-i386", "-accel", "tcg", "-m", "16", "-display", "none",
                   "-nic", "none", "-no-reboot", "-boot", "a",
                   "-drive", f"file={floppy},if=floppy,index=0,format=raw",
                   "-drive", b_drive,
                   # SeaBIOS serves a virtio disk as BIOS hard disk 80h like an IDE one; on
                   # IDE about one boot in six here stalled for SeaBIOS's 32-second ATA
                   # timeout while DOS probed its disks.
                   "-drive", f"file={hard_disk},if=virtio,format=raw",
                   "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                   "-qmp", f"unix:{self.socket},server=on,wait=off"]
        if cpu:
            command += ["-cpu", cpu]
        # A test process that dies (a CTest timeout) takes QEMU with it.
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, preexec_fn=stop_with_parent)
        self.qmp = Qmp(self.socket, time.monotonic() + 20)
        self.last_screen = None

    def screen(self, mono=False):
        """The 80x25 text cells of video memory (B8000h, or B0000h in mode 7)."""
        dump = os.path.join(self.work, "video.bin")
        self.qmp.command("pmemsave", val=0xB0000 if mono else 0xB8000, size=4000,
                         filename=dump)
        return open(dump, "rb").read()

    def text(self, mono=False):
        cells = self.screen(mono)
        return bytes(cells[0::2]).decode("cp437")

    def wait_for_text(self, text, seconds=30, mono=False):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"QEMU ended before the screen showed {text!r}")
            if text in self.text(mono):
                return
            time.sleep(0.05)
        raise TimeoutError(f"the screen never showed {text!r}:\n" + self.rows(mono))

    def rows(self, mono=False):
        text = self.text(mono)
        return "\n".join(text[r * 80:(r + 1) * 80].rstrip() for r in range(25))

    def keys_waiting(self):
        """Whether the BIOS keyboard buffer holds keys (its head and tail at 0040:001A differ)."""
        dump = os.path.join(self.work, "keys.bin")
        self.qmp.command("pmemsave", val=0x41A, size=4, filename=dump)
        pointers = open(dump, "rb").read()
        return pointers[0:2] != pointers[2:4]

    def wait_quiet(self, quiet=0.3, seconds=20, mono=False):
        """Waits until the program has taken every key typed and the screen has not changed for
        `quiet` seconds: the program waits for the next key."""
        deadline = time.monotonic() + seconds
        last, since = None, time.monotonic()
        while time.monotonic() < deadline and self.process.poll() is None:
            if self.keys_waiting():
                last, since = None, time.monotonic()
                time.sleep(0.03)
                continue
            now = self.screen(mono)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.03)

    def key(self, key):
        self.qmp.command("send-key", keys=[{"type": "qcode", "data": q} for q in qcodes(key)])

    def eject(self, drive):
        self.qmp.command("human-monitor-command",
                         **{"command-line": f"eject -f floppy{ord(drive) - ord('A')}"})

    def wait_end(self, seconds=60, mono=False):
        """QEMU's exit status once QEMUEXIT.COM has ended it: 1 for the byte 0."""
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise TimeoutError("QEMU did not end (the batch file did not reach QEMUEXIT.COM); "
                               "the screen:\n" + self.rows(mono))

    def stop(self):
        try:
            self.qmp.close()
        except OSError:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def boot_floppy(work, floppy, autoexec, programs):
    """A copy of the boot floppy with `autoexec` (text) as AUTOEXEC.BAT and `programs` (host
    paths) in its root."""
    copy = os.path.join(work, "A.img")
    if floppy.endswith(".gz"):
        with gzip.open(floppy) as packed, open(copy, "wb") as unpacked:
            shutil.copyfileobj(packed, unpacked)
    else:
        shutil.copyfile(floppy, copy)
    os.chmod(copy, 0o644)
    image = Image(copy)
    batch = os.path.join(work, "AUTOEXEC.BAT")
    with open(batch, "w", newline="") as f:
        f.write(autoexec.replace("\n", "\r\n"))
    run("mcopy", "-o", "-i", copy, batch, *programs, "::")
    return image


def main():
    """Boots QUORVEL.COM to its drive prompt (or, with --shell, FreeCOM to its own prompt) and
    prints QEMU's process id; with --keep-running QEMU stays there until it is killed."""
    build, work = sys.argv[1], sys.argv[2]
    cpu = sys.argv[sys.argv.index("--cpu") + 1] if "--cpu" in sys.argv else None
    shell = "--shell" in sys.argv
    repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    floppy = find_floppy(repository)
    if floppy is None:
        print("no FreeDOS boot floppy: see find_floppy in tests/dos/freedos_machine.py")
        return 1
    os.makedirs(work, exist_ok=True)
    autoexec = "@ECHO OFF\nC:\nCD \\TARPIN\n" + \
        ("PROMPT READY$G\n" if shell else "A:\\QUORVEL.COM\nA:\\QEMUEXIT.COM\n")
    boot_floppy(work, floppy, autoexec,
                [os.path.join(build, n) for n in ("QUORVEL.COM", "QEMUEXIT.COM")])
    make_hard_disk(os.path.join(work, "C.img"),
                   [("TARPIN", None, 0), ("TARPIN\\TARPIN.SYS", b"driver", 0x20),
                    ("CONFIG.SYS", b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n", 0x20)])
    machine = Machine(work, os.path.join(work, "A.img"), os.path.join(work, "C.img"), cpu=cpu)
    machine.wait_for_text("READY>" if shell else "(A..C)")
    print(machine.rows())
    print(f"QEMU pid {machine.process.pid}, monitor {machine.socket}", flush=True)
    if "--keep-running" in sys.argv:
        machine.process.wait()
    machine.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
