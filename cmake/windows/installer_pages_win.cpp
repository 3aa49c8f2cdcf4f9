// installer_pages INSTALLER.exe [ARGUMENT...]: runs the installer with its
// pages shown and goes through them as a user who takes every default
// would, printing what each page and message box says (UTF-8):
//
//   page: <window title>
//   <control id> <class> <text>       one line per visible control
//
// On each page it presses the default button (下一步, 我接受, 安装, 完成),
// after unticking the last page's check box so that nothing is started.
// A message box is answered with its Cancel button, which ends the
// installer. It exits 0 when the installer has ended, 1 when a page did
// not change or the installer did not end in time.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Control {
  int id;
  std::wstring kind;
  std::wstring text;
  HWND hwnd;
};

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(hwnd, buffer, 1024);
  std::wstring text = buffer;
  for (auto& c : text) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  return text;
}

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindTop(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner == search->process && IsWindowVisible(hwnd)) {
    search->found = hwnd;  // the first in Z order: a message box before its page
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK AddControl(HWND hwnd, LPARAM data) {
  if (!IsWindowVisible(hwnd)) return TRUE;
  wchar_t kind[64] = {};
  GetClassNameW(hwnd, kind, 64);
  auto* controls = reinterpret_cast<std::vector<Control>*>(data);
  controls->push_back({GetDlgCtrlID(hwnd), kind, TextOf(hwnd), hwnd});
  return TRUE;
}

std::vector<Control> ControlsOf(HWND top) {
  std::vector<Control> controls;
  EnumChildWindows(top, AddControl, reinterpret_cast<LPARAM>(&controls));
  return controls;
}

std::string Describe(HWND top, const std::vector<Control>& controls) {
  std::string out = "page: " + Utf8(TextOf(top)) + "\n";
  for (const auto& control : controls) {
    // An icon's text names its resource (U+FFFF, then the number).
    if (control.text.empty() || control.text[0] == L'\xFFFF') continue;
    out += std::to_string(control.id) + " " + Utf8(control.kind) + " " + Utf8(control.text) + "\n";
  }
  return out;
}

const Control* Find(const std::vector<Control>& controls, int id) {
  for (const auto& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: installer_pages INSTALLER.exe [ARGUMENT...]\n", stderr);
    return 2;
  }
  std::wstring command;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command += L" ";
    command += L"\"" + std::wstring(argv[i]) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "installer_pages: cannot start the installer (%lu)\n", GetLastError());
    return 1;
  }
  std::string last;
  // A page is taken once it has stayed the same for a moment; one that
  // does not change within 30 seconds of a press is a failure.
  DWORD waited = 0;
  std::string seen;
  int stable = 0;
  while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    waited += 100;
    if (waited > 30000) {
      std::fputs("installer_pages: the installer stays on one page\n", stderr);
      TerminateProcess(process.hProcess, 1);
      return 1;
    }
    Search search{process.dwProcessId, nullptr};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&search));
    if (!search.found) continue;
    auto controls = ControlsOf(search.found);
    std::string now = Describe(search.found, controls);
    if (now == last) continue;  // the press has not taken effect yet
    if (now != seen) {
      seen = now;
      stable = 0;
      continue;
    }
    if (++stable < 3) continue;
    const Control* next = Find(controls, IDOK);
    const Control* cancel = Find(controls, IDCANCEL);
    bool message_box = GetWindow(search.found, GW_OWNER) != nullptr;        // owned by the page
    if (!message_box && (!next || !IsWindowEnabled(next->hwnd))) continue;  // still installing
    std::fwrite(now.data(), 1, now.size(), stdout);
    std::fflush(stdout);
    last = now;
    waited = 0;
    if (message_box) {
      if (!cancel) continue;
      PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(cancel->hwnd));
      continue;
    }
    for (const auto& control : controls) {
      if (control.kind == L"Button" &&
          (GetWindowLongW(control.hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        SendMessageW(control.hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(next->hwnd));
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  std::printf("ended: %lu\n", status);
  return 0;
}
