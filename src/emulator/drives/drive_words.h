// The words every kind of drive speaks: DOS's own terms (src/emulator/dos_terms), its names, error
// codes and attribute bits, named in the drives' room without their room's prefix.
#ifndef QUORVEL_EMULATOR_DRIVES_DRIVE_WORDS_H
#define QUORVEL_EMULATOR_DRIVES_DRIVE_WORDS_H

namespace emulator::dos_terms {}

namespace emulator::drives {

using namespace dos_terms;

}  // namespace emulator::drives

#endif
