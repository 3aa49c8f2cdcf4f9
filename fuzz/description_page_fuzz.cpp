// libFuzzer target for finding the pictures of a description page.
//
// The input is the body of a description page; the download takes it as
// GBK text up to its first zero byte. Both patterns run over it in the
// download's order (every url() reference, then every data-lazyload value),
// each reference is made an address with MakeAbsoluteUrl, and the picture
// gets the name the download saves it under. Every name that is not refused
// must be one safe folder entry, so that the picture lands in
// imgs/<product>/详情/.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/workflow/description_page.h"
#include "app/workflow/download_observer.h"
#include "app/workflow/save_picture.h"
#include "core/bytes_ops.h"
#include "core/text_ops.h"
#include "fuzz_checks.h"
#include "regex/page_regex.h"
#include "text/codepage.h"

namespace {

using qv::fuzz::IsSingleSafeComponent;
using qv::fuzz::LandsDirectlyIn;

void CheckPicture(const qv::Text& reference, const std::vector<std::string>& names) {
  const qv::Text address = qv::MakeAbsoluteUrl(reference);
  FUZZ_CHECK(address.ends_with(reference));
  FUZZ_CHECK(qv::FindText(address, "http") != -1);

  const qv::Text fileName = qv::PictureFileName(address);
  const std::string native = qv::NativePictureName(fileName);
  if (native.empty()) return;
  FUZZ_CHECK(IsSingleSafeComponent(native));
  FUZZ_CHECK(LandsDirectlyIn(names, native));
  const std::string whole = qv::GbkToUtf8(fileName);
  if (whole.size() <= qv::kMaxNameBytes) FUZZ_CHECK(native == whole);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::ConstructPageRegex();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::Text text = qv::ToText(qv::ByteView(data, size));
  const std::vector<std::string> names{
      "imgs", "P", qv::PhaseFolderName(qv::DownloadPhase::kDescriptionPictures)};
  qv::RegexObject& regex = qv::PageRegex();

  // What ends each reference never stands inside it: a dot stops at a line
  // feed, and the lazy group at the first closing mark.
  const struct {
    const char* pattern;
    std::string_view end;
  } kinds[] = {{qv::kUrlPattern, ")"}, {qv::kLazyLoadPattern, "\\\""}};
  for (const auto& kind : kinds) {
    FUZZ_CHECK(regex.Create(kind.pattern, text));
    for (int i = 1; i <= regex.MatchCount(); ++i) {
      const qv::Text reference = regex.SubMatchText(i, 1);
      const std::string utf8 = qv::GbkToUtf8(reference);
      FUZZ_CHECK(utf8.find('\n') == std::string::npos);
      FUZZ_CHECK(utf8.find(kind.end) == std::string::npos);
      CheckPicture(reference, names);
    }
  }
  return 0;
}
