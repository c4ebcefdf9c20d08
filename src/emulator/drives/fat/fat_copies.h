// The FAT copies beyond the active one, compared with it once, before anything is written: a run
// that only reads never needs them. Copies that differ only as a killed run leaves them are taken
// as the active copy says, and the next commit writes the sectors they lack.
#ifndef QUORVEL_EMULATOR_FAT_FAT_COPIES_H
#define QUORVEL_EMULATOR_FAT_FAT_COPIES_H

#include <string>

#include "emulator/drives/fat/fat_volume.h"

namespace emulator::fat {

// Why the volume may not be written for its FAT copies ("a damaged FAT (its copies differ; ...)"),
// or empty. The copies are read and compared at the first call only.
const std::string& compare_fat_copies(FatVolume& v);

}  // namespace emulator::fat

#endif
