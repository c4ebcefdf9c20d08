// What a dry run would have changed, as text: a diff in the form of `diff -u` for each file
// changed, created or removed, labelled with its DOS path, and a line for each change of
// attributes.
#ifndef QUORVEL_REPORTS_CHANGE_REPORT_H
#define QUORVEL_REPORTS_CHANGE_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/dry_run.h"

namespace reports {

// The report for the changes of drive `letter` ('A' to 'C'). Lines are compared and shown
// without their line ends, as DOS reads them (up to a Ctrl-Z), code page 437 characters in UTF-8;
// a change of the line ends a file uses, or of its Ctrl-Z end marker, is told once for the file
// ("line ends C:\CONFIG.SYS: LF -> CR LF", "end of file C:\CONFIG.SYS: Ctrl-Z -> none").
std::string change_report(char letter, const std::vector<emulator::FileChange>& changes);

// The diff -u text of two files' lines (hunks only, no labels), three lines of context.
std::string unified_diff(const std::vector<std::uint8_t>& before,
                         const std::vector<std::uint8_t>& after);

// "R", "HS", "RHSA", ... or "none".
std::string attribute_letters(std::uint16_t attributes);

}  // namespace reports

#endif
