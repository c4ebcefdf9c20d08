// Watches the host's flushes, renames and removals (host_durability.h) while it lives: each step
// as one line naming the file or directory it acted on, below a given directory.
#ifndef QUORVEL_TESTS_HOST_IO_HOST_STEPS_H
#define QUORVEL_TESTS_HOST_IO_HOST_STEPS_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_io/host_durability.h"

namespace host_io::testing {

class HostSteps {
 public:
  // Paths are shown below `root` ("." for `root` itself).
  explicit HostSteps(std::string root) : root_(std::move(root)) {
    watching() = this;
    step_watcher = &watch;
  }
  ~HostSteps() {
    step_watcher = nullptr;
    watching() = nullptr;
  }
  HostSteps(const HostSteps&) = delete;
  HostSteps& operator=(const HostSteps&) = delete;

  // "flush file TMPCFG.$$$ 12" (with the file's size then), "flush directory .",
  // "rename SUB/CONFIG.SYS", "remove CONFIG.TRP".
  const std::vector<std::string>& lines() const { return lines_; }
  std::size_t count(Step step) const {
    return static_cast<std::size_t>(std::count(steps_.begin(), steps_.end(), step));
  }
  std::size_t flushes() const {
    return count(Step::flush_data) + count(Step::flush_file) + count(Step::flush_directory);
  }
  void clear() {
    lines_.clear();
    steps_.clear();
  }

 private:
  static HostSteps*& watching() {
    static HostSteps* steps = nullptr;
    return steps;
  }
  static void watch(Step step, int fd, const char* name) {
    HostSteps* self = watching();
    if (self == nullptr) return;
    std::string path = self->below_root(fd);
    if (name != nullptr) path = path == "." ? name : path + "/" + name;
    std::string line;
    switch (step) {
      case Step::flush_data:
        line = "flush data " + path;
        break;
      case Step::flush_file: {
        struct stat s {};
        ::fstat(fd, &s);
        line = "flush file " + path + " " + std::to_string(s.st_size);
        break;
      }
      case Step::flush_directory:
        line = "flush directory " + path;
        break;
      case Step::rename:
        line = "rename " + path;
        break;
      case Step::remove:
        line = "remove " + path;
        break;
    }
    self->lines_.push_back(line);
    self->steps_.push_back(step);
  }
  std::string below_root(int fd) const {
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    std::string path = n > 0 ? std::string(link, static_cast<std::size_t>(n)) : "?";
    if (path == root_) return ".";
    if (path.starts_with(root_ + "/")) return path.substr(root_.size() + 1);
    return path;
  }

  std::string root_;
  std::vector<std::string> lines_;
  std::vector<Step> steps_;
};

}  // namespace host_io::testing

#endif
