// Image making and checking with dosfstools, mtools and sfdisk.
#include "fat_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace fat_images {
namespace {

// Builds FAT images for tests and reads them back by putting together shell command lines and
// running them through shell. Steps that have to succeed go through must, which aborts the process
// with the command and its output; queries turn a failure into a value such as "missing" instead.
// A Place with a non-zero offset becomes image@@offset, quoted as one word, so mtools work on a
// partition inside a disk image as on a bare volume. The state lives in the image files on the
// host, so make_volume or make_disk comes first and later calls build on what is there.
std::string target(const Place& p) {
  std::string t = quoted(p.image);
  if (p.offset != 0) t = quoted(p.image + "@@" + std::to_string(p.offset));
  return t;
}

std::string mtools(const std::string& command) {
  // mtools refuse images whose sizes are not those of a real drive unless told otherwise.
  return "MTOOLS_SKIP_CHECK=1 " + command;
}

// Aborts instead of returning an error, so no caller goes on with a half-made image. A shell that
// could not be started or that died from a signal gives -1 and counts as a failure as well.
void must(const std::string& command) {
  int status = 0;
  std::string out = shell(command, &status);
  if (status != 0) {
    std::fprintf(stderr, "failed: %s\n%s\n", command.c_str(), out.c_str());
    std::abort();
  }
}

}  // namespace

// The parentheses make 2>&1 cover each part of an && chain or a pipeline, not just its last
// command. When popen fails, the output is empty and the status is -1.
std::string shell(const std::string& command, int* status) {
  std::string full = "(" + command + ") 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  std::string out;
  if (pipe == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  // Appends by count, so NUL bytes in the output survive. Reading to the end before pclose also
  // keeps the command from being cut off in the middle of its output.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  int s = ::pclose(pipe);
  // A command ended by a signal has no exit status; -1 cannot be mistaken for one, as those lie in
  // 0 to 255.
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// Within single quotes sh gives no character a meaning except the closing quote. That one is
// written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// mkfs.fat -C insists on creating the file itself, hence the rm before it. An option whose
// argument is 0 is left out of the command.
void make_volume(const std::string& path, int bits, int kilobytes, int sectors_per_cluster) {
  std::string command = "rm -f " + quoted(path) + " && mkfs.fat -C";
  if (bits != 0) command += " -F " + std::to_string(bits);
  if (sectors_per_cluster != 0) command += " -s " + std::to_string(sectors_per_cluster);
  must(command + " " + quoted(path) + " " + std::to_string(kilobytes) + " >/dev/null");
}

// Patches the boot sector in place, then resizes the file. A total below 65536 goes into the
// 16-bit field at offset 19 and the 32-bit field at 32 becomes zero; a larger one goes the other
// way round. So 70000 (0x11170) writes two zero bytes at 19 and 70 11 01 00 at 32.
void set_total_sectors(const std::string& path, std::uint32_t total, std::uint32_t fat32_free) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Lowest byte first, as FAT stores numbers, whatever the host's byte order. For values below
  // 65536 the first two bytes are the complete 16-bit form.
  auto bytes_of = [](std::uint32_t value) {
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                       static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  };
  char fat16_size[2] = {};
  // Offset 22 holds the 16-bit count of sectors per FAT. FAT32 leaves it zero and uses a wider
  // field, which is how the two layouts are told apart here.
  f.seekg(22);
  f.read(fat16_size, 2);
  const bool fat32 = fat16_size[0] == 0 && fat16_size[1] == 0;
  const std::string none(4, '\0');
  // FAT32 keeps a copy of the boot sector in sector 6.
  for (std::uint64_t boot : {0, fat32 ? 6 * 512 : 0}) {
    // On FAT12 and FAT16 both rounds have boot 0, and the second writes the same bytes again.
    f.seekp(static_cast<std::streamoff>(boot + 19));
    f.write((total < 65536 ? bytes_of(total) : none).data(), 2);
    f.seekp(static_cast<std::streamoff>(boot + 32));
    f.write((total < 65536 ? none : bytes_of(total)).data(), 4);
  }
  if (fat32) {
    // FSINFO is sector 1, and its free cluster count lies 488 bytes into it.
    f.seekp(512 + 488);
    f.write(bytes_of(fat32_free).data(), 4);
  }
  // Closing writes out the buffered bytes before another process changes the file.
  f.close();
  // Widened before multiplying: 8388608 sectors are 4 GiB, which would wrap to 0 in 32 bits.
  must("truncate -s " + std::to_string(std::uint64_t{total} * 512) + " " + quoted(path));
}

// Writes an sfdisk script with a line such as "start=2048, size=32768, type=6" for each partition.
// GPT lines carry no type, so sfdisk uses its default there.
void make_disk(const std::string& path, int megabytes, const std::vector<PartitionLayout>& parts,
               bool gpt) {
  std::ostringstream script;
  script << "label: " << (gpt ? "gpt" : "dos") << "\n";
  for (const PartitionLayout& p : parts) {
    script << "start=" << p.start << ", size=" << p.sectors;
    if (!gpt) script << ", type=" << p.type;
    script << "\n";
  }
  // Starting from a new file of zeros leaves no older table for sfdisk to find. printf %s passes
  // the script on without interpreting it.
  must("rm -f " + quoted(path) + " && truncate -s " + std::to_string(megabytes) + "M " +
       quoted(path) + " && printf %s " + quoted(script.str()) + " | sfdisk -q " + quoted(path));
  for (const PartitionLayout& p : parts) {
    if (p.fat_bits == 0) continue;
    // mkfs.fat takes the offset in sectors but the size in blocks of 1024 bytes: 32768 sectors are
    // passed as 16384.
    must("mkfs.fat --offset " + std::to_string(p.start) + " -F " + std::to_string(p.fat_bits) +
         " " + quoted(path) + " " + std::to_string(p.sectors / 2) + " >/dev/null");
  }
}

void put_file(const Place& p, const std::string& dos_path, const std::string& content) {
  std::string host = p.image + ".put";
  // The stream is a temporary that closes at the semicolon, so the content is in the host file
  // before mcopy reads it. With -o, mcopy replaces an existing file without asking.
  std::ofstream(host, std::ios::binary) << content;
  must(mtools("mcopy -o -i " + target(p) + " " + quoted(host) + " " + quoted("::/" + dos_path)));
  std::remove(host.c_str());
}

void make_directory(const Place& p, const std::string& dos_path) {
  must(mtools("mmd -i " + target(p) + " " + quoted("::/" + dos_path)));
}

void change_attributes(const Place& p, const std::string& dos_path, const std::string& change) {
  must(mtools("mattrib -i " + target(p) + " " + change + " " + quoted("::/" + dos_path)));
}

std::string file_text(const Place& p, const std::string& dos_path, bool* found) {
  int status = 0;
  // The inner redirection drops mtype's messages before shell could merge them into the file's
  // text.
  std::string out = shell(
      mtools("mtype -i " + target(p) + " " + quoted("::/" + dos_path) + " 2>/dev/null"), &status);
  if (found) *found = status == 0;
  return out;
}

// Takes what mattrib prints before the path, which starts at "::", and drops the blanks. Sorting
// makes the result independent of mattrib's column order.
std::string attribute_letters(const Place& p, const std::string& dos_path) {
  int status = 0;
  std::string out =
      shell(mtools("mattrib -i " + target(p) + " " + quoted("::/" + dos_path)), &status);
  std::size_t colon = out.find("::");
  if (status != 0 || colon == std::string::npos) return "missing";
  std::string letters;
  for (char c : out.substr(0, colon)) {
    if (c != ' ') letters += c;
  }
  std::sort(letters.begin(), letters.end());
  return letters;
}

// For "SUB" the prefix is "::/SUB/", and the line "::/SUB/FILE.TXT" gives "FILE.TXT". For the
// empty name the prefix "::/" already ends in a slash. Lines without the prefix are dropped, and
// the exit status is not looked at.
std::vector<std::string> names(const Place& p, const std::string& dos_directory) {
  std::string out =
      shell(mtools("mdir -a -b -i " + target(p) + " " + quoted("::/" + dos_directory)));
  std::vector<std::string> result;
  std::istringstream lines(out);
  std::string line;
  std::string prefix = "::/" + dos_directory;
  if (!dos_directory.empty() && prefix.back() != '/') prefix += '/';
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) == 0) result.push_back(line.substr(prefix.size()));
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<std::string> all_names(const Place& p) {
  std::string out = shell(mtools("mdir -/ -a -b -i " + target(p) + " ::/"));
  std::vector<std::string> result;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // The size check drops a line that names just the root.
    if (line.rfind("::/", 0) == 0 && line.size() > 3) result.push_back(line.substr(3));
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::string fsck_problems(const Place& p, Allowed allowed) {
  std::string volume = p.image;
  if (p.offset != 0 || p.size != 0) {
    volume = p.image + ".volume";
    std::string count = p.size != 0 ? " count=" + std::to_string(p.size) : "";
    // skip_bytes and count_bytes let skip and count be given in bytes while dd still copies in
    // blocks of 1 MiB. conv=sparse leaves blocks of zeros as holes.
    must("dd if=" + quoted(p.image) + " of=" + quoted(volume) +
         " bs=1M iflag=skip_bytes,count_bytes conv=sparse skip=" + std::to_string(p.offset) +
         count + " status=none");
  }
  // The verdict rests on the text and not on the exit status: a line that is not recognised below
  // counts as a problem.
  std::string out = shell("fsck.fat -n " + quoted(volume));
  if (volume != p.image) std::remove(volume.c_str());
  std::istringstream lines(out);
  std::string line;
  std::string problems;
  while (std::getline(lines, line)) {
    // Only the banner itself: fsck.fat's own internal errors follow it on the same line.
    static const std::regex banner(R"(fsck\.fat [0-9.]+ \([^)]*\))");
    bool harmless = line.empty() || std::regex_match(line, banner) ||
                    line == "Leaving filesystem unchanged." ||
                    line.find(" files, ") != std::string::npos;
    // Kept apart from harmless, so these lines are still reported under Allowed::nothing.
    bool kill_leftover =
        line.rfind("Reclaimed ", 0) == 0 || line == "FATs differ but appear to be intact." ||
        line == "  Using first FAT." || line.rfind("Free cluster summary wrong", 0) == 0 ||
        line.rfind("  Auto-correcting.", 0) == 0;
    harmless = harmless || (allowed == Allowed::kill_leftovers && kill_leftover);
    if (!harmless) problems += line + "\n";
  }
  return problems;
}

}  // namespace fat_images
