// Reading a text file line by line through its buffer, a stretch of characters at a time.
#include "runtime/text_file.h"
#include "runtime/text_scan.h"

namespace runtime {
namespace {

// The next character, not taken yet. The buffer is refilled through the transfer operation
// once every character up to its end has been taken.
struct Lookahead {
  uint16_t error;
  bool at_end;  // nothing is left, or the next character is Ctrl-Z
  uint8_t character;
};

Lookahead look(FileVar& f) {
  if (f.position >= f.end) {
    uint16_t error = f.transfer(f);
    if (error != 0) return Lookahead{error, false, 0};
    if (f.position >= f.end) return Lookahead{0, true, 0};
  }
  uint8_t c = f.buffer[f.position];
  return Lookahead{0, c == end_of_file_mark, c};
}

uint16_t check_readable(const FileVar& f) {
  if (f.mode == FileMode::closed) return error_file_not_open;
  if (f.mode == FileMode::writing) return error_not_for_input;
  return 0;
}

// A failure that at_end saw is the result of the read that follows it.
uint16_t take_pending_error(FileVar& f) {
  uint16_t error = f.pending_error;
  f.pending_error = 0;
  return error;
}

// Takes the line end that starts with `c` (already looked at): CR, CR LF or LF. A failure while
// looking for the LF after a CR does not belong to this line, which is complete; it is kept for
// the next read.
void take_line_end(FileVar& f, uint8_t c) {
  ++f.position;
  if (c != carriage_return) return;
  Lookahead next = look(f);
  if (next.error != 0) {
    f.pending_error = next.error;
  } else if (!next.at_end && next.character == line_feed) {
    ++f.position;
  }
}

// Reads characters of the current line into `piece` (when not null) until the line ends or the
// piece holds 255 characters and more of the line follows; without a piece, skips the rest of
// the line. The buffer is refilled exactly when every character up to its end has been taken.
uint16_t read_characters(FileVar& f, BoundedString* piece, bool& line_ended) {
  line_ended = true;
  if (piece != nullptr) piece->length = 0;
  uint16_t error = check_readable(f);
  if (error == 0) error = take_pending_error(f);
  if (error != 0) return error;
  for (;;) {
    Lookahead next = look(f);
    if (next.error != 0) return next.error;
    if (next.at_end) return 0;
    if (next.character == carriage_return || next.character == line_feed) {
      take_line_end(f, next.character);
      return 0;
    }
    uint16_t limit = static_cast<uint16_t>(f.end - f.position);
    // Without a piece the characters go where nobody looks at them.
    uint8_t skipped[text_buffer_size];
    uint8_t* to = skipped;
    if (limit > text_buffer_size) limit = text_buffer_size;
    if (piece != nullptr) {
      const uint16_t room = static_cast<uint16_t>(max_string_length - piece->length);
      if (room == 0) {
        line_ended = false;
        return 0;
      }
      if (limit > room) limit = room;
      to = piece->chars + piece->length;
    }
    const uint16_t span = copy_to_mark(f.buffer + f.position, limit, to);
    if (piece != nullptr) piece->length = static_cast<uint8_t>(piece->length + span);
    f.position = static_cast<uint16_t>(f.position + span);
  }
}

}  // namespace

bool at_end(FileVar& f) {
  if (check_readable(f) != 0) return true;
  if (f.pending_error != 0) return false;
  Lookahead next = look(f);
  if (next.error != 0) {
    f.pending_error = next.error;
    return false;
  }
  return next.at_end;
}

uint16_t read_line_piece(FileVar& f, BoundedString& piece, bool& line_ended) {
  return read_characters(f, &piece, line_ended);
}

uint16_t read_line(FileVar& f, BoundedString& line) {
  bool line_ended = false;
  uint16_t error = read_characters(f, &line, line_ended);
  if (error != 0 || line_ended) return error;
  return read_characters(f, nullptr, line_ended);
}

}  // namespace runtime
