// What the emulated DOS asks of the file system behind a drive letter. DOS's side (names and
// paths, the current directory, handles and file positions, critical errors, write protection,
// DOS's own rules such as "a read-only file cannot be erased") is written once, above this
// interface; each kind of drive (a host directory, a FAT disk image) implements it once.
//
// Everything here is in DOS's terms: a name is one component in its 8.3 form, upper case, as
// dos_component() makes it ("CONFIG.SYS", "TARPIN~1"); attributes are DOS's attribute byte;
// a failure is DOS's error code (dos_errors.h), 0 meaning success. A kind never raises a critical
// error and never decides write protection: DOS's side does both before it asks. When the host
// refuses, a kind answers error::write_protect (a read-only host file system), write_fault or
// read_fault (an I/O error), as host_error() gives them, and DOS's side raises a critical error.
// Other refusals (no permission, a name taken) stay DOS's own errors.
//
// DOS's side looks a name up, applies DOS's rules to what it found, and then asks for the change.
// A kind must still act safely when the volume changed in between (another program at work on the
// same directory): it acts on the name it is given, never on something looked up earlier, and
// fails with an error code rather than reach anything the name no longer leads to.
#ifndef QUORVEL_EMULATOR_VOLUME_H
#define QUORVEL_EMULATOR_VOLUME_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/dos_terms/dos_errors.h"
#include "emulator/drives/drive_words.h"
#include "host_io/host_io.h"

namespace emulator::drives {

// DOS's error for a host call that failed with errno `host_errno` (0: a write that took fewer
// bytes): a full host disk gives `full`, a read-only host file system error::write_protect, an
// I/O error a read or write fault, anything else `otherwise`. The first of these host errors in
// the run is noted for standard error, naming the host file open as `fd`, or the entry `below` of
// the directory open as `fd` (-1: none).
inline std::uint16_t host_error(int fd, int host_errno, bool write, std::uint16_t full,
                                std::uint16_t otherwise, const std::string& below = "") {
  std::uint16_t answer = otherwise;
  switch (host_errno == 0 ? host_io::Outcome::disk_full : host_io::outcome_of(host_errno)) {
    case host_io::Outcome::disk_full:
      answer = full;
      break;
    case host_io::Outcome::read_only:
      answer = error::write_protect;
      break;
    case host_io::Outcome::failed:
      if (host_errno != EIO) return otherwise;
      answer = write ? error::write_fault : error::read_fault;
      break;
    case host_io::Outcome::done:
      return 0;
  }
  host_io::note_error_of(fd, host_errno, below);
  return answer;
}

// An open directory of a volume. DOS's side only hands it back to the volume that made it.
class VolumeDirectory {
 public:
  virtual ~VolumeDirectory() = default;
};

// What a directory holds under one DOS name.
struct VolumeEntry {
  std::string name;              // the DOS name (8.3, upper case)
  std::uint16_t attributes = 0;  // DOS attribute byte; 10h for a directory
  std::uint64_t size = 0;        // bytes of a file; 0 for a directory
};

// Bytes moved by a read or a write: `count` bytes, then `error` when the transfer stopped on a
// failure (0: it stopped at the end of the file, or, for a write, because the disk is full).
struct Transfer {
  std::size_t count = 0;
  std::uint16_t error = 0;
};

// An open file. Reads and writes name their position; the file keeps none of its own, so DOS's
// side keeps each handle's position and may buffer above these calls.
class VolumeFile {
 public:
  virtual ~VolumeFile() = default;
  virtual Transfer read(std::uint64_t position, std::uint8_t* bytes, std::size_t count) = 0;
  // Writes at `position`, growing the file as needed; a short count with error 0 is a full disk.
  virtual Transfer write(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) = 0;
  // Makes the file exactly `size` bytes long (DOS's write of zero bytes).
  virtual std::uint16_t set_size(std::uint64_t size) = 0;
  // Everything written reaches the volume and is on its medium, as DOS writes a file's buffers
  // and its directory entry when it is closed; the object is destroyed afterwards either way.
  virtual std::uint16_t close() = 0;
  // The same for a file that stays open (DOS's commit, 68h).
  virtual std::uint16_t commit() = 0;

  // Makes sure that the volume has room for `count` bytes written at `position`, so that DOS's
  // side may hold them back and pass them on later while a full disk still shows at the write
  // request itself. Gives how many bytes from `position` on it has room for: at least `count`
  // (a kind that reserves in larger steps may give more, and is asked again only past them), or
  // 0, which promises nothing: every write then reaches the volume at once.
  virtual std::uint64_t reserve(std::uint64_t position, std::size_t count) = 0;
  // Whether `other` (an open file of any volume) is this very file, so that DOS's side keeps the
  // buffers of two handles of one file in step. A kind that cannot tell must say yes.
  virtual bool same_file(const VolumeFile& other) const = 0;
};

// What a volume has left for the data of files, in the units it gives them out in (a cluster, a
// block of the host file system): a file of `size` bytes takes units_for(size) of them.
struct FreeSpace {
  std::uint64_t unit_bytes = 1;
  std::uint64_t free_units = 0;
  std::uint64_t units_for(std::uint64_t size) const {
    const std::uint64_t unit = unit_bytes == 0 ? 1 : unit_bytes;
    return size / unit + (size % unit != 0 ? 1 : 0);
  }
};

enum class Access { read, write, read_write };

template <typename T>
struct Opened {
  std::unique_ptr<T> object;  // null on failure
  std::uint16_t error = 0;
};

class Volume {
 public:
  virtual ~Volume() = default;

  // The root directory; error 3 when the volume cannot be reached.
  virtual Opened<VolumeDirectory> root() = 0;
  // The subdirectory `name` of `directory`; error 3 when there is no such directory.
  virtual Opened<VolumeDirectory> open_directory(VolumeDirectory& directory,
                                                 const std::string& name) = 0;
  // The entry DOS sees under `name` in `directory`; nothing when there is none.
  virtual std::optional<VolumeEntry> look_up(VolumeDirectory& directory,
                                             const std::string& name) = 0;
  // Every entry of `directory` as DOS sees it, no two with the same name.
  virtual std::vector<VolumeEntry> list(VolumeDirectory& directory) = 0;

  // Opens the existing file `name`.
  virtual Opened<VolumeFile> open(VolumeDirectory& directory, const std::string& name,
                                  Access access) = 0;
  // A new, empty file under `name` with `attributes` (read-only, hidden, system, archive), open
  // for reading and writing. An existing file of that name is emptied or replaced: either way
  // nothing that was reachable through the old name other than that name itself is changed.
  virtual Opened<VolumeFile> create(VolumeDirectory& directory, const std::string& name,
                                    std::uint16_t attributes) = 0;
  // Removes the file `name` (the name itself, whatever it leads to).
  virtual std::uint16_t erase(VolumeDirectory& directory, const std::string& name) = 0;
  // Gives the file or directory `from_name` of `from` the new name `to_name` in `to` (the same
  // directory or another one of this volume). Fails, changing nothing, when `to_name` is taken.
  virtual std::uint16_t rename(VolumeDirectory& from, const std::string& from_name,
                               VolumeDirectory& to, const std::string& to_name) = 0;
  // Sets the read-only, hidden, system and archive bits of `name` (a directory keeps no
  // read-only bit) on the very entry found, never through another name.
  virtual std::uint16_t set_attributes(VolumeDirectory& directory, const std::string& name,
                                       std::uint16_t attributes) = 0;

  // Whether the volume may be written to. A kind that checks its whole structure before its first
  // write (an image, which a write would only damage further) checks at the first call and answers
  // the same from then on; `why` then says what it found. DOS's side asks before every request
  // that writes, and treats a refusal as a write-protected disk.
  virtual bool may_write(std::string& why) = 0;
  // What is free now. A write that needs more units than this gets a short count (the full disk
  // DOS knows), as the kinds' writes do.
  virtual FreeSpace free_space() = 0;
  // Says for standard error what a write of `name` in `directory` that found the volume full
  // notes there (a host directory: the host's "No space left on device" for that file; an image,
  // full as a DOS disk is full: nothing). For a volume kept above this one that runs out of room
  // where this one would.
  virtual void note_no_room(VolumeDirectory& directory, const std::string& name) = 0;
};

}  // namespace emulator::drives

#endif
