#include "wire.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace tests::wire {
namespace {

class Writer {
 public:
  void u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
      bytes_ += static_cast<char>(value >> (8 * i) & 0xFF);
  }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void flag(bool value) { u64(value ? 1 : 0); }
  void text(const std::string& value) {
    u64(value.size());
    bytes_ += value;
  }
  void screen(const emulator::Screen& s) {
    u64(s.video_mode);
    flag(s.text_mode);
    i64(s.rows);
    i64(s.columns);
    u64(s.cells.size());
    for (const emulator::Cell& cell : s.cells) {
      bytes_ += static_cast<char>(cell.character);
      bytes_ += static_cast<char>(cell.attribute);
    }
    i64(s.cursor_row);
    i64(s.cursor_column);
    flag(s.cursor_visible);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Reads what Writer wrote; any shortfall makes `ok` false and every later value zero.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  std::uint64_t u64() {
    if (!take(8)) return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ - 8 + i]))
               << (8 * i);
    }
    return value;
  }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  bool flag() { return u64() != 0; }
  std::string text() {
    std::uint64_t size = u64();
    if (!take(size)) return {};
    return bytes_.substr(at_ - size, size);
  }
  emulator::Screen screen() {
    emulator::Screen s;
    s.video_mode = static_cast<std::uint8_t>(u64());
    s.text_mode = flag();
    s.rows = static_cast<int>(i64());
    s.columns = static_cast<int>(i64());
    std::uint64_t count = u64();
    if (!take(count * 2)) return s;
    s.cells.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      s.cells[i].character = static_cast<std::uint8_t>(bytes_[at_ - count * 2 + i * 2]);
      s.cells[i].attribute = static_cast<std::uint8_t>(bytes_[at_ - count * 2 + i * 2 + 1]);
    }
    s.cursor_row = static_cast<int>(i64());
    s.cursor_column = static_cast<int>(i64());
    s.cursor_visible = flag();
    return s;
  }
  bool ok() const { return ok_; }
  bool finished() const { return ok_ && at_ == bytes_.size(); }

 private:
  bool take(std::uint64_t count) {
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

}  // namespace

std::string encode(const RunRequest& request) {
  Writer w;
  w.u64(request.entry);
  const emulator::Config& c = request.config;
  w.u64(c.machine_id);
  w.u64(static_cast<std::uint64_t>(c.adapter));
  w.flag(c.enhanced_keyboard);
  w.u64(c.video_mode);
  for (const emulator::DriveConfig& drive : c.drives) {
    w.u64(static_cast<std::uint64_t>(drive.kind));
    w.text(drive.host_directory);
    w.flag(drive.write_protected);
    w.flag(drive.free_bytes.has_value());
    w.u64(drive.free_bytes.value_or(0));
    w.text(drive.current_directory);
  }
  w.u64(c.current_drive);
  w.text(c.command_tail);
  w.flag(c.break_on);
  w.text(c.host_current_directory);
  w.u64(request.keys.size());
  for (const emulator::KeyEvent& key : request.keys) {
    w.u64(static_cast<std::uint64_t>(key.kind));
    w.u64(key.bios_word);
  }
  w.u64(request.faults.failed_requests.size());
  for (const RequestFault& fault : request.faults.failed_requests) {
    w.i64(fault.nth);
    w.u64(fault.error_code);
  }
  w.u64(request.faults.failed_functions.size());
  for (const FunctionFault& fault : request.faults.failed_functions) {
    w.u64(fault.function);
    w.u64(fault.error_code);
  }
  w.u64(request.faults.actions.size());
  for (const RequestAction& a : request.faults.actions) {
    w.u64(a.function);
    w.i64(a.al);
    w.u64(reinterpret_cast<std::uintptr_t>(a.action));
  }
  w.i64(request.time_limit_ms);
  return w.bytes();
}

std::optional<RunRequest> decode_request(const std::string& bytes) {
  Reader r(bytes);
  RunRequest request;
  request.entry = static_cast<std::uintptr_t>(r.u64());
  emulator::Config& c = request.config;
  c.machine_id = static_cast<std::uint8_t>(r.u64());
  c.adapter = static_cast<emulator::Adapter>(r.u64());
  c.enhanced_keyboard = r.flag();
  c.video_mode = static_cast<std::uint8_t>(r.u64());
  for (emulator::DriveConfig& drive : c.drives) {
    drive.kind = static_cast<emulator::DriveKind>(r.u64());
    drive.host_directory = r.text();
    drive.write_protected = r.flag();
    bool limited = r.flag();
    std::uint64_t free_bytes = r.u64();
    drive.free_bytes = limited ? std::optional<std::uint64_t>(free_bytes) : std::nullopt;
    drive.current_directory = r.text();
  }
  c.current_drive = static_cast<std::uint8_t>(r.u64());
  c.command_tail = r.text();
  c.break_on = r.flag();
  c.host_current_directory = r.text();
  std::uint64_t keys = r.u64();
  for (std::uint64_t i = 0; i < keys && r.ok(); ++i) {
    emulator::KeyEvent key;
    key.kind = static_cast<emulator::KeyEvent::Kind>(r.u64());
    key.bios_word = static_cast<std::uint16_t>(r.u64());
    request.keys.push_back(key);
  }
  std::uint64_t requests = r.u64();
  for (std::uint64_t i = 0; i < requests && r.ok(); ++i) {
    RequestFault fault;
    fault.nth = static_cast<int>(r.i64());
    fault.error_code = static_cast<std::uint16_t>(r.u64());
    request.faults.failed_requests.push_back(fault);
  }
  std::uint64_t functions = r.u64();
  for (std::uint64_t i = 0; i < functions && r.ok(); ++i) {
    FunctionFault fault;
    fault.function = static_cast<std::uint8_t>(r.u64());
    fault.error_code = static_cast<std::uint16_t>(r.u64());
    request.faults.failed_functions.push_back(fault);
  }
  std::uint64_t actions = r.u64();
  for (std::uint64_t i = 0; i < actions && r.ok(); ++i) {
    RequestAction a;
    a.function = static_cast<std::uint8_t>(r.u64());
    a.al = static_cast<int>(r.i64());
    a.action = reinterpret_cast<void (*)()>(static_cast<std::uintptr_t>(r.u64()));
    request.faults.actions.push_back(a);
  }
  request.time_limit_ms = r.i64();
  if (!r.finished()) return std::nullopt;
  return request;
}

std::string encode(const ChildReport& report) {
  Writer w;
  w.flag(report.ended);
  w.i64(report.exit_code);
  w.flag(report.keys_ran_out);
  w.u64(report.screens.size());
  for (const emulator::Screen& screen : report.screens)
    w.screen(screen);
  w.screen(report.final_screen);
  w.i64(report.bells);
  w.i64(report.file_requests);
  w.i64(report.open_handles);
  return w.bytes();
}

std::optional<ChildReport> decode_report(const std::string& bytes) {
  Reader r(bytes);
  ChildReport report;
  report.ended = r.flag();
  report.exit_code = static_cast<int>(r.i64());
  report.keys_ran_out = r.flag();
  std::uint64_t screens = r.u64();
  for (std::uint64_t i = 0; i < screens && r.ok(); ++i)
    report.screens.push_back(r.screen());
  report.final_screen = r.screen();
  report.bells = static_cast<int>(r.i64());
  report.file_requests = static_cast<int>(r.i64());
  report.open_handles = static_cast<int>(r.i64());
  if (!r.finished()) return std::nullopt;
  return report;
}

std::string encode(const LauncherAnswer& answer) {
  Writer w;
  w.flag(answer.timed_out);
  w.flag(answer.signalled);
  w.i64(answer.status);
  w.text(answer.report);
  return w.bytes();
}

std::optional<LauncherAnswer> decode_answer(const std::string& bytes) {
  Reader r(bytes);
  LauncherAnswer answer;
  answer.timed_out = r.flag();
  answer.signalled = r.flag();
  answer.status = static_cast<int>(r.i64());
  answer.report = r.text();
  if (!r.finished()) return std::nullopt;
  return answer;
}

std::int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool send_message(int fd, const std::string& bytes) {
  std::string framed;
  std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i)
    framed += static_cast<char>(size >> (8 * i) & 0xFF);
  framed += bytes;
  std::size_t sent = 0;
  while (sent < framed.size()) {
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
  while (into.size() < count) {
    int wait = -1;
    if (deadline_ms >= 0) {
      std::int64_t left = deadline_ms - now_ms();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    std::size_t want = std::min(sizeof(chunk), count - into.size());
    ssize_t n = read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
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
  if (!receive_exactly(fd, body, size, deadline_ms)) return std::nullopt;
  return body;
}

}  // namespace tests::wire
