// A scratch folder for the file tests, and small helpers that look at the
// disk without going through the code under test: POSIX calls, or the
// wide-character Windows API in the Windows build.
//
// TempFolder makes a fresh folder under $TMPDIR (or /tmp; on Windows the
// user's temporary folder) and removes it, with everything in it, when it
// goes out of scope. Tests write nowhere else. Paths are file-system paths:
// UTF-8 with '/' separators (Windows takes them too).
#ifndef QV_TESTING_TEST_FOLDER_H_
#define QV_TESTING_TEST_FOLDER_H_

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "fileio/path.h"
#include "testing/fs_path.h"
#include "testing/net.h"
#include "text/wide_text_win.h"

namespace qv::testing {

#ifdef _WIN32
// A UTF-8 path, either separator, as a wide path in the long form, so that
// paths beyond 260 characters work.
inline std::wstring WidePath(std::string_view utf8) {
  std::wstring wide = Wide(utf8);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  if (wide.size() > 2 && wide[1] == L':') wide = L"\\\\?\\" + wide;
  return wide;
}

inline DWORD Attributes(const std::string& native) {
  return ::GetFileAttributesW(WidePath(native).c_str());
}

inline bool RemoveUnixLink(const std::string& link);

// Removes the folder and what it holds; links are removed, not followed.
inline void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(child);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!::RemoveDirectoryW(child.c_str()) && !::DeleteFileW(child.c_str())) {
          RemoveUnixLink(Utf8(child.substr(child.starts_with(L"\\\\?\\") ? 4 : 0)));
        }
      } else {
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(path.c_str());
}
#endif

class TempFolder {
 public:
  TempFolder() {
#ifdef _WIN32
    wchar_t tmp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, tmp);
    std::string base = Utf8(std::wstring_view(tmp, n));
    std::replace(base.begin(), base.end(), '\\', '/');
    if (!base.empty() && base.back() == '/') base.pop_back();
    std::random_device random;
    for (int attempt = 0; attempt < 16 && native_.empty(); ++attempt) {
      const std::string path = base + "/qv-fileio-" + std::to_string(random());
      if (::CreateDirectoryW(WidePath(path).c_str(), nullptr)) native_ = path;
    }
    if (native_.empty()) ADD_FAILURE() << "cannot make a folder under " << base;
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    pattern += "/qv-fileio-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed for " << pattern;
      return;
    }
    native_ = pattern;
#endif
  }
  ~TempFolder() {
    if (native_.empty()) return;
#ifdef _WIN32
    RemoveTree(WidePath(native_));
#else
    ::nftw(
        native_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) {
          ::remove(p);  // keep going: remove what can be removed
          return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
#endif
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !native_.empty(); }
  // The folder as a file-system path (UTF-8, '/').
  const std::string& native() const { return native_; }
  // A GBK program path inside the folder: the folder, a backslash, rel.
  Text Path(std::string_view rel) const { return PathFromUtf8(native_) + "\\" + Text(rel); }
  // A file-system path inside the folder.
  std::string Native(std::string_view utf8Rel) const {
    return native_ + "/" + std::string(utf8Rel);
  }

 private:
  std::string native_;
};

#ifdef _WIN32

inline bool IsDirectory(const std::string& native) {
  const DWORD a = Attributes(native);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsRegularFile(const std::string& native) {
  const DWORD a = Attributes(native);
  return a != INVALID_FILE_ATTRIBUTES &&
         !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

inline bool EntryExists(const std::string& native) {
  return Attributes(native) != INVALID_FILE_ATTRIBUTES;
}

inline bool MakeFolder(const std::string& native) {
  return ::CreateDirectoryW(WidePath(native).c_str(), nullptr) != 0;
}

// Removes a file (or a link); false when there is none.
inline bool RemoveEntry(const std::string& native) {
  return ::DeleteFileW(WidePath(native).c_str()) != 0;
}

// Removes a folder and all it holds; a link in it goes, not its target.
// True when nothing is left.
inline bool RemoveAll(const std::string& native) {
  RemoveTree(WidePath(native));
  return Attributes(native) == INVALID_FILE_ATTRIBUTES;
}

// The whole file, or "<missing>" when it cannot be opened.
inline std::string ReadWholeFile(const std::string& native) {
  const HANDLE h = ::CreateFileW(WidePath(native).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  ::CloseHandle(h);
  return out;
}

inline bool WriteWholeFile(const std::string& native, std::string_view content) {
  const HANDLE h =
      ::CreateFileW(WidePath(native).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr) &&
                  n == content.size();
  return ::CloseHandle(h) && ok;
}

// The names in a folder, without "." and "..", sorted.
inline std::vector<std::string> NamesOnDisk(const std::string& native) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((WidePath(native) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

#else

inline bool IsDirectory(const std::string& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool IsRegularFile(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline bool EntryExists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

inline bool MakeFolder(const std::string& native) { return ::mkdir(native.c_str(), 0777) == 0; }

// Removes a file (or a link); false when there is none.
inline bool RemoveEntry(const std::string& native) { return ::unlink(native.c_str()) == 0; }

// Removes a folder and all it holds; a link in it goes, not its target.
// True when nothing is left.
inline bool RemoveAll(const std::string& native) {
  std::error_code ec;
  std::filesystem::remove_all(native, ec);
  return !ec && !EntryExists(native);
}

// The whole file, or "<missing>" when it cannot be opened.
inline std::string ReadWholeFile(const std::string& native) {
  FILE* f = std::fopen(native.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

inline bool WriteWholeFile(const std::string& native, std::string_view content) {
  FILE* f = std::fopen(native.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  return std::fclose(f) == 0 && ok;
}

// The names in a folder as readdir gives them, without "." and "..", sorted.
inline std::vector<std::string> NamesOnDisk(const std::string& native) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(native.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

#endif

#ifdef _WIN32
inline bool IsLink(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The Unix path of a file-system path under wine, or empty.
inline std::string UnixPath(const std::string& native) {
  using UnixName = char*(__stdcall*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return {};
  char* name = unixName(WidePath(native).c_str());
  const std::string got = name != nullptr ? name : "";
  if (name != nullptr) ::HeapFree(::GetProcessHeap(), 0, name);
  return got;
}

// Under wine: runs `/bin/sh -c script A B` as a Unix process (which wine
// can start but not wait for) and waits until the script has made the
// marker file `done` (a file-system path). The script gets the Unix paths
// of a and b as $0 and $1, and that of done as $2.
inline bool RunUnixScript(const std::string& script, const std::string& a, const std::string& b,
                          const std::string& done) {
  const auto quoted = [](const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += (c == '"' || c == '\\') ? std::string{'\\', c} : std::string{c};
    return out + "\"";
  };
  // A path that does not exist yet: its folder's Unix path and its name.
  const auto unix = [](std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : UnixPath(p.substr(0, slash)) + p.substr(slash);
  };
  std::wstring command = Wide("/bin/sh -c " + quoted(script) + " " + quoted(unix(a)) + " " +
                              quoted(unix(b)) + " " + quoted(unix(done)));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  for (int i = 0; i < 500 && !EntryExists(done); ++i) ::Sleep(10);
  const bool finished = EntryExists(done);
  ::DeleteFileW(WidePath(done).c_str());
  return finished;
}

// A symbolic link at `link` to `target`; false when it cannot be made.
// Wine's CreateSymbolicLinkW makes nothing, so there the link is a Unix
// one, which wine shows as a reparse point when it leads to a folder, and
// as what it leads to otherwise.
inline bool MakeLink(const std::string& link, const std::string& target, bool folder) {
  ::CreateSymbolicLinkW(
      WidePath(link).c_str(), WidePath(target).c_str(),
      (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  if (IsLink(link) || !RunningUnderWine()) return IsLink(link);
  return RunUnixScript("ln -s \"$0\" \"$1\" && : > \"$2\"", target, link, link + ".made");
}

// Removes a link that wine shows as a folder, which no Windows call removes
// there; true when it is gone.
inline bool RemoveUnixLink(const std::string& link) {
  return RunningUnderWine() &&
         RunUnixScript("rm -f \"$0\" && : > \"$2\"", link, link, link + ".gone") &&
         !EntryExists(link);
}
#else
// A symbolic link at `link` to `target`; false when it cannot be made.
inline bool MakeLink(const std::string& link, const std::string& target, bool /*folder*/) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}
#endif

inline Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace qv::testing

#endif  // QV_TESTING_TEST_FOLDER_H_
