// The host I/O loops against real files: a file size limit plays the full disk.
#include "host_io/host_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace host_io {
namespace {

std::string temporary_file() {
  char name[] = "/tmp/quorvel-host-io-XXXXXX";
  int fd = ::mkstemp(name);
  ::close(fd);
  return name;
}

// In a child limited to files of `limit` bytes: writes 3 pieces of 1000 bytes at `offset` and
// exits with the bytes written / 10 and the outcome in its status.
int pieces_under_limit(const std::string& path, std::uint64_t offset, rlim_t limit) {
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    int fd = ::open(path.c_str(), O_WRONLY);
    std::vector<char> bytes(3000, 'x');
    iovec pieces[3] = {
        {bytes.data(), 1000}, {bytes.data() + 1000, 1000}, {bytes.data() + 2000, 1000}};
    Transfer t = write_pieces_at(fd, pieces, 3, offset);
    ::_exit(static_cast<int>(t.bytes / 100) * 4 + static_cast<int>(t.outcome));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WEXITSTATUS(status);
}

TEST(HostIo, AFullDiskIsAShortWriteOfWhatFitted) {
  const std::string path = temporary_file();
  struct Row {
    std::uint64_t offset;
    rlim_t limit;
    std::size_t bytes;
    Outcome outcome;
  };
  for (Row row : {Row{0, 100000, 3000, Outcome::done}, Row{0, 1500, 1500, Outcome::disk_full},
                  Row{0, 2000, 2000, Outcome::disk_full}, Row{500, 1000, 500, Outcome::disk_full},
                  Row{1000, 1000, 0, Outcome::disk_full}}) {
    SCOPED_TRACE(row.limit);
    ::truncate(path.c_str(), 0);
    EXPECT_EQ(pieces_under_limit(path, row.offset, row.limit),
              static_cast<int>(row.bytes / 100) * 4 + static_cast<int>(row.outcome));
  }
  std::remove(path.c_str());
}

TEST(HostIo, ReadsStopAtTheEndAndFailuresKeepTheirErrno) {
  const std::string path = temporary_file();
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_EQ(write_at(fd, "abcdef", 6, 0).bytes, 6u);
  char back[16] = {};
  Transfer t = read_at(fd, back, sizeof back, 2);
  EXPECT_EQ(t.bytes, 4u);
  EXPECT_EQ(t.outcome, Outcome::done);
  EXPECT_EQ(std::string(back, 4), "cdef");
  ::close(fd);
  int read_only = ::open(path.c_str(), O_RDONLY);
  t = write_at(read_only, "x", 1, 0);
  EXPECT_EQ(t.bytes, 0u);
  EXPECT_EQ(t.outcome, Outcome::failed);
  EXPECT_EQ(t.error, EBADF);
  ::close(read_only);
  std::remove(path.c_str());
}

// A sparse file: data, a hole, data, and a hole up to its end. Whatever the stretch, reading past
// the holes gives what reading every byte gives; where the buffer holds zeros already, the holes
// are not written at all.
TEST(HostIo, HolesReadAsTheZerosTheyHold) {
  const std::string path = temporary_file();
  int fd = ::open(path.c_str(), O_RDWR);
  constexpr std::uint64_t block = 64 * 1024;  // holes are whole blocks of the file system
  const std::vector<char> a(block, 'a');
  const std::vector<char> b(block, 'b');
  ASSERT_EQ(write_at(fd, a.data(), a.size(), 0).bytes, block);
  ASSERT_EQ(write_at(fd, b.data(), b.size(), 4 * block).bytes, block);
  ASSERT_EQ(::ftruncate(fd, 8 * block), 0);
  struct Row {
    std::uint64_t offset;
    std::size_t count;
  };
  for (Row row : {Row{0, 8 * block}, Row{100, block}, Row{block - 1, 2}, Row{2 * block, block},
                  Row{3 * block + 7, 2 * block}, Row{5 * block - 3, 3 * block + 3},
                  Row{6 * block, 4 * block}, Row{8 * block, 10}, Row{9 * block, 10}}) {
    SCOPED_TRACE(row.offset);
    std::vector<char> plain(row.count, 'x');
    const Transfer expected = read_at(fd, plain.data(), plain.size(), row.offset);
    std::vector<char> skipping(row.count, 'x');
    const Transfer t = read_skipping_holes(fd, skipping.data(), skipping.size(), row.offset, false);
    EXPECT_EQ(t.bytes, expected.bytes);
    EXPECT_EQ(t.outcome, Outcome::done);
    EXPECT_EQ(skipping, plain);
    std::vector<char> zeroed(row.count, 0);
    EXPECT_EQ(read_skipping_holes(fd, zeroed.data(), zeroed.size(), row.offset, true).bytes,
              expected.bytes);
    zeroed.resize(expected.bytes);
    plain.resize(expected.bytes);
    EXPECT_EQ(zeroed, plain);
  }
  // The holes are left as they are: the reads above took them for holes, not for data.
  std::vector<char> marked(8 * block, 'x');
  ASSERT_EQ(read_skipping_holes(fd, marked.data(), marked.size(), 0, true).bytes, 8 * block);
  EXPECT_EQ(marked[0], 'a');
  EXPECT_EQ(marked[2 * block], 'x');
  EXPECT_EQ(marked[4 * block], 'b');
  EXPECT_EQ(marked[7 * block], 'x');
  ::close(fd);
  std::remove(path.c_str());
}

TEST(HostIo, OnlyTheFirstErrorOfARunIsKept) {
  forget_errors();
  EXPECT_EQ(first_error_line(), "");
  note_error("c.img", ENOSPC);
  note_error("other.img", EIO);
  EXPECT_EQ(first_error_line(), "quorvel: c.img: No space left on device\n");
  forget_errors();
  note_error("d.img", EROFS);
  EXPECT_EQ(first_error_line(), "quorvel: d.img: Read-only file system\n");
  forget_errors();
}

}  // namespace
}  // namespace host_io
