// libFuzzer target for the names a picture is saved under and the path
// checks of the file layer (app/workflow/save_picture.h, fileio/path.h).
//
// Input: a flags byte, a byte limit for ShortenName, then the text, which is
// taken as a picture address, as a picture name (GBK), as a path, and, cut
// at its first zero byte, as a wildcard pattern and a name.
#include <limits.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/workflow/save_picture.h"
#include "fileio/path.h"
#include "fileio/save_error.h"
#include "fuzz_checks.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace {

using qv::fuzz::IsSingleSafeComponent;
using qv::fuzz::IsValidUtf8;

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

enum Flags : unsigned {
  kKeepExtension = 1,
  kWildcardsInLastName = 2,
  kRepeatPath = 4,  // the path check also gets the text repeated past PATH_MAX
};

// The picture name PictureFileName takes from address.
qv::Text CheckPictureFileName(std::string_view address) {
  qv::Text name = qv::PictureFileName(address);
  const std::string_view head = address.substr(0, address.find_first_of("?#"));
  // A whole field: at the start or after a '/', with at most one '/' after it.
  std::string_view field = head;
  if (!field.ends_with(name) && field.ends_with('/')) field.remove_suffix(1);
  FUZZ_CHECK(field.ends_with(name));
  const std::size_t start = field.size() - name.size();
  FUZZ_CHECK(name.empty() || start == 0 || field[start - 1] == '/');
  return name;
}

// name (GBK) as the file it would be saved under.
void CheckNativeName(std::string_view name, bool validGbk) {
  const std::string native = qv::NativePictureName(name);
  FUZZ_CHECK(qv::IsUsableFileName(name) == !native.empty());
  const std::string whole = qv::GbkToUtf8(name);
  if (native.empty()) {
    // Refused only for a reason: a fine name that fits is taken as it is.
    const bool fine = !whole.empty() && whole.size() <= qv::kMaxNameBytes &&
                      IsSingleSafeComponent(whole) && !whole.starts_with(".qvpart-");
    FUZZ_CHECK(!fine);
    return;
  }
  FUZZ_CHECK(IsSingleSafeComponent(native));
  FUZZ_CHECK(!native.starts_with(".qvpart-"));
  FUZZ_CHECK(qv::fuzz::LandsDirectlyIn({"imgs", "P", "主图"}, native));
  if (validGbk) FUZZ_CHECK(native.find(kReplacementUtf8) == std::string::npos);
  if (whole.size() <= qv::kMaxNameBytes) {
    FUZZ_CHECK(native == whole);
  } else {
    // The start of the name, and maybe its extension.
    FUZZ_CHECK(native.size() + 3 >= qv::kMaxNameBytes);
    const std::size_t dot = native.rfind('.');
    FUZZ_CHECK(whole.starts_with(native) ||
               (dot != std::string::npos && native.size() - dot <= 16 &&
                whole.starts_with(native.substr(0, dot)) && whole.ends_with(native.substr(dot))));
  }
}

void CheckShortenName(std::string_view name, std::size_t maxBytes, bool keepExtension) {
  const std::string out = qv::ShortenName(name, maxBytes, keepExtension);
  if (name.size() <= maxBytes) {
    FUZZ_CHECK(out == name);
    return;
  }
  FUZZ_CHECK(out.size() <= maxBytes);
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = keepExtension && dot != std::string_view::npos && dot > 0 &&
                            name.size() - dot <= 16 && name.size() - dot < maxBytes;
  const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
  FUZZ_CHECK(out.ends_with(extension));
  FUZZ_CHECK(name.starts_with(std::string_view(out).substr(0, out.size() - extension.size())));
  if (IsValidUtf8(name)) {
    FUZZ_CHECK(IsValidUtf8(out));
    // A cut goes back at most to the start of one character.
    FUZZ_CHECK(out.size() + 3 >= maxBytes);
  }
}

// CheckNativePath on native gives a status only for a problem native has,
// and 0 only when it has none.
void CheckNativePathStatus(std::string_view native, qv::Wildcards wildcards) {
  bool tooLong = native.size() >= PATH_MAX;
  bool invalid = false;
  const std::size_t lastSlash = native.rfind('/');
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i <= native.size(); ++i) {
    if (i == native.size() || native[i] == '/') {
      tooLong = tooLong || i - nameStart > NAME_MAX;
      nameStart = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(native[i]);
    if (c < 0x20 || c == '"' || c == '<' || c == '>' || c == '|') invalid = true;
    if ((c == '*' || c == '?') && (wildcards == qv::Wildcards::kRefused ||
                                   (lastSlash != std::string_view::npos && i < lastSlash))) {
      invalid = true;
    }
  }
  const qv::SaveStatus status = qv::CheckNativePath(native, wildcards);
  FUZZ_CHECK(status.ok() || status.error == qv::SaveError::kNameNotAllowed);
  if (native.empty()) {
    FUZZ_CHECK(status.errnum == ENOENT);
  } else if (status.ok()) {
    FUZZ_CHECK(!tooLong && !invalid);
  } else if (status.errnum == ENAMETOOLONG) {
    FUZZ_CHECK(tooLong);
  } else {
    FUZZ_CHECK(status.errnum == EINVAL && invalid);
  }
}

void CheckPaths(std::string_view path, bool validGbk, qv::Wildcards wildcards) {
  const std::string native = qv::PathToUtf8(path);
  FUZZ_CHECK(IsValidUtf8(native));
  FUZZ_CHECK(native.find('\\') == std::string::npos);
  if (validGbk) {
    // Only the separators change; a backslash inside a character stays.
    std::string back(path);
    for (char& c : back) {
      if (c == '/') c = '\\';
    }
    FUZZ_CHECK(qv::PathFromUtf8(native) == back);
  }
  CheckNativePathStatus(native, wildcards);
  std::string converted;
  const qv::SaveStatus status = qv::ToNativePath(path, &converted, wildcards);
  FUZZ_CHECK(status == qv::CheckNativePath(native, wildcards));
  if (status.ok()) FUZZ_CHECK(converted == native);
}

// The characters of a UTF-8 text; an invalid byte is one of its own, told
// apart from every code point.
std::vector<std::uint32_t> Characters(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = qv::Utf8SequenceLength(s, i);
    out.push_back(n == 0 ? 0x80000000u | static_cast<unsigned char>(s[i])
                         : qv::Utf8CodePoint(s, i, n));
    i += n == 0 ? 1 : n;
  }
  return out;
}

// The match of a directory search, worked out over every split.
bool WildcardMatches(const std::vector<std::uint32_t>& p, const std::vector<std::uint32_t>& n) {
  // row[j]: the pattern so far matches the first j characters of n.
  std::vector<char> row(n.size() + 1, 0);
  row[0] = 1;
  for (std::uint32_t c : p) {
    std::vector<char> next(n.size() + 1, 0);
    for (std::size_t j = 0; j <= n.size(); ++j) {
      if (c == '*') {
        next[j] = row[j] || (j > 0 && next[j - 1]);
      } else if (j > 0) {
        next[j] = row[j - 1] && (c == '?' || c == n[j - 1]);
      }
    }
    row.swap(next);
  }
  return row[n.size()];
}

void CheckWildcard(std::string_view pattern, std::string_view name) {
  const std::vector<std::uint32_t> p = Characters(pattern);
  const std::vector<std::uint32_t> n = Characters(name);
  if (p.size() > 64 || n.size() > 64) return;
  FUZZ_CHECK(qv::MatchesWildcard(pattern, name) == WildcardMatches(p, n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned flags = data[0];
  const std::size_t maxBytes = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string utf8 = qv::GbkToUtf8(text);
  const bool validGbk = utf8.find(kReplacementUtf8) == std::string::npos;

  CheckNativeName(text, validGbk);
  CheckNativeName(CheckPictureFileName(text), validGbk);

  const bool keep = (flags & kKeepExtension) != 0;
  CheckShortenName(text, maxBytes, keep);
  CheckShortenName(utf8, maxBytes, keep);

  const qv::Wildcards wildcards = (flags & kWildcardsInLastName) != 0
                                      ? qv::Wildcards::kAllowedInLastName
                                      : qv::Wildcards::kRefused;
  CheckPaths(text, validGbk, wildcards);
  if ((flags & kRepeatPath) != 0 && !text.empty()) {
    std::string longPath;
    while (longPath.size() < PATH_MAX) longPath += text;
    CheckNativePathStatus(longPath, wildcards);
  }

  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) CheckWildcard(text.substr(0, zero), text.substr(zero + 1));
  return 0;
}
