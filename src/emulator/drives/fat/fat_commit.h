// The order in which one DOS request's changes reach the image, written in one place.
//
// A commit writes, each step only once the one before it is complete:
//   1. the file data and fresh directory clusters, into clusters that no entry in the image
//      points to yet (or a file's own clusters, for bytes written over);
//   2. FAT copy 0 (the active copy, and the first copy too where a FAT32 volume with mirroring
//      off has another active) with the clusters taken: chains grown or started;
//   3. the directory sectors, in the order the request changed them: a file's long-name entries
//      are erased before its short entry, and a renamed file's new entry is written before its
//      old one is erased;
//   4. FAT copy 0 again, now giving back the clusters freed or cut off a chain;
//   5. the other FAT copies, whole for every sector changed;
//   6. the FSINFO sector's free count and next free cluster.
// The image's own writes are not made atomic, so the order is what keeps the volume sound. Held
// signals (all that can be held) cannot stop the process between two writes of a commit.
//
// What a SIGKILL, or a host that stops before its disk has our writes (a power cut: each step
// waits with fdatasync for the one before it to be on the disk), can leave: clusters that no
// file owns (taken in step 2 for an entry not yet written, or given back by an entry in step 3
// before step 4 frees them); FAT copies that differ in the sectors of that commit (the mount
// trusts copy 0 and the next commit writes the others); a stale FSINFO count (recounted at
// mount); a long name erased without its short entry (an orphan, harmless); after a rename to
// another directory, the file under both names; after a file is cut to a length other than 0,
// a chain longer than its size. Never an entry that leads to a free cluster, nor a chain that two
// files share within one directory.
#ifndef QUORVEL_EMULATOR_FAT_FAT_COMMIT_H
#define QUORVEL_EMULATOR_FAT_FAT_COMMIT_H

#include "emulator/drives/fat/fat_volume.h"

namespace emulator::fat {

// Writes everything changed since the last commit in the order above. False when the image could
// not take a write: nothing after the failed write is written, and the volume stops changing.
bool commit(FatVolume& v);

// Writes the dirty data sectors (step 1 alone), so that the cache can drop them.
bool write_data(FatVolume& v);

// Writes steps 1 and 2 ahead of the commit, so that the list of FAT changes stays short while a
// large file is written: the clusters taken are then in the image, led to by no entry yet (a kill
// leaves them owned by no file), and the commit waits for them to be on the disk before its
// directory step. The changes that give clusters back stay for the commit.
bool write_taken_ahead(FatVolume& v);

// For tests only: called after each sector that reaches the image. While it is set, runs of
// neighbouring sectors are written one sector a call, so that a test can stop the process after
// any one of them.
extern void (*after_sector_write)();

}  // namespace emulator::fat

#endif
