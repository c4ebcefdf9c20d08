// Finding the loop device of an image in a listing laid out as /sys/block is.
#include "emulator/drives/loop_backing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace emulator::dos {
namespace {

namespace fs = std::filesystem;

// Builds a throwaway directory with two image files and a block listing, then asks
// loop_device_backed_by which /dev/loop device has hd.img behind it. A test lays out the listing
// with device() and asks with found(); both work below base_, so SetUp must have run first.
class LoopBacking : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvel-loops-XXXXXX").string();
    // mkdtemp replaces the X's in place, so base_ can be taken from pattern only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    fs::create_directory(base_ / "block");
    std::ofstream(base_ / "hd.img") << "image";
    std::ofstream(base_ / "other.img") << "other";
  }
  void TearDown() override { fs::remove_all(base_); }

  // A loop device `name` in the listing; attached to `backing` unless that is empty.
  void device(const std::string& name, const std::string& backing) {
    fs::create_directories(base_ / "block" / name / "loop");
    if (!backing.empty())
      std::ofstream(base_ / "block" / name / "loop" / "backing_file") << backing;
  }
  std::string found() {
    return loop_device_backed_by((base_ / "hd.img").string(), (base_ / "block").string());
  }

  fs::path base_;
};

TEST_F(LoopBacking, TheDeviceWhoseFileIsTheImage) {
  struct Row {
    const char* what;
    const char* name;
    std::string backing;  // below the test's directory
    std::string found;
  };
  for (const Row& row : {
           Row{"attached to the image", "loop3", "hd.img\n", "/dev/loop3"},
           Row{"through another name of it", "loop4", "hard-link.img\n", "/dev/loop4"},
           Row{"attached to another file", "loop0", "other.img\n", ""},
           Row{"attached to a file no longer there", "loop1", "gone.img (deleted)\n", ""},
           Row{"not a loop device", "sda", "hd.img\n", ""},
           Row{"not attached", "loop2", "", ""},
       }) {
    SCOPED_TRACE(row.what);
    // Each row starts from an empty listing, or loop3 of the first row would still answer for the
    // later ones.
    fs::remove_all(base_ / "block");
    fs::create_directory(base_ / "block");
    fs::remove(base_ / "hard-link.img");
    fs::create_hard_link(base_ / "hd.img", base_ / "hard-link.img");
    // A device on another file is present in each row, so the search has to pass over a mismatch.
    device("loop9", (base_ / "other.img").string());
    // An empty backing is passed on as it is, because joined to base_ it would become a non-empty
    // path.
    device(row.name, row.backing.empty() ? "" : (base_ / row.backing).string());
    EXPECT_EQ(found(), row.found);
  }
}

TEST_F(LoopBacking, NoListingFindsNothing) {
  EXPECT_EQ(loop_device_backed_by((base_ / "hd.img").string(), (base_ / "none").string()), "");
}

}  // namespace
}  // namespace emulator::dos
