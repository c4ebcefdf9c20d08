// statvfs's ST_RDONLY for the file system, BLKROGET for a block device.
#include "host_io/read_only_host.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace host_io {

ReadOnlyHost read_only_host(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ReadOnlyHost::no;
  if (S_ISBLK(st.st_mode)) {
    // The device node's own file system (devtmpfs) says nothing about the medium.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return ReadOnlyHost::no;
    int read_only = 0;
    const bool known = ::ioctl(fd, BLKROGET, &read_only) == 0;
    ::close(fd);
    return known && read_only != 0 ? ReadOnlyHost::device : ReadOnlyHost::no;
  }
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return ReadOnlyHost::no;
  return (fs.f_flag & ST_RDONLY) != 0 ? ReadOnlyHost::file_system : ReadOnlyHost::no;
}

}  // namespace host_io
