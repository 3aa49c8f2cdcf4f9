#include "app/cli/base_folder.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/cli/messages.h"
#include "app/cli/platform.h"
#include "app/cli/printable_text.h"
#include "app/cli/reason_text.h"
#include "app/workflow/failure.h"
#include "fileio/atomic_file.h"
#include "fileio/path.h"
#include "fileio/safe_folder.h"

namespace qv {
namespace {

// The folder the workflow makes the product folders in, below the base.
constexpr char kImgs[] = "imgs";
// The name the check's temporary file stands for; nothing is written under
// it.
constexpr char kCheckName[] = "qvpics-write-check";

// Why a folder could not be made, from the errno of the failed call.
SaveStatus MakeFailure(int err) {
  if (err == ENOTDIR || err == EEXIST) return {SaveError::kNotAFolder, err};
  return SaveStatusFromErrno(err);
}

bool CannotWrite(const std::string& folder, const SaveStatus& status, std::string* error) {
  *error = Format(Tr("cannot write to %s: %s"), ShownPath(folder).c_str(),
                  PrintableText(LocalReason(SaveFailure(status))).c_str());
  return false;
}

}  // namespace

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
  // A name the system refuses (a device such as CON) is left to
  // PrepareOutputFolder: it is a folder that cannot be written.
  if (RefusedFolder(native).empty() && fs::exists(stripped, ec) &&
      !fs::is_directory(stripped, ec)) {
    *error = Format(Tr("not a folder: '%s'"), ShownPath(native).c_str());
    return false;
  }
  *base = std::move(native);
  return true;
}

std::string RefusedFolder(std::string_view base) {
  // The names that make the root are not folders of their own: a drive
  // ("C:/"), a share ("//server/share/"), "//?/C:/".
  std::size_t rootNames = 0;
  if (base.starts_with("//")) {
    rootNames = 2;
  } else if (base.size() >= 2 && base[1] == ':') {
    rootNames = 1;
  }
  std::size_t index = 0;
  for (std::size_t start = 0; start < base.size();) {
    std::size_t end = base.find('/', start);
    if (end == std::string_view::npos) end = base.size();
    const std::string_view name = base.substr(start, end - start);
    if (!name.empty() && index++ >= rootNames && IsRefusedFolderName(name)) {
      return std::string(base.substr(0, end));
    }
    start = end + 1;
  }
  return {};
}

bool CheckOutputFolderNames(const std::string& base, std::string* error) {
  const std::string refused = RefusedFolder(base);
  if (refused.empty()) return true;
  return CannotWrite(refused, {SaveError::kNameNotAllowed, EINVAL}, error);
}

bool PrepareOutputFolder(const std::string& base, std::string* error) {
  // Checked before anything is made: the system would make the folder
  // under another name, or open a device instead.
  if (!CheckOutputFolderNames(base, error)) return false;
  std::error_code ec;
  std::filesystem::create_directories(FileSystemPath(base), ec);
  if (ec) return CannotWrite(base, MakeFailure(ec.default_error_condition().value()), error);

  const std::string imgs = base + (base.ends_with('/') ? "" : "/") + kImgs;
  SafeFolder folder;
  std::string where = imgs;
  SaveStatus status = SafeFolder::Open(base, {kImgs}, /*create=*/false, &folder);
  if (status.error == SaveError::kIoError && status.errnum == ENOENT) {
    where = base;
    status = SafeFolder::Open(base, {}, /*create=*/false, &folder);
  }
  if (status.ok()) {
    AtomicFile check;
    status = check.Begin(folder, kCheckName);
    check.Abandon();
  }
  if (!status.ok()) return CannotWrite(where, status, error);
  return true;
}

}  // namespace qv
