#!/usr/bin/env python3
"""What waiting for a key costs a virtual PC's host, run by hand: QUORVEL.COM on FreeDOS under
QEMU, next to FreeCOM's own prompt on the same machine (the yardstick).

  - host CPU used by the QEMU process while QUORVEL.COM waits at the drive prompt and in the
    parameter field (goal: at most 2 % of a core), and while FreeCOM waits at its prompt;
  - key response: the time from a key sent through QEMU's monitor to its character in video
    memory, in QUORVEL.COM's parameter field and at FreeCOM's prompt (goal: no slower than
    FreeCOM, which polls the keyboard without pause).

    bench/freedos_idle_bench.py [BUILD_DIR] [--cpu 486] [--seconds N]   (default: build, 10 s)
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dos"))
import freedos_machine  # noqa: E402

KEYS_TIMED = 20
PAUSE_BEFORE_KEY = 0.3  # seconds of waiting before each timed key, so that every key ends a wait
CPU_GOAL = 0.02


def cpu_seconds(pid):
    """CPU time of a process with all its threads so far (QEMU runs the guest in a thread of its
    own, which the main thread's schedstat leaves out)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(machine, seconds):
    time.sleep(1)  # let the screen settle after the last key
    start_cpu, start = cpu_seconds(machine.process.pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(machine.process.pid) - start_cpu) / (time.monotonic() - start)


def key_response(machine):
    """Seconds from a key to its 'x' on the screen, KEYS_TIMED times."""
    times = []
    for _ in range(KEYS_TIMED):
        time.sleep(PAUSE_BEFORE_KEY)
        before = machine.text().count("x")
        start = time.monotonic()
        machine.key("x")
        while machine.text().count("x") == before:
            if time.monotonic() - start > 5:
                raise TimeoutError("a key never reached the screen")
        times.append(time.monotonic() - start)
    return times


def boot(build, work, shell, cpu):
    """freedos_machine's own set-up: C:\\TARPIN with the driver, QUORVEL.COM or FreeCOM's prompt."""
    repository = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    floppy = freedos_machine.find_floppy(repository)
    if floppy is None:
        raise SystemExit("no FreeDOS boot floppy: see find_floppy in tests/dos/freedos_machine.py")
    autoexec = "@ECHO OFF\nC:\nCD \\TARPIN\n" + \
        ("PROMPT READY$G\n" if shell else "A:\\QUORVEL.COM\nA:\\QEMUEXIT.COM\n")
    freedos_machine.boot_floppy(work, floppy, autoexec,
                                [os.path.join(build, n) for n in ("QUORVEL.COM", "QEMUEXIT.COM")])
    freedos_machine.make_hard_disk(
        os.path.join(work, "C.img"),
        [("TARPIN", None, 0), ("TARPIN\\TARPIN.SYS", b"driver", 0x20),
         ("CONFIG.SYS", b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n", 0x20)])
    return freedos_machine.Machine(work, os.path.join(work, "A.img"),
                                   os.path.join(work, "C.img"), cpu=cpu)


def milliseconds(times):
    return f"{statistics.median(times) * 1000:.1f} ms median, {max(times) * 1000:.1f} ms at most"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--cpu", help="QEMU's -cpu, for example 486")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    missing = freedos_machine.missing_tools()
    if missing:
        raise SystemExit("missing: " + ", ".join(missing))

    with tempfile.TemporaryDirectory(prefix="quorvel-idle-bench-") as work:
        os.makedirs(os.path.join(work, "freecom"))
        machine = boot(args.build, os.path.join(work, "freecom"), True, args.cpu)
        try:
            machine.wait_for_text("READY>")
            freecom_cpu = cpu_share(machine, args.seconds)
            freecom_keys = key_response(machine)
        finally:
            machine.stop()

        os.makedirs(os.path.join(work, "quorvel"))
        machine = boot(args.build, os.path.join(work, "quorvel"), False, args.cpu)
        try:
            machine.wait_for_text("(A..C)")
            prompt_cpu = cpu_share(machine, args.seconds)
            machine.key("c")
            machine.key("enter")
            machine.wait_for_text("Parameters for")
            field_cpu = cpu_share(machine, args.seconds)
            quorvel_keys = key_response(machine)
        finally:
            machine.stop()

    print(f"FreeDOS under QEMU ({args.cpu or 'its default CPU'}): host CPU of the QEMU process "
          f"over {args.seconds:.0f} s (goal for QUORVEL.COM: at most {CPU_GOAL:.0%} of a core)")
    print(f"  FreeCOM's prompt (yardstick)        {freecom_cpu:6.1%}")
    print(f"  QUORVEL.COM at the drive prompt     {prompt_cpu:6.1%}")
    print(f"  QUORVEL.COM in the parameter field  {field_cpu:6.1%}")
    print(f"key to screen, {KEYS_TIMED} keys, each after {PAUSE_BEFORE_KEY} s of waiting")
    print(f"  FreeCOM's prompt (yardstick)        {milliseconds(freecom_keys)}")
    print(f"  QUORVEL.COM in the parameter field  {milliseconds(quorvel_keys)}")
    met = max(prompt_cpu, field_cpu) <= CPU_GOAL
    print("CPU goal met" if met else "CPU goal NOT met")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
