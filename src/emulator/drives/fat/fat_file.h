// Files open on a FAT volume: reading, writing (clusters taken as the file grows; a full volume
// gives a short write), setting the end, closing. Changes reach the image at close or with the
// next commit, the file's entry together with its clusters.
#ifndef QUORVEL_EMULATOR_FAT_FAT_FILE_H
#define QUORVEL_EMULATOR_FAT_FAT_FILE_H

#include <cstddef>
#include <cstdint>

#include "emulator/drives/fat/fat_directory.h"
#include "emulator/drives/fat/fat_volume.h"

namespace emulator::fat {

// Opens the file of entry `e`; returns its number on the volume.
int open_file(Volume& v, const Entry& e);

OpenFile* find_file(Volume& v, int file);

// Reads up to `count` bytes at `position`; fewer at the file's end. `error` is set when the
// image could not be read or the file's clusters end before its size.
std::size_t read_file(Volume& v, int file, std::uint32_t position, std::uint8_t* out,
                      std::size_t count, bool& error);

// Writes `count` bytes at `position`; fewer when the volume is full. `error` is set when the
// image could not be written.
std::size_t write_file(Volume& v, int file, std::uint32_t position, const std::uint8_t* in,
                       std::size_t count, bool& error);

// Makes `position` the file's end (shorter or longer). False when it could not.
bool set_file_end(Volume& v, int file, std::uint32_t position);

// Commits the file's changes and forgets it. False when they could not be written.
bool close_file(Volume& v, int file);

}  // namespace emulator::fat

#endif
