#!/usr/bin/env python3
"""Measures whole runs of quorvel over a large CONFIG.SYS next to cp, sed and awk doing the same
work on the same file, in one run, taking turns. Run by hand:

    bench/whole_run_bench.py [--lines N,N] [--runs N] [--dosbox COM ...] [path/to/quorvel]

quorvel is started from C:\\TARPIN and answers "C", Enter, Enter, Enter (drive C, the suggested
position, the parameters found) in two ways: in a pseudo-terminal of 80x25, as a user runs it,
and with --keys, without a terminal. The time of a run is from starting the process to its end.
Next to it, each started as a shell starts it:

- cp copies CONFIG.SYS into a new file;
- sed and awk do the same edit as quorvel: they drop the old driver line, insert the Device=
  line before the first DEVICE line, and write the new file and the backup;
- on an image, mcopy copies CONFIG.SYS to another file inside the image;
- on an image, the mtools way does the whole edit as a user of mtools would: mcopy CONFIG.SYS out,
  the sed edit on the host, mren CONFIG.SYS to CONFIG.TRP, mcopy the new file in, then one
  fdatasync of the image, the flush that gives the promise quorvel gives.

Every run gets a fresh copy of its drive, and the runs of all of them take turns, so that all
see the same load of the machine; medians are compared, as wall-clock time and as CPU time (user
and system), with quorvel's largest resident set (from GNU time, in one more run) below them. The run is made on a
directory drive and on a 256 MB FAT32 image (made with mkfs.fat and filled with mtools); for the
image, cp, sed and awk work on a host copy of the file. On an image quorvel waits for its writes
to reach the disk, in the order that keeps the volume sound should the machine stop (the peers do
not): its wall-clock time above its CPU time is mostly that wait. The time from start to the
first prompt is measured on the directory, on the 256 MB image and on an 8 GB one.

With --dosbox, each QUORVEL.COM given (for example the one before a change and the one after) is
timed in DOSBox over 10,000 lines, taking turns: from the key that names the drive to the end of
the program, keys typed through xdotool under Xvfb.
"""

import argparse
import fcntl
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

DEADLINE_SECONDS = 120.0
DIRECTORY_CPU_GOAL = 4.5   # quorvel's CPU time on a directory drive, times cp's
IMAGE_CPU_GOAL = 1.3       # quorvel's CPU time on the image, times its own on the directory
MTOOLS_WAY_GOAL = 0.5      # quorvel's wall time on the image, times the mtools way's
GROWTH_GOAL = 1.2          # the CPU ratio to cp at the largest size over that at the smallest
PROMPT_GOAL = 2.0        # start to first prompt on an image, times the directory's
COM_SIZE_GOAL = 26 * 1024
IMAGE_KIB = 256 * 1024
LARGE_IMAGE_KIB = 8 * 1024 * 1024
DOSBOX_LINES = 10000
DRIVE_PROMPT = b"(A..C):"
DRIVER_LINE = b"Device=C:\\TARPIN\\TARPIN.SYS /X"
GNU_TIME = "/usr/bin/time"
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def make_config(lines):
    """A configuration whose driver line is the last one: the scan reads every line and the
    rewrite moves the driver line across the whole file."""
    text = [b"FILES=30\r\n", b"DEVICE=C:\\DOS\\HIMEM.SYS\r\n"]
    text += [b"REM line %d of a long configuration, kept as it is\r\n" % i for i in range(3, lines)]
    text.append(b"DEVICE=C:\\TARPIN\\TARPIN.SYS /X\r\n")
    return b"".join(text)


def expected_config(config):
    """The file the run makes: the driver line, as the program writes it, moved to the first
    DEVICE line's place."""
    lines = config.split(b"\r\n")[:-1]
    lines.pop()
    lines.insert(1, DRIVER_LINE)
    return b"".join(line + b"\r\n" for line in lines)


class Run:
    """One timed run: wall-clock seconds, CPU seconds, and for quorvel in a terminal the seconds
    until its first prompt."""

    def __init__(self, seconds, usage, prompt_seconds=None):
        self.seconds = seconds
        self.cpu = usage.ru_utime + usage.ru_stime if usage is not None else 0.0
        self.prompt_seconds = prompt_seconds


def terminal_environment():
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_")}
    env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8"})
    return env


def run_in_terminal(argv, cwd, keys=b"c\r\r\r"):
    """Runs quorvel in a fresh pseudo-terminal of 80x25 until it ends; `keys` (those of a whole
    run) are typed once it asks for the drive. Returns (Run, exit code, terminal output).

    quorvel is started as the peers are, with the terminal as its standard input, output and error:
    a fork of this Python process (pty.fork) would count the copying of its memory in quorvel's
    time. Nothing here needs the terminal to be quorvel's controlling one."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.perf_counter()
    try:
        process = subprocess.Popen(argv, cwd=cwd, env=terminal_environment(), stdin=slave,
                                   stdout=slave, stderr=slave)
    finally:
        os.close(slave)
    output = b""
    prompt_seconds = None
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 1.0)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other side is closed: the program has ended
            break
        if not chunk:
            break
        output += chunk
        # The keys go in once quorvel reads the terminal raw, that is once it asks for the drive;
        # the rest of the answers wait in the keyboard buffer as typed-ahead keys.
        if prompt_seconds is None and DRIVE_PROMPT in output:
            prompt_seconds = time.perf_counter() - start
            os.write(master, keys)
    else:
        process.kill()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    os.close(master)
    return Run(seconds, usage, prompt_seconds), os.waitstatus_to_exitcode(status), output


def run_scripted(argv, cwd):
    """quorvel without a terminal, typing the keys of a script (--keys)."""
    start = time.perf_counter()
    process = subprocess.Popen(argv + ["--keys", "c{Enter}{Enter}{Enter}"], cwd=cwd,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    return Run(seconds, usage), os.waitstatus_to_exitcode(status), output


def run_tool(argv, cwd, stdout_path=None):
    """A host tool as a shell starts it, its output (if any) into `stdout_path`."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        process = subprocess.Popen(argv, cwd=cwd, stdout=out, stdin=subprocess.DEVNULL,
                                   env=MTOOLS_ENV)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
    finally:
        if stdout_path:
            out.close()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv[0]} failed")
    return Run(seconds, usage)


# The peers' edit: both keep the old file as CONFIG.TRP and write the new one to stdout. Lines
# are compared without regard to case, as quorvel compares them.
SED_SCRIPT = [
    "-e", "w CONFIG.TRP",
    "-e", r"/^DEVICE.*TARPIN\.SYS/Id",
    "-e", r"0,/^DEVICE/Is//Device=C:\\TARPIN\\TARPIN.SYS \/X\r\n&/",
]
AWK_SCRIPT = r"""
{ print > "CONFIG.TRP" }
/^[Dd][Ee][Vv][Ii][Cc][Ee]/ {
    if (toupper($0) ~ /TARPIN\.SYS/) next
    if (!placed) { print "Device=C:\\TARPIN\\TARPIN.SYS /X\r"; placed = 1 }
}
{ print }
"""


class Peers:
    """cp, sed and awk on a host copy of CONFIG.SYS, in a folder of their own."""

    def __init__(self, root, config):
        self.folder = os.path.join(root, "peers")
        os.makedirs(self.folder)
        self.source = os.path.join(self.folder, "CONFIG.SYS")
        with open(self.source, "wb") as f:
            f.write(config)
        self.config = config

    def clean(self):
        for name in ("COPY.SYS", "NEW.SYS", "CONFIG.TRP"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                os.unlink(path)

    def check(self, name):
        new = open(os.path.join(self.folder, "NEW.SYS"), "rb").read()
        backup = open(os.path.join(self.folder, "CONFIG.TRP"), "rb").read()
        if new != expected_config(self.config) or backup != self.config:
            raise SystemExit(f"{name} did not make the expected files")

    def runs(self):
        """(name, function that makes one timed run) for each peer."""
        def cp():
            self.clean()
            return run_tool(["cp", "CONFIG.SYS", "COPY.SYS"], self.folder)

        def sed():
            self.clean()
            run = run_tool(["sed"] + SED_SCRIPT + ["CONFIG.SYS"], self.folder,
                           os.path.join(self.folder, "NEW.SYS"))
            self.check("sed")
            return run

        def awk():
            self.clean()
            run = run_tool(["awk", AWK_SCRIPT, "CONFIG.SYS"], self.folder,
                           os.path.join(self.folder, "NEW.SYS"))
            self.check("awk")
            return run

        return [("cp", cp), ("sed", sed), ("awk", awk)]


class DirectoryDrive:
    name = "directory drive"

    def __init__(self, root, config):
        self.drive = os.path.join(root, "c")
        self.config = config

    def prepare(self):
        shutil.rmtree(self.drive, ignore_errors=True)
        os.makedirs(os.path.join(self.drive, "TARPIN"))
        with open(os.path.join(self.drive, "CONFIG.SYS"), "wb") as f:
            f.write(self.config)
        with open(os.path.join(self.drive, "TARPIN", "TARPIN.SYS"), "wb") as f:
            f.write(b"driver")

    def arguments(self):
        return ["--drive", "C=" + self.drive]

    def cwd(self):
        return os.path.join(self.drive, "TARPIN")

    def result(self):
        """CONFIG.SYS and CONFIG.TRP after the run."""
        def read(name):
            path = os.path.join(self.drive, name)
            return open(path, "rb").read() if os.path.exists(path) else None
        return read("CONFIG.SYS"), read("CONFIG.TRP")

    def extra_runs(self):
        return []


class ImageDrive:
    """A FAT32 image; made once, copied for every run (a copy of a sparse file stays sparse)."""

    def __init__(self, root, config, kib=IMAGE_KIB):
        self.name = f"FAT32 image of {kib // 1024} MB"
        self.root = root
        self.master = os.path.join(root, "master.img")
        self.image = os.path.join(root, "c.img")
        self.config = config
        config_file = os.path.join(root, "CONFIG.SYS")
        with open(config_file, "wb") as f:
            f.write(config)
        driver_file = os.path.join(root, "TARPIN.SYS")
        with open(driver_file, "wb") as f:
            f.write(b"driver")
        subprocess.run(["mkfs.fat", "-F", "32", "-C", self.master, str(kib)], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["mmd", "-i", self.master, "::TARPIN"], check=True, env=MTOOLS_ENV)
        subprocess.run(["mcopy", "-i", self.master, config_file, "::CONFIG.SYS"], check=True,
                       env=MTOOLS_ENV)
        subprocess.run(["mcopy", "-i", self.master, driver_file, "::TARPIN/TARPIN.SYS"],
                       check=True, env=MTOOLS_ENV)

    @staticmethod
    def available():
        return all(shutil.which(tool) for tool in ("mkfs.fat", "mcopy", "mmd", "mtype"))

    def prepare(self):
        if os.path.exists(self.image):
            os.unlink(self.image)
        subprocess.run(["cp", "--sparse=always", self.master, self.image], check=True)
        # quorvel flushes its writes to the disk in order; a copy still in the page cache would
        # be flushed with them, and counted in its time.
        fd = os.open(self.image, os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)

    def arguments(self):
        return ["--drive", "C=" + self.image, "--start", "C:\\TARPIN"]

    def cwd(self):
        return self.root

    def result(self):
        def read(name):
            r = subprocess.run(["mtype", "-i", self.image, "::" + name], capture_output=True,
                               env=MTOOLS_ENV)
            return r.stdout if r.returncode == 0 else None
        return read("CONFIG.SYS"), read("CONFIG.TRP")

    def extra_runs(self):
        def mcopy():
            self.prepare()
            return run_tool(["mcopy", "-i", self.image, "::CONFIG.SYS", "::COPY.SYS"], self.root)

        def mtools_way():
            self.prepare()
            old, new = os.path.join(self.root, "OLD.SYS"), os.path.join(self.root, "NEW.SYS")
            for path in (old, new):
                if os.path.exists(path):
                    os.unlink(path)
            start = time.perf_counter()
            steps = [run_tool(["mcopy", "-i", self.image, "::CONFIG.SYS", old], self.root),
                     run_tool(["sed"] + SED_SCRIPT[2:] + [old], self.root, new),
                     run_tool(["mren", "-i", self.image, "::CONFIG.SYS", "::CONFIG.TRP"],
                              self.root),
                     run_tool(["mcopy", "-i", self.image, new, "::CONFIG.SYS"], self.root)]
            fd = os.open(self.image, os.O_RDWR)
            try:
                os.fdatasync(fd)
            finally:
                os.close(fd)
            run = Run(time.perf_counter() - start, None)
            run.cpu = sum(step.cpu for step in steps)
            new_config, backup = self.result()
            if new_config != expected_config(self.config) or backup != self.config:
                raise SystemExit("the mtools way did not make the expected files")
            return run
        return [("mcopy", mcopy), ("mtools way", mtools_way)]


# How quorvel is run: as a user in a terminal, and with a key script and no terminal.
WAYS = [("quorvel in a terminal", run_in_terminal), ("quorvel with --keys", run_scripted)]


def measure(drive, peers, quorvel, runs):
    """All runs, taking turns: {name: [Run]}, or a problem when quorvel fails on this drive."""
    results = {}
    for _ in range(runs):
        for name, run in peers.runs() + drive.extra_runs():
            results.setdefault(name, []).append(run())
        for name, way in WAYS:
            drive.prepare()
            run, code, output = way([quorvel] + drive.arguments(), drive.cwd())
            if code != 0:
                tail = output[-400:].decode("utf-8", "replace")
                return None, f"{name}: exit code {code}; the screen ended with: {tail!r}"
            new, backup = drive.result()
            if backup != drive.config or new != expected_config(drive.config):
                return None, f"{name}: the run did not leave CONFIG.SYS and CONFIG.TRP as expected"
            results.setdefault(name, []).append(run)
    return results, None


def peak_memory_kib(drive, quorvel):
    """quorvel's largest resident set in one more run with --keys, measured by GNU time: a child
    of this script would count the script's own memory from before it started the program."""
    if not os.path.exists(GNU_TIME):
        return None
    drive.prepare()
    r = subprocess.run([GNU_TIME, "-f", "%M", quorvel] + drive.arguments() +
                       ["--keys", "c{Enter}{Enter}{Enter}"], cwd=drive.cwd(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(r.stderr.split()[-1]) if r.returncode == 0 else None


def median(runs, field):
    return statistics.median(getattr(run, field) for run in runs)


def report(drive, results, lines, memory_kib):
    """Prints the table of one drive and size; returns the medians of quorvel in a terminal and
    of the peers as {name: (seconds, CPU seconds)}."""
    runs = len(results["cp"])
    print(f"{drive.name}: {lines} lines, {len(drive.config)} bytes, medians of {runs} runs")
    cp_time, cp_cpu = median(results["cp"], "seconds"), median(results["cp"], "cpu")
    print(f"  {'':24} {'time ms':>9} {'x cp':>6} {'CPU ms':>9} {'x cp':>6}")
    medians = {}
    for name, name_runs in results.items():
        t, cpu = median(name_runs, "seconds"), median(name_runs, "cpu")
        medians[name] = (t, cpu)
        print(f"  {name:24} {1000 * t:9.1f} {t / cp_time:6.1f} {1000 * cpu:9.1f} "
              f"{cpu / max(cp_cpu, 1e-6):6.1f}")
    q = medians["quorvel in a terminal"][0]
    verdicts = [f"{'faster' if q < medians[name][0] else 'slower'} than {name} in wall time"
                for name in ("sed", "awk")]
    print("  quorvel in a terminal: " + ", ".join(verdicts))
    prompt = median(results["quorvel in a terminal"], "prompt_seconds")
    print(f"  start to first prompt: {1000 * prompt:.1f} ms")
    if memory_kib is not None:
        print(f"  quorvel's largest resident set: {memory_kib / 1024:.1f} MB")
    return medians


def verdict(met):
    return "met" if met else "NOT met"


def goals(by_drive):
    """The goals, each with its figure, from {drive kind: {lines: medians}}."""
    print("goals (quorvel in a terminal):")
    directory, image = by_drive.get("directory", {}), by_drive.get("image", {})
    for lines, m in sorted(directory.items()):
        ratio = m["quorvel in a terminal"][1] / max(m["cp"][1], 1e-6)
        print(f"  directory, {lines} lines: CPU {ratio:.2f} x cp's (goal: at most "
              f"{DIRECTORY_CPU_GOAL}): {verdict(ratio <= DIRECTORY_CPU_GOAL)}")
        q = m["quorvel in a terminal"][0]
        ahead = all(q < m[name][0] for name in ("sed", "awk"))
        print(f"  directory, {lines} lines: wall {1000 * q:.1f} ms against sed "
              f"{1000 * m['sed'][0]:.1f} and awk {1000 * m['awk'][0]:.1f} (goal: ahead of both): "
              f"{verdict(ahead)}")
    for lines, m in sorted(image.items()):
        q_time, q_cpu = m["quorvel in a terminal"]
        if lines in directory:
            over = q_cpu / max(directory[lines]["quorvel in a terminal"][1], 1e-6)
            print(f"  image, {lines} lines: CPU {over:.2f} x the directory's (goal: at most "
                  f"{IMAGE_CPU_GOAL}): {verdict(over <= IMAGE_CPU_GOAL)}")
        way = q_time / m["mtools way"][0]
        print(f"  image, {lines} lines: wall {way:.2f} x the mtools way's (goal: at most "
              f"{MTOOLS_WAY_GOAL}): {verdict(way <= MTOOLS_WAY_GOAL)}")
    for kind, by_size in by_drive.items():
        if len(by_size) < 2:
            continue
        small, large = min(by_size), max(by_size)
        ratio = {n: by_size[n]["quorvel in a terminal"][1] / max(by_size[n]["cp"][1], 1e-6)
                 for n in (small, large)}
        growth = ratio[large] / ratio[small]
        print(f"  {kind}: CPU ratio to cp at {large} lines over the one at {small}: "
              f"{growth:.2f} (goal: at most {GROWTH_GOAL}): {verdict(growth <= GROWTH_GOAL)}")


def first_prompt(drive, quorvel, runs):
    """Median seconds from start to the drive prompt: the run is ended there with ESC."""
    times = []
    for _ in range(runs):
        drive.prepare()
        run, _, _ = run_in_terminal([quorvel] + drive.arguments(), drive.cwd(), keys=b"\x1b")
        if run.prompt_seconds is None:
            return None
        times.append(run.prompt_seconds)
    return statistics.median(times)


def dosbox_runs(coms, runs):
    """Seconds of a 10,000-line run of each QUORVEL.COM in DOSBox, taking turns; None for a COM
    whose run did not end as expected."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                    "dos"))
    from dosbox_session import Dosbox, XServer
    config = make_config(DOSBOX_LINES)
    batch = "@echo off\r\ncd \\TARPIN\r\necho started>C:\\STARTED.TXT\r\nQUORVEL.COM\r\n" \
            "echo done>C:\\DONE.TXT\r\nexit\r\n"
    times = {com: [] for com in coms}
    with XServer() as xserver:
        for _ in range(runs):
            for com in coms:
                drive = tempfile.mkdtemp(prefix="quorvel-bench-dosbox-")
                try:
                    os.makedirs(os.path.join(drive, "TARPIN"))
                    shutil.copy(com, os.path.join(drive, "TARPIN", "QUORVEL.COM"))
                    open(os.path.join(drive, "TARPIN", "TARPIN.SYS"), "wb").write(b"driver")
                    open(os.path.join(drive, "CONFIG.SYS"), "wb").write(config)
                    open(os.path.join(drive, "RUN.BAT"), "w", newline="").write(batch)
                    done = os.path.join(drive, "DONE.TXT")
                    with Dosbox(xserver, drive, "RUN.BAT") as dosbox:
                        deadline = time.monotonic() + 30
                        while not os.path.exists(os.path.join(drive, "STARTED.TXT")):
                            if time.monotonic() > deadline or not dosbox.running():
                                raise SystemExit(f"DOSBox did not start: {dosbox.output()}")
                            time.sleep(0.05)
                        time.sleep(0.5)  # the program reaches its drive prompt
                        start = time.perf_counter()
                        for key in ("c", "Return", "Return", "Return"):
                            dosbox.send_key(key)
                        deadline = time.monotonic() + DEADLINE_SECONDS
                        while not os.path.exists(done) and time.monotonic() < deadline:
                            time.sleep(0.01)
                        seconds = time.perf_counter() - start
                        dosbox.wait(30)
                    new = open(os.path.join(drive, "CONFIG.SYS"), "rb").read()
                    times[com].append(seconds if new == expected_config(config) else None)
                finally:
                    shutil.rmtree(drive, ignore_errors=True)
    return {com: None if None in t else statistics.median(t) for com, t in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("quorvel", nargs="?", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "quorvel"))
    parser.add_argument("--lines", default="100000,1000000",
                        help="sizes of CONFIG.SYS in lines, separated by commas")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--no-image", action="store_true", help="the directory drive only")
    parser.add_argument("--dosbox", nargs="*", metavar="COM", default=[],
                        help="QUORVEL.COM files to time in DOSBox")
    parser.add_argument("--dosbox-runs", type=int, default=3)
    args = parser.parse_args()
    quorvel = os.path.abspath(args.quorvel)
    sizes = [int(n) for n in args.lines.split(",")]
    images = not args.no_image and ImageDrive.available()
    if not args.no_image and not images:
        print("FAT32 image: not measured (mkfs.fat and mtools are needed: dosfstools, mtools)")
    by_drive = {}
    with tempfile.TemporaryDirectory(prefix="quorvel-bench-") as root:
        for lines in sizes:
            config = make_config(lines)
            folder = os.path.join(root, str(lines))
            drives = [DirectoryDrive(os.path.join(folder, "directory"), config)]
            if images:
                os.makedirs(os.path.join(folder, "image"))
                drives.append(ImageDrive(os.path.join(folder, "image"), config))
            peers = Peers(folder, config)
            for drive in drives:
                results, problem = measure(drive, peers, quorvel, args.runs)
                if results is None:
                    print(f"{drive.name}: not measured: {problem}")
                    continue
                memory = peak_memory_kib(drive, quorvel)
                kind = "image" if isinstance(drive, ImageDrive) else "directory"
                by_drive.setdefault(kind, {})[lines] = report(drive, results, lines, memory)
                sys.stdout.flush()
            shutil.rmtree(folder, ignore_errors=True)
        goals(by_drive)

        # Start to first prompt: the work before the first question, on volumes of two sizes.
        config = make_config(100)
        prompt_drives = [DirectoryDrive(os.path.join(root, "prompt", "directory"), config)]
        if images:
            for kib in (IMAGE_KIB, LARGE_IMAGE_KIB):
                folder = os.path.join(root, "prompt", str(kib))
                os.makedirs(folder)
                prompt_drives.append(ImageDrive(folder, config, kib))
        prompts = {}
        for drive in prompt_drives:
            prompts[drive.name] = first_prompt(drive, quorvel, args.runs)
        directory = prompts[prompt_drives[0].name]
        for name, seconds in prompts.items():
            if seconds is None:
                print(f"start to first prompt, {name}: no prompt seen")
            else:
                print(f"start to first prompt, {name}: {1000 * seconds:.1f} ms "
                      f"({seconds / directory:.1f} x the directory's; goal on images: at most "
                      f"{PROMPT_GOAL:.0f})")
        sys.stdout.flush()

    for com in args.dosbox:
        size = os.path.getsize(com)
        print(f"{com}: {size} bytes (goal: at most {COM_SIZE_GOAL})")
    if args.dosbox:
        for com, seconds in dosbox_runs(args.dosbox, args.dosbox_runs).items():
            shown = "did not finish as expected" if seconds is None else f"{seconds:.2f} s"
            print(f"DOSBox, {DOSBOX_LINES} lines, {com}: {shown} (median of {args.dosbox_runs})")


if __name__ == "__main__":
    main()
