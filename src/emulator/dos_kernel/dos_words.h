// The words DOS speaks on the emulated PC: the drives' interface (src/emulator/drives) and DOS's
// own terms (src/emulator/dos_terms), named in the DOS room without their rooms' prefixes.
#ifndef QUORVEL_EMULATOR_DOS_KERNEL_DOS_WORDS_H
#define QUORVEL_EMULATOR_DOS_KERNEL_DOS_WORDS_H

namespace emulator::drives {}
namespace emulator::dos_terms {}

namespace emulator::dos_kernel {

using namespace drives;
using namespace dos_terms;

}  // namespace emulator::dos_kernel

#endif
