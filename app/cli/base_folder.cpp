#include "app/cli/base_folder.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/cli/messages.h"
#include "app/cli/printable_text.h"

namespace qv {

bool OutputBaseFolder(std::string_view folder, std::string_view currentFolder, std::string* base,
                      std::string* error) {
  namespace fs = std::filesystem;
  fs::path path(folder.empty() ? currentFolder : folder);
  if (path.is_relative()) path = fs::path(currentFolder) / path;
  std::string native = path.lexically_normal().string();
  while (native.size() > 1 && native.back() == '/') native.pop_back();

  struct stat st;
  if (::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    *error = Format(Tr("not a folder: '%s'"), PrintableText(native).c_str());
    return false;
  }
  *base = std::move(native);
  return true;
}

}  // namespace qv
