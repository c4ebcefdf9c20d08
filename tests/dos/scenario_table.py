"""The scenarios that run on every machine of the DOS table: the emulated PC, FreeDOS under QEMU,
DOSBox, the emulated PC on FAT disk images, and quorvel on FAT volumes mounted by Linux's vfat
driver. A row names the drives' contents, the keys (and actions) in order, the settings and
the exit code; everything else a machine shows is compared with the emulated PC's result.

Keys: one character, or enter, esc, backspace, ctrl-break; eject-B takes the diskette out of B:
before the next key. Drive C: always holds TARPIN\\TARPIN.SYS and is the current drive, with
C:\\TARPIN the current directory.

A `release_floppy` row boots with the release floppy (QUORVEL.IMG) in B: and, as its README
tells a DOS user, copies B:\QUORVEL.COM into C:\TARPIN and runs it there; on the emulated PC,
C:\TARPIN holds that copy from the start.

`not_on` names the machines a row cannot run on, with the reason: these are the stated
differences of the machines. DOSBox's DOS never looks at the BIOS break flag itself, so its BREAK
ON and OFF rows are alike; BRKKEY.COM gives it the break of an AT BIOS.
"""
from dataclasses import dataclass, field

OLD_CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n"
WITH_OLD_DRIVER = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE=C:\\OLD\\TARPIN.SYS /A\r\n"
READ_ONLY, HIDDEN, SYSTEM = 0x01, 0x02, 0x04
FDCONFIG = b"FILES=40\r\nSET WHICH=FDCONFIG\r\n"
DCONFIG = b"FILES=40\r\nSET WHICH=DCONFIG\r\n"
FREEDOS_NOTE = "Note: FreeDOS reads C:\\FDCONFIG.SYS, not C:\\CONFIG.SYS."
DR_DOS_NOTE = "Note: DR-DOS reads C:\\DCONFIG.SYS, not C:\\CONFIG.SYS."

NO_DISKETTE = ("DOSBox never raises the critical-error interrupt 24h and has no diskette to "
               "eject or write-protect")
NO_HIDDEN = "DOSBox's directory drives keep no hidden or system attribute"
NO_READ_ONLY = ("DOSBox's directory drives take read-only from the host's permissions, which "
                "root (as CI runs) may ignore")
ONLY_QEMU = "only QEMU chooses its CPU"
NO_FLOPPY_IMAGE = "DOSBox's drives here are host directories, not diskette images"
NO_EJECT = "quorvel takes no diskette out while it runs"
ALWAYS_BREAK_ON = "quorvel's DOS has BREAK ON, and its command line no BREAK setting"
NO_RELEASE_FLOPPY = "quorvel runs itself; the release floppy carries QUORVEL.COM for DOS"


@dataclass
class Row:
    name: str
    keys: list
    exit: int
    c: dict = field(default_factory=lambda: {"CONFIG.SYS": OLD_CONFIG})
    b: dict = None  # None: no diskette in B:
    b_write_protected: bool = False
    break_on: bool = True
    mono: bool = False
    cpu: str = None
    release_floppy: bool = False
    not_on: dict = field(default_factory=dict)  # machine -> why it cannot run the row
    shows: list = field(default_factory=list)  # lines that stand on the screen at the end


def choose_c(*then):
    return ["c", "enter", *then]


def long_line():
    return b"REM " + b"x" * 296 + b"\r\n"


ROWS = [
    Row("complete install", choose_c("enter"), 0),
    Row("complete install with the move", choose_c("enter", "enter"), 0,
        c={"CONFIG.SYS": WITH_OLD_DRIVER}),
    Row("complete install without the move", choose_c("n", "enter", "enter"), 0,
        c={"CONFIG.SYS": WITH_OLD_DRIVER}),
    Row("parameters typed into the field", choose_c("/", "x", "enter"), 0),
    Row("ESC at the drive prompt", ["esc"], 1),
    Row("ESC at the drive prompt after a letter", ["b", "esc"], 1),
    Row("ESC at the create question", choose_c("esc"), 1, c={}),
    Row("ESC at the move question", choose_c("esc"), 1, c={"CONFIG.SYS": WITH_OLD_DRIVER}),
    Row("ESC in the field empties it", choose_c("/", "q", "esc", "enter"), 0),
    Row("ESC at the backup question", choose_c("enter", "esc"), 1,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": b"old backup\r\n"}),
    Row("a created CONFIG.SYS", choose_c("enter", "enter"), 0, c={}),
    # FreeDOS boots from its floppy here, with these files on C: beside the job's.
    Row("FDCONFIG.SYS beside CONFIG.SYS", choose_c("enter"), 0,
        c={"CONFIG.SYS": OLD_CONFIG, "FDCONFIG.SYS": FDCONFIG}, shows=[FREEDOS_NOTE]),
    Row("DCONFIG.SYS beside CONFIG.SYS", choose_c("enter"), 0,
        c={"CONFIG.SYS": OLD_CONFIG, "DCONFIG.SYS": DCONFIG}, shows=[DR_DOS_NOTE]),
    Row("FDCONFIG.SYS without CONFIG.SYS", choose_c("enter", "enter"), 0,
        c={"FDCONFIG.SYS": FDCONFIG}, shows=[FREEDOS_NOTE]),
    Row("DCONFIG.SYS without CONFIG.SYS", choose_c("enter", "enter"), 0,
        c={"DCONFIG.SYS": DCONFIG}, shows=[DR_DOS_NOTE]),
    Row("backup deleted", choose_c("enter", "y", "enter"), 0,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": b"old backup\r\n"}),
    Row("backup kept", choose_c("enter", "enter"), 1,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": b"old backup\r\n"}),
    Row("read-only backup deleted", choose_c("enter", "y", "enter", "y", "enter"), 0,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": (b"old backup\r\n", READ_ONLY)},
        not_on={"dosbox": NO_READ_ONLY}),
    Row("read-only backup kept", choose_c("enter", "y", "enter", "enter"), 1,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": (b"old backup\r\n", READ_ONLY)},
        not_on={"dosbox": NO_READ_ONLY}),
    Row("ESC at the read-only question", choose_c("enter", "y", "esc"), 1,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": (b"old backup\r\n", READ_ONLY)},
        not_on={"dosbox": NO_READ_ONLY}),
    Row("hidden backup deleted", choose_c("enter", "y", "enter", "y", "enter"), 0,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": (b"old backup\r\n", HIDDEN)},
        not_on={"dosbox": NO_HIDDEN}),
    Row("hidden backup kept", choose_c("enter", "y", "enter", "enter"), 1,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": (b"old backup\r\n", HIDDEN)},
        not_on={"dosbox": NO_HIDDEN}),
    Row("ESC at the hidden question", choose_c("enter", "y", "esc"), 1,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": (b"old backup\r\n", HIDDEN)},
        not_on={"dosbox": NO_HIDDEN}),
    Row("system backup deleted", choose_c("enter", "y", "enter", "y", "enter"), 0,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": (b"old backup\r\n", SYSTEM)},
        not_on={"dosbox": NO_HIDDEN}),
    Row("read-only, hidden and system backup deleted",
        choose_c("enter", "y", "enter", "y", "enter", "y", "enter", "y", "enter"), 0,
        c={"CONFIG.SYS": OLD_CONFIG,
           "CONFIG.TRP": (b"old backup\r\n", READ_ONLY | HIDDEN | SYSTEM)},
        not_on={"dosbox": NO_HIDDEN}),
    Row("a 300-character line", choose_c("enter"), 0,
        c={"CONFIG.SYS": b"FILES=30\r\n" + long_line() + b"DEVICE=C:\\DOS\\HIMEM.SYS\r\n"}),
    Row("an LF-only file", choose_c("enter"), 0,
        c={"CONFIG.SYS": b"FILES=30\nDEVICE=C:\\DOS\\HIMEM.SYS\nBUFFERS=20\n"}),
    Row("Ctrl-Break at the drive prompt, BREAK ON", ["ctrl-break"], 255),
    Row("Ctrl-Break at the drive prompt, BREAK OFF", ["ctrl-break"], 255, break_on=False,
        not_on={"linux": ALWAYS_BREAK_ON}),
    Row("Ctrl-Break in the field, BREAK ON", choose_c("/", "q", "ctrl-break"), 255),
    Row("Ctrl-Break in the field, BREAK OFF", choose_c("/", "q", "ctrl-break"), 255,
        break_on=False, not_on={"linux": ALWAYS_BREAK_ON}),
    # DOSBox has no B: at all: the same message comes without a critical error there.
    Row("Ctrl-Break at the move question, BREAK ON", choose_c("ctrl-break"), 255,
        c={"CONFIG.SYS": WITH_OLD_DRIVER}),
    Row("Ctrl-Break at the backup question, BREAK ON", choose_c("enter", "ctrl-break"), 255,
        c={"CONFIG.SYS": OLD_CONFIG, "CONFIG.TRP": b"old backup\r\n"}),
    Row("drive not ready: empty B:", ["b", "enter"], 1),
    Row("diskette ejected under DOS", ["b", "enter", "eject-B", "enter"], 1,
        b={"CONFIG.SYS": OLD_CONFIG}, not_on={"dosbox": NO_DISKETTE, "linux": NO_EJECT}),
    Row("write-protected diskette at the temporary file", ["b", "enter", "enter"], 1,
        b={"CONFIG.SYS": OLD_CONFIG}, b_write_protected=True, not_on={"dosbox": NO_DISKETTE}),
    Row("write-protected diskette at the create", ["b", "enter", "enter"], 1, b={},
        b_write_protected=True, not_on={"dosbox": NO_DISKETTE}),
    # DOSBox as machine=hercules; FreeDOS on QEMU's VGA after MONO.COM, as after MODE MONO.
    Row("mode 7", choose_c("enter"), 0, mono=True),
    Row("installed from the release floppy", choose_c("enter"), 0, release_floppy=True,
        not_on={"dosbox": NO_FLOPPY_IMAGE, "linux": NO_RELEASE_FLOPPY}),
    Row("a 486 CPU", choose_c("enter"), 0, cpu="486",
        not_on={"dosbox": ONLY_QEMU, "images": ONLY_QEMU, "linux": ONLY_QEMU}),
]
