// What qvpics-cli asks of the system beyond the workflow, in one place:
// platform_posix.cpp, or platform_win.cpp on Windows, where the console is
// set to UTF-8 and to escape sequences, and the arguments, the current
// folder and file names come in UTF-8 through the wide-character API
// instead of the ANSI code page.
#ifndef QV_APP_CLI_PLATFORM_H_
#define QV_APP_CLI_PLATFORM_H_

#include <cstdio>
#include <string>
#include <vector>

namespace qv {

// Readies the console for the program's UTF-8 output (Windows: the
// console's output code page, and escape sequences for the progress bar),
// and makes a write to a closed pipe fail instead of ending the program
// (POSIX: SIGPIPE ignored). Call once, first thing in main.
void PrepareConsole();

// The program's arguments after its name, in UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The current folder as a file-system path (UTF-8, '/'), empty when it
// cannot be had (errno then says why).
std::string CurrentFolder();

// Opens the file at the UTF-8 path for reading in binary mode, or null
// (errno then says why).
std::FILE* OpenForReading(const std::string& path);

// Whether the descriptor is a terminal (on Windows a console, which is then
// told to show escape sequences; false when it cannot).
bool IsTerminal(int fd);

}  // namespace qv

#endif  // QV_APP_CLI_PLATFORM_H_
