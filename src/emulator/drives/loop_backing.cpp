// Loop devices found through sysfs: /sys/block/loopN/loop/backing_file names each one's file.
#include "emulator/drives/loop_backing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace emulator::dos {
namespace {

// More than Linux makes by default (8, growing on demand); a listing longer than this is not one
// the kernel gave.
constexpr int max_loop_devices = 1 << 16;

// The first line of the small sysfs file `path`, or empty.
std::string first_line(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  char text[4097];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return {};
  std::string line(text, static_cast<std::size_t>(n));
  return line.substr(0, line.find('\n'));
}

}  // namespace

std::string loop_device_backed_by(const std::string& path, const std::string& block_devices) {
  struct stat image {};
  if (::stat(path.c_str(), &image) != 0 || !S_ISREG(image.st_mode)) return {};
  DIR* listing = ::opendir(block_devices.c_str());
  if (listing == nullptr) return {};
  std::string found;
  int seen = 0;
  while (const dirent* e = ::readdir(listing)) {
    if (++seen > max_loop_devices) break;
    if (std::strncmp(e->d_name, "loop", 4) != 0) continue;
    const std::string name = e->d_name;
    // Only an attached loop device has a backing file.
    const std::string backing = first_line(block_devices + "/" + name + "/loop/backing_file");
    struct stat s {};
    if (backing.empty() || ::stat(backing.c_str(), &s) != 0) continue;
    if (s.st_dev == image.st_dev && s.st_ino == image.st_ino) {
      found = "/dev/" + name;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

std::string loop_device_backed_by(const std::string& path) {
  return loop_device_backed_by(path, "/sys/block");
}

}  // namespace emulator::dos
