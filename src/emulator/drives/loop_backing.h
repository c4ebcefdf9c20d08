// Which loop device an image file backs. A loop device reads and writes its file behind every
// lock, so while one is attached (often with a file system mounted from it) the image is in use
// as a mounted device is.
#ifndef QUORVEL_EMULATOR_LOOP_BACKING_H
#define QUORVEL_EMULATOR_LOOP_BACKING_H

#include <string>

namespace emulator::dos {

// The loop device ("/dev/loop0") whose backing file is the file at `path` (the same device and
// inode, under whatever name the loop device knows it); empty when none is, or the file cannot be
// found.
std::string loop_device_backed_by(const std::string& path);

// Where the loop devices are listed: /sys/block. Tests give a directory of their own.
std::string loop_device_backed_by(const std::string& path, const std::string& block_devices);

}  // namespace emulator::dos

#endif
