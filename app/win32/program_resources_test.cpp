// Both built programs read back as Windows reads them: the manifest
// (RT_MANIFEST 1, accepted as an activation context) and the version
// resource (GetFileVersionInfoW / VerQueryValueW).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "text/wide_text_win.h"

namespace {

// One built program to check: where the test finds it, the file name and description its version
// strings must give, and whether it is the window program.
struct Program {
  const char* path;
  const char* file;
  const char* description;
  // The three window-only manifest lines below must appear exactly when this is true, so the
  // command-line program's manifest must lack all of them.
  bool window;  // common controls 6 and DPI awareness
};

// Index 0 must stay the window program: the suite names its cases by index.
const Program kPrograms[] = {
    {QV_WINDOW_PROGRAM, "qvpics.exe", "Quorvel商品详情图片下载", true},
    {QV_CLI_PROGRAM, "qvpics-cli.exe", "Quorvel商品详情图片下载（命令行）", false},
};

class ProgramResourcesTest : public ::testing::TestWithParam<Program> {};

// Returns the text of manifest resource 1, or "" when the file cannot be loaded or has no such
// resource.
std::string ManifestOf(const std::wstring& path) {
  // Loaded as data and image resource only, so the program's code is not run and its dependencies
  // are not loaded.
  const HMODULE module = ::LoadLibraryExW(
      path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return {};
  std::string text;
  if (const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
    const HGLOBAL loaded = ::LoadResource(module, found);
    // The resource is copied out here because the pointer from LockResource points into the loaded
    // module, which FreeLibrary below releases.
    text.assign(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
  }
  ::FreeLibrary(module);
  return text;
}

TEST_P(ProgramResourcesTest, ManifestNamesWindows10And11AndWhatTheWindowNeeds) {
  const Program& p = GetParam();
  const std::wstring path = qv::Wide(p.path);
  const std::string manifest = ManifestOf(path);
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  struct Wanted {
    const char* text;
  } windowOnly[] = {
      {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""},
      {">PerMonitorV2, PerMonitor</dpiAwareness>"},
      {">true/pm</dpiAware>"},
  };
  for (const Wanted& w : windowOnly) {
    SCOPED_TRACE(w.text);
    // Each line is checked both ways: missing from the window program fails, and present in the
    // command-line program fails too.
    EXPECT_EQ(manifest.find(w.text) != std::string::npos, p.window);
  }
  // Windows takes it as an activation context, as when the program starts.
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = path.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(1);
  // A manifest that reads as text but is not valid XML or schema fails here; the error code is
  // printed with the failure.
  const HANDLE handle = ::CreateActCtxW(&context);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << ::GetLastError();
  ::ReleaseActCtx(handle);
}

TEST_P(ProgramResourcesTest, VersionResourceNamesTheProgramAndItsVersion) {
  const Program& p = GetParam();
  const std::wstring path = qv::Wide(p.path);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string data(size, '\0');
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Major, minor and build: 0x00010002 and 0x00030000 give "1.2.3". The fourth part (LOWORD of
  // dwFileVersionLS) is not compared, so QV_VERSION must have three parts.
  std::string fixedVersion = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                             std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                             std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(fixedVersion, QV_VERSION);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // The language the strings are given in: Chinese (PRC), Unicode.
  WORD* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
  // Length is in bytes: 4 is one language and code-page pair of two WORDs.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0804);
  EXPECT_EQ(translation[1], 1200);

  struct Row {
    const wchar_t* name;
    std::string value;
  } rows[] = {
      {L"FileVersion", QV_VERSION},
      {L"ProductVersion", QV_VERSION},
      {L"ProductName", "qvpics"},
      {L"FileDescription", p.description},
      {L"LegalCopyright", "Copyright (c) 2026 The qvpics developers"},
      {L"OriginalFilename", p.file},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(qv::Utf8(row.name));
    wchar_t* value = nullptr;
    // The block name is the translation above in hex, language then code page: 0804 and 04B0
    // (1200).
    const std::wstring key = std::wstring(L"\\StringFileInfo\\080404B0\\") + row.name;
    ASSERT_TRUE(
        ::VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length));
    EXPECT_EQ(qv::Utf8(value), row.value);
  }
}

// Cases are named by index, "window" for kPrograms[0] and "cli" for the other.
INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramResourcesTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return info.index == 0 ? "window" : "cli"; });

}  // namespace
