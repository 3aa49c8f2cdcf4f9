/*
 * Supplies the POSIX writable-folder check and the default base folder. The default feeds
 * ProgramFolder() and the process environment into ChooseBaseFolder, taking HOME from the password
 * database when the variable is unset or empty.
 */
#include "app/workflow/picture_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fileio/file_ops.h"

namespace qv {

bool IsWritableFolder(std::string_view native) {
  const std::string path = native.empty() ? std::string("/") : std::string(native);
  // Creating a file in a directory needs both write and search permission, hence W_OK together
  // with X_OK.
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string DefaultBaseFolder() {
  const std::string run = ProgramFolder();
  return ChooseBaseFolder(run, IsWritableFolder(run), [](const char* name) -> const char* {
    const char* value = std::getenv(name);
    if ((value == nullptr || *value == '\0') && std::string_view(name) == "HOME") {
      // Being thread_local, the string keeps the returned c_str() valid after the lambda returns,
      // until the next such lookup on the same thread.
      thread_local std::string home;
      passwd entry;
      passwd* found = nullptr;
      char buffer[4096];
      if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 &&
          found != nullptr && found->pw_dir != nullptr) {
        home = found->pw_dir;
        return home.c_str();
      }
    }
    return value;
  });
}

}  // namespace qv
