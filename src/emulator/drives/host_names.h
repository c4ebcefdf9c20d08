// DOS names for the entries of one host directory. A host name that is a DOS name as it stands
// is seen under its upper-case form; when several host names differ only in case, the one spelled
// in upper case wins, else the first in byte order. Every other host name (a long name, a name
// with characters DOS refuses, the losers of that rule) gets an alias such as TARPIN~1, never
// equal to another name of the directory. A host name keeps its DOS name as long as it exists.
// On a FAT file system mounted by Linux the volume itself names every entry, and no alias is
// ever made up there.
#ifndef QUORVEL_EMULATOR_HOST_NAMES_H
#define QUORVEL_EMULATOR_HOST_NAMES_H

#include <map>
#include <optional>
#include <string>
#include <vector>
#include "emulator/drives/drive_words.h"

namespace emulator::drives {

class HostNames {
 public:
  // Brings the table up to date with the host names the directory now holds (those DOS may
  // see): names gone are forgotten, new names get their DOS name. Without `make_aliases` a host
  // name that needs an alias has no DOS name.
  void update(const std::vector<std::string>& host_names, bool make_aliases = true);
  // The table becomes exactly `dos_by_host`, the names a FAT volume gives its entries.
  void take(const std::map<std::string, std::string>& dos_by_host);
  // A host name that DOS itself has just made under `dos_name` (a name free in this table).
  void claim(const std::string& host_name, const std::string& dos_name);
  void forget(const std::string& host_name);

  std::optional<std::string> host_name(const std::string& dos_name) const;
  std::optional<std::string> dos_name(const std::string& host_name) const;
  const std::map<std::string, std::string>& by_dos_name() const { return host_by_dos_; }

 private:
  std::map<std::string, std::string> dos_by_host_;
  std::map<std::string, std::string> host_by_dos_;
};

// The alias for `host_name` with number `n` (1 for TARPIN~1).
std::string alias(const std::string& host_name, int n);

}  // namespace emulator::drives

#endif
