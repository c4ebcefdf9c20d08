#!/usr/bin/env python3
"""End-to-end runs of quorvel on the media users bring: a PC with only the drives given (a floppy
alone, a hard disk without a floppy), files that are no disk (FIFOs, character devices, sockets,
virtual machines' disk formats), drives without write permission, and block devices (loop devices,
as root). Runs answer with --answer, without a terminal; images are made by mkfs.fat, sfdisk and
qemu-img and judged by mtools and fsck.fat.

    media_e2e.py --quorvel PATH CASE
    media_e2e.py --list
"""

import contextlib
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

import scripted_cases
from scripted_cases import MTOOLS_ENV, OPTIONS, Skipped, check, read, sh

TIMEOUT_SECONDS = 30
OLD_CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n"
INSTALL = ["--answer", "create=yes", "--answer", "move=yes", "--answer", "parameters=/P:378",
           "--answer", "delete-backup=no"]
NOT_READY = "Drive is not ready."
HELP_POINTER = "Try 'quorvel --help'"
PARTITION_START = 2048  # sectors: the FAT16 partition of the hard disk
PARTITION_SECTORS = 40960


def need(*programs):
    missing = [p for p in programs if shutil.which(p) is None]
    if missing:
        raise Skipped("missing " + ", ".join(missing))


def fill(volume, driver_directory="TARPIN"):
    """CONFIG.SYS and TARPIN\\TARPIN.SYS on the FAT volume `volume` (as mtools names an image)."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(OLD_CONFIG)
        f.flush()
        sh("mcopy", "-i", volume, f.name, "::CONFIG.SYS")
        sh("mmd", "-i", volume, "::" + driver_directory)
        sh("mcopy", "-i", volume, f.name, f"::{driver_directory}/TARPIN.SYS")


def floppy(path):
    need("mkfs.fat", "mcopy")
    sh("mkfs.fat", "-C", path, "1440")
    fill(path)
    return path


def hard_disk(path):
    """A hard-disk image with one FAT16 partition, filled."""
    need("mkfs.fat", "mcopy", "sfdisk")
    with open(path, "wb") as f:
        f.truncate((PARTITION_START + PARTITION_SECTORS) * 512)
    sh("sfdisk", "-q", path, stdin=(
        f"label: dos\nstart={PARTITION_START}, size={PARTITION_SECTORS}, type=6\n").encode())
    sh("mkfs.fat", "--offset", str(PARTITION_START), "-F", "16", path,
       str(PARTITION_SECTORS // 2))
    fill(f"{path}@@{PARTITION_START * 512}")
    return path


def mtype(volume, dos_path):
    return subprocess.run(["mtype", "-i", volume, "::" + dos_path], capture_output=True,
                          env=MTOOLS_ENV, timeout=60).stdout.replace(b"\n", b"\r\n").replace(
                              b"\r\r\n", b"\r\n")


def fsck_problems(volume):
    """What fsck.fat -n finds wrong on the volume file or device `volume`."""
    out = subprocess.run(["fsck.fat", "-n", volume], capture_output=True, text=True).stdout
    banner = re.compile(r"fsck\.fat \d+\.\d+ \([^)]*\)$")
    return [line for line in out.splitlines()
            if line and not banner.match(line) and line != "Leaving filesystem unchanged."
            and " files, " not in line]


def make_drive(root, name="c"):
    return scripted_cases.make_drive(root, name, OLD_CONFIG)


def run(*arguments, cwd, environment=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_DRIVE_")}
    env.pop("TERM", None)
    env.update(environment or {})
    result = subprocess.run([OPTIONS.quorvel, *arguments], cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=TIMEOUT_SECONDS, env=env)
    return (result.returncode, result.stdout.decode("utf-8", errors="replace"),
            result.stderr.decode("utf-8", errors="replace"))


def installed_line(config):
    lines = config.split(b"\r\n")
    return [line for line in lines if line.startswith(b"Device=")]


# ---------------------------------------------------------------------------------------- cases

def case_a_floppy_only_pc(root):
    image = floppy(os.path.join(root, "fd.img"))
    # The hard disk it does not have is answered as a drive without a disk.
    before = read(image)
    code, screen, errors = run("--drive", "A=" + image, "--start", "A:\\TARPIN",
                               "--answer", "drive=C", cwd=root)
    check(code == 1 and NOT_READY in screen, f"drive C: is not there: {code} {errors}\n{screen}")
    check(read(image) == before, "the floppy is unchanged")
    code, screen, errors = run("--drive", "A=" + image, "--start", "A:\\TARPIN",
                               "--answer", "drive=A", *INSTALL, cwd=root)
    check(code == 0, f"exit code 0, got {code}: {errors}\n{screen}")
    check(errors == "", "nothing on standard error: " + errors)
    check("Finished. Your old A:\\CONFIG.SYS is stored as A:\\CONFIG.TRP." in screen, screen)
    check(installed_line(mtype(image, "CONFIG.SYS")) == [b"Device=A:\\TARPIN\\TARPIN.SYS /P:378"],
          "the driver line names drive A:: " + repr(mtype(image, "CONFIG.SYS")))
    check(mtype(image, "CONFIG.TRP") == OLD_CONFIG, "CONFIG.TRP is the old file")
    check(fsck_problems(image) == [], f"fsck.fat: {fsck_problems(image)}")


def case_a_hard_disk_without_a_floppy(root):
    drive = make_drive(root)
    here = os.path.join(drive, "TARPIN")
    code, screen, errors = run("--drive", "C=" + drive, "--answer", "drive=A", cwd=here)
    check(code == 1 and NOT_READY in screen, f"drive A: is not there: {code} {errors}\n{screen}")
    code, screen, errors = run("--drive", "C=" + drive, "--start", "A:\\", cwd=here)
    check(code == 2 and "the PC has no drive A:" in errors, f"--start on A: {code} {errors}")
    code, screen, errors = run("--drive", "C=" + drive, "--answer", "drive=C", *INSTALL,
                               cwd=here)
    check(code == 0 and errors == "", f"the install on C: {code} {errors}\n{screen}")
    check(installed_line(read(os.path.join(drive, "CONFIG.SYS"))) ==
          [b"Device=C:\\TARPIN\\TARPIN.SYS /P:378"], "the driver line on C:")


def case_what_cannot_be_a_drive_is_named(root):
    drive = make_drive(root)
    image = floppy(os.path.join(root, "fd.img"))
    fifo = os.path.join(root, "fifo")
    os.mkfifo(fifo)
    sock_path = os.path.join(root, "socket")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(sock_path)
    # (arguments, environment, exit code, the message's part, whether --help is pointed to)
    rows = [
        ([], {}, 2, "no drive is given", False),
        (["--drive", "A=none"], {}, 2, "no drive is given", False),
        (["--drive", "C=" + fifo], {}, 2, f"drive C: {fifo} is a FIFO (named pipe), not a "
         "directory, a disk image or a block device", False),
        (["--drive", "C=/dev/zero"], {}, 2, "/dev/zero is a character device", False),
        (["--drive", "C=/dev/null"], {}, 2, "/dev/null is a character device", False),
        (["--drive", "C=" + sock_path], {}, 2, f"{sock_path} is a socket", False),
        (["--drive", "C=" + os.path.join(root, "gone")], {}, 2,
         f"the file or directory {root}/gone does not exist", False),
        (["--drive", "C=" + image + ":5"], {}, 2, "there is no partition 5; an MBR has "
         "partitions 1 to 4, and logical partitions are not read", False),
        (["--drive", "C=" + image + ":0"], {}, 2, "there is no partition 0", False),
        (["--drive", "C=" + drive + ":2"], {}, 2,
         "only a disk image or a block device has partitions", False),
        ([], {"QUORVEL_DRIVE_C": fifo}, 2, "is a FIFO", False),
        (["--drive", "C"], {}, 2, "give the drive as L=DIR, L=FILE or L=DEVICE", True),
        (["--drive", "D=" + drive], {}, 2, "give the drive as L=DIR, L=FILE or L=DEVICE", True),
        (["--drive", "C="], {}, 2, "the directory, file or device is missing", True),
        (["--drive"], {}, 2, "--drive needs L=DIR, L=FILE, L=DEVICE or L=none", True),
        # A medium is named as it was given, relative and with its partition, in every message.
        (["--drive", "C=fd.img:1"], {}, 2, "quorvel: drive C: fd.img:1 ", False),
        (["--drive", "C=./fd.img", "--start", "C:\\NOWHERE"], {}, 2,
         "--start C:\\NOWHERE: there is no such directory", False),
    ]
    if os.geteuid() != 0:
        unreadable = os.path.join(root, "unreadable.img")
        shutil.copy(image, unreadable)
        os.chmod(unreadable, 0o200)
        rows.append((["--drive", "C=" + unreadable], {}, 2,
                     "is a file that may not be read (Permission denied)", False))
    try:
        for arguments, environment, wanted_code, wanted, help_pointer in rows:
            code, screen, errors = run(*arguments, cwd=root, environment=environment)
            check(code == wanted_code, f"{arguments}: exit code {wanted_code}, got {code}")
            check(wanted in errors, f"{arguments} {environment}: {wanted!r} in {errors!r}")
            check((HELP_POINTER in errors) == help_pointer,
                  f"{arguments}: the pointer to --help {'missing' if help_pointer else 'given'}")
            check(screen == "", f"{arguments}: the program did not start")
    finally:
        listener.close()


def case_virtual_machine_disks_are_refused_with_the_command_to_convert(root):
    need("qemu-img", "mkfs.fat", "mcopy")
    raw = floppy(os.path.join(root, "fd.img"))
    rows = [("qcow2", [], "fd.qcow2", "qcow2"), ("vdi", [], "fd.vdi", "VDI"),
            ("vmdk", [], "fd.vmdk", "VMDK"), ("vpc", [], "fd.vhd", "dynamic VHD"),
            ("vhdx", [], "fd.vhdx", "VHDX")]
    for qemu_format, options, name, said in rows:
        image = os.path.join(root, name)
        sh("qemu-img", "convert", "-f", "raw", "-O", qemu_format, *options, raw, image)
        code, screen, errors = run("--drive", "A=" + image, "--start", "A:\\TARPIN", cwd=root)
        stem = image.rsplit(".", 1)[0]

        def advice(raw):
            return (f"quorvel: drive A: {image} is a {said} disk image, not a raw one; make a raw "
                    f"image of it with: qemu-img convert -O raw {image} {raw}, and once done "
                    f"convert it back with: qemu-img convert -O {qemu_format} {raw} {image}\n")
        # fd.img, the raw floppy it was made from, stands beside it, as after a way there and
        # back: the command names a file that is not there yet.
        check(code == 2 and errors == advice(f"{stem}-raw.img"),
              f"{name}: {code} {errors!r}, wanted {advice(f'{stem}-raw.img')!r}")
        with open(f"{stem}-raw.img", "wb") as f:
            f.write(b"kept")
        code, screen, errors = run("--drive", "A=" + image, "--start", "A:\\TARPIN", cwd=root)
        check(code == 2 and errors == advice(f"{stem}-raw-2.img"),
              f"{name} beside {stem}-raw.img: {errors!r}")
        check(read(f"{stem}-raw.img") == b"kept", "the older copy is left alone")
        os.remove(f"{stem}-raw.img")
        # The command given makes an image that works.
        converted = os.path.join(root, "converted.img")
        sh("qemu-img", "convert", "-O", "raw", image, converted)
        check(read(converted)[:1474560] == read(raw), f"{name}: the command gives the floppy")
        os.remove(converted)
    # A fixed VHD is the raw disk with a footer: it is used as it stands.
    fixed = os.path.join(root, "fixed.vhd")
    sh("qemu-img", "convert", "-f", "raw", "-O", "vpc", "-o", "subformat=fixed", raw, fixed)
    code, screen, errors = run("--drive", "A=" + fixed, "--start", "A:\\TARPIN",
                               "--answer", "drive=A", *INSTALL, cwd=root)
    check(code == 0 and errors == "", f"the fixed VHD: {code} {errors}\n{screen}")
    check(installed_line(mtype(fixed, "CONFIG.SYS")) == [b"Device=A:\\TARPIN\\TARPIN.SYS /P:378"],
          "the fixed VHD has the driver")
    check(read(fixed)[-512:-504] == b"conectix", "the VHD footer stays")


def case_no_write_permission_makes_a_write_protected_drive(root):
    # Root too: the owner's permission bits are what says a file may be written.
    image = floppy(os.path.join(root, "fd.img"))
    os.chmod(image, 0o444)
    drive = make_drive(root)
    os.chmod(drive, 0o555)
    try:
        for given, start, cwd in [(image, ["--start", "A:\\TARPIN"], root),
                                  (drive, [], os.path.join(drive, "TARPIN"))]:
            letter = "A" if given == image else "C"
            before = read(given) if given == image else read(os.path.join(drive, "CONFIG.SYS"))
            code, screen, errors = run("--drive", f"{letter}={given}", *start,
                                       "--answer", f"drive={letter}", *INSTALL, cwd=cwd)
            wanted = (f"quorvel: drive {letter}: {given} has no write permission, so the drive "
                      "is write-protected\n"
                      f"quorvel: drive {letter}: Can't create temporary file {letter}:\\TMPCFG.$$$\n")
            check(errors == wanted, f"{given}: the notice and the reason on standard error: "
                  f"{errors!r}")
            check(code == 1 and "Finished" not in screen, f"{given}: nothing done: {code}\n{screen}")
            after = read(given) if given == image else read(os.path.join(drive, "CONFIG.SYS"))
            check(after == before, f"{given}: unchanged")
            # --write-protect says it already: no notice then, only the reason of the end.
            code, screen, errors = run("--drive", f"{letter}={given}", *start,
                                       "--write-protect", letter, "--answer",
                                       f"drive={letter}", *INSTALL, cwd=cwd)
            check(errors == f"quorvel: drive {letter}: Can't create temporary file "
                  f"{letter}:\\TMPCFG.$$$\n", f"{given} with --write-protect: {errors!r}")
        check(sorted(os.listdir(drive)) == ["CONFIG.SYS", "TARPIN"],
              "no file made on the directory drive")
    finally:
        os.chmod(drive, 0o755)


@contextlib.contextmanager
def read_only_bind_mount(directory):
    """`directory` seen again through a read-only bind mount (root), unmounted however the case
    ends."""
    if os.geteuid() != 0:
        raise Skipped("bind mounts need root")
    need("mount", "umount")
    target = directory + "-read-only"
    os.mkdir(target)
    made = subprocess.run(["mount", "--bind", "-o", "ro", directory, target],
                          capture_output=True, text=True, timeout=60)
    if made.returncode != 0:
        raise Skipped("mount cannot make a read-only bind mount here: " + made.stderr.strip())
    try:
        yield target
    finally:
        subprocess.run(["umount", target], capture_output=True, timeout=60)


def case_a_read_only_host_file_system_makes_a_write_protected_drive(root):
    # Root too, and with every write bit set: the mount refuses what the bits would allow.
    floppy(os.path.join(root, "fd.img"))
    make_drive(root)
    with read_only_bind_mount(root) as seen:
        image = os.path.join(seen, "fd.img")
        drive = os.path.join(seen, "c")
        for given, start, cwd, config in [
                (image, ["--start", "A:\\TARPIN"], root, image),
                (drive, [], os.path.join(drive, "TARPIN"), os.path.join(drive, "CONFIG.SYS"))]:
            letter = "A" if given == image else "C"
            before = read(config)
            code, screen, errors = run("--drive", f"{letter}={given}", *start,
                                       "--answer", f"drive={letter}", *INSTALL, cwd=cwd)
            wanted = (f"quorvel: drive {letter}: {given} is on a read-only file system, so the "
                      "drive is write-protected\n"
                      f"quorvel: drive {letter}: Can't create temporary file {letter}:\\TMPCFG.$$$\n")
            check(errors == wanted, f"{given}: the notice and the reason on standard error: "
                  f"{errors!r}")
            check(code == 1 and "Finished" not in screen, f"{given}: nothing done: {code}\n{screen}")
            check(read(config) == before, f"{given}: unchanged")
    check(sorted(os.listdir(os.path.join(root, "c"))) == ["CONFIG.SYS", "TARPIN"],
          "no file made on the directory drive")


# ------------------------------------------------------------------------- loop devices (root)

@contextlib.contextmanager
def loop_device(image, offset=0, size=0, read_only=False):
    """A loop device over `image` (from `offset`, `size` bytes; read-only when asked), detached
    again however the case ends."""
    if os.geteuid() != 0:
        raise Skipped("loop devices need root")
    need("losetup")
    command = ["losetup", "--find", "--show"]
    if offset:
        command += ["--offset", str(offset)]
    if size:
        command += ["--sizelimit", str(size)]
    if read_only:
        command += ["--read-only"]
    made = subprocess.run(command + [image], capture_output=True, text=True, timeout=60)
    if made.returncode != 0:
        raise Skipped("losetup cannot make a loop device here: " + made.stderr.strip())
    device = made.stdout.strip()
    try:
        yield device
    finally:
        subprocess.run(["losetup", "--detach", device], capture_output=True, timeout=60)


def case_a_read_only_device_makes_a_write_protected_drive(root):
    image = hard_disk(os.path.join(root, "hd.img"))
    before = read(image)
    with loop_device(image, read_only=True) as device:
        code, screen, errors = run("--drive", "C=" + device, "--start", "C:\\TARPIN",
                                   "--answer", "drive=C", *INSTALL, cwd=root)
        check(errors == f"quorvel: drive C: {device} is a read-only device, so the drive is "
              "write-protected\nquorvel: drive C: Can't create temporary file C:\\TMPCFG.$$$\n",
              f"the notice and the reason on standard error: {errors!r}")
        check(code == 1 and "Finished" not in screen, f"nothing done: {code}\n{screen}")
    check(read(image) == before, "the disk is unchanged")


def partition_volume(image):
    return f"{image}@@{PARTITION_START * 512}"


def install_on_device(root, device):
    code, screen, errors = run("--drive", "C=" + device, "--start", "C:\\TARPIN",
                               "--answer", "drive=C", *INSTALL, cwd=root)
    check(code == 0 and errors == "", f"{device}: {code} {errors}\n{screen}")
    check("Finished. Your old C:\\CONFIG.SYS is stored as C:\\CONFIG.TRP." in screen, screen)


def case_a_whole_disk_as_a_loop_device(root):
    image = hard_disk(os.path.join(root, "hd.img"))
    with loop_device(image) as device:
        install_on_device(root, device)
        volume = os.path.join(root, "volume.img")
        sh("dd", f"if={device}", f"of={volume}", "bs=512", f"skip={PARTITION_START}",
           f"count={PARTITION_SECTORS}", "status=none")
    check(fsck_problems(volume) == [], f"fsck.fat: {fsck_problems(volume)}")
    check(installed_line(mtype(volume, "CONFIG.SYS")) ==
          [b"Device=C:\\TARPIN\\TARPIN.SYS /P:378"], "the driver line on the disk")
    check(mtype(volume, "CONFIG.TRP") == OLD_CONFIG, "CONFIG.TRP on the disk")


def case_a_partition_as_a_loop_device(root):
    image = hard_disk(os.path.join(root, "hd.img"))
    with loop_device(image, PARTITION_START * 512, PARTITION_SECTORS * 512) as device:
        install_on_device(root, device)
        check(fsck_problems(device) == [], f"fsck.fat on the device: {fsck_problems(device)}")
        # A partition has no partitions of its own.
        code, _, errors = run("--drive", f"C={device}:1", "--start", "C:\\", cwd=root)
        check(code == 2 and "a volume without partition table" in errors, f"{code} {errors}")
    volume = partition_volume(image)
    check(installed_line(mtype(volume, "CONFIG.SYS")) ==
          [b"Device=C:\\TARPIN\\TARPIN.SYS /P:378"], "the driver line in the image behind it")


def case_a_device_held_by_another_program_is_refused(root):
    image = hard_disk(os.path.join(root, "hd.img"))
    before = read(image)
    with loop_device(image) as device:
        # What a mount does to a device: an exclusive claim, here by this process.
        held = os.open(device, os.O_RDONLY | os.O_EXCL)
        try:
            for protect in ([], ["--write-protect", "C"]):
                code, screen, errors = run("--drive", "C=" + device, "--start", "C:\\TARPIN",
                                           *protect, "--answer", "drive=C", *INSTALL, cwd=root)
                check(code == 2, f"{protect}: exit code 2, got {code}")
                check(errors == f"quorvel: drive C: {device} is in use: it or a partition of it "
                      "is mounted, or another program holds it; unmount it first (umount)\n",
                      f"{protect}: the message: {errors!r}")
                check(screen == "", "the program did not start")
        finally:
            os.close(held)
    check(read(image) == before, "the disk is unchanged")


def case_an_image_behind_a_loop_device_is_refused(root):
    image = hard_disk(os.path.join(root, "hd.img"))
    floppy_image = floppy(os.path.join(root, "fd.img"))
    with loop_device(image, PARTITION_START * 512, PARTITION_SECTORS * 512) as device:
        # Its partition, held as a mount holds it; the image itself is given, under another name
        # too.
        held = os.open(device, os.O_RDONLY | os.O_EXCL)
        try:
            os.link(image, os.path.join(root, "same.img"))
            for given in (image + ":1", image, os.path.join(root, "same.img")):
                before = read(image)
                code, screen, errors = run("--drive", "C=" + given, "--start", "C:\\TARPIN",
                                           "--answer", "drive=C", *INSTALL, cwd=root)
                path = given.removesuffix(":1")
                check(code == 2 and screen == "", f"{given}: refused before the start: {code}")
                # Named as given, with its partition, as every message names a medium.
                check(errors == f"quorvel: drive C: {given} is in use: the loop device {device} "
                      "is attached to it (perhaps with a file system mounted from it); unmount "
                      f"that and detach it first (losetup -d {device})\n",
                      f"{given}: the message: {errors!r}")
                check(read(path) == before, f"{given}: unchanged")
        finally:
            os.close(held)
    # Attached and held by no one: in use all the same, even to read.
    with loop_device(floppy_image) as device:
        code, _, errors = run("--drive", "A=" + floppy_image, "--write-protect", "A", "--start",
                              "A:\\TARPIN", "--answer", "drive=A", *INSTALL, cwd=root)
        check(code == 2 and f"the loop device {device} is attached" in errors, f"{code} {errors}")
    # Detached, the image is a drive again.
    code, _, errors = run("--drive", "A=" + floppy_image, "--start", "A:\\TARPIN",
                          "--answer", "drive=A", *INSTALL, cwd=root)
    check(code == 0 and errors == "", f"after losetup -d: {code} {errors}")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    return scripted_cases.main(CASES, "quorvel-media-")


if __name__ == "__main__":
    sys.exit(main())
