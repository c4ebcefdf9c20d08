// Writing a group of metadata sectors as one step. A FAT volume is consistent only between
// steps: a cluster's link and its mirror in the second FAT, or a long name and its short entry,
// must land together. A small helper process does the writing: a group reaches it whole through a
// socket before it writes anything, so when quorvel itself is killed, the helper still finishes the
// group it has, and a group that did not reach it whole is not written at all.
#ifndef QUORVEL_EMULATOR_FAT_FAT_COMMIT_H
#define QUORVEL_EMULATOR_FAT_FAT_COMMIT_H

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace emulator::fat {

struct SectorWrite {
  std::uint64_t offset = 0;  // in the image file
  std::vector<std::uint8_t> bytes;
};

struct Committer {
  int image_fd = -1;
  // The helper's end: groups go out, one answer byte per group written comes back. -1: the
  // groups are written in this process, in order.
  int helper_socket = -1;
  pid_t helper = -1;
};

// Starts the helper for the image open as `image_fd`. Without one (fork refused) groups are
// written directly, in order.
void start_committer(Committer& c, int image_fd);

// Writes the group in its order; false when the image could not take it.
bool commit_group(Committer& c, const std::vector<SectorWrite>& group);

// Lets the helper finish and waits for it. Everything is then in the image file (as the host
// keeps it; like cp, quorvel leaves the moment of writing it to the disk to the host).
void stop_committer(Committer& c);

}  // namespace emulator::fat

#endif
