#include "app/window/controller/address_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using Pieces = std::vector<std::string>;

// Blanks of every kind Unicode counts as White_Space separate addresses;
// anything else, other invisible characters and broken UTF-8 included,
// belongs to one.
TEST(SplitAddressesTest, EveryUnicodeBlankSeparates) {
  struct Row {
    const char* name;
    std::string text;
    Pieces pieces;
  };
  const Row rows[] = {
      {"empty", "", {}},
      {"blanks only", " \t\r\n\v\f", {}},
      {"one", "https://i/1.html", {"https://i/1.html"}},
      {"spaces around", "  a  b  ", {"a", "b"}},
      {"a spreadsheet column", "a\r\nb\nc\td", {"a", "b", "c", "d"}},
      {"ideographic space U+3000", "a\u3000b\u3000", {"a", "b"}},
      {"no-break space U+00A0", "a\u00A0b", {"a", "b"}},
      {"next line U+0085", "a\u0085b", {"a", "b"}},
      {"ogham space U+1680", "a\u1680b", {"a", "b"}},
      {"en quad U+2000 and hair space U+200A", "a\u2000b\u200Ac", {"a", "b", "c"}},
      {"line and paragraph separators", "a\u2028b\u2029c", {"a", "b", "c"}},
      {"narrow no-break U+202F, math space U+205F", "a\u202Fb\u205Fc", {"a", "b", "c"}},
      {"zero-width space U+200B is no blank", "a\u200Bb", {"a\u200Bb"}},
      {"byte order mark U+FEFF is no blank", "\uFEFFa", {"\uFEFFa"}},
      {"ideographic comma U+3001 is no blank", "商品\u3001页", {"商品\u3001页"}},
      {"Chinese around blanks", "商品 页面", {"商品", "页面"}},
      {"a stray byte", "a\xFF b", {"a\xFF", "b"}},
      // The first two bytes of U+3000, cut off: no blank, kept as they are.
      {"a cut-off sequence", "a\xE3\x80", {"a\xE3\x80"}},
      {"a cut-off sequence before a space", "a\xE3\x80 b", {"a\xE3\x80", "b"}},
      // 0xC0 0xA0 would be an overlong U+0020; it is no blank.
      {"an overlong space",
       "a\xC0\xA0"
       "b",
       {"a\xC0\xA0"
        "b"}},
  };
  for (const Row& row : rows) EXPECT_EQ(SplitAddresses(row.text), row.pieces) << row.name;
}

TEST(AddressProblemsTest, NamesEveryAddressThatCannotBeDownloaded) {
  struct Row {
    Pieces addresses;
    std::string message;
  };
  const Row rows[] = {
      {{}, "请输入qv网址"},
      {{"https://item.quorvel.example/1.html", "http://item.quorvel.example/2.html"}, ""},
      {{"https://item.quorvel.example/1.html", "item.quorvel.example/2.html",
        "https://item.quorvel.example/3.html", "ftp://x/4"},
       "网址无效：item.quorvel.example/2.html\n"
       "网址无效：ftp://x/4\n"
       "请输入以 http:// 或 https:// 开头的商品网址。"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(AddressProblems(row.addresses), row.message)
        << ::testing::PrintToString(row.addresses);
  }
}

}  // namespace
}  // namespace qv
