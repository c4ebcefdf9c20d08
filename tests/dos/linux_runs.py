"""What every run of quorvel on the Linux machine shares: its C: volume, its loop devices, the
shell line that runs quorvel and what it leaves, and the machine's script of many runs.

A run is a record with `number`, `title`, its images `c` and `b` (either may be None) with their
`c_offset` and `b_offset` on the machine's disk, and three steps: `make_images(work)` before the
machine starts, `lines(lane)` (its shell lines there) and `judge(results, build, work)` after,
which gives what it found wrong.
"""
import shlex

import freedos_machine

QUORVEL_SECONDS = 60
C_KILOBYTES = 4096  # FAT16 with 512-byte clusters: over 8000 clusters, more than FAT12 can count


def fat16_volume(path, entries):
    image = freedos_machine.Image(path)
    freedos_machine.run("mkfs.fat", "-F", "16", "-s", "1", "-C", path, str(C_KILOBYTES))
    image.put(entries)
    return image


def loop_devices(lane):
    """C:'s and B:'s loop device in a lane: each lane of the machine's runs has its own."""
    return f"/dev/loop{2 * lane}", f"/dev/loop{2 * lane + 1}"


def quorvel_line(number, directory, command):
    """The shell line that runs quorvel from `directory`, leaving its exit code, standard output
    and standard error in /results."""
    out = f"/results/{number}"
    # A run that hangs ends with SIGTERM's 143 instead of keeping the machine running. busybox's
    # timeout leaves a watcher behind for a while, so it starts outside the mounted volume, which
    # the watcher would hold busy.
    inner = f"cd {shlex.quote(directory)} && exec {shlex.join(command)}"
    return (f"(cd / && timeout {QUORVEL_SECONDS} sh -c {shlex.quote(inner)} </dev/null "
            f">{out}.out 2>{out}.err; echo $? >{out}.status)")


def quorvel_results(results, number):
    """Exit code, standard output and standard error of run `number` (empty when missing)."""
    def text(suffix):
        return results.get(f"{number}.{suffix}", b"").decode(errors="replace")
    return text("status").strip(), text("out"), text("err")


def fsck_faults(letter, image):
    report = image.fsck()
    return [f"fsck.fat -n on {letter}: finds faults:\n{report}"] if report else []


def machine_script(runs, lanes=2):
    """Runs in `lanes` at a time (the machine has two processors)."""
    script = []
    for lane in range(lanes):
        lines = [line for run in runs[lane::lanes] for line in run.lines(lane)]
        script.append("(\n" + "\n".join(lines) + "\n) &")
    return "\n".join(script) + "\nwait\nsync\n"
