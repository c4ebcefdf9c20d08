// The backup and the rewritten file put in place: an older CONFIG.TRP removed with the user's
// consent, the two renames, and the final message.
#include "files/files.h"
#include "installer/boot_config.h"
#include "installer/config_update.h"
#include "installer/installer.h"
#include "installer/questions.h"
#include "kwcrt/console_state.h"
#include "kwtools/kwtools.h"
#include "runtime/text_file.h"

namespace installer {

namespace {

// "Your old (or new) CONFIG.SYS is stored as" the file `place`.
BoundedString stored_note(const char* which, const BoundedString& place) {
  BoundedString note = joined(which, work.config_name);
  kwtools::append_string(note, runtime::make_string(" is stored as "));
  kwtools::append_string(note, place);
  kwtools::append_char(note, '.');
  return note;
}

BoundedString new_file_note() {
  return stored_note("Your new ", work.temp_name);
}

// The failure text, a line end and the note that tells where the rewritten file is.
BoundedString with_note(const BoundedString& text) {
  BoundedString message = text;
  kwtools::append_string(message, runtime::make_string("\r\n"));
  kwtools::append_string(message, new_file_note());
  return message;
}

void confirm_delete(const char* question_tail) {
  if (!ask_yes_no(joined(work.backup_name, question_tail), false)) fatal_exit(new_file_note());
}

// An older backup goes only after the user has agreed to each of its marks.
void remove_old_backup() {
  runtime::bind(work.backup_file, work.backup_name);
  files::last_dos_error = 0;
  const uint16_t attributes = files::get_attributes(work.backup_file);
  if (files::last_dos_error != 0) return;  // no backup there (or not readable): nothing to ask
  if ((attributes & files::attribute_directory) != 0) {
    fatal_exit(with_note(joined(work.backup_name, " is a directory.")));
  }
  confirm_delete(questions::delete_after_backup_name);
  if ((attributes & files::attribute_read_only) != 0) {
    confirm_delete(questions::delete_read_only_after_backup_name);
  }
  if ((attributes & files::attribute_system) != 0) {
    confirm_delete(questions::delete_system_after_backup_name);
  }
  if ((attributes & files::attribute_hidden) != 0) {
    confirm_delete(questions::delete_hidden_after_backup_name);
  }
  files::set_attributes(work.backup_file, 0);
  if (runtime::erase(work.backup_file) != 0) {
    fatal_exit(with_note(runtime::make_string("Error while deleting.")));
  }
}

}  // namespace

void replace_config() {
  remove_old_backup();
  if (runtime::rename(work.config_file, work.backup_name) != 0) {
    fatal_exit("Error while renaming.");
  }
  if (runtime::rename(work.temp_file, work.config_name) != 0) {
    // Put the old file back, so that the drive is never left without a CONFIG.SYS; the rewritten
    // one stays under the temporary name. When even that fails, the user learns where both files
    // are.
    if (runtime::rename(work.config_file, work.config_name) != 0) {
      BoundedString message = runtime::make_string("Error while renaming.\r\n");
      kwtools::append_string(message, stored_note("Your old ", work.backup_name));
      kwtools::append_string(message, runtime::make_string("\r\n"));
      kwtools::append_string(message, new_file_note());
      fatal_exit(message);
    }
    fatal_exit("Error while renaming.");
  }
}

void show_final_message() {
  kwcrt::clear_window();
  runtime::write_line(runtime::output, "Finished. Your old ", work.config_name, " is stored as ",
                      work.backup_name, '.');
  // The work is done, but on FreeDOS or DR-DOS it does not take effect by itself.
  show_boot_config_notes(work.boot_configs, chosen_drive);
}

}  // namespace installer
