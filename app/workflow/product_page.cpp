/*
 * Pulls product fields out of a product page's text by taking the text between fixed markers. It
 * reads the description address, the cleaned product name and the list of main picture items, and
 * notes which markers the page holds. The name goes through the page regex, and only single ASCII
 * word bytes and well-formed two-byte GBK characters are kept.
 */
#include "app/workflow/product_page.h"

#include "app/workflow/shop_hosts.h"
#include "core/text_ops.h"
#include "regex/page_regex.h"
#include "text/replace_batch.h"
#include "text/text_between.h"

namespace qv {
namespace {

bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One character of the name pattern as GBK: a single name byte, or a valid
// two-byte GBK character. Anything else (a '?' that a character GBK lacks
// became, say, after the engine folded case over Unicode) is dropped.
bool IsNameCharacter(std::string_view c) {
  if (c.size() == 1) return IsNameByte(static_cast<unsigned char>(c[0]));
  if (c.size() != 2) return false;
  const auto lead = static_cast<unsigned char>(c[0]);
  const auto trail = static_cast<unsigned char>(c[1]);
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

}  // namespace

Text CleanProductName(std::string_view rawName) {
  RegexObject& regex = PageRegex();
  regex.Create(kNameCharPattern, rawName);
  Text name;
  const int n = regex.MatchCount();
  // Matches are numbered from 1; the first group of each match holds one character of the name.
  for (int i = 1; i <= n; ++i) {
    const Text c = regex.SubMatchText(i, 1);
    if (IsNameCharacter(c)) name += c;
  }
  return name;
}

Text ReadProductName(std::string_view pageText) {
  return CleanProductName(TextBetween(pageText, "name: '", "'"));
}

ProductPage ReadProductPage(std::string_view pageText) {
  ProductPage page;
  // The page gives the description address without a scheme, so "http:" is put in front.
  // hasDescription, set below, tells whether the marker was present at all.
  page.descriptionAddress = "http:" + TextBetween(pageText, "desc: '", "'");
  page.productName = ReadProductName(pageText);

  const Text q(kQuotePlaceholder);
  Text list;
  // When the overAllPath list is present it takes precedence over imageList.
  if (FindText(pageText, "overAllPath\":[\"") == -1) {
    list = TextBetween(pageText, "imageList: [" + q, q + "]");
  } else {
    list = TextBetween(pageText, "overAllPath" + q + ":[" + q, q + "]");
  }
  // Quotes left between items are removed, so splitting on ',' gives bare items.
  list = ReplaceBatch(list, {.find1 = "\"", .replace1 = ""});
  page.pictureItems = SplitText(list, ",");
  page.hasDescription = FindText(pageText, "desc: '") != -1;
  // Any one of the four markers is enough to count the page as having product fields.
  page.hasProductFields = page.hasDescription || FindText(pageText, "name: '") != -1 ||
                          FindText(pageText, "overAllPath\":[\"") != -1 ||
                          FindText(pageText, "imageList: [\"") != -1;
  return page;
}

Text MainPictureAddress(std::string_view item) {
  // The item is appended as it stands after "/n12/" on the picture host.
  return "https://" + Text(kPictureHost) + "/n12/" + Text(item);
}

}  // namespace qv
