// Whether the host refuses every write to a path whatever its permission bits say: the file
// system it lies on is mounted read-only (a read-only bind mount, a card mounted with -o ro), or,
// for a block device, the device itself is read-only (a card with its lock switch on). Root is
// refused as everyone else is, so this holds for root too.
#ifndef QUORVEL_HOST_IO_READ_ONLY_HOST_H
#define QUORVEL_HOST_IO_READ_ONLY_HOST_H

#include <string>

namespace host_io {

enum class ReadOnlyHost {
  no,           // writes may go through (as far as the file system and the device say)
  file_system,  // the file system that holds the path is mounted read-only
  device,       // the block device at the path is read-only
};

ReadOnlyHost read_only_host(const std::string& path);

}  // namespace host_io

#endif
