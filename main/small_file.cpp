// The program's own small files, written whole or not at all.
#include "main/small_file.h"

#include "support/confined.h"
#include "support/file_io.h"
#include "support/fs.h"
#include "support/text.h"

bool write_small_file(const std::string& directory, const char* name, const std::string& bytes,
                      bool make_directory, IoError* failure) {
  ConfinedTree tree(directory, std::string(), make_directory);
  File file;
  if (tree.create_file(name, file) != CreateResult::kOpened) {
    if (failure != nullptr) *failure = tree.error();
    return false;
  }
  // A failed write skips the flush, but close still runs, and its own failure fails the whole as
  // well.
  bool ok = file.write(bytes.data(), bytes.size()) && file.sync();
  ok = file.close() && ok;
  if (ok) return true;
  if (failure != nullptr) *failure = file.error();
  // The failure is saved before the removal, so no half-written file is left for a later read to
  // take as whole.
  remove_file(join_path(directory, name));
  return false;
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
  // A link at the path is not followed, so it reads as nothing.
  File file = File::open(path, OpenMode::kReadFileNoFollow);
  if (!file.is_open()) return std::nullopt;
  return read_up_to(file, limit);
}
