// Run requests, reports and answers as bytes, and framed messages through pipes.
#include "wire.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <concepts>
#include <cstring>
#include <ctime>
#include <tuple>
#include <type_traits>

#include "wire_fields.h"

namespace tests::wire {
namespace {

// A function's address, valid in every fork of this process.
using Function = void (*)();

// ---------------------------------------------------------------- the two directions

// Numbers go little-endian in their own width; a text, a list or an optional value is preceded by
// its size or presence.
class Writer {
 public:
  // bool needs its own overload: it counts as integral, but std::make_unsigned has no type for it.
  // It crosses as one byte.
  void operator()(const bool& value) { (*this)(std::uint8_t{value}); }
  template <std::integral T>
  void operator()(const T& value) {
    // Through the unsigned type, a negative number keeps its two's complement bits: an int of -1
    // goes out as four 0xFF bytes, and a 16-bit 0x1E61 as 0x61, 0x1E.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
      bytes_ += static_cast<char>(static_cast<std::uint64_t>(bits) >> (8 * i) & 0xFF);
  }
  template <typename T>
  requires std::is_enum_v<T>
  void operator()(const T& value) { (*this)(static_cast<std::underlying_type_t<T>>(value)); }
  // Without this overload a function pointer would convert to bool and cross as a single byte.
  void operator()(const Function& f) { (*this)(reinterpret_cast<std::uintptr_t>(f)); }
  void operator()(const std::string& text) {
    (*this)(std::uint64_t{text.size()});
    bytes_ += text;
  }
  template <typename T>
  void operator()(std::optional<T>& value) {
    (*this)(value.has_value());
    // An absent value is just the zero presence byte, with nothing after it.
    if (value) (*this)(*value);
  }
  template <typename T>
  void operator()(std::vector<T>& list) {
    (*this)(std::uint64_t{list.size()});
    for (T& item : list)
      (*this)(item);
  }
  template <typename T, std::size_t n>
  void operator()(T (&list)[n]) {
    // No count is written, since the length is part of the type and the Reader walks the same n
    // elements.
    for (T& item : list)
      (*this)(item);
  }
  template <Described Record>
  void operator()(Record& record) {
    // The comma fold runs from left to right, so the members go out in the order of the record's
    // list; a member that is itself a record comes back through this overload.
    std::apply([this](auto&... member) { ((*this)(member), ...); }, fields(record));
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Reads what Writer wrote; any shortfall makes `ok` false and every later value zero.
class Reader {
 public:
  // Keeps a reference only, so the bytes must outlive the Reader.
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  void operator()(bool& value) {
    std::uint8_t number = 0;
    (*this)(number);
    value = number != 0;
  }
  template <std::integral T>
  void operator()(T& value) {
    std::uint64_t bits = 0;
    if (take(sizeof(T))) {
      for (std::size_t i = 0; i < sizeof(T); ++i) {
        // take() has already moved at_ past the number, so its bytes start sizeof(T) back. The
        // cast to unsigned char stops a byte such as 0xFF from being sign-extended over the higher
        // bits.
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ - sizeof(T) + i]))
                << (8 * i);
      }
    }
    value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
  }
  template <typename T>
  requires std::is_enum_v<T>
  void operator()(T& value) {
    std::underlying_type_t<T> number{};
    (*this)(number);
    value = static_cast<T>(number);
  }
  void operator()(Function& f) {
    std::uintptr_t address = 0;
    (*this)(address);
    f = reinterpret_cast<Function>(address);
  }
  void operator()(std::string& text) {
    std::uint64_t size = 0;
    (*this)(size);
    // The size is checked against what is left before anything is copied, so an oversized claim
    // gives an empty text and a failed read.
    text = take(size) ? bytes_.substr(at_ - size, size) : std::string();
  }
  template <typename T>
  void operator()(std::optional<T>& value) {
    bool present = false;
    (*this)(present);
    value.reset();
    // emplace() makes a default value in place, which the nested call then fills.
    if (present) (*this)(value.emplace());
  }
  template <typename T>
  void operator()(std::vector<T>& list) {
    std::uint64_t count = 0;
    (*this)(count);
    list.clear();
    // Testing ok_ in each round keeps a false count from running on: the loop ends at the first
    // item the bytes cannot fill. That item stays in the list, but decode_record throws the whole
    // record away.
    for (std::uint64_t i = 0; i < count && ok_; ++i)
      (*this)(list.emplace_back());
  }
  template <typename T, std::size_t n>
  void operator()(T (&list)[n]) {
    for (T& item : list)
      (*this)(item);
  }
  template <Described Record>
  void operator()(Record& record) {
    std::apply([this](auto&... member) { ((*this)(member), ...); }, fields(record));
  }
  // Bytes left over are as wrong as bytes missing, so a message must be used up exactly.
  bool finished() const { return ok_ && at_ == bytes_.size(); }

 private:
  bool take(std::uint64_t count) {
    // at_ never passes the size, so the subtraction cannot wrap; adding a huge 64-bit count to at_
    // could. A failure is final: later calls fail too, even if they ask for less.
    if (!ok_ || count > bytes_.size() - at_) {
      ok_ = false;
      return false;
    }
    at_ += count;
    return true;
  }
  const std::string& bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

template <typename Record>
std::string encode_record(const Record& record) {
  Writer w;
  // The Writer only reads; the fields are described once, for both directions, on mutable records.
  w(const_cast<Record&>(record));
  return w.bytes();
}

template <typename Record>
std::optional<Record> decode_record(const std::string& bytes) {
  Reader r(bytes);
  Record record;
  r(record);
  if (!r.finished()) return std::nullopt;
  return record;
}

}  // namespace

std::string encode(const RunRequest& request) {
  return encode_record(request);
}
std::optional<RunRequest> decode_request(const std::string& bytes) {
  return decode_record<RunRequest>(bytes);
}
std::string encode(const RunReport& report) {
  return encode_record(report);
}
std::optional<RunReport> decode_report(const std::string& bytes) {
  return decode_record<RunReport>(bytes);
}
std::string encode(const LauncherAnswer& answer) {
  return encode_record(answer);
}
std::optional<LauncherAnswer> decode_answer(const std::string& bytes) {
  return decode_record<LauncherAnswer>(bytes);
}

std::int64_t now_ms() {
  // The monotonic clock does not jump when the system time is set, which suits deadlines. 12 s and
  // 345678901 ns give 12345.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool send_message(int fd, const std::string& bytes) {
  std::string framed;
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  // The length goes low byte first, as receive_message rebuilds it: 258 bytes are announced as 2,
  // 1, 0, 0.
  for (int i = 0; i < 4; ++i)
    framed += static_cast<char>(size >> (8 * i) & 0xFF);
  framed += bytes;
  std::size_t sent = 0;
  while (sent < framed.size()) {
    // A pipe may take only part of the data, so each round goes on from what has been sent.
    ssize_t n = write(fd, framed.data() + sent, framed.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// Reads exactly `count` bytes, unless the input ends or the deadline passes.
bool receive_exactly(int fd, std::string& into, std::size_t count, std::int64_t deadline_ms) {
  char chunk[65536];
  // A count of zero succeeds at once without touching the descriptor, so an empty message body
  // needs no further input.
  while (into.size() < count) {
    int wait = -1;
    if (deadline_ms >= 0) {
      // Worked out afresh in every round, so neither a slow trickle of bytes nor repeated signals
      // can stretch the deadline.
      std::int64_t left = deadline_ms - now_ms();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // Never asks for more than this part still lacks, so the start of a following message stays in
    // the pipe for the next call.
    std::size_t want = std::min(sizeof(chunk), count - into.size());
    ssize_t n = read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of input: poll also reports a pipe whose writing end is closed, and only
    // read shows that nothing more will come.
    if (n <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> receive_message(int fd, std::int64_t deadline_ms) {
  std::string header;
  if (!receive_exactly(fd, header, 4, deadline_ms)) return std::nullopt;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) {
    size |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])) << (8 * i);
  }
  std::string body;
  // Header and body share one deadline. A body of length zero returns an empty string, which is
  // not the same as no message.
  if (!receive_exactly(fd, body, size, deadline_ms)) return std::nullopt;
  return body;
}

}  // namespace tests::wire
