#!/usr/bin/env python3
"""End-to-end runs of quorvel on FAT disk images in a real terminal (a tmux pane, as in
terminal_e2e.py). Images are made by mkfs.fat and sfdisk, filled by mtools and judged by mtools
and fsck.fat.

    image_e2e.py --quorvel PATH [--tmux PATH] CASE
    image_e2e.py --list
"""

import fcntl
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import time

import terminal_e2e as e2e  # also puts tools/ on the path, for tmux_pane
from terminal_e2e import DRIVE_PROMPT
from tmux_pane import DEADLINE_SECONDS, POLL_SECONDS, CheckFailed, check

SKIPPED = 77
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
FAT16_START = 10240  # sectors; partition 2 of the disk image
FAT32_START = 51200  # partition 3


def sh(*command, stdin=None):
    result = subprocess.run(command, input=stdin, capture_output=True, env=MTOOLS_ENV,
                            timeout=60)
    if result.returncode != 0:
        raise CheckFailed(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')}")
    return result.stdout


def floppy(path):
    sh("mkfs.fat", "-C", path, "1440")
    return path


def disk(path):
    """A hard-disk image: a Linux partition, a FAT16 and a FAT32 one."""
    with open(path, "wb") as f:
        f.truncate(70 << 20)
    sh("sfdisk", "-q", path, stdin=(
        f"label: dos\nstart=2048, size=8192, type=83\n"
        f"start={FAT16_START}, size=40960, type=6\nstart={FAT32_START}, size=90000, type=c\n"
    ).encode())
    sh("mkfs.fat", "--offset", str(FAT16_START), "-F", "16", path, "20480")
    sh("mkfs.fat", "--offset", str(FAT32_START), "-F", "32", path, "45000")
    return path


def at(image, start=0):
    return image if start == 0 else f"{image}@@{start * 512}"


def put(volume, dos_path, data):
    source = os.path.join(os.path.dirname(volume.split("@@")[0]), "put.tmp")
    with open(source, "wb") as f:
        f.write(data)
    sh("mcopy", "-o", "-i", volume, source, "::/" + dos_path)
    os.remove(source)


def fill(volume, config):
    sh("mmd", "-i", volume, "::/TARPIN")
    put(volume, "TARPIN/TARPIN.SYS", b"driver")
    if config is not None:
        put(volume, "CONFIG.SYS", config)


def mtype(volume, dos_path):
    result = subprocess.run(["mtype", "-i", volume, "::/" + dos_path], capture_output=True,
                            env=MTOOLS_ENV)
    return result.stdout if result.returncode == 0 else None


# What fsck.fat -n may report on a volume a killed run left: clusters that no file owns, FAT copies
# that differ (quorvel trusts the first and writes the others at its next commit), a stale free
# count.
KILL_LEFTOVERS = ("Reclaimed ", "FATs differ but appear to be intact.", "  Using first FAT.",
                  "Free cluster summary wrong", "  Auto-correcting.")


def fsck_problems(image, start=0, sectors=0, allowed=()):
    """What fsck.fat -n finds wrong beyond the lines that start as one of `allowed`."""
    volume = image
    if start:
        volume = image + ".volume"
        sh("dd", f"if={image}", f"of={volume}", "bs=1M", "iflag=skip_bytes,count_bytes",
           f"skip={start * 512}", f"count={sectors * 512}", "status=none")
    out = subprocess.run(["fsck.fat", "-n", volume], capture_output=True, text=True).stdout
    if start:
        os.remove(volume)
    banner = re.compile(r"fsck\.fat \d+\.\d+ \([^)]*\)$")  # not its internal errors after it
    harmless = ("Leaving filesystem unchanged.",) + tuple(allowed)
    return [line for line in out.splitlines()
            if line and not banner.match(line) and not line.startswith(harmless)
            and " files, " not in line]


def wait_until_unlocked(image):
    """The image's lock goes with the last descriptor of the killed process."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    with open(image, "rb+") as f:
        while True:
            try:
                fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                fcntl.lockf(f, fcntl.LOCK_UN)
                return
            except OSError:
                if time.monotonic() > deadline:
                    raise CheckFailed("the image stays locked after quorvel ended")
                time.sleep(POLL_SECONDS)


SAMPLE = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n"


def complete_install(pane, letter, volume, arguments, environment=None):
    pane.start([pane.quorvel, *arguments], "/", environment)
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys(letter.lower(), "Enter")
    pane.wait_for("Parameters for TARPIN.SYS:")
    pane.keys("Enter")
    check(pane.exit_code() == 0, "exit code 0 after a complete run:\n" + pane.screen())
    pane.wait_for(f"Finished. Your old {letter}:\\CONFIG.SYS is stored as {letter}:\\CONFIG.TRP.")
    pane.check_terminal_restored()
    new = (b"FILES=30\r\nDevice=" + letter.encode() + b":\\TARPIN\\TARPIN.SYS \r\n"
           b"DEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n")
    check(mtype(volume, "CONFIG.SYS") == new, "the new CONFIG.SYS")
    check(mtype(volume, "CONFIG.TRP") == SAMPLE, "CONFIG.TRP holds the old file")
    check(mtype(volume, "TMPCFG.$$$") is None, "no temporary file is left")


def grow_directory(image, name11, clusters):
    """Gives the root directory's entry `name11` on the FAT16 volume `image` `clusters` more
    clusters, taken from the volume's end and filled with erased entries: a large directory that
    is still sound. Returns the byte range of the clusters added."""
    with open(image, "rb") as f:
        b = bytearray(f.read())
    bps, spc, reserved, fats, root_entries = struct.unpack_from("<HBHBH", b, 11)
    total = struct.unpack_from("<H", b, 19)[0] or struct.unpack_from("<I", b, 32)[0]
    fat_sectors = struct.unpack_from("<H", b, 22)[0]
    root = (reserved + fats * fat_sectors) * bps
    root_sectors = (root_entries * 32 + bps - 1) // bps
    data = root + root_sectors * bps
    count = (total - reserved - fats * fat_sectors - root_sectors) // spc
    entry = next(root + 32 * i for i in range(root_entries)
                 if b[root + 32 * i:root + 32 * i + 11] == name11)
    last = struct.unpack_from("<H", b, entry + 26)[0]

    def link(cluster, value):
        for copy in range(fats):
            struct.pack_into("<H", b, (reserved + copy * fat_sectors) * bps + 2 * cluster, value)

    added = list(range(count + 2 - clusters, count + 2))
    for cluster in [last] + added[:-1]:
        link(cluster, added[0] if cluster == last else cluster + 1)
    link(added[-1], 0xFFFF)
    erased = b"\xe5RASED  TXT\x20" + bytes(20)
    # The rest of the first cluster, after "." and "..", holds erased entries too: an entry of
    # zeros would end the directory there.
    first = data + (last - 2) * bps * spc
    b[first + 64:first + bps * spc] = erased * ((bps * spc - 64) // 32)
    start = data + (added[0] - 2) * bps * spc
    b[start:start + clusters * bps * spc] = erased * (clusters * bps * spc // 32)
    with open(image, "wb") as f:
        f.write(b)
    return start, clusters * bps * spc


# ---------------------------------------------------------------------------------------- cases

def case_complete_install_on_a_floppy_image_as_a(pane, root):
    image = floppy(os.path.join(root, "floppy.img"))
    fill(image, SAMPLE)
    os.makedirs(os.path.join(root, "c"))
    complete_install(pane, "A", image, ["--drive", "A=" + image, "--drive", "C=" + root + "/c",
                                        "--start", "A:\\TARPIN"])
    check(fsck_problems(image) == [], "fsck.fat: " + "\n".join(fsck_problems(image)))


def case_complete_install_on_a_fat32_partition_from_the_environment(pane, root):
    image = disk(os.path.join(root, "disk.img"))
    volume = at(image, FAT32_START)
    fill(volume, SAMPLE)
    complete_install(pane, "C", volume, ["--start", "C:\\TARPIN"],
                     {"QUORVEL_DRIVE_C": image + ":3"})
    problems = fsck_problems(image, FAT32_START, 90000)
    check(problems == [], "fsck.fat: " + "\n".join(problems))


def case_killed_during_a_long_rewrite(pane, root):
    lines = [b"FILES=30", b"DEVICE=C:\\DOS\\HIMEM.SYS"] + [
        b"REM line %d of a long configuration" % n for n in range(100000)]
    old = b"".join(line + b"\r\n" for line in lines)
    new = b"".join(line + b"\r\n" for line in
                   lines[:1] + [b"Device=C:\\TARPIN\\TARPIN.SYS "] + lines[1:])
    template = disk(os.path.join(root, "template.img"))
    volume = at(template, FAT16_START)
    fill(volume, old)
    put(volume, "TMPCFG.$$$", b"left by an earlier run\r\n")
    image = os.path.join(root, "disk.img")

    def start_rewrite():
        shutil.copyfile(template, image)
        pane.start([pane.quorvel, "--drive", "C=" + image, "--start", "C:\\TARPIN"], "/")
        pane.wait_for(DRIVE_PROMPT.rstrip())
        pane.keys("c", "Enter")
        pane.wait_for("Parameters for TARPIN.SYS:")
        pid = pane.quorvel_pid()
        pane.keys("Enter")
        return pid, time.monotonic()

    def next_round():
        pane.kill()
        os.remove(pane.rc_file)

    # A whole run first: how long the rewrite takes here, from the key on.
    _, started = start_rewrite()
    check(pane.exit_code() == 0, "a whole run ends with exit code 0")
    span = time.monotonic() - started
    next_round()
    seen = set()
    randomness = random.Random(2024)
    rounds = 16
    for round_number in range(rounds):
        pid, started = start_rewrite()
        delay = (round_number + randomness.random()) * span / rounds
        time.sleep(max(0.0, started + delay - time.monotonic()))
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass  # it had finished
        pane.exit_code()
        wait_until_unlocked(image)
        volume = at(image, FAT16_START)
        where = f"round {round_number}: "
        problems = fsck_problems(image, FAT16_START, 40960, KILL_LEFTOVERS)
        check(problems == [], where + "fsck.fat: " + "\n".join(problems))
        config, temp, backup = (mtype(volume, name) for name in
                                ("CONFIG.SYS", "TMPCFG.$$$", "CONFIG.TRP"))
        if config == new:
            state = "finished"
            check(temp is None and backup == old, where + "a finished run keeps the old file")
        elif config is None:
            state = "between the renames"
            check(backup == old and temp == new, where + "old file as CONFIG.TRP, new as TMPCFG")
        else:
            check(config == old, where + "CONFIG.SYS is the old file or the new one, whole")
            check(backup is None, where + "no backup yet")
            # Not yet closed, the temporary file shows nothing of what was written.
            check(temp in (b"left by an earlier run\r\n", b"", new),
                  where + "TMPCFG.$$$ is the earlier one, emptied or whole")
            state = {b"": "temporary file emptied", new: "temporary file whole"}.get(
                temp, "before the rewrite")
        seen.add(state)
        print(f"{where}killed after {delay:.3f} s: {state}")
        next_round()
    print("states seen:", ", ".join(sorted(seen)))


def refusal(pane, image_argument, *extra):
    result = subprocess.run([pane.quorvel, "--drive", "C=" + image_argument, "--start", "C:\\",
                             *extra],
                            capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=30)
    return result.returncode, result.stderr


def case_image_in_use_by_another_quorvel(pane, root):
    image = floppy(os.path.join(root, "floppy.img"))
    fill(image, SAMPLE)
    pane.start([pane.quorvel, "--drive", "C=" + image, "--start", "C:\\TARPIN"], "/")
    pane.wait_for(DRIVE_PROMPT.rstrip())
    code, message = refusal(pane, image)
    check(code == 2, f"exit code 2 for an image in use, not {code}")
    check("is in use by another program" in message, "the message says so: " + message)
    pane.keys("Escape")
    check(pane.exit_code() == 1, "the first run ends with ESC")
    check(refusal(pane, image)[1].find("in use") < 0, "the image is free again")


def case_image_in_use_by_qemu(pane, root):
    qemu = shutil.which("qemu-system-i386") or shutil.which("qemu-system-x86_64")
    if qemu is None:
        print("skipped: no QEMU")
        sys.exit(SKIPPED)
    image = floppy(os.path.join(root, "floppy.img"))
    machine = subprocess.Popen([qemu, "-display", "none", "-S", "-nodefaults",
                                "-drive", f"file={image},format=raw,if=floppy"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # Looked for in /proc/locks, which takes no lock that could stand in QEMU's way.
        inode = f":{os.stat(image).st_ino} "
        deadline = time.monotonic() + DEADLINE_SECONDS
        while not any(inode in line for line in open("/proc/locks")):
            if machine.poll() is not None:
                raise CheckFailed("QEMU ended: " + machine.stderr.read().decode())
            check(time.monotonic() < deadline, "QEMU took no lock on the image")
            time.sleep(POLL_SECONDS)
        code, message = refusal(pane, image)
        check(code == 2, f"exit code 2 for an image QEMU has, not {code}")
        check("is in use by another program" in message, "the message says so: " + message)
    finally:
        machine.kill()
        machine.wait()


def case_images_without_a_usable_volume_are_refused(pane, root):
    gpt = os.path.join(root, "gpt.img")
    with open(gpt, "wb") as f:
        f.truncate(20 << 20)
    sh("sfdisk", "-q", gpt, stdin=b"label: gpt\nstart=2048, size=20000\n")
    damaged = floppy(os.path.join(root, "damaged.img"))
    with open(damaged, "r+b") as f:
        f.seek(11)
        f.write(b"\0\0")
    rows = [(gpt, "GPT"), (damaged, "damaged boot sector"),
            (disk(os.path.join(root, "disk.img")) + ":1", "type 83h")]
    for image, found in rows:
        code, message = refusal(pane, image)
        check(code == 2, f"{image}: exit code 2, not {code}")
        check(found in message, f"{image}: the message names {found!r}: {message}")


def free_bytes(volume):
    out = sh("mdir", "-i", volume, "::/").decode()
    return int(out.strip().splitlines()[-1].split("bytes free")[0].replace(" ", ""))


def case_full_floppy_during_the_rewrite(pane, root):
    image = floppy(os.path.join(root, "floppy.img"))
    config = b"".join(b"REM line %d\r\n" % n for n in range(2000))
    fill(image, config)
    # Room for a few clusters only: the new file cannot be written whole.
    put(image, "FILLER.DAT", b"\xf6" * (free_bytes(image) - 5 * 512))
    os.makedirs(os.path.join(root, "c"))
    result = subprocess.run([pane.quorvel, "--drive", "A=" + image, "--drive", "C=" + root + "/c",
                             "--start", "A:\\TARPIN", "--keys", "a{Enter}{Enter}"],
                            capture_output=True, text=True, timeout=30)
    check("Error while writing." in result.stdout, "the failure is reported:\n" + result.stdout)
    check(mtype(image, "CONFIG.SYS") == config, "CONFIG.SYS is unchanged")
    check(mtype(image, "CONFIG.TRP") is None, "there is no backup")
    check(free_bytes(image) < 5 * 512, "the temporary file took what room there was")
    check(fsck_problems(image) == [], "fsck.fat: " + "\n".join(fsck_problems(image)))


def case_sigterm_during_the_check_of_a_slow_image(pane, root):
    # The volume is checked whole before its first write; on a slow medium that takes long, and a
    # SIGTERM meanwhile still ends the run in time, with the image untouched.
    image = os.path.join(root, "c.img")
    sh("mkfs.fat", "-C", "-F", "16", "-s", "1", image, "16384")
    fill(image, SAMPLE)
    sh("mmd", "-i", image, "::/SUB")
    offset, length = grow_directory(image, b"SUB        ", 3000)
    check(fsck_problems(image) == [], "the grown directory is sound")
    with open(image, "rb") as f:
        before = f.read()
    slow = {"LD_PRELOAD": pane.slow_reads, "QUORVEL_TEST_SLOW_READS": f"{offset}:{length}:10",
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
    pane.start([pane.quorvel, "--drive", "C=" + image, "--start", "C:\\TARPIN"], root, slow)
    pane.wait_for(DRIVE_PROMPT.rstrip())
    pane.keys("c", "Enter")
    pane.wait_for("Parameters for TARPIN.SYS:")
    pane.keys("Enter")
    # The rewrite asks for the check at once; on this medium it takes half a minute, during which
    # the screen stands still (nothing is drawn while host code works).
    time.sleep(1)
    pid = pane.quorvel_pid()
    os.kill(pid, signal.SIGTERM)
    took = e2e.seconds_until_gone(pid)
    check(took < e2e.BREAK_SIGNAL_SECONDS, f"SIGTERM ended the check after {took:.1f} s")
    check(pane.exit_code() == 255, "exit code 255, as after Ctrl-Break")
    pane.check_terminal_restored()
    with open(image, "rb") as f:
        check(f.read() == before, "the image is byte for byte what it was")


def poll_until(condition, what):
    start = time.monotonic()
    while not condition():
        check(time.monotonic() - start < DEADLINE_SECONDS, f"waited in vain for {what}")
        time.sleep(POLL_SECONDS)


def writes(log):
    """How many writes the slow medium has begun."""
    with open(log) as f:
        return len(f.read().splitlines())


def case_a_break_on_a_slow_disk_waits_for_the_writes_in_progress(pane, root):
    # Each write takes half a second, longer than a break's deadline leaves for a group of them.
    # A SIGTERM as the first write begins: standard error says at once that the run ends after
    # the writes in progress, and it ends with the group whole, not in its middle.
    image = os.path.join(root, "c.img")
    sh("mkfs.fat", "-C", "-F", "16", image, "32768")
    fill(image, SAMPLE)
    log = os.path.join(root, "writes.log")
    slow = dict(os.environ, LD_PRELOAD=pane.slow_reads, QUORVEL_TEST_SLOW_WRITES="500",
                QUORVEL_TEST_WRITE_LOG=log,
                ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    errors_path = os.path.join(root, "stderr")
    with open(errors_path, "wb") as errors:
        run = subprocess.Popen([pane.quorvel, "--drive", "C=" + image, "--start", "C:\\TARPIN",
                                "--answer", "drive=C", "--answer", "move=yes", "--answer",
                                "parameters=/P:378"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=errors, env=slow)
        try:
            poll_until(lambda: os.path.exists(log) or run.poll() is not None, "a write")
            check(run.poll() is None, "the run is still writing")
            run.send_signal(signal.SIGTERM)
            writes_at_the_signal = writes(log)
            poll_until(lambda: os.path.getsize(errors_path) > 0 or run.poll() is not None,
                       "a line on standard error")
            # Said while the write under way at the signal still takes its half second.
            check(writes(log) == writes_at_the_signal, "standard error spoke at once")
            code = run.wait(timeout=60)
        finally:
            if run.poll() is None:
                run.kill()
    with open(errors_path) as f:
        lines = f.read().splitlines()
    check(code == 255, f"exit code 255, as after Ctrl-Break, not {code}")
    check(lines[:1] == ["quorvel: the run ends once the writes in progress are on the disk, so "
                        "that its file system stays whole (on a slow disk that takes a while)"],
          f"standard error first says why the run goes on: {lines}")
    # Ended at a group's end: nothing but what a run ended between two requests leaves.
    check(fsck_problems(image) == [], "fsck.fat: " + "\n".join(fsck_problems(image)))
    check(mtype(image, "CONFIG.SYS") == SAMPLE or b"TARPIN.SYS /P:378" in mtype(image, "CONFIG.SYS"),
          "CONFIG.SYS is whole, old or new")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    sys.exit(e2e.main(CASES))
