#include "app/cli/base_folder.h"

#include <filesystem>

#include "app/cli/messages.h"
#include "app/cli/printable_text.h"
#include "fileio/path.h"

namespace qv {

bool OutputBaseFolder(std::string_view folder, std::string_view currentFolder, std::string* base,
                      std::string* error) {
  namespace fs = std::filesystem;
  fs::path path = FileSystemPath(folder.empty() ? currentFolder : folder);
  if (path.is_relative()) path = FileSystemPath(currentFolder) / path;
  std::string native = FileSystemText(path.lexically_normal());
  // Trailing slashes go, except a root's own ("/", and "C:/" on Windows).
  while (native.size() > 1 && native.back() == '/' &&
         FileSystemPath(native) != FileSystemPath(native).root_path()) {
    native.pop_back();
  }

  std::error_code ec;
  const fs::path stripped = FileSystemPath(native);
  if (fs::exists(stripped, ec) && !fs::is_directory(stripped, ec)) {
    *error = Format(Tr("not a folder: '%s'"), PrintableText(native).c_str());
    return false;
  }
  *base = std::move(native);
  return true;
}

}  // namespace qv
