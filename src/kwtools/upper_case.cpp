// Upper-casing through a table that knows the accented small letters of code page 437.
#include "kwtools/kwtools.h"
#include "runtime/text_scan.h"

namespace kwtools {

namespace {

struct CaseChange {
  uint8_t small;
  uint8_t capital;
};

// The accented small letters. Where code page 437 has the capital it is used; otherwise the
// letter becomes its plain capital, so that names still compare equal without their accents.
constexpr CaseChange accented_letters[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'}, {0x84, 0x8E}, {0x85, 'A'},   // ü é â ä à
    {0x86, 0x8F}, {0x87, 0x80}, {0x88, 'E'}, {0x89, 'E'},  {0x8A, 'E'},   // å ç ê ë è
    {0x8B, 'I'},  {0x8C, 'I'},  {0x8D, 'I'}, {0x91, 0x92}, {0x93, 'O'},   // ï î ì æ ô
    {0x94, 0x99}, {0x95, 'O'},  {0x96, 'U'}, {0x97, 'U'},  {0x98, 'Y'},   // ö ò û ù ÿ
    {0xA0, 'A'},  {0xA1, 'I'},  {0xA2, 'O'}, {0xA3, 'U'},  {0xA4, 0xA5},  // á í ó ú ñ
};

struct CaseTable {
  uint8_t entries[256];
};

constexpr CaseTable make_upper_case_table() {
  CaseTable table{};
  for (int c = 0; c < 256; ++c)
    table.entries[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c)
    table.entries[c] = static_cast<uint8_t>(c - 'a' + 'A');
  for (const CaseChange& change : accented_letters)
    table.entries[change.small] = change.capital;
  return table;
}

constexpr CaseTable upper_case_table = make_upper_case_table();

}  // namespace

const uint8_t* get_upper_case_table() {
  return upper_case_table.entries;
}

uint8_t upper_case_char(uint8_t c) {
  return upper_case_table.entries[c];
}

void translate_string(BoundedString& s, const uint8_t* table) {
  for (int i = 0; i < s.length; ++i)
    s.chars[i] = table[s.chars[i]];
}

void upper_case(BoundedString& s) {
  runtime::upper_case_block(s.chars, s.length, upper_case_table.entries);
}

}  // namespace kwtools
