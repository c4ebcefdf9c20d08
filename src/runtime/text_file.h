// File variables and the text-stream layer: text files on DOS handles with a 128-byte buffer,
// and the standard input and output streams that the console module connects to the screen.
//
// A stream is a record with a buffer and four operations (open, transfer, flush, close). The
// layer fills and empties the buffer and calls the operations: transfer when the buffer is full
// (reading: when every character up to the buffer end has been taken), flush at the end of every
// write statement and after every line end, close when the stream is closed. An operation returns
// 0 on success, else an error code.
#ifndef QUORVEL_RUNTIME_TEXT_FILE_H
#define QUORVEL_RUNTIME_TEXT_FILE_H

#include <stdint.h>

#include "runtime/bounded_string.h"

namespace runtime {

constexpr uint16_t text_buffer_size = 128;
constexpr int max_file_name_length = 79;

// Error codes of the text layer itself (DOS's own codes pass through unchanged).
constexpr uint16_t error_disk_write = 101;      // DOS wrote fewer bytes than asked: disk full
constexpr uint16_t error_not_bound = 102;       // opening a variable that was never bound
constexpr uint16_t error_file_not_open = 103;   // operation on a closed file
constexpr uint16_t error_not_for_input = 104;   // read from a file open for writing
constexpr uint16_t error_not_for_output = 105;  // write to a file open for reading

enum class FileMode : uint16_t { closed, reading, writing };

struct FileVar;
using StreamOperation = uint16_t (*)(FileVar& f);

struct FileVar {
  uint16_t handle;
  FileMode mode;
  uint16_t capacity;  // buffer capacity
  uint16_t position;  // writing: characters waiting; reading: index of the next character
  uint16_t end;       // reading: number of valid characters in the buffer
  uint8_t* buffer;
  StreamOperation open;
  StreamOperation transfer;
  StreamOperation flush;
  StreamOperation close;
  char name[max_file_name_length + 1];  // zero-terminated, as handed to DOS
  uint16_t pending_error;               // a read failure seen while looking ahead (at_end)
  uint8_t own_buffer[text_buffer_size];
};

// The program's standard streams; closed until the console connects and opens them.
extern FileVar input;
extern FileVar output;

// Binding only records the name (at most 79 characters; the rest is dropped) and makes the
// variable a closed DOS text file.
void bind(FileVar& f, const BoundedString& name);
void bind(FileVar& f, const char* name);

// Opens a bound file: for reading from its first line (DOS open, read-only access), or for writing
// (DOS create: an existing file of that name is emptied). A console stream is opened the same way.
// A file that is still open is closed first, so its handle is not lost; a variable never bound
// gives error_not_bound.
[[nodiscard]] uint16_t open_for_reading(FileVar& f);
[[nodiscard]] uint16_t open_for_writing(FileVar& f);

// Writes what is still buffered (writing), then closes. The file is closed afterwards even when
// an error is reported.
[[nodiscard]] uint16_t close(FileVar& f);

// Reading by lines. A line ends at CR, at CR LF, or at a lone LF. Ctrl-Z (1Ah) ends the file:
// nothing from it on is read. A last line without a line end is a line like any other.
//
// at_end: no character is left or the next one is Ctrl-Z. A read failure while looking ahead
// answers false and is kept, so that the caller's next read reports it.
bool at_end(FileVar& f);
// Reads up to 255 characters of the current line. `line_ended` becomes true when the line end
// (or the end of the file) has been reached and consumed, false when more of the same line
// follows and the next call delivers it.
[[nodiscard]] uint16_t read_line_piece(FileVar& f, BoundedString& piece, bool& line_ended);
// Reads a whole line, keeps its first 255 characters and skips the rest and the line end.
[[nodiscard]] uint16_t read_line(FileVar& f, BoundedString& line);

// Writing. Characters go into the buffer; a full buffer is transferred. end_write is the end of
// a write statement (the flush operation: on the console the text is then on the screen).
uint16_t write_chars(FileVar& f, const uint8_t* chars, uint16_t count);
uint16_t write_item(FileVar& f, const BoundedString& s);
uint16_t write_item(FileVar& f, const char* text);
uint16_t write_item(FileVar& f, char c);
uint16_t write_item(FileVar& f, int32_t number);  // decimal, no padding
uint16_t end_write(FileVar& f);
// CR LF, then the flush operation.
uint16_t write_line_end(FileVar& f);

// A write statement: the items in order, then the flush operation. The result is the first
// error, 0 when all went well; after an error nothing more is written.
template <typename... Items>
uint16_t write(FileVar& f, const Items&... items) {
  uint16_t error = 0;
  ((error = error != 0 ? error : write_item(f, items)), ...);
  return error != 0 ? error : end_write(f);
}

// A write statement that ends with a line end.
template <typename... Items>
uint16_t write_line(FileVar& f, const Items&... items) {
  uint16_t error = 0;
  ((error = error != 0 ? error : write_item(f, items)), ...);
  return error != 0 ? error : write_line_end(f);
}

// DOS erase and rename of the bound name (the file should be closed). A successful rename binds
// the variable to the name it now has.
[[nodiscard]] uint16_t erase(FileVar& f);
[[nodiscard]] uint16_t rename(FileVar& f, const BoundedString& new_name);

}  // namespace runtime

#endif
