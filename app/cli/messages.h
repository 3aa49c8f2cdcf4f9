// The command line's texts in the user's language.
//
// Every text qvpics-cli shows is written in English in the code and goes
// through gettext's "qvpics-cli" catalogue, which the locale picks
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): Chinese in a zh_CN locale, English
// in C and English ones. Catalogues are looked up in share/locale beside the
// program's folder (bin/../share/locale), which holds for an installed
// program and for the build tree alike. Windows has no gettext: there the
// Chinese catalogue is compiled into the program (messages_win.cpp), chosen
// by the same variables and, when none is set, by Windows' own language.
#ifndef QV_APP_CLI_MESSAGES_H_
#define QV_APP_CLI_MESSAGES_H_

#include <string>

// Marks a text for the catalogue where it cannot be looked up yet (in a
// table); Tr() looks it up later.
#define N_(text) text

namespace qv {

// Takes the language from the environment and finds the catalogues. Call
// once, first thing in main; before it, Tr returns the English texts.
void InitMessages();

// english in the user's language (UTF-8).
const char* Tr(const char* english) __attribute__((format_arg(1)));

// The form of a text for a count n: singular or plural in English, as many
// forms as the language has in the catalogue.
const char* TrCount(const char* singular, const char* plural, long n) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));

// printf's formatting into a string; the pattern usually comes from Tr.
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv

#endif  // QV_APP_CLI_MESSAGES_H_
