// Writes to a descriptor that takes only a few bytes a call, as a slow device or a signal may
// leave a write: the bytes land whole and in place. The test binary's own pwritev stands before
// the C library's and cuts each call short.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_io/host_io.h"

namespace {

// At most this many bytes a call; 0 for as many as the host takes.
std::size_t bytes_per_call = 0;
int calls = 0;

}  // namespace

extern "C" ssize_t pwritev(int fd, const iovec* pieces, int count, off_t offset) {
  using Real = ssize_t (*)(int, const iovec*, int, off_t);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pwritev"));
  ++calls;
  if (bytes_per_call == 0) return real(fd, pieces, count, offset);
  std::vector<iovec> taken;
  std::size_t left = bytes_per_call;
  for (int i = 0; i < count && left > 0; ++i) {
    const std::size_t n = std::min(left, pieces[i].iov_len);
    if (n > 0) taken.push_back({pieces[i].iov_base, n});
    left -= n;
  }
  return real(fd, taken.data(), static_cast<int>(taken.size()), offset);
}

namespace host_io {
namespace {

std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ShortWrites, AFewBytesACallEndWithExactlyTheBytesGiven) {
  struct Row {
    const char* name;
    std::size_t pieces;
    std::size_t piece_bytes;
    std::size_t per_call;
  };
  for (Row row : {Row{"one piece, 1 byte a call", 1, 700, 1},
                  Row{"pieces of a sector, 7 bytes a call", 5, 512, 7},
                  Row{"a call ending within a piece", 3, 1000, 1500},
                  Row{"more pieces than a call takes", 2000, 3, 1000},
                  Row{"empty pieces among them", 6, 0, 5}}) {
    SCOPED_TRACE(row.name);
    char name[] = "/tmp/quorvel-short-writes-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string before(10000, '.');
    ASSERT_EQ(::pwrite(fd, before.data(), before.size(), 0), 10000);
    // Each piece its own bytes, so that one written in the wrong place shows.
    std::vector<std::string> texts;
    std::vector<iovec> pieces;
    std::string given;
    for (std::size_t i = 0; i < row.pieces; ++i) {
      std::string text(row.piece_bytes + (row.piece_bytes == 0 && i % 2 == 1 ? 4 : 0), ' ');
      for (std::size_t b = 0; b < text.size(); ++b)
        text[b] = static_cast<char>('A' + (i * 7 + b) % 26);
      texts.push_back(text);
      given += text;
    }
    for (std::string& text : texts)
      pieces.push_back({text.data(), text.size()});
    constexpr std::uint64_t at = 100;
    bytes_per_call = row.per_call;
    calls = 0;
    const Transfer t = write_pieces_at(fd, pieces.data(), pieces.size(), at);
    bytes_per_call = 0;
    ::close(fd);
    EXPECT_EQ(t.outcome, Outcome::done);
    EXPECT_EQ(t.bytes, given.size());
    EXPECT_GE(static_cast<std::size_t>(calls), given.size() / row.per_call);
    std::string wanted = before;
    wanted.replace(at, given.size(), given);
    EXPECT_TRUE(contents_of(name) == wanted);
    std::remove(name);
  }
}

}  // namespace
}  // namespace host_io
