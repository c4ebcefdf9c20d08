// DOS names for host names: the case rule and the aliases.
#include "emulator/drives/host_names.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "emulator/dos_terms/dos_names.h"
#include "emulator/drives/drive_words.h"

namespace emulator::drives {
namespace {

constexpr int max_alias_number = 999999;

// Characters an alias may keep as they are; others become '_' (spaces and dots are dropped).
bool keeps(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|", c) == nullptr;
}

std::string alias_part(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '.') continue;
    out += keeps(static_cast<unsigned char>(c)) ? c : '_';
  }
  return dos_upper(out);
}

}  // namespace

std::string alias(const std::string& host_name, int n) {
  std::string name = host_name.substr(std::min(host_name.find_first_not_of('.'), host_name.size()));
  std::size_t dot = name.rfind('.');
  std::string base = alias_part(name.substr(0, dot));
  std::string extension = dot == std::string::npos ? "" : alias_part(name.substr(dot + 1));
  // Built piece by piece: GCC 12 at -O3 warns (-Wrestrict) inside std::string about "literal" +
  // string and about assigning a literal here.
  if (base.empty()) base.push_back('_');
  std::string tail = "~";
  tail += std::to_string(n);
  std::string out = base.substr(0, 8 - tail.size());
  out += tail;
  if (!extension.empty()) {
    out += '.';
    out.append(extension, 0, 3);
  }
  return out;
}

void HostNames::update(const std::vector<std::string>& host_names, bool make_aliases) {
  std::set<std::string> present(host_names.begin(), host_names.end());
  for (auto it = dos_by_host_.begin(); it != dos_by_host_.end();) {
    if (present.count(it->first) != 0) {
      ++it;
    } else {
      host_by_dos_.erase(it->second);
      it = dos_by_host_.erase(it);
    }
  }

  std::vector<std::string> fresh;
  for (const std::string& name : present) {
    if (dos_by_host_.count(name) == 0) fresh.push_back(name);
  }
  if (fresh.empty()) return;
  // The upper-case spelling first, then byte order (the set's order, kept by stable_sort).
  std::stable_sort(fresh.begin(), fresh.end(), [](const std::string& a, const std::string& b) {
    return (a == dos_upper(a)) && !(b == dos_upper(b));
  });
  std::vector<std::string> need_alias;
  for (const std::string& name : fresh) {
    if (is_dos_name(name) && host_by_dos_.count(dos_upper(name)) == 0) {
      claim(name, dos_upper(name));
    } else {
      need_alias.push_back(name);
    }
  }
  if (!make_aliases) return;
  std::sort(need_alias.begin(), need_alias.end());
  // An alias is no name that a host entry of the directory has in upper case either, so that no
  // later rename or create can make it stand for two files.
  std::set<std::string> reserved;
  for (const std::string& name : present)
    reserved.insert(dos_upper(name));
  for (const std::string& name : need_alias) {
    for (int n = 1; n <= max_alias_number; ++n) {
      std::string candidate = alias(name, n);
      if (host_by_dos_.count(candidate) == 0 && reserved.count(candidate) == 0) {
        claim(name, candidate);
        break;
      }
    }
  }
}

void HostNames::take(const std::map<std::string, std::string>& dos_by_host) {
  dos_by_host_.clear();
  host_by_dos_.clear();
  for (const auto& [host_name, dos_name] : dos_by_host) {
    // A damaged volume may report one short name twice: one entry keeps it, the other has none.
    if (host_by_dos_.count(dos_name) == 0) claim(host_name, dos_name);
  }
}

void HostNames::claim(const std::string& host_name, const std::string& dos_name) {
  forget(host_name);
  dos_by_host_[host_name] = dos_name;
  host_by_dos_[dos_name] = host_name;
}

void HostNames::forget(const std::string& host_name) {
  auto it = dos_by_host_.find(host_name);
  if (it == dos_by_host_.end()) return;
  host_by_dos_.erase(it->second);
  dos_by_host_.erase(it);
}

std::optional<std::string> HostNames::host_name(const std::string& dos_name) const {
  auto it = host_by_dos_.find(dos_name);
  if (it == host_by_dos_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> HostNames::dos_name(const std::string& host_name) const {
  auto it = dos_by_host_.find(host_name);
  if (it == dos_by_host_.end()) return std::nullopt;
  return it->second;
}

}  // namespace emulator::drives
