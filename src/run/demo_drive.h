// The sample drive of `quorvel --demo`: a drive C: in a new temporary directory with a CONFIG.SYS
// and the driver in C:\TARPIN, and what becomes of it when the run ends.
#ifndef QUORVEL_RUN_DEMO_DRIVE_H
#define QUORVEL_RUN_DEMO_DRIVE_H

#include <map>
#include <string>
#include <vector>

namespace run {

// The sample's CONFIG.SYS, line by line (written with CR LF).
const std::vector<std::string>& demo_config_lines();

// Makes the sample drive in a new directory under $TMPDIR (or /tmp) and returns its path; empty
// with `error` set when it cannot.
std::string make_demo_drive(std::string& error);

// Everything a drive directory holds, to tell afterwards whether a run changed anything: each
// entry's path below the directory with its type, permission bits and contents.
using DriveSnapshot = std::map<std::string, std::string>;
DriveSnapshot snapshot_drive(const std::string& drive_directory);

// The end of a demonstration run: a sample drive that is still as it was made is removed;
// otherwise the report says what changed, how to run again on the drive (with `program`, the
// command that runs quorvel) and how to remove it. Returns the text for the user.
std::string finish_demo(const std::string& drive_directory, const DriveSnapshot& as_made,
                        const std::string& program = "quorvel");

// The command that runs this quorvel again from any directory: "quorvel" when it was found on
// PATH (`invoked_as` has no slash), otherwise its absolute path, quoted for the shell.
std::string program_command(const std::string& invoked_as);

}  // namespace run

#endif
