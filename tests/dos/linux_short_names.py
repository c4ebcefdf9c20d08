"""The card's own short names on Linux's vfat driver: the driver line quorvel writes names the
directory by the short name the volume gave it, which quorvel reads from the driver.

Two long-named directories are made inside the machine, the driver's first, so that the driver
names it TARPIN~1 (or, under nonumtail, TARPIN-I without a tail), while the byte order of the
long names, which quorvel's own aliases follow, would make it TARPIN~2. quorvel starts in that
directory, without --start, and installs; mtools then reads on the host which short name the
directory has and what CONFIG.SYS holds.
"""
import os
import re
import subprocess
from dataclasses import dataclass

import freedos_machine
import linux_machine
import linux_runs

DRIVER_DIRECTORY = "tarpin-install-2024"
OTHER_DIRECTORY = "tarpin-install-2023"  # made second: by byte order it comes first
OLD_CONFIG = b"FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n"


@dataclass
class ShortNameRun:
    number: int
    mount: str
    c: freedos_machine.Image = None
    b: freedos_machine.Image = None  # a run of the machine has a B: or not; this one has not
    c_offset: int = 0
    b_offset: int = 0

    @property
    def title(self):
        return f"the driver line names the volume's own short name [{self.mount}]"

    def make_images(self, work):
        self.c = linux_runs.fat16_volume(os.path.join(work, f"{self.number}-C.img"),
                                          [("CONFIG.SYS", OLD_CONFIG, 0)])

    def lines(self, lane):
        loop, _ = linux_runs.loop_devices(lane)
        point = f"/mnt/{self.number}/c"
        driver = f"{point}/{DRIVER_DIRECTORY}"
        return [*linux_machine.mount_lines(loop, self.c_offset, self.mount, point),
                f"mkdir {driver} {point}/{OTHER_DIRECTORY}",
                f"printf driver >{driver}/TARPIN.SYS",
                linux_runs.quorvel_line(self.number, driver,
                                         ["/quorvel", "--drive", f"C={point}",
                                          "--keys", "c{Enter}{Enter}"]),
                f"umount {point} && losetup -d {loop}"]

    def judge(self, results, build, work):
        found = []
        status, printed, errors = linux_runs.quorvel_results(results, self.number)
        if status != "0":
            found.append(f"quorvel ended with {status or 'nothing'}, not 0: {errors}{printed}")
        if errors:
            found.append("standard error: " + errors)
        found += linux_runs.fsck_faults("C", self.c)
        short = short_name(self.c, DRIVER_DIRECTORY)
        config = self.c.read().get("CONFIG.SYS", (b"", 0))[0]
        line = f"Device=C:\\{short}\\TARPIN.SYS".encode()
        # The parameters follow the path after a blank, an empty field too.
        if line not in [written.rstrip(b" ") for written in config.split(b"\r\n")]:
            found.append(f"CONFIG.SYS has no line {line!r}: {config!r}")
        return found


def short_name(image, long_name):
    """The short name mtools lists for the root entry `long_name`."""
    listing = subprocess.run(["mdir", "-i", image.mtools, "::/"], capture_output=True,
                             timeout=60).stdout.decode("cp437")
    for line in listing.splitlines():
        match = re.match(r"(\S+)\s+(\S*)\s*<DIR>.*\s" + re.escape(long_name) + "$", line)
        if match:
            return ".".join(part for part in match.groups() if part)
    raise RuntimeError(f"mdir lists no {long_name}:\n{listing}")


def runs(first_number, mounts):
    return [ShortNameRun(first_number + n, mount) for n, mount in enumerate(mounts)]
