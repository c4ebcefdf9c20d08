// DOS file attributes on host files. Read-only is the host file's write permission; hidden,
// system and archive live in the extended attribute user.DOSATTRIB as text ("0x22"), where the
// host filesystem has extended attributes. Both are read and set on a file already open (any
// descriptor, O_PATH too), never on a path looked up again.
#ifndef QUORVEL_EMULATOR_DRIVES_HOST_ATTRIBUTES_H
#define QUORVEL_EMULATOR_DRIVES_HOST_ATTRIBUTES_H

#include <sys/stat.h>

#include <cstdint>

#include "emulator/dos_terms/dos_attributes.h"
#include "emulator/drives/drive_words.h"

namespace emulator::drives {

// The attribute byte of the host file or directory open as `fd`, whose status is `status`.
std::uint16_t host_attributes(int fd, const struct stat& status);

// Gives the host file or directory open as `fd` the attributes `attributes` (the directory and
// volume-label bits are not among them). A directory keeps no read-only bit. Returns 0 or DOS's
// error code.
std::uint16_t set_host_attributes(int fd, const struct stat& status, std::uint16_t attributes);

}  // namespace emulator::drives

#endif
