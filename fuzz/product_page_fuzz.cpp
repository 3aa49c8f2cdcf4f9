// libFuzzer target for reading a product page.
//
// The input is the body of a product page as the shop sends it (UTF-8). It
// takes the download's steps: cut at its first zero byte, converted to GBK,
// read by ReadProductPage. The product folder and the name of every main
// picture are then made as the download makes them, and each must be one
// safe folder entry, so that every picture lands in imgs/<product>/主图/.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/workflow/download_observer.h"
#include "app/workflow/product_page.h"
#include "app/workflow/save_picture.h"
#include "app/workflow/shop_hosts.h"
#include "core/bytes_ops.h"
#include "fileio/save_error.h"
#include "fuzz_checks.h"
#include "regex/page_regex.h"
#include "text/codepage.h"
#include "text/text_between.h"
#include "text/utf8.h"

namespace {

using qv::fuzz::IsSingleSafeComponent;
using qv::fuzz::LandsDirectlyIn;

bool IsNameCodePoint(unsigned cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
         cp == '_' || (cp >= 0x4E00 && cp <= 0x9FA5);
}

// The characters of a raw name (GBK) that a product name keeps, in their
// order, as UTF-8.
std::string NameCharacters(std::string_view rawName) {
  const std::string utf8 = qv::GbkToUtf8(rawName);
  std::string kept;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = qv::Utf8SequenceLength(utf8, i);
    FUZZ_CHECK(n > 0);
    if (IsNameCodePoint(qv::Utf8CodePoint(utf8, i, n))) kept.append(utf8, i, n);
    i += n;
  }
  return kept;
}

// The product folder's name as the download makes it (UTF-8; empty: no
// folder of its own).
std::string CheckProductFolder(std::string_view pageText, const qv::ProductPage& page) {
  const std::string name = qv::GbkToUtf8(page.productName);
  // Every allowed character of the raw name, and nothing else.
  FUZZ_CHECK(name == NameCharacters(qv::TextBetween(pageText, "name: '", "'")));
  FUZZ_CHECK(qv::Utf8ToGbk(name) == page.productName);

  const std::string folder = qv::ShortenName(name, qv::kMaxNameBytes, /*keepExtension=*/false);
  FUZZ_CHECK(name.starts_with(folder));
  // Its characters take 1 or 3 bytes, so a cut loses at most 2 bytes more.
  FUZZ_CHECK(folder.size() >= std::min(name.size(), qv::kMaxNameBytes - 2));
  FUZZ_CHECK(folder.empty() == page.productName.empty());
  if (!folder.empty()) {
    FUZZ_CHECK(IsSingleSafeComponent(folder));
    FUZZ_CHECK(folder.find('\x7F') == std::string::npos);
    FUZZ_CHECK(qv::CheckEntryName(folder).ok());
  }
  return folder;
}

void CheckMainPictures(const qv::ProductPage& page, const std::vector<std::string>& names) {
  const std::string prefix = "https://" + std::string(qv::kPictureHost) + "/n12/";
  for (const qv::Text& item : page.pictureItems) {
    // Quotes are removed and the list is cut at every comma (the page is
    // valid GBK, so no comma is the second byte of a character; the euro
    // sign, the one byte 0x80, is a character of its own).
    FUZZ_CHECK(item.find_first_of("\",") == qv::Text::npos);
    const qv::Text address = qv::MainPictureAddress(item);
    FUZZ_CHECK(address == prefix + item);

    const qv::Text fileName = qv::PictureFileName(address);
    const std::string native = qv::NativePictureName(fileName);
    if (native.empty()) continue;
    FUZZ_CHECK(IsSingleSafeComponent(native));
    FUZZ_CHECK(LandsDirectlyIn(names, native));
    // The name is the address's last field, at most shortened.
    const std::string whole = qv::GbkToUtf8(fileName);
    if (whole.size() <= qv::kMaxNameBytes) FUZZ_CHECK(native == whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::ConstructPageRegex();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::Text pageText = qv::Utf8ToAnsi(qv::TextView(qv::ByteView(data, size)));
  const qv::ProductPage page = qv::ReadProductPage(pageText);

  // A page that gave any field counts as a product page.
  if (!page.productName.empty() || !page.pictureItems.Empty() || page.hasDescription) {
    FUZZ_CHECK(page.hasProductFields);
  }
  FUZZ_CHECK(page.descriptionAddress.starts_with("http:"));
  if (!page.hasDescription) FUZZ_CHECK(page.descriptionAddress == "http:");

  const std::string folder = CheckProductFolder(pageText, page);
  std::vector<std::string> names{"imgs"};
  if (!folder.empty()) names.push_back(folder);
  names.push_back(qv::PhaseFolderName(qv::DownloadPhase::kMainPictures));
  CheckMainPictures(page, names);
  return 0;
}
