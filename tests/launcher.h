// The launcher: a process forked from the test process before any test runs, which forks one
// child per scenario run. Its children therefore start from the program's load state (every
// module record as the binary holds it), whatever the tests in this process did before.
#ifndef QUORVEL_TESTS_LAUNCHER_H
#define QUORVEL_TESTS_LAUNCHER_H

#include "wire.h"

namespace tests::launcher {

// Starts the launcher if it is not running (normally done once, before the first test).
void start();
void stop();

// Runs one request in a child of the launcher and waits for its end. When the launcher itself
// fails, `problem` tells why and the answer counts as a crash.
wire::LauncherAnswer run(const wire::RunRequest& request, std::string& problem);

}  // namespace tests::launcher

#endif
