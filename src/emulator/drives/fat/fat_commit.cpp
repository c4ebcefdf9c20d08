// The helper process that writes groups of metadata sectors whole.
#include "emulator/drives/fat/fat_commit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace emulator::fat {
namespace {

// On a socket, so that a helper that is gone gives an error here rather than SIGPIPE.
bool send_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool pwrite_all(int fd, const std::uint8_t* p, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool write_directly(int fd, const std::vector<SectorWrite>& group) {
  for (const SectorWrite& w : group) {
    if (!pwrite_all(fd, w.bytes.data(), w.bytes.size(), w.offset)) return false;
  }
  return true;
}

// A group on the socket: its byte count, then for each write its offset, length and bytes.
std::vector<std::uint8_t> encode(const std::vector<SectorWrite>& group) {
  std::vector<std::uint8_t> out(8);
  for (const SectorWrite& w : group) {
    std::uint64_t head[2] = {w.offset, w.bytes.size()};
    const auto* h = reinterpret_cast<const std::uint8_t*>(head);
    out.insert(out.end(), h, h + sizeof head);
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  }
  std::uint64_t body = out.size() - 8;
  std::memcpy(out.data(), &body, 8);
  return out;
}

// Keeps only the image and the socket open: the helper holds no terminal or pipe of quorvel's.
void keep_only(int& image_fd, int& socket_fd) {
  // Out of the way first, so that placing one cannot overwrite the other.
  int image_copy = ::fcntl(image_fd, F_DUPFD, 10);
  int socket_copy = ::fcntl(socket_fd, F_DUPFD, 10);
  int null_fd = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd)
    ::dup2(null_fd, fd);
  ::dup2(image_copy, 3);
  ::dup2(socket_copy, 4);
  ::close_range(5, ~0U, 0);
  image_fd = 3;
  socket_fd = 4;
}

[[noreturn]] void helper_main(int image_fd, int socket_fd) {
  keep_only(image_fd, socket_fd);
  int in = socket_fd;
  int out = socket_fd;
  // The helper outlives a killed quorvel only to finish its group; signals meant for the
  // terminal's foreground programs must not cut a group short.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::uint8_t> body;
  for (;;) {
    std::uint64_t size = 0;
    if (!read_all(in, &size, sizeof size)) break;
    body.resize(size);
    if (!read_all(in, body.data(), size)) break;  // a group cut short is dropped whole
    bool ok = true;
    std::size_t at = 0;
    while (ok && at + 16 <= size) {
      std::uint64_t head[2];
      std::memcpy(head, body.data() + at, sizeof head);
      at += sizeof head;
      ok = head[1] <= size - at && pwrite_all(image_fd, body.data() + at, head[1], head[0]);
      at += head[1];
    }
    std::uint8_t answer = ok ? 1 : 0;
    if (!send_all(out, &answer, 1)) break;
  }
  ::_exit(0);
}

}  // namespace

void start_committer(Committer& c, int image_fd) {
  c = Committer{};
  c.image_fd = image_fd;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pair[0]);
    helper_main(image_fd, pair[1]);
  }
  ::close(pair[1]);
  if (pid < 0) {
    ::close(pair[0]);
    return;
  }
  c.helper_socket = pair[0];
  c.helper = pid;
}

bool commit_group(Committer& c, const std::vector<SectorWrite>& group) {
  if (group.empty()) return true;
  if (c.helper_socket < 0) return write_directly(c.image_fd, group);
  std::vector<std::uint8_t> message = encode(group);
  std::uint8_t answer = 0;
  if (!send_all(c.helper_socket, message.data(), message.size()) ||
      !read_all(c.helper_socket, &answer, 1)) {
    return false;
  }
  return answer == 1;
}

void stop_committer(Committer& c) {
  if (c.helper_socket >= 0) {
    ::close(c.helper_socket);
    int status = 0;
    while (::waitpid(c.helper, &status, 0) < 0 && errno == EINTR) {
    }
  }
  c = Committer{};
}

}  // namespace emulator::fat
