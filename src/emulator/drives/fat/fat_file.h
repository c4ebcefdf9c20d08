// Files open on a FAT volume: reading, writing (clusters taken as the file grows; a full volume
// gives a short write), setting the end, closing. An open file's entry is brought up to date when
// it is closed or its end is set; until then the clusters it grew by are led to by no entry.
#ifndef QUORVEL_EMULATOR_FAT_FAT_FILE_H
#define QUORVEL_EMULATOR_FAT_FAT_FILE_H

#include <cstddef>
#include <cstdint>

#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_volume.h"

namespace emulator::fat {

// Opens the file of entry `e`; returns its number on the volume.
int open_file(FatVolume& v, const Entry& e);

OpenFile* find_file(FatVolume& v, int file);

// Reads up to `count` bytes at `position`; fewer at the file's end. `error` is set when the
// image could not be read or the file's clusters end before its size.
std::size_t read_file(FatVolume& v, int file, std::uint32_t position, std::uint8_t* out,
                      std::size_t count, bool& error);

// Writes `count` bytes at `position`; fewer when the volume is full. `error` is set when the
// image could not be written.
std::size_t write_file(FatVolume& v, int file, std::uint32_t position, const std::uint8_t* in,
                       std::size_t count, bool& error);

// Makes `position` the file's end (shorter or longer), gives back the clusters reserved past it,
// and brings its entry up to date. False when it could not.
bool set_file_end(FatVolume& v, int file, std::uint32_t position);

// Takes clusters for the file up to byte `end`, past its end if need be, so that writes there
// find room; its size stays. True when the file has them all (those it got stay either way). What
// the file holds past its end is given back when its end is set (also by a commit) or its last
// handle is closed.
bool reserve_clusters(FatVolume& v, int file, std::uint32_t end);

// Brings the file's entry up to date (for the next commit) and forgets it. False when the
// entry could not be reached.
bool close_file(FatVolume& v, int file);

}  // namespace emulator::fat

#endif
