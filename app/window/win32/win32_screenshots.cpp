/*
 * Drives the window through a scripted download on a 20 ms thread timer and saves a PNG picture of
 * it at each stage. TakeScreenshots creates the run's state in g_shots and starts the timer. Each
 * Tick checks the time limit, then moves Step from kStart through kDownloading and kDone to
 * kClosing, but only after the pictured state has held for kSteadyTicks ticks. SaveWindowPicture
 * copies the screen pixels under a window, turns them from BGRA to RGB and hands them to
 * EncodePng, which builds an unfiltered PNG with a single IDAT chunk using zlib. Finish stops the
 * timer, closes the window and reports whether the end was reached with every picture saved.
 */
#include "app/window/win32/win32_screenshots.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/window/win32/win32_window.h"
#include "fileio/path.h"

namespace qv {
namespace {

// The limit counts from Shots::started, which is set once and never reset, so it bounds the whole
// run, not each step.
constexpr auto kStepLimit = std::chrono::seconds(60);
// A state must hold for about 200 ms (10 × 20 ms) before it is pictured.
constexpr int kSteadyTicks = 10;  // of 20 ms

// Most significant byte first, as PNG requires: 300 gives the bytes 00 00 01 2C.
void PutBig32(std::string* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) *out += static_cast<char>((v >> shift) & 0xFF);
}

// One PNG chunk: length, type, data, CRC of type and data.
void Chunk(std::string* out, const char* type, const std::string& data) {
  // The length counts only the data, while the CRC covers the four type bytes and the data, hence
  // body.
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  *out += body;
  PutBig32(out, static_cast<std::uint32_t>(
                    ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// rows: height rows of width RGB pixels, top first. The PNG file's bytes,
// or empty when compression failed.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
  std::string raw;
  // Each row is one filter byte plus width*3 bytes: width 10 and height 2 reserve 2 × 31 = 62
  // bytes.
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(reinterpret_cast<const char*>(rgb.data()) + static_cast<size_t>(y) * width * 3,
               static_cast<size_t>(width) * 3);
  }
  // compressBound gives the worst-case size; compress2 sets size to the real length, which resize
  // then keeps.
  uLongf size = ::compressBound(raw.size());
  std::string packed(size, '\0');
  if (::compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK) {
    return {};
  }
  packed.resize(size);
  std::string header;
  PutBig32(&header, static_cast<std::uint32_t>(width));
  PutBig32(&header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(&png, "IHDR", header);
  Chunk(&png, "IDAT", packed);
  Chunk(&png, "IEND", "");
  return png;
}

// The message box the window's thread shows, or null.
HWND FindBox() {
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND w, LPARAM l) -> BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(w, name, 16);
        // Only a visible window of this class counts; returning FALSE stops the enumeration at the
        // first match.
        if (std::wstring_view(name) != L"#32770" || !::IsWindowVisible(w)) return TRUE;
        *reinterpret_cast<HWND*>(l) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

enum class Step { kStart, kDownloading, kDone, kClosing };

struct Shots {
  Win32Window* window;
  std::string folder;
  std::function<void(bool)> done;
  Step step = Step::kStart;
  bool saved = true;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  UINT_PTR timer = 0;
  // Ticks the state to be pictured has lasted: wine hands what a window
  // drew to the display a moment later, so a picture waits for it.
  int steady = 0;
};

// Tick reads the run from here, because a timer without a window passes no context to its
// callback.
Shots* g_shots = nullptr;  // one run per program

void Finish(bool reached) {
  // g_shots is cleared before done runs, so any later Tick finds no run and returns.
  Shots* shots = g_shots;
  g_shots = nullptr;
  ::KillTimer(nullptr, shots->timer);
  // WM_CLOSE is posted rather than the window being destroyed, so the window's own close handling
  // decides.
  if (shots->window->hwnd() != nullptr) ::PostMessageW(shots->window->hwnd(), WM_CLOSE, 0, 0);
  if (shots->done) shots->done(reached && shots->saved);
  delete shots;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  Shots* s = g_shots;
  if (s == nullptr) return;
  if (std::chrono::steady_clock::now() - s->started > kStepLimit) return Finish(false);
  HWND window = s->window->hwnd();
  if (window == nullptr) return Finish(false);
  // At another DPI than 96 the names say which: window-win32-192dpi-start.png.
  const UINT dpi = s->window->dpi();
  const std::string prefix =
      "window-win32-" + (dpi == 96 ? std::string() : std::to_string(dpi) + "dpi-");
  const auto save = [&](HWND w, const char* step) {
    // Once one save fails, saved stays false for the rest of the run.
    s->saved = SaveWindowPicture(w, s->folder + "/" + prefix + step + ".png") && s->saved;
  };
  switch (s->step) {
    case Step::kStart:
      // Through short-circuiting, steady counts only ticks on which the window is visible.
      if (!::IsWindowVisible(window) || ++s->steady < kSteadyTicks) return;
      s->steady = 0;
      save(window, "start");
      s->step = Step::kDownloading;
      ::SendMessageW(s->window->control(Win32Window::kDownloadButton), BM_CLICK, 0, 0);
      return;
    case Step::kDownloading: {
      // A picture named on the line.
      wchar_t line[512] = {};
      ::GetWindowTextW(s->window->control(Win32Window::kProgressLine), line, 512);
      // Some pictures done, so that the bar shows them.
      const auto done =
          ::SendMessageW(s->window->control(Win32Window::kProgressBar), PBM_GETPOS, 0, 0);
      // The line must name a file (contain a '.') and the bar must be at 1 or more; until both
      // hold, steady does not grow.
      if (std::wstring_view(line).find(L'.') == std::wstring_view::npos || done < 1) return;
      if (++s->steady < kSteadyTicks) return;
      s->steady = 0;
      save(window, "downloading");
      s->step = Step::kDone;
      return;
    }
    case Step::kDone: {
      HWND box = FindBox();
      if (box == nullptr || ++s->steady < kSteadyTicks) return;
      save(box, "done");
      s->step = Step::kClosing;
      // 确定: the folder stays closed.
      ::PostMessageW(box, WM_COMMAND, ::GetDlgItem(box, IDCANCEL) != nullptr ? IDCANCEL : IDOK, 0);
      return;
    }
    case Step::kClosing:
      // The run ends only once the download is no longer running.
      if (!s->window->DownloadRunning()) Finish(true);
      return;
  }
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::string& path) {
  RECT r;
  if (!::GetWindowRect(window, &r)) return false;
  const int width = r.right - r.left, height = r.bottom - r.top;
  // A zero or negative size returns false before any GDI object is made.
  if (width <= 0 || height <= 0) return false;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, matching the row order EncodePng expects.
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // What the screen shows, frame included.
    ok = ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != 0;
    ::GdiFlush();
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const auto* bgra = static_cast<const std::uint8_t*>(bits);
    // DIB pixels are stored as B, G, R, A; alpha is dropped.
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      rgb[i * 3] = bgra[i * 4 + 2];
      rgb[i * 3 + 1] = bgra[i * 4 + 1];
      rgb[i * 3 + 2] = bgra[i * 4];
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    const std::string png = ok ? EncodePng(width, height, rgb) : std::string();
    std::ofstream out(FileSystemPath(path), std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    ok = ok && !png.empty() && out.good();
  }
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return ok;
}

void TakeScreenshots(Win32Window* window, const std::string& folder,
                     std::function<void(bool)> done) {
  g_shots = new Shots{window, folder, std::move(done)};
  // A timer with no window: Tick runs from the message loop of the calling thread, which must be
  // the window's thread.
  g_shots->timer = ::SetTimer(nullptr, 0, 20, &Tick);
}

}  // namespace qv
