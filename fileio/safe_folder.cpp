// What SafeFolder does the same on every system; opening and querying the
// folder are in safe_folder_posix.cpp and safe_folder_win.cpp.
#include "fileio/safe_folder.h"

#include <utility>

namespace qv {

SafeFolder::~SafeFolder() { Close(); }

SafeFolder::SafeFolder(SafeFolder&& other) noexcept { *this = std::move(other); }

SafeFolder& SafeFolder::operator=(SafeFolder&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    calls_ = other.calls_;
#ifdef _WIN32
    path_ = std::exchange(other.path_, {});
#endif
  }
  return *this;
}

SaveStatus SafeFolder::Open(const std::string& base, const std::vector<std::string>& names,
                            bool create, SafeFolder* folder, const SaveCalls& calls) {
  folder->Close();
  for (const std::string& name : names) {
    const SaveStatus checked = CheckEntryName(name);
    if (!checked.ok()) return checked;
  }
  return OpenChecked(base, names, create, calls, folder);
}

}  // namespace qv
