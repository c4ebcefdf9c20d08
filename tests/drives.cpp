// Drives of a scenario as temporary host directories, with DOS attributes kept the way the
// emulated DOS keeps them: read-only as a missing write permission, hidden, system and archive
// as the text "0xNN" in the extended attribute user.DOSATTRIB.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "fat_images.h"
#include "scenario.h"

namespace tests {
namespace fs = std::filesystem;

namespace {

constexpr const char* dos_attribute_name = "user.DOSATTRIB";
constexpr std::uint8_t attributes_in_xattr =
    attribute::hidden | attribute::system | attribute::archive;

std::vector<std::string> components(const std::string& dos_path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : dos_path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("scenario drives: " + what);
}

void set_dos_attributes(const fs::path& path, std::uint8_t attributes) {
  std::uint8_t kept = attributes & attributes_in_xattr;
  if (kept != 0) {
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", kept);
    if (setxattr(path.c_str(), dos_attribute_name, text, std::strlen(text), 0) != 0) {
      fail("cannot set " + std::string(dos_attribute_name) + " on " + path.string());
    }
  }
  // A directory keeps no read-only bit on DOS's side.
  if ((attributes & attribute::read_only) && !(attributes & attribute::directory)) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
}

std::uint8_t dos_attributes(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return 0;
  std::uint8_t stored = 0;
  char text[16] = {};
  ssize_t length = getxattr(path.c_str(), dos_attribute_name, text, sizeof(text) - 1);
  if (length > 0) {
    text[length] = 0;
    stored = static_cast<std::uint8_t>(std::strtoul(text, nullptr, 16)) & attributes_in_xattr;
  }
  if (S_ISDIR(info.st_mode)) {
    return attribute::directory | (stored & (attribute::hidden | attribute::system));
  }
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) stored |= attribute::read_only;
  return stored;
}

void write_bytes(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) fail("cannot write " + path.string());
}

// Directories made read-only must become writable again before they can be removed.
void make_removable(const fs::path& root) {
  std::error_code ignored;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

std::string slashes(const std::string& dos_path) {
  std::string out = dos_path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// mattrib's change that leaves exactly `attributes` set.
std::string attribute_change(std::uint8_t attributes) {
  std::string change;
  const std::pair<std::uint8_t, char> bits[] = {{attribute::read_only, 'r'},
                                                {attribute::hidden, 'h'},
                                                {attribute::system, 's'},
                                                {attribute::archive, 'a'}};
  for (const auto& [bit, letter] : bits) {
    change += (attributes & bit) ? " +" : " -";
    change += letter;
  }
  return change;
}

std::uint8_t attributes_of_letters(const std::string& letters) {
  std::uint8_t out = 0;
  for (char c : letters) {
    if (c == 'R') out |= attribute::read_only;
    if (c == 'H') out |= attribute::hidden;
    if (c == 'S') out |= attribute::system;
    if (c == 'A') out |= attribute::archive;
  }
  return out;
}

// Images once made, kept for the rest of the test process: the same drive is often made again
// (every run of a failure sweep), and mkfs.fat, sfdisk and mtools take their time.
struct ImageStore {
  std::string directory;
  std::map<std::string, std::string> made;  // what an image holds -> its file
  ImageStore() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-images-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary directory");
    directory = pattern;
  }
  ~ImageStore() {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }
  // Copies the image stored under `key` to `path`; false when there is none yet.
  bool copy(const std::string& key, const std::string& path) const {
    auto found = made.find(key);
    if (found == made.end()) return false;
    fat_images::shell("cp --sparse=always " + fat_images::quoted(found->second) + " " +
                      fat_images::quoted(path));
    return true;
  }
  void keep(const std::string& key, const std::string& path) {
    std::string file = directory + "/" + std::to_string(made.size()) + ".img";
    fat_images::shell("cp --sparse=always " + fat_images::quoted(path) + " " +
                      fat_images::quoted(file));
    made[key] = file;
  }
};

ImageStore& image_store() {
  static ImageStore store;
  return store;
}

// What decides an image's bytes: its kind and every entry with its attributes.
std::string image_key(const std::string& kind, const DriveSpec& layout) {
  std::string key = kind;
  for (const Entry& entry : layout.entries) {
    key += '\0' + entry.path + '\0' + std::to_string(entry.attributes) + '\0' +
           std::to_string(entry.contents.size()) + '\0' + entry.contents;
  }
  return key;
}

}  // namespace

bool on_images() {
  const char* kind = std::getenv("QUORVEL_TEST_IMAGES");
  return kind != nullptr && *kind != 0;
}

DriveSpec& DriveSpec::file(const std::string& path, const std::string& contents,
                           std::uint8_t attributes) {
  entries.push_back(Entry{
      path, contents, static_cast<std::uint8_t>(attributes & ~attribute::directory), {}, false});
  return *this;
}

DriveSpec& DriveSpec::directory(const std::string& path, std::uint8_t attributes) {
  entries.push_back(
      Entry{path, {}, static_cast<std::uint8_t>(attributes | attribute::directory), {}, false});
  return *this;
}

DriveSpec& DriveSpec::symbolic_link(const std::string& path, const std::string& target) {
  entries.push_back(Entry{path, {}, 0, target, false});
  return *this;
}

DriveSpec& DriveSpec::hard_link(const std::string& path, const std::string& host_target) {
  entries.push_back(Entry{path, {}, 0, host_target, true});
  return *this;
}

namespace {

// Makes the entries of `layout` in `directory`.
void fill(const fs::path& directory, const DriveSpec& layout) {
  // Read-only directories are made last, so that their contents can still be written.
  std::vector<std::pair<fs::path, std::uint8_t>> attributes_to_set;
  for (const Entry& entry : layout.entries) {
    fs::path place = directory;
    std::vector<std::string> parts = components(entry.path);
    if (parts.empty()) fail("an entry without a name in " + directory.string());
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      place /= parts[i];
      fs::create_directories(place);
    }
    place /= parts.back();
    if (!entry.link.empty()) {
      if (entry.hard_link) {
        fs::path target = entry.link;
        fs::create_hard_link(target.is_absolute() ? target : directory / target, place);
      } else {
        fs::create_symlink(entry.link, place);
      }
      continue;
    }
    if (entry.attributes & attribute::directory) {
      fs::create_directories(place);
    } else {
      write_bytes(place, entry.contents);
    }
    attributes_to_set.emplace_back(place, entry.attributes);
  }
  // Files first, then directories from the deepest up (a child's path is longer).
  std::stable_sort(attributes_to_set.begin(), attributes_to_set.end(),
                   [](const auto& a, const auto& b) {
                     bool a_directory = a.second & attribute::directory;
                     bool b_directory = b.second & attribute::directory;
                     if (a_directory != b_directory) return !a_directory;
                     return a.first.string().size() > b.first.string().size();
                   });
  for (const auto& [place, attributes] : attributes_to_set)
    set_dos_attributes(place, attributes);
}

}  // namespace

Drives::Drives(const std::map<char, DriveSpec>& drives, const DriveSpec& outside) {
  std::string pattern = (fs::temp_directory_path() / "quorvel-drives-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary directory");
  root_ = pattern;
  fill(root_, outside);
  for (const auto& [letter, layout] : drives) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (upper < 'A' || upper > 'C') fail(std::string("no drive ") + letter + ": on this PC");
    if (layout.kind == emulator::DriveKind::image) make_image(upper, layout);
    if (layout.kind != emulator::DriveKind::directory) continue;
    fs::path directory = fs::path(root_) / std::string(1, upper);
    fs::create_directory(directory);
    directories_[upper] = directory.string();
    fill(directory, layout);
  }
}

void Drives::make_image(char drive, const DriveSpec& layout) {
  Image made;
  made.file = (fs::path(root_) / (std::string(1, drive) + ".img")).string();
  const char* kind = std::getenv("QUORVEL_TEST_IMAGES");
  bool floppy = drive != 'C';
  bool fat32 = !floppy && kind != nullptr && std::string(kind) == "fat32";
  made.partition = fat32 ? 3 : 0;
  if (!floppy) {
    made.offset = (fat32 ? 51200ull : 10240ull) * 512;
    made.size = (fat32 ? 90000ull : 40960ull) * 512;
  }
  images_[drive] = made;
  const std::string key = image_key(floppy ? "floppy" : fat32 ? "fat32" : "fat16", layout);
  ImageStore& store = image_store();
  if (store.copy(key, made.file)) return;
  if (floppy) {
    fat_images::make_volume(made.file, 0, 1440);
  } else if (!store.copy("disk", made.file)) {
    // A Linux partition first, so that finding the FAT one is part of every run.
    fat_images::make_disk(
        made.file, 70, {{2048, 8192, "83", 0}, {10240, 40960, "6", 16}, {51200, 90000, "c", 32}});
    store.keep("disk", made.file);
  }
  fat_images::Place place{made.file, made.offset, made.size};
  for (const Entry& entry : layout.entries) {
    std::vector<std::string> parts = components(entry.path);
    std::string path;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      path += (path.empty() ? "" : "/") + parts[i];
      if (fat_images::attribute_letters(place, path) == "missing") {
        fat_images::make_directory(place, path);
      }
    }
    path += (path.empty() ? "" : "/") + parts.back();
    if (entry.attributes & attribute::directory) {
      if (fat_images::attribute_letters(place, path) == "missing") {
        fat_images::make_directory(place, path);
      }
    } else {
      fat_images::put_file(place, path, entry.contents);
    }
    fat_images::change_attributes(place, path, attribute_change(entry.attributes));
  }
  store.keep(key, made.file);
}

const Drives::Image* Drives::image(char drive) const {
  auto it = images_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(drive))));
  return it == images_.end() ? nullptr : &it->second;
}

std::string Drives::image_problems() const {
  std::string problems;
  for (const auto& [letter, made] : images_) {
    std::string found = fat_images::fsck_problems({made.file, made.offset, made.size});
    if (!found.empty()) problems += std::string(1, letter) + ": " + found;
  }
  return problems;
}

Drives::~Drives() {
  if (root_.empty()) return;
  if (std::getenv("QUORVEL_KEEP_DRIVES") != nullptr) {
    std::cerr << "scenario drives kept in " << root_ << "\n";
    return;
  }
  make_removable(root_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string Drives::host_directory(char drive) const {
  auto it = directories_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(drive))));
  return it == directories_.end() ? std::string() : it->second;
}

emulator::Config Drives::config(const Scenario& scenario) const {
  emulator::Config config;
  config.machine_id = scenario.machine_id;
  config.adapter = scenario.adapter;
  config.enhanced_keyboard = scenario.enhanced_keyboard;
  config.video_mode = scenario.video_mode;
  config.command_tail = scenario.command_tail;
  config.break_on = scenario.break_on;
  config.dry_run = scenario.dry_run;
  config.host_current_directory = scenario.host_current_directory;
  config.current_drive = static_cast<std::uint8_t>(
      std::toupper(static_cast<unsigned char>(scenario.current_drive)) - 'A');
  for (const auto& [letter, layout] : scenario.drives) {
    int number = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (number < 0 || number > 2) continue;
    emulator::DriveConfig& drive = config.drives[number];
    drive.kind = layout.kind;
    drive.host_directory = host_directory(letter);
    if (const Image* made = image(letter)) {
      drive.host_directory = made->file;
      drive.partition = made->partition;
    }
    drive.write_protected = layout.write_protected;
    drive.current_directory = layout.current_directory;
  }
  return config;
}

std::optional<std::string> Drives::host_path(char drive, const std::string& path) const {
  std::string directory = host_directory(drive);
  if (directory.empty()) return std::nullopt;
  fs::path place = directory;
  for (const std::string& part : components(path)) {
    std::error_code error;
    std::optional<fs::path> found;
    for (const auto& item : fs::directory_iterator(place, error)) {
      if (same_name(item.path().filename().string(), part)) {
        found = item.path();
        break;
      }
    }
    if (!found) return std::nullopt;
    place = *found;
  }
  return place.string();
}

bool Drives::exists(char drive, const std::string& path) const {
  if (const Image* made = image(drive)) {
    return fat_images::attribute_letters({made->file, made->offset, made->size}, slashes(path)) !=
           "missing";
  }
  return host_path(drive, path).has_value();
}

std::optional<std::string> Drives::read(char drive, const std::string& path) const {
  if (const Image* made = image(drive)) {
    bool found = false;
    std::string text =
        fat_images::file_text({made->file, made->offset, made->size}, slashes(path), &found);
    if (!found) return std::nullopt;
    return text;
  }
  std::optional<std::string> place = host_path(drive, path);
  if (!place || fs::is_directory(*place)) return std::nullopt;
  std::ifstream in(*place, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Drives::file_text(char drive, const std::string& path) const {
  std::optional<std::string> bytes = read(drive, path);
  return bytes ? *bytes : "<no file " + std::string(1, drive) + ":\\" + path + ">";
}

std::optional<std::uint8_t> Drives::attributes(char drive, const std::string& path) const {
  if (const Image* made = image(drive)) {
    fat_images::Place place{made->file, made->offset, made->size};
    std::string letters = fat_images::attribute_letters(place, slashes(path));
    if (letters == "missing") return std::nullopt;
    std::uint8_t bits = attributes_of_letters(letters);
    if (!read(drive, path)) bits |= attribute::directory;
    return bits;
  }
  std::optional<std::string> place = host_path(drive, path);
  if (!place) return std::nullopt;
  return dos_attributes(*place);
}

std::vector<FoundEntry> Drives::list(char drive) const {
  std::vector<FoundEntry> found;
  if (const Image* made = image(drive)) {
    fat_images::Place place{made->file, made->offset, made->size};
    for (const std::string& name : fat_images::all_names(place)) {
      bool directory = !name.empty() && name.back() == '/';
      std::string path = directory ? name.substr(0, name.size() - 1) : name;
      std::replace(path.begin(), path.end(), '/', '\\');
      std::uint8_t bits =
          attributes_of_letters(fat_images::attribute_letters(place, slashes(path)));
      std::uint64_t size = directory ? 0 : read(drive, path)->size();
      found.push_back(FoundEntry{
          path, static_cast<std::uint8_t>(bits | (directory ? attribute::directory : 0)), size});
    }
    std::sort(found.begin(), found.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.path < b.path; });
    return found;
  }
  std::string directory = host_directory(drive);
  if (directory.empty()) return found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string relative = fs::relative(it->path(), directory).string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    std::uint64_t size = it->is_regular_file(error) ? it->file_size(error) : 0;
    found.push_back(FoundEntry{relative, dos_attributes(it->path()), size});
  }
  std::sort(found.begin(), found.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.path < b.path; });
  return found;
}

}  // namespace tests
