"""Debian's own Linux kernel under QEMU as a test machine: FAT file systems mounted by Linux's real
vfat driver, with quorvel and busybox in an initramfs.

The kernel (linux-image-amd64's current package) and busybox-static are fetched with
`apt-get download` and unpacked with `dpkg-deb -x`, never installed on the host; what the machine
takes from them (the kernel, its modules for FAT mounts, busybox) stays in a cache directory,
where a second run finds it. The machine gets one raw disk (/dev/vda) of the caller's
making and one for its results (/dev/vdb, a tar archive once it has run), runs the caller's shell
script as root and powers off.
"""
import gzip
import glob
import hashlib
import io
import lzma
import os
import shlex
import shutil
import stat
import struct
import subprocess
import tarfile
import tempfile
import time

from dosbox_session import _terminate_with_parent as stop_with_parent

KERNEL_META_PACKAGE = "linux-image-amd64"
BUSYBOX_PACKAGE = "busybox-static"
# What a vfat mount needs: the driver, the code page of its short names and the character sets of
# its long names (the kernel's default is ascii; utf8 and iso8859-1 are the usual choices), the
# loop driver for volumes inside the disk, and the virtio disk itself.
MODULES = ["fat", "vfat", "nls_cp437", "nls_ascii", "nls_utf8", "nls_iso8859-1", "loop",
           "virtio_pci", "virtio_blk"]
RESULTS_BYTES = 64 << 20
STARTED = "quorvel linux machine: init started"
# A guest under KVM that works reaches /init within a few seconds; on some hosts it hangs in the
# kernel's early start instead, so it gets only this long before TCG takes over.
KVM_TRIAL_SECONDS = 10


class MachineMissing(Exception):
    """What keeps the machine from starting, in words for the test's report."""


# ---------------------------------------------------------------- packages, fetched and cached

def apt(*command, cwd=None):
    # Downloads go to the current directory; run as root, apt would otherwise try (and warn
    # about) dropping to its own user, who may not write there.
    return subprocess.run([command[0], "-o", "APT::Sandbox::User=root", *command[1:]]
                          if os.getuid() == 0 else list(command),
                          capture_output=True, text=True, timeout=600, cwd=cwd)


def update_package_lists():
    """A fresh machine (a CI container) may have no package lists yet: root reads them once."""
    if os.getuid() == 0:
        apt("apt-get", "update", "-qq")


def kernel_package():
    """The kernel package linux-image-amd64 depends on today (linux-image-6.1.0-N-amd64)."""
    for attempt in range(2):
        done = apt("apt-cache", "depends", KERNEL_META_PACKAGE)
        for line in done.stdout.splitlines():
            name = line.split(":", 1)[-1].strip()
            if line.strip().startswith("Depends:") and name.startswith("linux-image-"):
                return name
        if attempt == 0:
            update_package_lists()
    raise MachineMissing(f"apt-cache knows no {KERNEL_META_PACKAGE}: {done.stderr.strip()}")


def download(directory, package):
    """The package's .deb, downloaded into `directory`."""
    for attempt in range(2):
        done = apt("apt-get", "download", package, cwd=directory)
        if done.returncode == 0:
            break
        if attempt == 0:
            update_package_lists()
    else:
        raise MachineMissing(f"apt-get download {package} failed: {done.stderr.strip()}")
    found = glob.glob(os.path.join(directory, package + "_*.deb"))
    if len(found) != 1:
        raise MachineMissing(f"apt-get download {package} left no single .deb in {directory}")
    return found[0]


def unpacked(directory, package):
    """The files of the package, downloaded and unpacked with dpkg-deb -x below `directory`."""
    deb = download(directory, package)
    files = os.path.join(directory, package)
    subprocess.run(["dpkg-deb", "-x", deb, files], check=True, timeout=600)
    return files


def cached(cache, name, prepare):
    """The directory `name` in the cache; made by prepare(directory) the first time. Only what
    the machine takes from a package is kept, not the package itself (the kernel's is hundreds of
    megabytes unpacked)."""
    kept = os.path.join(cache, name)
    if not os.path.isdir(kept):
        with tempfile.TemporaryDirectory(dir=cache) as scratch:
            made = os.path.join(scratch, "made")
            os.makedirs(made)
            prepare(scratch, made)
            os.rename(made, kept)
    return kept


def prepare_kernel(scratch, made):
    """The kernel and the modules MODULES needs, in load order (modules/order)."""
    files = unpacked(scratch, kernel_package())
    roots = glob.glob(os.path.join(files, "lib", "modules", "*"))
    kernels = glob.glob(os.path.join(files, "boot", "vmlinuz-*"))
    if len(roots) != 1 or len(kernels) != 1:
        raise MachineMissing("the kernel package holds no single kernel with its modules")
    shutil.copy(kernels[0], os.path.join(made, "vmlinuz"))
    os.makedirs(os.path.join(made, "modules"))
    modules = kernel_modules(roots[0], MODULES)
    for name, data in modules:
        with open(os.path.join(made, "modules", name + ".ko"), "wb") as f:
            f.write(data)
    with open(os.path.join(made, "modules", "order"), "w") as f:
        f.write("".join(name + "\n" for name, _ in modules))


def prepare_busybox(scratch, made):
    files = unpacked(scratch, BUSYBOX_PACKAGE)
    shutil.copy(os.path.join(files, "bin", "busybox"), made)


# ---------------------------------------------------------------- the kernel and its modules

def module_bytes(path):
    with open(path, "rb") as f:
        data = f.read()
    return lzma.decompress(data) if path.endswith(".xz") else data


def module_dependencies(data):
    """The names in the `depends=` line of a module's .modinfo section (the package carries no
    modules.dep)."""
    for field in data.split(b"\0"):
        if field.startswith(b"depends="):
            return [d for d in field[len(b"depends="):].decode().split(",") if d]
    return []


def kernel_modules(modules_root, wanted):
    """(name, bytes) of each module `wanted` needs that is not built in, dependencies first."""
    builtin_path = os.path.join(modules_root, "modules.builtin")
    builtin = set()
    if os.path.exists(builtin_path):
        for line in open(builtin_path):
            builtin.add(os.path.basename(line.strip()).split(".ko")[0].replace("-", "_"))
    files = {}
    for path in glob.glob(os.path.join(modules_root, "kernel", "**", "*.ko*"), recursive=True):
        files[os.path.basename(path).split(".ko")[0].replace("-", "_")] = path
    ordered, seen = [], set()

    def add(name):
        key = name.replace("-", "_")
        if key in seen or key in builtin:
            return
        seen.add(key)
        if key not in files:
            raise MachineMissing(f"the kernel package has no module {name}")
        data = module_bytes(files[key])
        for dependency in module_dependencies(modinfo(data)):
            add(dependency)
        ordered.append((key, data))

    for name in wanted:
        add(name)
    return ordered


def modinfo(data):
    """A module's .modinfo section, found through the ELF64 section headers."""
    if data[:5] != b"\x7fELF\x02":
        raise MachineMissing("a kernel module that is no 64-bit ELF file")
    table, = struct.unpack_from("<Q", data, 0x28)
    size, count, names = struct.unpack_from("<HHH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQ", data, table + i * size) for i in range(count)]
    name_offset = sections[names][4]
    for name, _, _, _, offset, length in sections:
        end = data.index(b"\0", name_offset + name)
        if data[name_offset + name:end] == b".modinfo":
            return data[offset:offset + length]
    return b""


# ---------------------------------------------------------------- the initramfs

class Cpio:
    """A "newc" cpio archive, as the kernel unpacks an initramfs."""

    def __init__(self):
        self.out = io.BytesIO()
        self.inode = 1
        self.directories = set()

    def _entry(self, name, mode, data=b""):
        fields = [self.inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name) + 1, 0]
        self.inode += 1
        self.out.write(b"070701" + b"".join(b"%08X" % f for f in fields))
        self.out.write(name.encode() + b"\0")
        self.out.write(bytes(-self.out.tell() % 4))
        self.out.write(data)
        self.out.write(bytes(-self.out.tell() % 4))

    def directory(self, path):
        path = path.strip("/")
        if not path or path in self.directories:
            return
        self.directory(os.path.dirname(path))
        self.directories.add(path)
        self._entry(path, stat.S_IFDIR | 0o755)

    def file(self, path, data, mode=0o755):
        path = path.strip("/")
        self.directory(os.path.dirname(path))
        self._entry(path, stat.S_IFREG | mode, data)

    def symlink(self, path, target):
        path = path.strip("/")
        self.directory(os.path.dirname(path))
        self._entry(path, stat.S_IFLNK | 0o777, target.encode())

    def packed(self):
        self._entry("TRAILER!!!", 0)
        return gzip.compress(self.out.getvalue(), compresslevel=1)


def shared_libraries(program):
    """The files the dynamic loader maps for `program` (ldd's list), the loader among them."""
    done = subprocess.run(["ldd", program], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:  # a static program
        return []
    paths = []
    for line in done.stdout.splitlines():
        words = line.split()
        if "=>" in words and len(words) > words.index("=>") + 1:
            paths.append(words[words.index("=>") + 1])
        elif words and words[0].startswith("/"):
            paths.append(words[0])
    return [p for p in paths if os.path.isabs(p)]


INIT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
echo "{started}" >/dev/console
for module in $(cat /modules/order); do
  insmod /modules/$module.ko || echo "insmod $module failed"
done
mdev -s
mkdir -p /results
sh /run.sh >/results/run.log 2>&1
echo $? >/results/run.status
tar -cf /dev/vdb -C /results .
sync
poweroff -f
"""


def initramfs(cache, programs, script):
    """The machine's initramfs: busybox, the kernel's modules, `programs` (host path -> path in
    the machine, with their shared libraries at the same paths) and `script` as /run.sh."""
    # A new list of modules makes a new kernel directory.
    modules_key = hashlib.sha256(" ".join(MODULES).encode()).hexdigest()[:12]
    kernel = cached(cache, "kernel-" + modules_key, prepare_kernel)
    busybox = cached(cache, "busybox", prepare_busybox)
    archive = Cpio()
    for directory in ("dev", "proc", "sys", "tmp", "mnt"):
        archive.directory(directory)
    archive.file("bin/busybox", open(os.path.join(busybox, "busybox"), "rb").read())
    archive.file("init", INIT.format(started=STARTED).encode())
    for name in sorted(os.listdir(os.path.join(kernel, "modules"))):
        data = open(os.path.join(kernel, "modules", name), "rb").read()
        archive.file(f"modules/{name}", data, 0o644)
    libraries = set()
    for host, inside in programs.items():
        archive.file(inside, open(host, "rb").read())
        libraries.update(shared_libraries(host))
    for library in sorted(libraries):
        archive.file(library, open(os.path.realpath(library), "rb").read())
    archive.file("run.sh", script.encode(), 0o644)
    return os.path.join(kernel, "vmlinuz"), archive.packed()


# ---------------------------------------------------------------- FAT volumes on the machine's disk

MEGABYTE = 1 << 20


def copy_sparsely(path, disk, offset, block=64 << 10):
    """The file at `path` written into `disk` from `offset` on, with its blocks of zeros left as
    holes: a fresh volume image is mostly zeros, and the disk holds hundreds of them."""
    with open(path, "rb") as f:
        while data := f.read(block):
            if data.count(0) != len(data):
                disk.seek(offset)
                disk.write(data)
            offset += len(data)


def lay_out_disk(path, runs):
    """Puts the images of every run (its `c` and `b`, either may be None) on one disk, each at a
    megabyte boundary, and notes where in the run's `c_offset` and `b_offset`."""
    offset = 0
    with open(path, "wb") as disk:
        for run in runs:
            for letter in ("c", "b"):
                image = getattr(run, letter)
                if image is None:
                    continue
                setattr(run, letter + "_offset", offset)
                copy_sparsely(image.path, disk, offset)
                offset += -(-os.path.getsize(image.path) // MEGABYTE) * MEGABYTE
        disk.truncate(offset)


def take_back_images(path, runs):
    """Each image as the machine left it, copied out of the disk."""
    with open(path, "rb") as disk:
        for run in runs:
            for letter in ("c", "b"):
                image = getattr(run, letter)
                if image is None:
                    continue
                size = os.path.getsize(image.path)
                disk.seek(getattr(run, letter + "_offset"))
                with open(image.path, "wb") as f:
                    f.write(disk.read(size))


def mount_lines(loop, offset, mount, point):
    """Shell lines that mount the volume at `offset` of the disk on `point` with the vfat driver;
    `mount` is its options, or "defaults"."""
    options = [] if mount == "defaults" else ["-o", mount]
    return [f"mkdir -p {point}",
            f"losetup -o {offset} {loop} /dev/vda",
            shlex.join(["mount", "-t", "vfat", *options, loop, point])]


# ---------------------------------------------------------------- running the machine

def qemu_command(kernel, initrd, disk, results, log, accelerator):
    command = ["qemu-system-x86_64", "-kernel", kernel, "-initrd", initrd,
               "-append", "console=ttyS0 panic=-1 quiet", "-nographic", "-monitor", "none",
               "-serial", f"file:{log}", "-no-reboot", "-m", "1024", "-smp", "2", "-nic", "none",
               "-drive", f"file={disk},format=raw,if=virtio,cache=unsafe",
               "-drive", f"file={results},format=raw,if=virtio,cache=unsafe"]
    if accelerator == "kvm":
        return command + ["-accel", "kvm", "-cpu", "host"]
    return command + ["-accel", "tcg", "-cpu", "max"]


def kvm_usable():
    return os.access("/dev/kvm", os.R_OK | os.W_OK)


def boot(kernel, initrd, disk, results, log, seconds, accelerator):
    """Runs the machine to its power-off; False when under KVM it never reached /init (then
    TCG is to run it)."""
    if os.path.exists(log):
        os.remove(log)
    process = subprocess.Popen(qemu_command(kernel, initrd, disk, results, log, accelerator),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, preexec_fn=stop_with_parent)
    started = time.monotonic()
    try:
        while process.poll() is None:
            elapsed = time.monotonic() - started
            if accelerator == "kvm" and elapsed > KVM_TRIAL_SECONDS and STARTED not in \
                    read_log(log):
                return False
            if elapsed > seconds:
                raise TimeoutError(f"the machine did not power off within {seconds} s:\n" +
                                   read_log(log)[-3000:])
            time.sleep(0.1)
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
    if process.returncode != 0 and accelerator == "kvm" and STARTED not in read_log(log):
        return False  # KVM refused to start the guest at all
    if process.returncode != 0:
        raise RuntimeError(f"QEMU ended with {process.returncode}: " +
                           process.stderr.read().decode(errors="replace"))
    return True


def read_log(log):
    try:
        return open(log, "rb").read().decode(errors="replace")
    except OSError:
        return ""


def run(cache, programs, script, disk, seconds):
    """Boots the machine once on `disk` with `script` as its work: returns {name: bytes} of what
    the script left in /results (its output in run.log, its status in run.status), the
    accelerator that ran it and the console log."""
    if shutil.which("qemu-system-x86_64") is None:
        raise MachineMissing("no qemu-system-x86_64 (tools/test.sh installs qemu-system-x86)")
    os.makedirs(cache, exist_ok=True)
    kernel, packed = initramfs(cache, programs, script)
    work = os.path.dirname(os.path.abspath(disk))
    initrd = os.path.join(work, "initrd.cpio.gz")
    with open(initrd, "wb") as f:
        f.write(packed)
    results = os.path.join(work, "results.tar")
    log = os.path.join(work, "console.log")
    # Once KVM has hung here, the next runs go straight to TCG.
    kvm_hangs = os.path.join(cache, "kvm-hangs")
    accelerators = ["tcg"]
    if kvm_usable() and not os.path.exists(kvm_hangs):
        accelerators.insert(0, "kvm")
    for accelerator in accelerators:
        with open(results, "wb") as f:
            f.truncate(RESULTS_BYTES)
        if boot(kernel, initrd, disk, results, log, seconds, accelerator):
            break
        open(kvm_hangs, "w").write("a guest under KVM never reached /init on this host\n")
    found = {}
    with tarfile.open(results) as archive:
        for member in archive.getmembers():
            if member.isfile():
                found[os.path.normpath(member.name)] = archive.extractfile(member).read()
    if "run.status" not in found:
        raise RuntimeError("the machine left no results:\n" + read_log(log)[-3000:])
    return found, accelerator, read_log(log)
