// A group of writes that the medium must get whole, such as the steps of one FAT commit: the run
// is not ended in the middle of one. Catchable signals wait while a group is written, except
// those the run lets through: their handlers only take note, and a stop they ask for (the break
// deadline's) is run once the group in progress is on the medium.
#ifndef QUORVEL_HOST_IO_WRITE_GROUP_H
#define QUORVEL_HOST_IO_WRITE_GROUP_H

#include <signal.h>

namespace host_io {

class WriteGroup {
 public:
  WriteGroup();
  ~WriteGroup();
  WriteGroup(const WriteGroup&) = delete;
  WriteGroup& operator=(const WriteGroup&) = delete;

 private:
  sigset_t before_;
};

// The signals whose handlers may run during a group (the break signals, once their handlers are
// installed). None until this is called.
void let_signals_through_write_groups(const sigset_t& signals);

// Whether a group is being written now. Safe in a signal handler.
bool in_write_group();

// Runs `stop`, which ends the process, now when no group is being written, and otherwise as soon
// as the group in progress has ended. Safe in a signal handler.
void stop_after_write_group(void (*stop)());

}  // namespace host_io

#endif
