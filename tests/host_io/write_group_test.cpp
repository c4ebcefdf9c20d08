// A write group holds the signals it does not let through until it ends, and a stop asked for
// during it runs at its end.
#include "host_io/write_group.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace host_io {
namespace {

volatile sig_atomic_t handled = 0;
int stops = 0;

void count_signal(int) {
  handled = handled + 1;
}
void count_stop() {
  ++stops;
}

class WriteGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handled = 0;
    stops = 0;
    struct sigaction action {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGUSR1, SIGUSR2})
      sigaction(s, &action, nullptr);
    sigset_t through;
    sigemptyset(&through);
    sigaddset(&through, SIGUSR2);
    let_signals_through_write_groups(through);
  }
  void TearDown() override {
    for (int s : {SIGUSR1, SIGUSR2})
      signal(s, SIG_DFL);
  }
};

TEST_F(WriteGroupTest, OnlyTheSignalsLetThroughAreHandledDuringAGroup) {
  {
    WriteGroup group;
    EXPECT_TRUE(in_write_group());
    raise(SIGUSR2);
    EXPECT_EQ(handled, 1);
    raise(SIGUSR1);
    EXPECT_EQ(handled, 1);  // waits for the group's end
  }
  EXPECT_EQ(handled, 2);
  EXPECT_FALSE(in_write_group());
}

TEST_F(WriteGroupTest, AStopDuringAGroupRunsAtTheEndOfTheOutermostGroup) {
  {
    WriteGroup outer;
    {
      WriteGroup inner;
      stop_after_write_group(count_stop);
    }
    EXPECT_EQ(stops, 0);
  }
  EXPECT_EQ(stops, 1);
  { WriteGroup next; }
  EXPECT_EQ(stops, 1);                 // once
  stop_after_write_group(count_stop);  // outside a group: at once
  EXPECT_EQ(stops, 2);
}

}  // namespace
}  // namespace host_io
