// What qvpics-cli asks of the system beyond the workflow, in one place:
// platform_posix.cpp, or platform_win.cpp on Windows, where the console is
// set to UTF-8 and to escape sequences (and put back as it was at exit),
// the arguments, the current folder and file names come in UTF-8 through
// the wide-character API instead of the ANSI code page, and paths are
// shown with backslashes.
#ifndef QV_APP_CLI_PLATFORM_H_
#define QV_APP_CLI_PLATFORM_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Readies the console for the program's UTF-8 text (Windows: the console's
// input and output code pages, put back as they were, with the consoles'
// modes, when the program exits), and makes a write to a closed pipe fail
// instead of ending the program (POSIX: SIGPIPE ignored). Call once, first
// thing in main.
void PrepareConsole();

// The program's arguments after its name, in UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The current folder as a file-system path (UTF-8, '/'), empty when it
// cannot be had (errno then says why).
std::string CurrentFolder();

// Opens the file at the UTF-8 path for reading in binary mode, or null
// (errno then says why).
std::FILE* OpenForReading(const std::string& path);

// What a descriptor shows text on.
enum class Terminal {
  kNone,       // no terminal: a pipe, a file
  kEscapes,    // a terminal that takes escape sequences
  kNoEscapes,  // a Windows console without virtual-terminal processing
};

// The terminal of the descriptor. On Windows a console is told to take
// escape sequences; kNoEscapes when it will not.
Terminal TerminalOf(int fd);

// The separator of the paths the program shows: a backslash on Windows,
// else '/'.
char ShownPathSeparator();

// Whether the system refuses a folder of this name (on Windows a device
// name such as CON, a name with ':' or ending in a dot or a blank; none
// elsewhere).
bool IsRefusedFolderName(std::string_view name);

}  // namespace qv

#endif  // QV_APP_CLI_PLATFORM_H_
