#include "app/cli/messages.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace qv {
namespace {

struct CatalogueEntry {
  const char* english;
  const char* englishPlural;  // nullptr for a text without plural forms
  const char* translation;
};

// kCatalogue_zh_CN, made from po/zh_CN.po at build time.
#include "cli_catalogue_zh_CN.inc"

const CatalogueEntry* catalogue = nullptr;
std::size_t catalogueSize = 0;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether the user's language is the one the catalogue holds, by the rules
// gettext follows on Linux (LANGUAGE, unless the locale is C; LC_ALL,
// LC_MESSAGES, LANG), and Windows' own language when none is set.
bool SpeaksChinese() {
  std::string locale = Variable("LC_ALL");
  if (locale.empty()) locale = Variable("LC_MESSAGES");
  if (locale.empty()) locale = Variable("LANG");
  if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return false;
  const std::string language = Variable("LANGUAGE");
  const std::string chosen = !language.empty() ? language.substr(0, language.find(':')) : locale;
  if (chosen.empty()) {
    return ::GetUserDefaultUILanguage() == MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  }
  return chosen == "zh" || chosen.starts_with("zh_CN");
}

const CatalogueEntry* Find(const char* english) {
  for (std::size_t i = 0; i < catalogueSize; ++i) {
    if (std::string_view(catalogue[i].english) == english) return &catalogue[i];
  }
  return nullptr;
}

}  // namespace

void InitMessages() {
  catalogue = nullptr;
  catalogueSize = 0;
  if (SpeaksChinese()) {
    catalogue = kCatalogue_zh_CN;
    catalogueSize = std::size(kCatalogue_zh_CN);
  }
}

const char* Tr(const char* english) {
  const CatalogueEntry* entry = Find(english);
  return entry != nullptr ? entry->translation : english;
}

const char* TrCount(const char* singular, const char* plural, long n) {
  // Chinese has one form for every count.
  const CatalogueEntry* entry = Find(singular);
  if (entry != nullptr) return entry->translation;
  return n == 1 ? singular : plural;
}

}  // namespace qv
