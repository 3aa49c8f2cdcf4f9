#include "app/cli/console_win.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "text/wide_text_win.h"

namespace qv::win {
namespace {

// Descriptors of the fake: 1 and 2 are consoles, 3 is a pipe.
constexpr int kOut = 1, kErr = 2, kPipe = 3;

HANDLE HandleFor(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(100 + fd)); }

// A console that records what is done to it. maxWrite limits the
// characters one WriteConsoleW takes, as a busy console may.
class FakeConsole : public ConsoleCalls {
 public:
  UINT inputPage = 936, outputPage = 936;
  bool attached = true;
  bool takesEscapes = true;
  bool escapesAsText = false;  // the mode takes the flag, the screen ignores it
  std::map<HANDLE, DWORD> modes{{HandleFor(kOut), 0x3}, {HandleFor(kErr), 0x3}};
  DWORD maxWrite = 1u << 20;
  std::vector<std::wstring> wideWrites;
  std::vector<std::string> byteWrites;
  int pageSets = 0;

  UINT InputCodePage() override { return attached ? inputPage : 0; }
  UINT OutputCodePage() override { return attached ? outputPage : 0; }
  bool SetInputCodePage(UINT page) override { return Set(&inputPage, page); }
  bool SetOutputCodePage(UINT page) override { return Set(&outputPage, page); }
  HANDLE HandleOf(int fd) override { return HandleFor(fd); }
  bool Mode(HANDLE handle, DWORD* mode) override {
    const auto it = modes.find(handle);
    if (!attached || it == modes.end()) return false;
    *mode = it->second;
    return true;
  }
  bool SetMode(HANDLE handle, DWORD mode) override {
    // An older console keeps the rest of the mode and refuses the flag.
    if (!takesEscapes && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    modes[handle] = mode;
    return true;
  }
  bool ShowsEscapesAsText(HANDLE) override { return escapesAsText; }
  bool WriteWide(HANDLE, std::wstring_view text, DWORD* written) override {
    const std::wstring_view taken = text.substr(0, maxWrite);
    wideWrites.emplace_back(taken);
    *written = static_cast<DWORD>(taken.size());
    return true;
  }
  int WriteBytes(int, std::string_view bytes) override {
    byteWrites.emplace_back(bytes);
    return static_cast<int>(bytes.size());
  }

 private:
  bool Set(UINT* page, UINT value) {
    if (!attached) return false;
    ++pageSets;
    *page = value;
    return true;
  }
};

TEST(ConsoleStateTest, PutsBackTheCodePagesItFound) {
  struct Row {
    const char* name;
    UINT input, output;
    int setsOnTheWay;  // both ways, Take and Restore
  };
  const Row rows[] = {
      {"Chinese console", 936, 936, 4},
      {"input and output differ", 437, 850, 4},
      {"output already UTF-8", 936, CP_UTF8, 2},
      {"both already UTF-8", CP_UTF8, CP_UTF8, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeConsole console;
    console.inputPage = row.input;
    console.outputPage = row.output;
    ConsoleState state(console);
    state.Take({kOut, kErr});
    EXPECT_EQ(console.inputPage, static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(console.outputPage, static_cast<UINT>(CP_UTF8));
    state.Restore();
    EXPECT_EQ(console.inputPage, row.input);
    EXPECT_EQ(console.outputPage, row.output);
    EXPECT_EQ(console.pageSets, row.setsOnTheWay);
    // A second restore (main's return, then exit) changes nothing.
    console.outputPage = 1252;
    state.Restore();
    EXPECT_EQ(console.outputPage, 1252u);
  }
  // Without a console nothing is set.
  FakeConsole none;
  none.attached = false;
  ConsoleState state(none);
  state.Take({kOut, kErr});
  state.Restore();
  EXPECT_EQ(none.pageSets, 0);
}

TEST(ConsoleStateTest, EscapesOnlyWhereTheConsoleTakesThemAndModesPutBack) {
  FakeConsole console;
  ConsoleState state(console);
  state.Take({kOut, kErr, kPipe});
  EXPECT_TRUE(state.EnableEscapes(kErr));
  EXPECT_EQ(console.modes[HandleFor(kErr)], 0x3u | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  EXPECT_FALSE(state.EnableEscapes(kPipe));
  state.Restore();
  EXPECT_EQ(console.modes[HandleFor(kErr)], 0x3u);
  EXPECT_EQ(console.modes[HandleFor(kOut)], 0x3u);

  FakeConsole old;
  old.takesEscapes = false;
  ConsoleState oldState(old);
  oldState.Take({kOut, kErr});
  EXPECT_FALSE(oldState.EnableEscapes(kErr));
  EXPECT_EQ(old.modes[HandleFor(kErr)], 0x3u);

  // A console that takes the flag but shows the escapes as text gets none,
  // and its mode back at once.
  FakeConsole lying;
  lying.escapesAsText = true;
  ConsoleState lyingState(lying);
  lyingState.Take({kOut, kErr});
  EXPECT_FALSE(lyingState.EnableEscapes(kErr));
  EXPECT_EQ(lying.modes[HandleFor(kErr)], 0x3u);

  // A console whose mode has the flag already keeps it after the run.
  FakeConsole on;
  on.modes[HandleFor(kErr)] = 0x3 | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  ConsoleState onState(on);
  onState.Take({kErr});
  EXPECT_TRUE(onState.EnableEscapes(kErr));
  onState.Restore();
  EXPECT_EQ(on.modes[HandleFor(kErr)], 0x3u | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

TEST(WriteMessageTest, OneWholeWritePerMessage) {
  const std::string message =
      "qvpics-cli: 未保存 主图/a.jpg：HTTP 404 (https://img.quorvel.example/a.jpg)\n";
  FakeConsole console;
  EXPECT_EQ(WriteMessage(console, kErr, message), 0);
  EXPECT_EQ(WriteMessage(console, kErr, "\r\x1b[K详情 [--] 1/2"), 0);
  ASSERT_EQ(console.wideWrites.size(), 2u);
  EXPECT_EQ(console.wideWrites[0], Wide(message));
  EXPECT_EQ(console.wideWrites[1], Wide("\r\x1b[K详情 [--] 1/2"));
  EXPECT_TRUE(console.byteWrites.empty());

  // Anywhere else the UTF-8 bytes, all in one write.
  EXPECT_EQ(WriteMessage(console, kPipe, message), 0);
  ASSERT_EQ(console.byteWrites.size(), 1u);
  EXPECT_EQ(console.byteWrites[0], message);

  // A console that takes part of a message gets the rest, in order.
  FakeConsole busy;
  busy.maxWrite = 10;
  EXPECT_EQ(WriteMessage(busy, kOut, message), 0);
  std::wstring got;
  for (const std::wstring& w : busy.wideWrites) got += w;
  EXPECT_EQ(got, Wide(message));
}

// A console that writes nothing fails the message instead of looping.
TEST(WriteMessageTest, AFailedWriteIsReported) {
  class Broken : public FakeConsole {
    bool WriteWide(HANDLE, std::wstring_view, DWORD* written) override {
      *written = 0;
      return false;
    }
    int WriteBytes(int, std::string_view) override {
      errno = ENOSPC;
      return -1;
    }
  } broken;
  EXPECT_EQ(WriteMessage(broken, kErr, "x\n"), EIO);
  EXPECT_EQ(WriteMessage(broken, kPipe, "x\n"), ENOSPC);
}

}  // namespace
}  // namespace qv::win
