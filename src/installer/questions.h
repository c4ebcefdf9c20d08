// The questions the installer asks, written once: the installer writes them, and quorvel's
// answers recognise them on the screen where the program waits for a key.
#ifndef QUORVEL_INSTALLER_QUESTIONS_H
#define QUORVEL_INSTALLER_QUESTIONS_H

namespace installer::questions {

// The drive's file names; the placeholder is replaced by the drive letter.
constexpr char drive_placeholder = '#';
constexpr char config_name_pattern[] = "#:\\CONFIG.SYS";
constexpr char temp_name_pattern[] = "#:\\TMPCFG.$$$";
constexpr char backup_name_pattern[] = "#:\\CONFIG.TRP";

// A question is written as it stands here; one whose text follows a file name is written after
// the name (`config_name_pattern` or `backup_name_pattern` for the chosen drive).
constexpr char drive[] = "Please specify the drive of the CONFIG.SYS to be modified (A..C): ";
constexpr char create_after_config_name[] = " not found. Create ? ";
constexpr char move[] =
    "TARPIN.SYS is not the first DEVICE. Do you want to move TARPIN.SYS to the\r\n"
    "first Position ? ";
constexpr char parameters[] = "Parameters for TARPIN.SYS: ";
// The longest text the parameter field takes.
constexpr unsigned char max_parameters_length = 127;
constexpr char delete_after_backup_name[] = " exists. Delete ? ";
constexpr char delete_read_only_after_backup_name[] = " is marked as read-only. Delete ? ";
constexpr char delete_system_after_backup_name[] = " is marked as system file. Delete ? ";
constexpr char delete_hidden_after_backup_name[] = " is marked as hidden. Delete ? ";

}  // namespace installer::questions

#endif
