// Tests only: runs the catalogue (messages.h) in another language for the
// life of an object, as a user's locale would, and back to English after.
#ifndef QV_APP_CLI_LANGUAGE_FOR_TEST_H_
#define QV_APP_CLI_LANGUAGE_FOR_TEST_H_

#include <cstdlib>
#include <string>

#include "app/cli/messages.h"

namespace qv::testing {

class LanguageForTest {
 public:
  // locale: "zh_CN.UTF-8", say; the messages follow it until destruction.
  explicit LanguageForTest(const std::string& locale) {
    Set(locale);
    InitMessages();
  }
  ~LanguageForTest() {
    Set("C");
    InitMessages();
  }
  LanguageForTest(const LanguageForTest&) = delete;
  LanguageForTest& operator=(const LanguageForTest&) = delete;

 private:
  static void Set(const std::string& locale) {
#ifdef _WIN32
    ::_putenv_s("LC_ALL", locale.c_str());
    ::_putenv_s("LANGUAGE", "");
#else
    ::setenv("LC_ALL", locale.c_str(), 1);
    ::unsetenv("LANGUAGE");
#endif
  }
};

}  // namespace qv::testing

#endif  // QV_APP_CLI_LANGUAGE_FOR_TEST_H_
