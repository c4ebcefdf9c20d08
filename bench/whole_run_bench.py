#!/usr/bin/env python3
"""Measures a whole run of quorvel over a large CONFIG.SYS next to `cp` of the same file, in the
same run, and prints the ratio (goal: within 5 times the time of cp). Run by hand:

    bench/whole_run_bench.py [--lines N] [--runs N] [path/to/quorvel]   (default: build/quorvel)

quorvel is started from C:\\TARPIN and answers "C", Enter, Enter, Enter (drive C, the suggested
position, the parameters found) in two ways: in a pseudo-terminal of 80x25, as a user runs it,
and with --keys, without a terminal. The time of a run is from starting the process to its end;
cp, started as a shell starts it, copies the same CONFIG.SYS into a new file. Runs of cp and
quorvel take turns, so that both see the same load of the machine, and the medians are compared,
as wall-clock time and as CPU time. The run is made on a directory drive and on a FAT disk image
(made with mkfs.fat and filled with mtools), each time on a fresh copy of the drive.
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

DEADLINE_SECONDS = 60.0
GOAL_RATIO = 5.0


def make_config(lines):
    """A configuration whose driver line is the last one: the scan reads every line and the
    rewrite moves the driver line across the whole file."""
    text = [b"FILES=30\r\n", b"DEVICE=C:\\DOS\\HIMEM.SYS\r\n"]
    text += [b"REM line %d of a long configuration, kept as it is\r\n" % i for i in range(3, lines)]
    text.append(b"DEVICE=C:\\TARPIN\\TARPIN.SYS /X\r\n")
    return b"".join(text)


def run_in_terminal(argv, cwd, answer_prompt):
    """Runs a program in a fresh pseudo-terminal of 80x25 until it ends. With `answer_prompt`,
    the keys of a whole run are typed once quorvel asks for the drive. Returns (seconds, user
    CPU, system CPU, exit code, terminal output)."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_")}
            env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8"})
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    output = b""
    keys_sent = not answer_prompt
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the terminal's other side is closed: the program has ended
            break
        if not chunk:
            break
        output += chunk
        # The keys go in once quorvel reads the terminal raw, that is once it asks for the drive;
        # the rest of the answers wait in the keyboard buffer as typed-ahead keys.
        if not keys_sent and b"(A..C):" in output:
            os.write(fd, b"c\r\r\r")
            keys_sent = True
    else:
        os.kill(pid, 9)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.perf_counter() - start
    os.close(fd)
    return seconds, usage.ru_utime, usage.ru_stime, os.waitstatus_to_exitcode(status), output


def run_cp(source, target):
    """cp as a shell starts it (quorvel's pseudo-terminal costs a few milliseconds more to set
    up, which counts against quorvel). Returns (seconds, CPU seconds)."""
    if os.path.exists(target):
        os.unlink(target)
    start = time.perf_counter()
    process = subprocess.Popen(["cp", source, target])
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit("cp failed")
    return seconds, usage.ru_utime + usage.ru_stime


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


class ImageDrive:
    name = "FAT image"

    def __init__(self, root, config):
        self.root = root
        self.image = os.path.join(root, "c.img")
        self.config = config
        self.config_file = os.path.join(root, "CONFIG.SYS")
        with open(self.config_file, "wb") as f:
            f.write(config)
        with open(os.path.join(root, "TARPIN.SYS"), "wb") as f:
            f.write(b"driver")

    @staticmethod
    def available():
        return shutil.which("mkfs.fat") is not None and shutil.which("mcopy") is not None

    def prepare(self):
        if os.path.exists(self.image):
            os.unlink(self.image)
        # Room for CONFIG.SYS three times over: the old one, the new one and the backup.
        kib = max(4 * len(self.config) // 1024, 32768)
        subprocess.run(["mkfs.fat", "-F", "16", "-C", self.image, str(kib)], check=True,
                       stdout=subprocess.DEVNULL)
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        subprocess.run(["mmd", "-i", self.image, "::TARPIN"], check=True, env=env)
        subprocess.run(["mcopy", "-i", self.image, self.config_file, "::CONFIG.SYS"], check=True,
                       env=env)
        subprocess.run(["mcopy", "-i", self.image, os.path.join(self.root, "TARPIN.SYS"),
                        "::TARPIN/TARPIN.SYS"], check=True, env=env)

    def arguments(self):
        return ["--drive", "C=" + self.image, "--start", "C:\\TARPIN"]

    def cwd(self):
        return self.root

    def result(self):
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")

        def read(name):
            r = subprocess.run(["mtype", "-i", self.image, "::" + name], capture_output=True,
                               env=env)
            return r.stdout if r.returncode == 0 else None
        return read("CONFIG.SYS"), read("CONFIG.TRP")


def expected_config(config):
    """The file the run makes: the driver line, as the program writes it, moved to the first
    DEVICE line's place."""
    lines = config.split(b"\r\n")[:-1]
    lines.pop()
    lines.insert(1, b"Device=C:\\TARPIN\\TARPIN.SYS /X")
    return b"".join(line + b"\r\n" for line in lines)


def run_scripted(argv, cwd):
    """quorvel without a terminal, typing the keys of a script (--keys); the same result as
    run_in_terminal."""
    start = time.perf_counter()
    process = subprocess.Popen(argv + ["--keys", "c{Enter}{Enter}{Enter}"], cwd=cwd,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage.ru_utime, usage.ru_stime, process.returncode, output


def run_scripted_start(program):
    start = time.perf_counter()
    subprocess.run([program], check=True)
    return time.perf_counter() - start


# How quorvel is run: as a user in a terminal, and with a key script and no terminal.
WAYS = [
    ("in a terminal", lambda argv, cwd: run_in_terminal(argv, cwd, True)),
    ("with --keys", run_scripted),
]


def measure(drive, quorvel, runs):
    """Runs of cp and of quorvel in each way, taking turns. For each way the quorvel runs
    (seconds, (user, system) CPU) and those of cp (seconds, CPU), or a problem when quorvel
    cannot use this kind of drive."""
    results = {name: ([], []) for name, _ in WAYS}
    with tempfile.TemporaryDirectory(prefix="quorvel-bench-cp-") as cp_root:
        source = os.path.join(cp_root, "CONFIG.SYS")
        with open(source, "wb") as f:
            f.write(drive.config)
        copy_target = os.path.join(cp_root, "COPY.SYS")
        for _ in range(runs):
            for name, run in WAYS:
                drive.prepare()
                results[name][1].append(run_cp(source, copy_target))
                seconds, user, system, code, output = run([quorvel] + drive.arguments(),
                                                          drive.cwd())
                if code != 0:
                    tail = output[-400:].decode("utf-8", "replace")
                    return None, f"{name}: exit code {code}; the screen ended with: {tail!r}"
                new, backup = drive.result()
                if backup != drive.config or new != expected_config(drive.config):
                    return None, f"{name}: the run did not leave CONFIG.SYS and CONFIG.TRP as expected"
                results[name][0].append((seconds, (user, system)))
    return results, None


def report(name, results, lines, size):
    runs = len(next(iter(results.values()))[0])
    print(f"{name}: {lines} lines, {size} bytes, medians of {runs} runs")
    for way, (quorvel_runs, cp_runs) in results.items():
        q = statistics.median(seconds for seconds, _ in quorvel_runs)
        c = statistics.median(seconds for seconds, _ in cp_runs)
        user = statistics.median(u for _, (u, _) in quorvel_runs)
        system = statistics.median(s for _, (_, s) in quorvel_runs)
        q_cpu = statistics.median(u + s for _, (u, s) in quorvel_runs)
        c_cpu = statistics.median(cpu for _, cpu in cp_runs)
        verdict = "within the goal" if q <= GOAL_RATIO * c else "over the goal"
        print(f"  quorvel {way}:")
        print(f"    time: quorvel {1000 * q:.1f} ms, cp {1000 * c:.1f} ms: ratio {q / c:.1f} "
              f"(goal: at most {GOAL_RATIO:.0f}; {verdict})")
        # On a busy machine a process also waits for a processor; the CPU time it used does not
        # include that wait.
        print(f"    CPU:  quorvel {1000 * q_cpu:.1f} ms ({1000 * user:.1f} user, "
              f"{1000 * system:.1f} system), cp {1000 * c_cpu:.1f} ms: ratio "
              f"{q_cpu / max(c_cpu, 1e-6):.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("quorvel", nargs="?", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "quorvel"))
    parser.add_argument("--lines", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    quorvel = os.path.abspath(args.quorvel)
    config = make_config(args.lines)
    # What starting a process costs here, in each way; it is part of every time below.
    true = shutil.which("true")
    in_terminal = statistics.median(
        run_in_terminal([true], "/", False)[0] for _ in range(args.runs))
    scripted = statistics.median(run_scripted_start(true) for _ in range(args.runs))
    print(f"starting {true}: {1000 * in_terminal:.1f} ms in a pseudo-terminal, "
          f"{1000 * scripted:.1f} ms as a shell starts it")
    with tempfile.TemporaryDirectory(prefix="quorvel-bench-") as root:
        drives = [DirectoryDrive(os.path.join(root, "directory"), config)]
        if ImageDrive.available():
            os.makedirs(os.path.join(root, "image"))
            drives.append(ImageDrive(os.path.join(root, "image"), config))
        else:
            print("FAT image: not measured (mkfs.fat and mcopy are needed: dosfstools, mtools)")
        for drive in drives:
            results, problem = measure(drive, quorvel, args.runs)
            if results is None:
                print(f"{drive.name}: not measured: {problem}")
            else:
                report(drive.name, results, args.lines, len(config))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
