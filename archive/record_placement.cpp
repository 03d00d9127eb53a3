// Where a record goes below a profile directory, and whether it fits there.
#include "archive/record_placement.h"

#include <algorithm>
#include <cstddef>

#include "support/text.h"

TargetRoot split_root(const std::string& root) {
  const std::string path = replace_all(root, "/", "\\");
  const std::size_t cut = path.rfind('\\');
  const std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return {path, ""};
  if (cut == std::string::npos) return {".", leaf + "\\"};
  // A root directly below the file system's or a drive's root keeps that
  // root as its base ("C:" alone would be the drive's current directory).
  const bool drive_root = cut == 2 && path[1] == ':';
  return {cut == 0 || drive_root ? path.substr(0, cut + 1) : path.substr(0, cut), leaf + "\\"};
}

std::string target_name(const std::string& prefix, const std::string& stored_name) {
  std::string name;
  name.reserve(prefix.size() + stored_name.size());
  name += prefix;
  name += stored_name;
  std::replace(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), '/', '\\');
  return name;
}

RecordPlacement::RecordPlacement(const std::string& root)
    : prefix_(split_root(root).prefix), tree_(split_root(root).base, std::string(), false) {}

NameFit RecordPlacement::fit(const std::string& stored_name) const {
  const NameFit fit = stored_name_fit(stored_name);
  if (fit != NameFit::kFits) return fit;
  return tree_.fits(target_name(prefix_, stored_name)) ? NameFit::kFits : NameFit::kNotHere;
}
