// Zero-terminated strings, the form in which names are handed to DOS.
#ifndef QUORVEL_FILES_ZERO_STRING_H
#define QUORVEL_FILES_ZERO_STRING_H

#include <stdint.h>

#include "runtime/bounded_string.h"

namespace files {

// Position of s's terminator; null for null.
char* zero_string_end(char* s);
// Copies at most `max` characters of src and a terminator (dest holds max + 1 bytes). Null dest:
// nothing, gives null. max 0: nothing is written. Null src: dest becomes empty.
char* zero_string_copy(char* dest, const char* src, uint16_t max);
// Copies src's characters and a terminator (dest holds src's length + 1 bytes); null dest gives
// null and writes nothing.
char* zero_string_from(char* dest, const runtime::BoundedString& src);
// Appends src so that the whole of dest holds at most `max` characters.
char* zero_string_append(char* dest, const char* src, uint16_t max);

}  // namespace files

#endif
