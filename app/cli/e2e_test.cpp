// End-to-end runs of the built qvpics-cli against the local test shop: the
// program is started as a child process with --connect-to options leading
// every shop host to the shop, and judged by its exit status, its output,
// the files it left and the time it took.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/version.h"
#include "app/workflow/download_workflow.h"
#include "testing/shop_log.h"
#include "testing/shown_path.h"
#include "testing/test_folder.h"
#include "testing/test_shop.h"
#include "testing/workflow_test_support.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace qv {
namespace {

using testing::MakeFolders;
using testing::ParseShopLog;
using testing::PictureBytes;
using testing::Route;
using testing::Routes;
using testing::Shown;
using testing::TempFolder;
using testing::TestShop;
using testing::TreeOnDisk;
using testing::WithShownPictures;
using Tree = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

constexpr char kItemHost[] = "item.quorvel.example";
// The product page of the bundled sample shop (tools/sample).
constexpr char kSampleProductAddress[] = "https://item.quorvel.example/57038905465.html";
constexpr char kImgHost[] = "img.quorvel.example";
constexpr char kDescHost[] = "d.quorvel.example";
constexpr char kCdnHost[] = "cdn.quorvel.example";
constexpr char kDescField[] = "//d.quorvel.example/desc/1.html";
constexpr char kDescPath[] = "/desc/1.html";
// The longest a run without a time-out may take, sanitizer builds included.
constexpr double kQuickRunSeconds = 10.0;
// The locale the child runs in unless a test says otherwise (scripts/setup
// makes it).
constexpr char kChinese[] = "zh_CN.UTF-8";

// Why a short HTTPS body failed. Wine's Schannel reports its end as a
// receive error, which the transport counts as a reset.
std::string CutShort() { return testing::RunningUnderWine() ? "连接被重置" : "内容不完整"; }
std::string CutShortInEnglish() {
  return testing::RunningUnderWine() ? "connection reset" : "answer cut short";
}

// Why a chunked body that the shop resets failed. Wine's recv reports a
// reset as the end of the stream, so there the body reads as cut short.
std::string ResetMidChunks() { return testing::RunningUnderWine() ? "内容不完整" : "连接被重置"; }

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The certificate of the shop that each ConnectTo text leads to.
std::map<std::string, std::string>& ShopCertificates() {
  static auto* certificates = new std::map<std::string, std::string>();
  return *certificates;
}

// The --connect-to entries for a shop, comma-separated (ConnectToArgs makes
// one option of each): every shop host on 80 and 443 goes to it.
std::string ConnectTo(const TestShop& shop) {
  const std::string http = "127.0.0.1:" + std::to_string(shop.HttpPort());
  const std::string https = "127.0.0.1:" + std::to_string(shop.HttpsPort());
  std::string out;
  for (const char* host : {kItemHost, kImgHost, kDescHost, kCdnHost}) {
    out += std::string(host) + ":443:" + https + "," + host + ":80:" + http + ",";
  }
  out += ":443:" + https + ",:80:" + http;
  ShopCertificates()[out] = shop.CertPath();
  return out;
}

// "--connect-to" before each entry of connectTo, and the certificate of the
// shop it leads to trusted with --cacert.
std::vector<std::string> ConnectToArgs(const std::string& connectTo) {
  std::vector<std::string> args;
  std::stringstream entries(connectTo);
  for (std::string entry; std::getline(entries, entry, ',');) {
    args.insert(args.end(), {"--connect-to", entry});
  }
  const auto certificate = ShopCertificates().find(connectTo);
  if (certificate != ShopCertificates().end()) {
    args.insert(args.end(), {"--cacert", certificate->second});
  }
  return args;
}

// The environment of the child: ours without proxy settings and without
// the locale's variables.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
#ifdef _WIN32
  std::vector<std::string> ours;
  const LPWCH block = ::GetEnvironmentStringsW();
  for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
    ours.push_back(Utf8(e));
  }
  ::FreeEnvironmentStringsW(block);
  for (const std::string& entry : ours) {
    if (entry.starts_with("=")) {  // the drives' current folders
      env.push_back(entry);
      continue;
    }
#else
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
#endif
    const std::string name = entry.substr(0, entry.find('='));
    std::string lower;
    for (const char c : name)
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.ends_with("_proxy")) continue;
    if (name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_")) continue;
    env.push_back(entry);
  }
  return env;
}

// Makes the child speak Chinese unless env sets LANG.
void AddDefaultLanguage(std::vector<std::string>* env) {
  if (std::none_of(env->begin(), env->end(),
                   [](const std::string& e) { return e.starts_with("LANG="); })) {
    env->push_back("LANG=" + std::string(kChinese));
  }
}

// The lines of an error stream that start "qvpics-cli: <kind> " (已保存,
// 未保存, ...; every "qvpics-cli: " line for an empty kind), sorted: pictures end in any order when
// several download at once.
std::vector<std::string> ErrorLines(const std::string& err, const std::string& kind) {
  std::vector<std::string> lines;
  std::stringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kind.empty() ? "qvpics-cli: " : "qvpics-cli: " + kind + " ")) {
      lines.push_back(line);
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The whole command line (the program first) and environment of a child:
// qvpics-cli gets connectTo as --connect-to options (ConnectToArgs); another
// program gets nothing of it (one that runs qvpics-cli in its turn is given
// ConnectToArgs among its own arguments). extraEnv adds to the environment,
// AddDefaultLanguage after it.
void ChildCommand(const char* program, const std::string& connectTo,
                  const std::vector<std::string>& extraEnv, std::vector<std::string>* args,
                  std::vector<std::string>* env) {
  const bool cli = std::string_view(program) == QV_CLI_PATH;
  if (cli) {
    const std::vector<std::string> connect = ConnectToArgs(connectTo);
    args->insert(args->begin(), connect.begin(), connect.end());
  }
  args->insert(args->begin(), program);
  *env = ChildEnvironment();
  env->insert(env->end(), extraEnv.begin(), extraEnv.end());
  AddDefaultLanguage(env);
}

#ifndef _WIN32
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}
#endif

struct CliRun {
  int exitCode = -1;    // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended it
  bool killed = false;  // it outlived the test's limit and was killed
  std::string out, err;
  double seconds = 0;  // from start to exit
};

#ifdef _WIN32
// The null device, where a child's standard input reads nothing.
constexpr char kNoInput[] = "NUL";

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::string& arg) {
  const std::wstring wide = Wide(arg);
  if (!wide.empty() && wide.find_first_of(L" \t\"") == std::wstring::npos) return wide;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : wide) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// qvpics-cli running with its standard output and error on pipes, each
// read by a thread of its own.
class CliProcess {
 public:
  // As the POSIX one below.
  CliProcess(std::vector<std::string> args, const std::string& cwd, const std::string& connectTo,
             const char* program = QV_CLI_PATH, const std::string& input = kNoInput,
             const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    ChildCommand(program, connectTo, extraEnv, &args, &env);
    std::wstring command;
    for (const std::string& a : args) command += (command.empty() ? L"" : L" ") + Quoted(a);
    std::wstring block;
    for (const std::string& e : env) block += Wide(e) + L'\0';
    block += L'\0';

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outWrite = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&out_, &outWrite, &inherit, 0) ||
        !::CreatePipe(&err_, &errWrite, &inherit, 0)) {
      ADD_FAILURE() << "CreatePipe: " << ::GetLastError();
      return;
    }
    ::SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_, HANDLE_FLAG_INHERIT, 0);
    const HANDLE in = ::CreateFileW(Wide(input).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                    OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    start_ = Clock::now();
    const BOOL made =
        ::CreateProcessW(Wide(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                         testing::WidePath(cwd).substr(4).c_str(), &startup, &process);
    const DWORD error = ::GetLastError();
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    if (!made) {
      ADD_FAILURE() << "cannot start " << program << ": error " << error;
      return;
    }
    ::CloseHandle(process.hThread);
    process_ = process.hProcess;
    readers_[0] = std::thread([this] { Drain(out_, &outText_); });
    readers_[1] = std::thread([this] { Drain(err_, &errText_); });
  }
  ~CliProcess() {
    Kill();
    Join();
    for (HANDLE h : {out_, err_, process_}) {
      if (h != nullptr) ::CloseHandle(h);
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Ends the program at once, as SIGKILL does.
  bool Kill() { return process_ != nullptr && ::TerminateProcess(process_, 137) != 0; }

  // Collects the output until the program ends, killing it after
  // limitSeconds from its start.
  CliRun Wait(double limitSeconds = 60) {
    CliRun run;
    if (process_ == nullptr) return run;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            start_ + std::chrono::milliseconds(static_cast<int>(limitSeconds * 1000)) -
            Clock::now())
            .count();
    if (::WaitForSingleObject(process_, left > 0 ? static_cast<DWORD>(left) : 0) != WAIT_OBJECT_0) {
      Kill();
      run.killed = true;
      ::WaitForSingleObject(process_, INFINITE);
    }
    Join();
    run.seconds = SecondsSince(start_);
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    if (!run.killed) run.exitCode = static_cast<int>(code);
    run.out = std::move(outText_);
    run.err = std::move(errText_);
    ::CloseHandle(process_);
    process_ = nullptr;
    return run;
  }

 private:
  static void Drain(HANDLE pipe, std::string* text) {
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text->append(buffer, n);
  }
  void Join() {
    for (std::thread& t : readers_) {
      if (t.joinable()) t.join();
    }
  }

  HANDLE process_ = nullptr;
  HANDLE out_ = nullptr;
  HANDLE err_ = nullptr;
  std::thread readers_[2];
  std::string outText_, errText_;
  Clock::time_point start_;
};
#else
// The null device, where a child's standard input reads nothing.
constexpr char kNoInput[] = "/dev/null";

// qvpics-cli running with its standard output and error on pipes.
class CliProcess {
 public:
  // Runs program (qvpics-cli unless told) with args; qvpics-cli gets
  // connectTo as --connect-to options (ChildCommand).
  // Its standard input reads the file input.
  // extraEnv adds to the environment (AddDefaultLanguage after it).
  CliProcess(std::vector<std::string> args, const std::string& cwd, const std::string& connectTo,
             const char* program = QV_CLI_PATH, const std::string& input = kNoInput,
             const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    ChildCommand(program, connectTo, extraEnv, &args, &env);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    start_ = Clock::now();
    const int spawned =
        posix_spawn(&pid_, program, &actions, nullptr, Pointers(args).data(), Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (spawned != 0) {
      pid_ = -1;
      ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    }
  }
  ~CliProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Collects the output until the program ends, killing it after
  // limitSeconds from its start.
  CliRun Wait(double limitSeconds = 60) {
    CliRun run;
    if (pid_ <= 0) return run;
    const Clock::time_point deadline =
        start_ + std::chrono::milliseconds(static_cast<int>(limitSeconds * 1000));
    while (outFd_ >= 0 || errFd_ >= 0) {
      pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        ::kill(pid_, SIGKILL);
        run.killed = true;
        break;
      }
      if (::poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
      for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? outFd_ : errFd_;
        if (fd < 0 || fds[i].revents == 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          ::close(fd);
          fd = -1;
        }
      }
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    run.seconds = SecondsSince(start_);
    pid_ = -1;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
  }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  Clock::time_point start_;
};
#endif

// The test program's shop, started on first use.
TestShop& Shop() {
  static TestShop* shop = new TestShop();
  return *shop;
}

// A product page as the shop sends it (UTF-8); list is the list part. An
// empty desc leaves the desc field out.
std::string Page(const std::string& name, const std::string& desc, const std::string& list) {
  std::string page =
      "<html><script>\nvar pageConfig = {\n product: {\n  skuid: 1,\n  name: '" + name + "',\n";
  if (!desc.empty()) page += "  desc: '" + desc + "',\n";
  return page + "  " + list + ",\n  cat: [1,2]\n }\n};\n</script></html>";
}

// The summary of a product whose page was read; failures are
// "主图/a.jpg：HTTP 404" lines, folder the product folder ('/' between names).
std::string Summary(const std::string& folder, int mainSaved, int mainFailed, int descSaved,
                    int descFailed, const std::vector<std::string>& failures = {}) {
  const int failed = mainFailed + descFailed;
  std::string text = failed > 0 ? "下载未完成：" + std::to_string(failed) + " 张图片未保存"
                                : std::string("下载完成！");
  text += "\n主图：已保存 " + std::to_string(mainSaved) + " 张，失败 " +
          std::to_string(mainFailed) + " 张\n详情图：已保存 " + std::to_string(descSaved) +
          " 张，失败 " + std::to_string(descFailed) + " 张";
  for (const std::string& f : failures) text += "\n未保存：" + WithShownPictures(f);
  return text + "\n保存位置：" + Shown(folder);
}

// The totals after several products.
std::string Totals(int saved, int failed) {
  return "\n合计：已保存 " + std::to_string(saved) + " 张，失败 " + std::to_string(failed) +
         " 张\n";
}

// The message when the product page could not be had.
std::string PageFailure(const std::string& address, const std::string& reason) {
  return "下载失败\n无法获取商品页面：" + address + "（" + reason + "）";
}

// What the program prints for one product of count when its output is no
// terminal.
std::string ProductOutput(int index, int count, const std::string& address,
                          const std::string& summary) {
  return (index > 1 ? "\n[" : "[") + std::to_string(index) + "/" + std::to_string(count) + "] " +
         address + "\n" + summary + "\n";
}

// files with every folder above each of them, as TreeOnDisk lists them.
Tree WithFolders(const Tree& files, const std::vector<std::string>& moreFolders = {}) {
  Tree out = files;
  for (const auto& [path, bytes] : files) {
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
      out[path.substr(0, at + 1)] = "<dir>";
    }
  }
  for (const std::string& f : moreFolders) out[f] = "<dir>";
  return out;
}

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // The tests read the child's Chinese.
    const locale_t chinese = ::newlocale(LC_ALL_MASK, kChinese, locale_t(0));
    ASSERT_NE(chinese, locale_t(0)) << "the zh_CN.UTF-8 locale is missing: run scripts/setup";
    ::freelocale(chinese);
#endif
    Fresh();
  }

  // A new shop state and a new folder: root/cwd is the child's current
  // folder, root/out the output folder. Everything the child writes must
  // land under root/out/imgs/.
  void Fresh() {
    Shop().Reset();
    root_ = std::make_unique<TempFolder>();
    ASSERT_TRUE(root_->ok());
    ASSERT_TRUE(MakeFolders(Cwd()));
    ASSERT_TRUE(MakeFolders(Out()));
  }

  std::string Cwd() const { return root_->Native("cwd"); }
  std::string Out() const { return root_->Native("out"); }
  // The product folder as the workflow names it ('/' between names; Shown
  // gives it as the summary shows it).
  std::string Folder(const std::string& name) const { return Out() + "/imgs/" + name; }

  CliRun Run(const std::vector<std::string>& args, double limitSeconds = 60) {
    CliProcess child(args, Cwd(), ConnectTo(Shop()), QV_CLI_PATH, kNoInput, env_);
    return child.Wait(limitSeconds);
  }
  // Runs with -o root/out and the options given.
  CliRun RunInto(std::vector<std::string> addresses, std::vector<std::string> options = {}) {
    addresses.insert(addresses.begin(), {"-o", Out()});
    addresses.insert(addresses.begin(), options.begin(), options.end());
    return Run(addresses);
  }

  // Everything under root, relative to it. Starts with "cwd/" and "out/".
  Tree OnDisk() const { return TreeOnDisk(root_->native()); }
  // What OnDisk must be when the program wrote files (relative to root/out)
  // and nothing else.
  static Tree Expected(const Tree& outFiles, const std::vector<std::string>& outFolders = {}) {
    Tree files;
    for (const auto& [path, bytes] : outFiles) files["out/" + path] = bytes;
    std::vector<std::string> folders = {"cwd/", "out/"};
    for (const std::string& f : outFolders) folders.push_back("out/" + f);
    return WithFolders(files, folders);
  }

  static void AddRoutes(const std::vector<std::string>& routes) {
    Shop().AddRoutes(Routes(routes));
  }
  // host + path of every request the shop got, in order.
  static std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const auto& r : ParseShopLog(Shop().Log())) out.push_back(r.host + r.path);
    return out;
  }

  std::unique_ptr<TempFolder> root_;
  // Added to the child's environment by Run.
  std::vector<std::string> env_;
};

TEST_F(E2eTest, SavesAWholeProductOverHttpAndHttps) {
  struct Row {
    const char* name;
    std::string address;  // of the product page
    std::string list;
  };
  const Row rows[] = {
      {"imageList form, page over https", "https://item.quorvel.example/1.html",
       R"(imageList: ["jfs/t1/a.jpg","jfs/t2/b.jpg"])"},
      {"overAllPath form beside imageList, page over http", "http://item.quorvel.example/1.html",
       R"(imageList: ["i/x.jpg"], src: {"overAllPath":["jfs/t1/a.jpg","jfs/t2/b.jpg"]})"},
  };
  const std::string a = PictureBytes(1, 30000), b = PictureBytes(2, 7);
  const std::string c = PictureBytes(3, 4096), d = PictureBytes(4, 1), e = PictureBytes(5, 900);
  for (const Row& row : rows) {
    for (const char* jobs : {"1", "6"}) {
      SCOPED_TRACE(std::string(row.name) + ", -j " + jobs);
      Fresh();
      AddRoutes({
          Route(kItemHost, "/1.html", Page("Tea Cup 茶杯", kDescField, row.list)),
          Route(kImgHost, "/n12/jfs/t1/a.jpg", a),
          Route(kImgHost, "/n12/jfs/t2/b.jpg", b),
          Route(kImgHost, "/n12/i/x.jpg", "not this one"),
          Route(kDescHost, kDescPath,
                "<div style=\\\"background:url(//cdn.quorvel.example/d/c.jpg)\\\"></div>\n"
                "<img data-lazyload=\\\"https://img.quorvel.example/d/d.png\\\">"
                "<img data-lazyload=\\\"//cdn.quorvel.example/d/e.gif\\\">"),
          Route(kCdnHost, "/d/c.jpg", c),
          Route(kImgHost, "/d/d.png", d),
          Route(kCdnHost, "/d/e.gif", e),
      });

      const CliRun run = RunInto({row.address}, {"-j", jobs});

      EXPECT_EQ(run.exitCode, 0) << run.err;
      // On a pipe the error stream has a plain line per picture saved, and
      // nothing else.
      EXPECT_EQ(ErrorLines(run.err, "已保存"),
                WithShownPictures(std::vector<std::string>{
                    "qvpics-cli: 已保存 主图/a.jpg", "qvpics-cli: 已保存 主图/b.jpg",
                    "qvpics-cli: 已保存 详情/c.jpg", "qvpics-cli: 已保存 详情/d.png",
                    "qvpics-cli: 已保存 详情/e.gif"}));
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 5) << run.err;
      // Plain lines on a pipe: the product, then the summary.
      EXPECT_EQ(run.out,
                ProductOutput(1, 1, row.address, Summary(Folder("TeaCup茶杯"), 2, 0, 3, 0)));
      EXPECT_EQ(OnDisk(), Expected({{"imgs/TeaCup茶杯/主图/a.jpg", a},
                                    {"imgs/TeaCup茶杯/主图/b.jpg", b},
                                    {"imgs/TeaCup茶杯/详情/c.jpg", c},
                                    {"imgs/TeaCup茶杯/详情/d.png", d},
                                    {"imgs/TeaCup茶杯/详情/e.gif", e}}));
      // One at a time, everything in list order; at once, the page first and
      // then the same requests in some order.
      std::vector<std::string> requests = Requests();
      std::vector<std::string> want = {
          row.address.substr(row.address.find("//") + 2),
          "img.quorvel.example/n12/jfs/t1/a.jpg",
          "img.quorvel.example/n12/jfs/t2/b.jpg",
          "d.quorvel.example/desc/1.html",
          "cdn.quorvel.example/d/c.jpg",
          "img.quorvel.example/d/d.png",
          "cdn.quorvel.example/d/e.gif",
      };
      if (std::string(jobs) != "1") {
        ASSERT_FALSE(requests.empty());
        std::sort(requests.begin() + 1, requests.end());
        std::sort(want.begin() + 1, want.end());
      }
      EXPECT_EQ(requests, want);
      for (const auto& r : ParseShopLog(Shop().Log())) {
        // The shop hosts keep their schemes: pages and pictures as addressed,
        // the description page over plain HTTP.
        if (r.host == kDescHost) {
          EXPECT_EQ(r.scheme, "http") << r.path;
        }
        if (r.host == kImgHost && r.path.starts_with("/n12/")) {
          EXPECT_EQ(r.scheme, "https") << r.path;
        }
      }
      EXPECT_LT(run.seconds, kQuickRunSeconds);
    }
  }
}

TEST_F(E2eTest, SeveralProductsInOneCallEachInItsFolder) {
  struct Row {
    const char* name;
    bool secondPageAnswers;
    int exitCode;
  };
  const std::string p1 = "https://item.quorvel.example/p1.html";
  const std::string p2 = "http://item.quorvel.example/p2.html";
  const std::string p3 = "https://item.quorvel.example/p3.html";
  const std::string x = PictureBytes(10, 5000), y = PictureBytes(11, 6000);
  const std::string z = PictureBytes(12, 7000);
  // The most severe status of the three: a missing product page is 3.
  for (const Row& row : {Row{"all saved", true, 0}, Row{"middle page missing", false, 3}}) {
    SCOPED_TRACE(row.name);
    Fresh();
    AddRoutes({
        Route(kItemHost, "/p1.html", Page("One", "", R"(imageList: ["a/x.jpg"])")),
        Route(kItemHost, "/p3.html", Page("Three", "", R"(imageList: ["a/z.jpg","a/x.jpg"])")),
        Route(kImgHost, "/n12/a/x.jpg", x),
        Route(kImgHost, "/n12/a/y.jpg", y),
        Route(kImgHost, "/n12/a/z.jpg", z),
    });
    if (row.secondPageAnswers) {
      AddRoutes({Route(kItemHost, "/p2.html", Page("Two", "", R"(imageList: ["a/y.jpg"])"))});
    }

    const CliRun run = RunInto({p1, p2, p3});

    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    const std::string second =
        row.secondPageAnswers ? Summary(Folder("Two"), 1, 0, 0, 0) : PageFailure(p2, "HTTP 404");
    // The totals follow the products.
    EXPECT_EQ(run.out, ProductOutput(1, 3, p1, Summary(Folder("One"), 1, 0, 0, 0)) +
                           ProductOutput(2, 3, p2, second) +
                           ProductOutput(3, 3, p3, Summary(Folder("Three"), 2, 0, 0, 0)) +
                           Totals(row.secondPageAnswers ? 4 : 3, 0));
    // No terminal: no progress line, no escape sequence.
    EXPECT_EQ(run.out.find_first_of("\r\x1b"), std::string::npos);
    Tree want = {
        {"imgs/One/主图/x.jpg", x}, {"imgs/Three/主图/z.jpg", z}, {"imgs/Three/主图/x.jpg", x}};
    if (row.secondPageAnswers) want["imgs/Two/主图/y.jpg"] = y;
    EXPECT_EQ(OnDisk(), Expected(want));
    EXPECT_LT(run.seconds, kQuickRunSeconds);
  }
}

TEST_F(E2eTest, HelpAndVersion) {
  struct Row {
    std::vector<std::string> args;
    std::string outStart;
  };
  env_ = {"LANG=C"};
  const Row rows[] = {
      {{"--help"}, "Usage: qvpics-cli [OPTION]... URL...\n"},
      {{"-h", "https://item.quorvel.example/1.html"}, "Usage: qvpics-cli [OPTION]... URL...\n"},
      {{"--version"}, std::string("qvpics-cli ") + kProgramVersion + "\n"},
      {{"-V"}, std::string("qvpics-cli ") + kProgramVersion + "\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with(row.outStart)) << run.out;
    EXPECT_EQ(run.err, "");
    if (row.args[0] == "--help") {
      for (const char* part : {"-o, --output DIR", "--version", "主图", "详情", "130"}) {
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
      }
    } else if (row.outStart.starts_with("qvpics-cli ")) {
      EXPECT_EQ(run.out, row.outStart);
    }
  }
  EXPECT_EQ(Shop().Log(), "[]");
  EXPECT_EQ(OnDisk(), Expected({}));
}

// The locale picks the language of the help, the errors, the summary and
// the lines about pictures; the file names and the folder stay as they are.
TEST_F(E2eTest, LanguageFollowsTheLocale) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string a = PictureBytes(30, 2000), body = PictureBytes(31, 5000);
  struct Row {
    const char* name;
    std::vector<std::string> env;
    bool chinese;
  };
  const Row rows[] = {
      {"C", {"LANG=C"}, false},
      {"Chinese", {"LANG=zh_CN.UTF-8"}, true},
      {"LC_ALL over LANG", {"LANG=zh_CN.UTF-8", "LC_ALL=C"}, false},
      {"LC_MESSAGES alone", {"LANG=C", "LC_MESSAGES=zh_CN.UTF-8"}, true},
      {"LANGUAGE over LANG", {"LANG=zh_CN.UTF-8", "LANGUAGE=en"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    env_ = row.env;
    AddRoutes({Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["f/a.jpg","f/b.jpg"])")),
               Route(kImgHost, "/n12/f/a.jpg", a),
               Route(kImgHost, "/n12/f/b.jpg", body, ", \"content_length\": 9000")});
    const CliRun help = Run({"--help"});
    EXPECT_TRUE(help.out.starts_with(row.chinese ? "用法：qvpics-cli [选项]... URL...\n"
                                                 : "Usage: qvpics-cli [OPTION]... URL...\n"))
        << help.out;
    const CliRun usage = Run({"--bogus", address});
    EXPECT_EQ(usage.err, row.chinese ? "qvpics-cli: 未知选项 '--bogus'（参见 qvpics-cli --help）\n"
                                     : "qvpics-cli: unknown option '--bogus' (see qvpics-cli "
                                       "--help)\n");

    const CliRun run = RunInto({address}, {"--retries", "0", "-j", "1"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string summary =
        row.chinese ? "下载未完成：1 张图片未保存\n主图：已保存 1 张，失败 1 张\n"
                      "详情图：已保存 0 张，失败 0 张\n"
                      "未保存：主图/b.jpg：" +
                          CutShort() + "\n保存位置：" + Shown(Folder("P"))
                    : "Download incomplete: 1 picture not saved\nmain pictures: 1 saved, 1 failed\n"
                      "description pictures: 0 saved, 0 failed\n"
                      "not saved: 主图/b.jpg: " +
                          CutShortInEnglish() + "\nsaved in: " + Shown(Folder("P"));
    EXPECT_EQ(run.out, ProductOutput(1, 1, address, WithShownPictures(summary)));
    // The picture lines end in any order.
    const std::vector<std::string> chineseLines = {
        "qvpics-cli: 已保存 主图/a.jpg", "qvpics-cli: 未保存 主图/b.jpg：" + CutShort() +
                                             " (https://img.quorvel.example/n12/f/b.jpg)"};
    const std::vector<std::string> englishLines = {
        "qvpics-cli: not saved 主图/b.jpg: " + CutShortInEnglish() +
            " (https://img.quorvel.example/n12/f/b.jpg)",
        "qvpics-cli: saved 主图/a.jpg"};
    EXPECT_EQ(ErrorLines(run.err, ""), WithShownPictures(row.chinese ? chineseLines : englishLines))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_EQ(OnDisk(), Expected({{"imgs/P/主图/a.jpg", a}}));
  }
}

TEST_F(E2eTest, UsageErrorsWriteNothingAndExitTwo) {
  const std::string good = "https://item.quorvel.example/1.html";
  AddRoutes({Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["a/x.jpg"])")),
             Route(kImgHost, "/n12/a/x.jpg", "x")});
  ASSERT_TRUE(testing::WriteWholeFile(root_->Native("cwd/file"), "f"));
  struct Row {
    std::vector<std::string> args;
    std::string errorPart;
  };
  env_ = {"LANG=C"};
  const Row rows[] = {
      {{}, "no product page address given"},
      {{""}, "empty address"},
      {{" \t "}, "empty address"},
      {{"item.quorvel.example/1.html"}, "does not start with http:// or https://"},
      {{"ftp://item.quorvel.example/1.html"}, "does not start with http:// or https://"},
      {{"http://"}, "no host after the scheme"},
      {{"https:///1.html"}, "no host after the scheme"},
      {{"https://item quorvel/1.html"}, "blank, a control character"},
      {{"https://item.quorvel.example:99999/1.html"}, "port"},
      // Every address is checked before the first download.
      {{good, ""}, "empty address"},
      {{good, "https://item.quorvel.example/\x1b[2J"}, "'https://item.quorvel.example/\\x1B[2J'"},
      {{good, "-o"}, "option -o needs a folder"},
      {{"--proxy", "ftp://proxy.example:21", good}, "the proxy's scheme is not http, https"},
      {{"--proxy=proxy.example:99999", good}, "the proxy's port is not a number"},
      {{"--proxy=http://proxy.example/x", good}, "the proxy's host is not a host name"},
      {{"--bogus", good}, "unknown option '--bogus'"},
      {{"-o", "file", good}, "not a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errorPart);
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("qvpics-cli: ")) << run.err;
    EXPECT_NE(run.err.find(row.errorPart), std::string::npos) << run.err;
    // One line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_LT(run.seconds, kQuickRunSeconds);
  }
  EXPECT_EQ(Shop().Log(), "[]");
  EXPECT_EQ(OnDisk(), WithFolders({{"cwd/file", "f"}}, {"out/"}));
}

TEST_F(E2eTest, ProductPageThatCannotBeHad) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string page = Page("P", kDescField, R"(imageList: ["a/x.jpg"])");
  struct Row {
    const char* name;
    std::string extra;  // JSON members of the page route
    std::string reason;
  };
  const Row rows[] = {
      {"404 with a page body", ", \"status\": 404", "HTTP 404"},
      {"500", ", \"status\": 500", "HTTP 500"},
      {"reset mid-body", ", \"reset_after\": 30", "连接被重置"},
      {"redirect loop", ", \"redirect\": \"https://item.quorvel.example/1.html\"", "重定向过多"},
      {"cut short", ", \"content_length\": 100000", CutShort()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    AddRoutes({Route(kItemHost, "/1.html", page, row.extra), Route(kImgHost, "/n12/a/x.jpg", "x"),
               Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/c.jpg)"),
               Route(kCdnHost, "/d/c.jpg", "c")});

    const CliRun run = RunInto({address});

    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, ProductOutput(1, 1, address, PageFailure(address, row.reason)));
    // Nothing is written, not even an empty imgs folder.
    EXPECT_EQ(OnDisk(), Expected({}));
    for (const std::string& r : Requests()) EXPECT_EQ(r, "item.quorvel.example/1.html");
    EXPECT_LT(run.seconds, kQuickRunSeconds);
  }
}

TEST_F(E2eTest, FailedPicturesLeaveNoFileAndExitOne) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string good1 = PictureBytes(20, 50000), good2 = PictureBytes(21, 10);
  const std::string good3 = PictureBytes(22, 3000), body = PictureBytes(23, 50000);
  // A redirect naming the machine itself leads to the shop's good1.jpg,
  // but only the shop's host names were asked for: it is refused.
  const std::string local =
      "http://127.0.0.1:" + std::to_string(Shop().HttpPort()) + "/n12/f/good1.jpg";
  AddRoutes({
      Route(kItemHost, "/1.html",
            Page("P", kDescField,
                 R"(imageList: ["f/good1.jpg","f/404.jpg","f/500.jpg","f/reset.jpg",)"
                 R"("f/short.jpg","f/loop.jpg","f/local.jpg","f/big-head.jpg","f/good2.jpg"])")),
      Route(kImgHost, "/n12/f/good1.jpg", good1),
      Route(kImgHost, "/n12/f/404.jpg", body, ", \"status\": 404"),
      Route(kImgHost, "/n12/f/500.jpg", body, ", \"status\": 500"),
      Route(kImgHost, "/n12/f/reset.jpg", body, ", \"reset_after\": 20000"),
      Route(kImgHost, "/n12/f/short.jpg", body, ", \"content_length\": 60000"),
      Route(kImgHost, "/n12/f/loop.jpg", body,
            ", \"redirect\": \"https://img.quorvel.example/n12/f/loop.jpg\""),
      Route(kImgHost, "/n12/f/local.jpg", body, ", \"redirect\": \"" + local + "\""),
      Route(kImgHost, "/n12/f/big-head.jpg", body, ", \"header_pad\": 400000"),
      Route(kImgHost, "/n12/f/good2.jpg", good2),
      Route(kDescHost, kDescPath,
            "url(//cdn.quorvel.example/d/500.jpg) url(//cdn.quorvel.example/d/empty.jpg)\n"
            "<img data-lazyload=\\\"//cdn.quorvel.example/d/good3.png\\\">"
            "<img data-lazyload=\\\"//cdn.quorvel.example/d/chunked-reset.png\\\">"),
      Route(kCdnHost, "/d/500.jpg", body, ", \"status\": 500"),
      Route(kCdnHost, "/d/empty.jpg", ""),
      Route(kCdnHost, "/d/good3.png", good3),
      Route(kCdnHost, "/d/chunked-reset.png", body,
            ", \"chunked\": true, \"chunk_size\": 1000, \"reset_after\": 5000"),
  });

  // Each fault once: the waits between tries would eat into the time bound,
  // and trying again has tests of its own.
  const CliRun run = RunInto({address}, {"--retries", "0"});

  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> failures = {
      "主图/404.jpg：HTTP 404",        "主图/500.jpg：HTTP 500",
      "主图/reset.jpg：连接被重置",    "主图/short.jpg：" + CutShort(),
      "主图/loop.jpg：重定向过多",     "主图/local.jpg：已拒绝重定向到内网地址",
      "主图/big-head.jpg：响应头过大", "详情/500.jpg：HTTP 500",
      "详情/empty.jpg：内容为空",      "详情/chunked-reset.png：" + ResetMidChunks(),
  };
  EXPECT_EQ(run.out, ProductOutput(1, 1, address, Summary(Folder("P"), 2, 7, 1, 3, failures)));
  // One line per failed picture on the error stream, with its address.
  EXPECT_NE(run.err.find(WithShownPictures("qvpics-cli: 未保存 主图/404.jpg：HTTP 404 "
                                           "(https://img.quorvel.example/n12/f/404.jpg)\n")),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ErrorLines(run.err, "未保存").size(), 10u) << run.err;
  EXPECT_EQ(ErrorLines(run.err, "已保存").size(), 3u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 13) << run.err;
  EXPECT_EQ(OnDisk(), Expected({{"imgs/P/主图/good1.jpg", good1},
                                {"imgs/P/主图/good2.jpg", good2},
                                {"imgs/P/详情/good3.png", good3}}));
  EXPECT_LT(run.seconds, kQuickRunSeconds);
}

// The summary's first line says the download is done only when everything
// was saved, and otherwise what failed, as the window does.
TEST_F(E2eTest, FirstLineSaysWhatFailed) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string page = Page("P", kDescField, R"(imageList: ["a/a.jpg","a/b.jpg"])");
  struct Row {
    const char* name;
    std::string pageExtra, pictureExtra, descriptionExtra;  // JSON members of routes
    bool folderBlocked;  // a file stands where the product folder goes
    int exitCode;
    std::string summary;  // with the product folder for %F
    std::vector<std::string> requests;
  };
  const std::string item = "item.quorvel.example/1.html";
  const std::string a = "img.quorvel.example/n12/a/a.jpg", b = "img.quorvel.example/n12/a/b.jpg";
  const std::string d = "d.quorvel.example/desc/1.html", c = "cdn.quorvel.example/d/c.jpg";
  const Row rows[] = {
      {"everything saved",
       "",
       "",
       "",
       false,
       0,
       "下载完成！\n主图：已保存 2 张，失败 0 张\n详情图：已保存 1 张，失败 0 张\n保存位置：%F",
       {item, a, b, d, c}},
      {"a picture",
       "",
       ", \"status\": 404",
       "",
       false,
       1,
       "下载未完成：1 张图片未保存\n主图：已保存 1 张，失败 1 张\n详情图：已保存 1 张，失败 0 张\n"
       "未保存：主图/b.jpg：HTTP 404\n保存位置：%F",
       {item, a, b, d, c}},
      {"the description page",
       "",
       "",
       ", \"status\": 404",
       false,
       1,
       "下载未完成：无法获取详情页\n"
       "无法获取详情页：http://d.quorvel.example/desc/1.html（HTTP 404）\n"
       "主图：已保存 2 张，失败 0 张\n详情图：已保存 0 张，失败 0 张\n保存位置：%F",
       {item, a, b, d}},
      {"the description page and a picture",
       "",
       ", \"status\": 404",
       ", \"status\": 404",
       false,
       1,
       "下载未完成：无法获取详情页，1 张图片未保存\n"
       "无法获取详情页：http://d.quorvel.example/desc/1.html（HTTP 404）\n"
       "主图：已保存 1 张，失败 1 张\n详情图：已保存 0 张，失败 0 张\n"
       "未保存：主图/b.jpg：HTTP 404\n保存位置：%F",
       {item, a, b, d}},
      // Nothing is requested for a folder that cannot be made.
      {"the product folder",
       "",
       "",
       "",
       true,
       1,
       "下载未完成：无法写入文件夹，2 张图片未保存\n"
       "无法写入文件夹：%F（路径中有同名文件）\n"
       "主图：已保存 0 张，失败 2 张\n详情图：已保存 0 张，失败 0 张",
       {item}},
      {"the product page",
       ", \"status\": 404",
       "",
       "",
       false,
       3,
       "下载失败\n无法获取商品页面：" + address + "（HTTP 404）",
       {item}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    AddRoutes(
        {Route(kItemHost, "/1.html", page, row.pageExtra), Route(kImgHost, "/n12/a/a.jpg", "a"),
         Route(kImgHost, "/n12/a/b.jpg", "b", row.pictureExtra),
         Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/c.jpg)", row.descriptionExtra),
         Route(kCdnHost, "/d/c.jpg", "c")});
    if (row.folderBlocked) {
      ASSERT_TRUE(MakeFolders(Out() + "/imgs"));
      ASSERT_TRUE(testing::WriteWholeFile(Out() + "/imgs/P", "a file"));
    }
    const CliRun run = RunInto({address}, {"-j", "1", "--retries", "0"});
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    std::string summary = WithShownPictures(row.summary);
    if (const size_t at = summary.find("%F"); at != std::string::npos) {
      summary.replace(at, 2, Shown(Folder("P")));
    }
    EXPECT_EQ(run.out, ProductOutput(1, 1, address, summary));
    EXPECT_EQ(Requests(), row.requests);
  }
}

// An output folder where no file can be made is said once, before anything
// is requested.
TEST_F(E2eTest, OutputFolderThatCannotBeWrittenStopsTheRunAtOnce) {
  const std::string address = "https://item.quorvel.example/1.html";
  env_ = {"LANG=C"};
  struct Row {
    const char* name;
    std::string prepare;  // "imgs-file", "under-a-file", "imgs-link", "read-only"
    std::string reason;   // as Linux says it
  };
  std::vector<Row> rows = {
      {"imgs is a file", "imgs-file", "a file stands where a folder must be"},
      {"the folder is below a file", "under-a-file", "a file stands where a folder must be"},
  };
#ifndef _WIN32
  rows.push_back({"imgs is a symbolic link", "imgs-link", "symbolic link in the path"});
  // Root writes anywhere.
  if (::geteuid() != 0) rows.push_back({"read-only", "read-only", "folder not writable"});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    AddRoutes({Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["a/m.jpg"])")),
               Route(kImgHost, "/n12/a/m.jpg", "m")});
    std::string folder = Out(), named = Out();
    if (row.prepare == "imgs-file") {
      ASSERT_TRUE(testing::WriteWholeFile(Out() + "/imgs", "a file"));
      named = Out() + "/imgs";
    } else if (row.prepare == "under-a-file") {
      ASSERT_TRUE(testing::WriteWholeFile(Out() + "/file", "a file"));
      folder = named = Out() + "/file/sub";
#ifndef _WIN32
    } else if (row.prepare == "imgs-link") {
      ASSERT_TRUE(MakeFolders(root_->Native("elsewhere")));
      ASSERT_EQ(::symlink(root_->Native("elsewhere").c_str(), (Out() + "/imgs").c_str()), 0);
      named = Out() + "/imgs";
    } else if (row.prepare == "read-only") {
      ASSERT_EQ(::chmod(Out().c_str(), 0555), 0);
#endif
    }
    const Tree before = OnDisk();
    const CliRun run = Run({"-o", folder, address});
#ifndef _WIN32
    ::chmod(Out().c_str(), 0755);
#endif
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    const std::string start = "qvpics-cli: cannot write to " + Shown(named) + ": ";
    EXPECT_TRUE(run.err.starts_with(start)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // Wine words some of the system's errors its own way.
    if (!testing::RunningUnderWine()) {
      EXPECT_EQ(run.err, start + row.reason + "\n");
    }
    EXPECT_EQ(Shop().Log(), "[]");
    EXPECT_EQ(OnDisk(), before);
  }
}

// An output folder of a name Windows refuses (a device name, a trailing dot
// or blank) is a folder that cannot be written: said once, in the user's
// language, before anything is requested, and nothing is made. Elsewhere
// these are plain names.
TEST_F(E2eTest, OutputFolderOfARefusedNameIsSaidOnceBeforeAnyRequest) {
  const std::string address = "https://item.quorvel.example/1.html";
  struct Row {
    const char* folder;   // below root/out, or the current folder when relative
    const char* refused;  // the part of it Windows refuses
    bool relative;
  };
  const Row rows[] = {
      {"CON", "CON", true},      {"CON", "CON", false},
      {"name.", "name.", false}, {"nul.txt/sub", "nul.txt", false},
      {"lpt1/", "lpt1", true},   {"trailing /x", "trailing ", false},
  };
  for (const Row& row : rows) {
    for (const char* dryRun : {"", "-n"}) {
      SCOPED_TRACE(std::string(row.folder) + " " + dryRun + (row.relative ? " relative" : ""));
      Fresh();
      AddRoutes({Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["a/m.jpg"])")),
                 Route(kImgHost, "/n12/a/m.jpg", "m")});
      const std::string below = row.relative ? Cwd() : Out();
      std::vector<std::string> args = {"-o", row.relative ? row.folder : below + "/" + row.folder,
                                       address};
      if (*dryRun != '\0') args.push_back(dryRun);
      const CliRun run = Run(args);
#ifdef _WIN32
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err,
                "qvpics-cli: 无法写入 " + Shown(below + "/" + row.refused) + "：文件名不允许\n");
      EXPECT_EQ(Shop().Log(), "[]");
      EXPECT_EQ(OnDisk(), Expected({}));
#else
      if (*dryRun != '\0') continue;
      std::string folder = below + "/" + row.folder;
      if (folder.ends_with('/')) folder.pop_back();
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, ProductOutput(1, 1, address, Summary(folder + "/imgs/P", 1, 0, 0, 0)));
#endif
    }
  }
}

TEST_F(E2eTest, ExitStatusIsZeroOnlyWhenEverythingWasSaved) {
  const std::string address = "https://item.quorvel.example/1.html";
  struct Row {
    const char* name;
    std::string mainExtra, descExtra;  // JSON members of the two pictures' routes
    const char* page;                  // the product page's body; null: 404
    int exitCode;
  };
  const std::string product = Page("P", kDescField, R"(imageList: ["a/m.jpg"])");
  const Row rows[] = {
      {"everything saved", "", "", product.c_str(), 0},
      {"a main picture failed", ", \"status\": 404", "", product.c_str(), 1},
      {"only a description picture failed", "", ", \"status\": 404", product.c_str(), 1},
      {"no product page", "", "", nullptr, 3},
      {"not a product page", "", "", "<html>sold out</html>", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    AddRoutes({Route(kImgHost, "/n12/a/m.jpg", "m", row.mainExtra),
               Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/d.jpg)"),
               Route(kCdnHost, "/d/d.jpg", "d", row.descExtra)});
    if (row.page != nullptr) AddRoutes({Route(kItemHost, "/1.html", row.page)});
    const CliRun run = RunInto({address});
    EXPECT_EQ(run.exitCode, row.exitCode) << run.out;
    // A picture not saved says so on the error stream.
    EXPECT_EQ(ErrorLines(run.err, "未保存").empty(), row.exitCode != 1) << run.err;
    EXPECT_LT(run.seconds, kQuickRunSeconds);
  }
}

TEST_F(E2eTest, DescriptionPageOverFiveMegabytes) {
  const std::string address = "https://item.quorvel.example/1.html";
  // References at the start, in the middle and at the very end of 6 MB of
  // markup with GBK text in it.
  std::string filler;
  while (filler.size() < 3 * 1024 * 1024) {
    filler += "<p class=\\\"t\\\">\xC9\xCC\xC6\xB7\xCF\xEA\xC7\xE9 /* 商品详情 */ 0123456789</p>\n";
  }
  const std::string description = "url(//cdn.quorvel.example/d/first.jpg)\n" + filler +
                                  "<img data-lazyload=\\\"//cdn.quorvel.example/d/mid.png\\\">" +
                                  filler + "url(//cdn.quorvel.example/d/last.jpg)";
  ASSERT_GT(description.size(), 6u * 1024 * 1024);
  const std::string first = PictureBytes(30, 100), mid = PictureBytes(31, 200);
  const std::string last = PictureBytes(32, 300);
  AddRoutes({Route(kItemHost, "/1.html", Page("Big", kDescField, R"(imageList: [""])")),
             Route(kDescHost, kDescPath, description), Route(kCdnHost, "/d/first.jpg", first),
             Route(kCdnHost, "/d/mid.png", mid), Route(kCdnHost, "/d/last.jpg", last)});

  const CliRun run = RunInto({address});

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ProductOutput(1, 1, address, Summary(Folder("Big"), 0, 0, 3, 0)));
  EXPECT_EQ(OnDisk(), Expected({{"imgs/Big/详情/first.jpg", first},
                                {"imgs/Big/详情/last.jpg", last},
                                {"imgs/Big/详情/mid.png", mid}}));
  EXPECT_LT(run.seconds, kQuickRunSeconds);
}

TEST_F(E2eTest, NamesThatTryToLeaveTheFolderStayInside) {
  const std::string address = "https://item.quorvel.example/1.html";
  AddRoutes({
      // The name cleans to "tmpevil"; the list items and description
      // references try "..", backslashes (plain, %5C and a GBK trail byte)
      // and dot segments.
      Route(kItemHost, "/1.html",
            Page("../../../tmp/evil", kDescField,
                 R"(imageList: ["../../../../escape.jpg","..","jfs/a%5C..%5C..%5Cpct.jpg",)"
                 R"("jfs/x/../../dots.jpg"])")),
      Route(kImgHost, "/escape.jpg", "escape"),
      Route(kImgHost, "/n12/..", "dotdot"),
      Route(kImgHost, "/n12/jfs/a%5C..%5C..%5Cpct.jpg", "pct"),
      Route(kImgHost, "/n12/dots.jpg", "dots"),
      Route(kDescHost, kDescPath,
            "url(//cdn.quorvel.example/d/..) url(//cdn.quorvel.example/d/a\\..\\..\\bs.jpg) "
            "url(//cdn.quorvel.example/d/\x95\x5C.jpg) url(//cdn.quorvel.example/a/../../x.jpg)"),
      Route("*", "/d/..", "d-dotdot"),
      Route("*", "/d/a\\..\\..\\bs.jpg", "bs"),
      Route(kCdnHost, "/d/%E6%98%9E.jpg", "gbk"),
      Route(kCdnHost, "/x.jpg", "x"),
  });

  const CliRun run = RunInto({address}, {"-j", "1"});  // requests in list order

  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, ProductOutput(1, 1, address,
                                   Summary(Folder("tmpevil"), 3, 1, 2, 2,
                                           {"主图/..：文件名不允许", "详情/..：文件名不允许",
                                            "详情/a\\\\..\\\\..\\\\bs.jpg：文件名不允许"})));
  // 0x95 0x5C is one GBK character (昞), not a backslash.
  EXPECT_EQ(OnDisk(), Expected({{"imgs/tmpevil/主图/escape.jpg", "escape"},
                                {"imgs/tmpevil/主图/a%5C..%5C..%5Cpct.jpg", "pct"},
                                {"imgs/tmpevil/主图/dots.jpg", "dots"},
                                {"imgs/tmpevil/详情/昞.jpg", "gbk"},
                                {"imgs/tmpevil/详情/x.jpg", "x"}}));
  // Names that are ".." or hold a backslash are not even asked for; the
  // GBK character goes out as its UTF-8 bytes, escaped.
  EXPECT_EQ(Requests(), (std::vector<std::string>{
                            "item.quorvel.example/1.html",
                            "img.quorvel.example/escape.jpg",
                            "img.quorvel.example/n12/jfs/a%5C..%5C..%5Cpct.jpg",
                            "img.quorvel.example/n12/dots.jpg",
                            "d.quorvel.example/desc/1.html",
                            "cdn.quorvel.example/d/%E6%98%9E.jpg",
                            "cdn.quorvel.example/x.jpg",
                        }));
  EXPECT_LT(run.seconds, kQuickRunSeconds);
}

// The one slow case: two runs at once, each waiting out the request
// routine's 15 s time-out once.
TEST_F(E2eTest, TimedOutRequestsFailAndTheRunGoesOn) {
  const std::string slowPage = "https://item.quorvel.example/slow.html";
  const std::string stallPicture = "https://item.quorvel.example/stall.html";
  const std::string a = PictureBytes(40, 2000), c = PictureBytes(41, 3000);
  AddRoutes({
      Route(kItemHost, "/slow.html", Page("Slow", "", R"(imageList: ["s/a.jpg"])"),
            ", \"delay_ms\": 20000"),
      Route(kItemHost, "/stall.html",
            Page("Stall", "", R"(imageList: ["s/a.jpg","s/b.jpg","s/c.jpg"])")),
      Route(kImgHost, "/n12/s/a.jpg", a),
      Route(kImgHost, "/n12/s/b.jpg", PictureBytes(42, 50000),
            ", \"stall_after\": 1000, \"stall_ms\": 20000"),
      Route(kImgHost, "/n12/s/c.jpg", c),
  });
  const std::string slowOut = root_->Native("slow");
  ASSERT_TRUE(MakeFolders(slowOut));

  // No retries: the one time-out is what is measured.
  CliProcess slow({"--retries", "0", "-o", slowOut, slowPage}, Cwd(), ConnectTo(Shop()));
  CliProcess stall({"--retries", "0", "-o", Out(), stallPicture}, Cwd(), ConnectTo(Shop()));
  const CliRun stallRun = stall.Wait(40);
  const CliRun slowRun = slow.Wait(40);

  EXPECT_EQ(slowRun.exitCode, 3);
  EXPECT_EQ(slowRun.out, ProductOutput(1, 1, slowPage, PageFailure(slowPage, "超时")));
  EXPECT_EQ(stallRun.exitCode, 1);
  EXPECT_EQ(stallRun.out,
            ProductOutput(1, 1, stallPicture,
                          Summary(Folder("Stall"), 2, 1, 0, 0, {"主图/b.jpg：超时"})));
  EXPECT_EQ(OnDisk(),
            WithFolders({{"out/imgs/Stall/主图/a.jpg", a}, {"out/imgs/Stall/主图/c.jpg", c}},
                        {"cwd/", "slow/"}));
  // Each waited out one 15 s time-out, and no more.
  for (const CliRun* run : {&slowRun, &stallRun}) {
    EXPECT_GT(run->seconds, 14.0);
    EXPECT_LT(run->seconds, 19.0);
  }
  std::printf("time-out runs: page %.1f s, picture %.1f s\n", slowRun.seconds, stallRun.seconds);
}

#ifndef _WIN32
// POSIX signals; the Windows build's console Ctrl-C handler is not driven
// from here.
TEST_F(E2eTest, StopSignalEndsTheRunWithoutAPartialFile) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string a = PictureBytes(50, 4000);
  // As a shell reports them: 128 and the signal's number.
  const struct {
    int signal;
    int exitCode;
    const char* said;
  } rows[] = {{SIGINT, 130, "已中断"}, {SIGTERM, 143, "已终止"}};
  for (const auto& [signal, exitCode, said] : rows) {
    SCOPED_TRACE(strsignal(signal));
    Fresh();
    AddRoutes({
        Route(kItemHost, "/1.html",
              Page("P", kDescField, R"(imageList: ["s/a.jpg","s/b.jpg","s/c.jpg"])")),
        Route(kImgHost, "/n12/s/a.jpg", a),
        Route(kImgHost, "/n12/s/b.jpg", PictureBytes(51, 80000),
              ", \"stall_after\": 40000, \"stall_ms\": 30000"),
        Route(kImgHost, "/n12/s/c.jpg", "c"),
        Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/d.jpg)"),
        Route(kCdnHost, "/d/d.jpg", "d"),
    });
    // One at a time: nothing after the stalled picture has started.
    CliProcess child({"-j", "1", "-o", Out(), address}, Cwd(), ConnectTo(Shop()));
    // Waits until the stalling picture has been asked for and half sent.
    const Clock::time_point start = Clock::now();
    bool asked = false;
    while (!asked && SecondsSince(start) < kQuickRunSeconds) {
      for (const std::string& r : Requests()) asked = asked || r.ends_with("/s/b.jpg");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(asked);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point signalled = Clock::now();
    ASSERT_EQ(::kill(child.pid(), signal), 0);
    const CliRun run = child.Wait(20);
    const double afterSignal = SecondsSince(signalled);

    EXPECT_EQ(run.exitCode, exitCode) << "signal " << run.signal;
    EXPECT_LT(afterSignal, 1.5);
    // No summary: the download was stopped, not finished.
    EXPECT_EQ(run.out, "[1/1] " + address + "\n");
    // It names the picture cut short, which was not saved.
    EXPECT_NE(run.err.find(std::string("qvpics-cli: ") + said +
                           "；主图/b.jpg 未保存（同名的旧文件保持不变）\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(OnDisk(), Expected({{"imgs/P/主图/a.jpg", a}}));
    for (const std::string& r : Requests()) {
      EXPECT_FALSE(r.ends_with("/s/c.jpg") || r.starts_with(kDescHost)) << r;
    }
  }
}
#endif

#ifndef _WIN32
// /dev/full and SIGPIPE: POSIX only.
enum class LostOutput { kFullDisk, kClosedPipe };

// Runs qvpics-cli with its standard output on /dev/full, or on a pipe that
// nobody reads, SIGPIPE at its default action; collects standard error.
CliRun RunLosingOutput(std::vector<std::string> args, const std::string& cwd,
                       const std::string& connectTo, const std::vector<std::string>& extraEnv,
                       LostOutput lost) {
  CliRun run;
  std::vector<std::string> env;
  ChildCommand(QV_CLI_PATH, connectTo, extraEnv, &args, &env);
  int err[2], out[2] = {-1, -1};
  if (::pipe2(err, O_CLOEXEC) != 0 ||
      (lost == LostOutput::kClosedPipe && ::pipe2(out, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  // The pipe has no reader at all: its one read end is gone before the start.
  if (out[0] >= 0) ::close(out[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (lost == LostOutput::kFullDisk) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kNoInput, O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, QV_CLI_PATH, &actions, &attributes, Pointers(args).data(),
                                  Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(err[1]);
  if (out[1] >= 0) ::close(out[1]);
  if (spawned != 0) {
    ::close(err[0]);
    ADD_FAILURE() << "cannot start " << QV_CLI_PATH << ": " << std::strerror(spawned);
    return run;
  }
  const Clock::time_point start = Clock::now();
  char buffer[4096];
  for (;;) {
    pollfd fd = {err[0], POLLIN, 0};
    const double left = kQuickRunSeconds - SecondsSince(start);
    if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left * 1000)) == 0) {
      ::kill(pid, SIGKILL);
      run.killed = true;
      break;
    }
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n > 0) {
      run.err.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// Output that cannot be written is a failure of the run, said on the error
// stream; the download itself goes on.
TEST_F(E2eTest, LostOutputIsAnError) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string missing = "https://item.quorvel.example/2.html";
  struct Row {
    const char* name;
    LostOutput lost;
    std::vector<std::string> args;  // -o and the addresses follow, unless help
    int exitCode;
    const char* error;
  };
  const Row rows[] = {
      {"summary on a full disk", LostOutput::kFullDisk, {}, 1, "No space left on device"},
      {"JSON on a full disk", LostOutput::kFullDisk, {"--json"}, 1, "No space left on device"},
      {"summary on a closed pipe", LostOutput::kClosedPipe, {}, 1, "Broken pipe"},
      {"JSON on a closed pipe", LostOutput::kClosedPipe, {"--json"}, 1, "Broken pipe"},
      {"dry run on a closed pipe", LostOutput::kClosedPipe, {"-n"}, 1, "Broken pipe"},
      // A more severe status stays.
      {"with a product page missing",
       LostOutput::kFullDisk,
       {"missing"},
       3,
       "No space left on device"},
      {"help on a full disk", LostOutput::kFullDisk, {"--help"}, 1, "No space left on device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    AddRoutes({Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["a/m.jpg"])")),
               Route(kImgHost, "/n12/a/m.jpg", "m")});
    std::vector<std::string> args;
    bool help = false, dryRun = false;
    for (const std::string& arg : row.args) {
      if (arg == "missing") continue;
      help = help || arg == "--help";
      dryRun = dryRun || arg == "-n";
      args.push_back(arg);
    }
    if (!help) {
      args.insert(args.end(), {"-o", Out(), address});
      if (row.args == std::vector<std::string>{"missing"}) args.push_back(missing);
    }
    const CliRun run = RunLosingOutput(args, Cwd(), ConnectTo(Shop()), {"LANG=C"}, row.lost);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    EXPECT_TRUE(
        run.err.ends_with(std::string("qvpics-cli: cannot write the output: ") + row.error + "\n"))
        << run.err;
    // Said once.
    EXPECT_EQ(run.err.find("cannot write the output"), run.err.rfind("cannot write the output"));
    if (!help && !dryRun) {
      EXPECT_EQ(testing::ReadWholeFile(Out() + "/imgs/P/主图/m.jpg"), "m");
    }
  }
}
#endif

TEST_F(E2eTest, KilledMidPictureLeavesNoPartialFileAndTheNextRunCleansUp) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string a = PictureBytes(52, 4000), b = PictureBytes(53, 80000);
  AddRoutes({
      Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["s/a.jpg","s/b.jpg"])")),
      Route(kImgHost, "/n12/s/a.jpg", a),
      Route(kImgHost, "/n12/s/b.jpg", b, ", \"stall_after\": 40000, \"stall_ms\": 30000"),
  });
  // An older b.jpg, which a killed run must leave as it was.
  ASSERT_TRUE(MakeFolders(Out() + "/imgs/P/主图"));
  ASSERT_TRUE(testing::WriteWholeFile(Out() + "/imgs/P/主图/b.jpg", "older b"));
  CliProcess child({"-j", "1", "-o", Out(), address}, Cwd(), ConnectTo(Shop()));
  // Waits until b.jpg's temporary file is there and half of it has been sent.
  const Clock::time_point start = Clock::now();
  std::string temporary;
  bool asked = false;
  while ((temporary.empty() || !asked) && SecondsSince(start) < kQuickRunSeconds) {
    for (const auto& [path, bytes] : OnDisk()) {
      if (path.find("/.qvpart-") != std::string::npos) temporary = path;
    }
    for (const std::string& r : Requests()) asked = asked || r.ends_with("/s/b.jpg");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(asked);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The temporary file now is b.jpg's (a.jpg's, if seen above, has gone).
  temporary.clear();
  for (const auto& [path, bytes] : OnDisk()) {
    if (path.find("/.qvpart-") != std::string::npos) temporary = path;
  }
  ASSERT_FALSE(temporary.empty());
#ifdef _WIN32
  ASSERT_TRUE(child.Kill());
#else
  ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
#endif
  child.Wait(20);
  // The picture's name holds the older file whole; the half-written bytes
  // carry only a temporary name.
  Tree afterKill = OnDisk();
  EXPECT_EQ(afterKill["out/imgs/P/主图/b.jpg"], "older b");
  EXPECT_EQ(afterKill["out/imgs/P/主图/a.jpg"], a);
  EXPECT_TRUE(afterKill.contains(temporary));

  // The next run replaces the picture and removes the leftover.
  Shop().Reset();
  AddRoutes({
      Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["s/a.jpg","s/b.jpg"])")),
      Route(kImgHost, "/n12/s/a.jpg", a),
      Route(kImgHost, "/n12/s/b.jpg", b),
  });
  const CliRun run = RunInto({address});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(OnDisk(), Expected({{"imgs/P/主图/a.jpg", a}, {"imgs/P/主图/b.jpg", b}}));
}

#ifndef _WIN32
// A tmpfs in a mount namespace of its own: Linux only.
// The whole save path on a real full disk: a 1 MB tmpfs mounted in a private
// mount namespace (needs root).
TEST_F(E2eTest, FullDiskFailsThatPictureAndKeepsTheOlderFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs in its own namespace";
  if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/unshare";
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string a = PictureBytes(80, 100000), c = PictureBytes(81, 200000);
  AddRoutes({
      Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["s/a.jpg","s/big.jpg","s/c.jpg"])")),
      Route(kImgHost, "/n12/s/a.jpg", a),
      Route(kImgHost, "/n12/s/big.jpg", PictureBytes(82, 2 * 1024 * 1024)),
      Route(kImgHost, "/n12/s/c.jpg", c),
  });
  // Inside the namespace: mount, put an older big.jpg there, run (one at a
  // time, so that only the big picture meets the full disk) with the
  // options that lead it to the shop (the arguments after the first four),
  // then show what the disk holds, since the mount goes with the namespace.
  const char* script =
      "mount -t tmpfs -o size=1m qvtmp \"$0\" || exit 99\n"
      "mkdir -p \"$0/imgs/P/主图\" && printf 'older big' > \"$0/imgs/P/主图/big.jpg\"\n"
      "cli=$1 address=$2 a=$3 c=$4; shift 4\n"
      "\"$cli\" \"$@\" -j 1 -o \"$0\" \"$address\"; echo \"exit=$?\"\n"
      "cd \"$0\" && find . -type f | sort && echo \"big=$(cat imgs/P/主图/big.jpg)\"\n"
      "cmp -s imgs/P/主图/a.jpg \"$a\" && echo a-same; cmp -s imgs/P/主图/c.jpg \"$c\" && echo "
      "c-same";
  const std::string mount = root_->Native("mnt");
  ASSERT_TRUE(MakeFolders(mount));
  ASSERT_TRUE(testing::WriteWholeFile(root_->Native("a"), a));
  ASSERT_TRUE(testing::WriteWholeFile(root_->Native("c"), c));
  std::vector<std::string> args = {"--mount", "--propagation", "private", "sh", "-c", script};
  args.insert(args.end(), {mount, QV_CLI_PATH, address, root_->Native("a"), root_->Native("c")});
  const std::vector<std::string> connect = ConnectToArgs(ConnectTo(Shop()));
  args.insert(args.end(), connect.begin(), connect.end());
  CliProcess child(args, Cwd(), "", "/usr/bin/unshare");
  const CliRun run = child.Wait(kQuickRunSeconds);
  if (run.exitCode == 99 || run.err.find("unshare failed") != std::string::npos) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << run.err;
  }
  EXPECT_NE(run.out.find("未保存：主图/big.jpg：磁盘已满"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("exit=1\n"), std::string::npos) << run.out;
  // The other pictures whole, the older file unchanged, no temporary file.
  EXPECT_NE(run.out.find("exit=1\n./imgs/P/主图/a.jpg\n./imgs/P/主图/big.jpg\n./imgs/P/主图/c.jpg\n"
                         "big=older big\na-same\nc-same\n"),
            std::string::npos)
      << run.out;
}
#endif

// Six at once asks for exactly what one at a time asks for: every request
// line, header and header order the same, only the order of the requests
// differs.
TEST_F(E2eTest, ParallelRequestsCarryTheSameLinesAsSequentialOnes) {
  const std::string address = "https://item.quorvel.example/1.html";
  std::string list = "imageList: [";
  std::vector<std::string> routes;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    list += (i > 0 ? ",\"" : "\"") + ("s/" + name) + "\"";
    routes.push_back(Route(kImgHost, "/n12/s/" + name, PictureBytes(140 + i, 5000)));
  }
  routes.push_back(Route(kItemHost, "/1.html", Page("P", kDescField, list + "]")));
  routes.push_back(
      Route(kDescHost, kDescPath,
            "url(//cdn.quorvel.example/d/c.jpg) url(https://img.quorvel.example/d/e.jpg)"));
  routes.push_back(Route(kCdnHost, "/d/c.jpg", "c"));
  routes.push_back(Route(kImgHost, "/d/e.jpg", "e"));
  std::map<std::string, std::vector<std::string>> logs;
  std::map<std::string, Tree> trees;
  for (const char* jobs : {"1", "6"}) {
    SCOPED_TRACE(jobs);
    Fresh();
    AddRoutes(routes);
    const CliRun run = RunInto({address}, {"-j", jobs});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    trees[jobs] = OnDisk();
    for (const auto& r : ParseShopLog(Shop().Log())) {
      std::string line = r.scheme + " " + r.method + " " + r.host + r.target;
      for (const std::string& h : r.HeaderLines()) line += "\n" + h;
      logs[jobs].push_back(line);
    }
  }
  // The product page comes first either way.
  ASSERT_FALSE(logs["6"].empty());
  EXPECT_EQ(logs["6"][0], logs["1"][0]);
  std::sort(logs["1"].begin(), logs["1"].end());
  std::sort(logs["6"].begin(), logs["6"].end());
  EXPECT_EQ(logs["6"], logs["1"]);
  EXPECT_EQ(logs["1"].size(), 28u);
  EXPECT_EQ(trees["6"], trees["1"]);
}

TEST_F(E2eTest, TwoRunsOfOneProductAtOnceBothSucceed) {
  const std::string address = "https://item.quorvel.example/1.html";
  std::string list = "imageList: [";
  Tree want;
  std::vector<std::string> routes;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    const std::string bytes = PictureBytes(60 + i, 20000 + 997 * i);
    list += (i > 0 ? ",\"" : "\"") + ("s/" + name) + "\"";
    routes.push_back(Route(kImgHost, "/n12/s/" + name, bytes));
    want["imgs/P/主图/" + name] = bytes;
  }
  routes.push_back(Route(kItemHost, "/1.html", Page("P", "", list + "]")));
  AddRoutes(routes);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CliProcess first({"-o", Out(), address}, Cwd(), ConnectTo(Shop()));
    CliProcess second({"-o", Out(), address}, Cwd(), ConnectTo(Shop()));
    const CliRun one = first.Wait(kQuickRunSeconds);
    const CliRun two = second.Wait(kQuickRunSeconds);
    // Neither run counts a picture as failed because the other holds it.
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(OnDisk(), Expected(want));
  }
}

#ifndef _WIN32
// A pseudo-terminal: POSIX only.
// Runs qvpics-cli on a terminal of 100 columns with the extra environment
// entries; what the terminal showed, with "\r\n" back to "\n".
std::string RunOnATerminal(const std::vector<std::string>& args, const std::string& cwd,
                           const std::string& connectTo, const std::vector<std::string>& extraEnv,
                           int* exitCode) {
  std::vector<std::string> argsWithProgram = ConnectToArgs(connectTo);
  argsWithProgram.insert(argsWithProgram.end(), args.begin(), args.end());
  argsWithProgram.insert(argsWithProgram.begin(), QV_CLI_PATH);
  std::vector<std::string> env;
  for (const std::string& entry : ChildEnvironment()) {
    if (!entry.starts_with("TERM=") && !entry.starts_with("NO_COLOR=")) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  AddDefaultLanguage(&env);
  std::vector<char*> argv = Pointers(argsWithProgram), envp = Pointers(env);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 100;
  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    ADD_FAILURE() << std::strerror(errno);
    return {};
  }
  if (pid == 0) {
    if (::chdir(cwd.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    if (::poll(&fd, 1, 20000) <= 0) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_LT(SecondsSince(start), kQuickRunSeconds);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The terminal turns each "\n" into "\r\n".
  for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
  return out;
}

TEST_F(E2eTest, ProgressLineOnATerminal) {
  const std::string address = "https://item.quorvel.example/1.html";
  AddRoutes({
      Route(kItemHost, "/1.html", Page("P", kDescField, R"(imageList: ["s/a.jpg","s/b.jpg"])")),
      Route(kImgHost, "/n12/s/a.jpg", "a"),
      Route(kImgHost, "/n12/s/b.jpg", "b"),
      Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/c.png)"),
      Route(kCdnHost, "/d/c.png", "c"),
  });
  // One picture at a time, so the lines come in a known order.
  const std::vector<std::string> args = {"-j", "1", "-o", Out(), address};
  int exitCode = -1;
  std::string out = RunOnATerminal(args, Cwd(), ConnectTo(Shop()), {"TERM=xterm"}, &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(out, "[1/1] " + address + "\n" +
                     "\r\x1b[K主图 [--------------------] 0/2 a.jpg"
                     "\r\x1b[K主图 [##########----------] 1/2"
                     "\r\x1b[K主图 [##########----------] 1/2 b.jpg"
                     "\r\x1b[K主图 [####################] 2/2"
                     "\r\x1b[K详情 [--------------------] 0/1 c.png"
                     "\r\x1b[K详情 [####################] 1/1"
                     "\r\x1b[K" +
                     Summary(Folder("P"), 2, 0, 1, 0) + "\n");

  // A terminal that takes no escape sequences, or a user who wants none,
  // gets plain lines.
  for (const char* plain : {"TERM=dumb", "NO_COLOR=1"}) {
    SCOPED_TRACE(plain);
    out = RunOnATerminal(args, Cwd(), ConnectTo(Shop()), {plain}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(out, "[1/1] " + address + "\n" +
                       "qvpics-cli: 已保存 主图/a.jpg\n"
                       "qvpics-cli: 已保存 主图/b.jpg\n"
                       "qvpics-cli: 已保存 详情/c.png\n" +
                       Summary(Folder("P"), 2, 0, 1, 0) + "\n");
  }
}
#endif

TEST_F(E2eTest, SampleShopServesTheSampleProduct) {
  TestShop sample({"--routes", QV_SHOP_SAMPLE_DIR "/routes.json"});
  // A folder that does not exist yet: the first picture makes it.
  const std::string out = root_->Native("new/deeper");
  CliProcess child({"-o", out, kSampleProductAddress}, Cwd(), ConnectTo(sample));
  const CliRun run = child.Wait(30);

  const std::string name = "北欧LED台灯Lamp2白色";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            ProductOutput(1, 1, kSampleProductAddress, Summary(out + "/imgs/" + name, 3, 0, 3, 0)));
  const std::string pictures = QV_SAMPLE_DIR "/pictures/";
  Tree want;
  for (const char* file : {"lamp-front.jpg", "lamp-side.png", "lamp-box.jpg"}) {
    want["new/deeper/imgs/" + name + "/主图/" + file] = testing::ReadWholeFile(pictures + file);
  }
  for (const char* file : {"desc-banner.jpg", "size-chart.png", "detail-light.jpg"}) {
    want["new/deeper/imgs/" + name + "/详情/" + file] = testing::ReadWholeFile(pictures + file);
  }
  for (const auto& [path, bytes] : want) {
    ASSERT_GT(bytes.size(), 500u) << path;  // real pictures, read from the sample
  }
  EXPECT_EQ(OnDisk(), WithFolders(want, {"cwd/", "out/"}));
  EXPECT_LT(run.seconds, kQuickRunSeconds);
}

TEST_F(E2eTest, AddressesFromAFileAndFromStandardInput) {
  const std::string p1 = "https://item.quorvel.example/p1.html";
  const std::string p2 = "https://item.quorvel.example/p2.html";
  const std::string x = PictureBytes(40, 900), y = PictureBytes(41, 800);
  AddRoutes({Route(kItemHost, "/p1.html", Page("One", "", R"(imageList: ["a/x.jpg"])")),
             Route(kItemHost, "/p2.html", Page("Two", "", R"(imageList: ["a/y.jpg"])")),
             Route(kImgHost, "/n12/a/x.jpg", x), Route(kImgHost, "/n12/a/y.jpg", y)});
  const std::string list = root_->Native("list.txt"), input = root_->Native("input.txt");
  // As Notepad saves it: a byte order mark first, CRLF line ends.
  ASSERT_TRUE(testing::WriteWholeFile(
      list, "\xEF\xBB\xBF# the products\r\n\n  " + p1 + "  \r\n#" + p2 + "\n"));
  ASSERT_TRUE(testing::WriteWholeFile(input, "\xEF\xBB\xBF" + p2 + "\n"));
  {
    CliProcess child({"-o", Out(), "-i", list, "--input-file=-"}, Cwd(), ConnectTo(Shop()),
                     QV_CLI_PATH, input);
    const CliRun run = child.Wait();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ProductOutput(1, 2, p1, Summary(Folder("One"), 1, 0, 0, 0)) +
                           ProductOutput(2, 2, p2, Summary(Folder("Two"), 1, 0, 0, 0)) +
                           Totals(2, 0));
  }
  EXPECT_EQ(OnDisk(), WithFolders({{"cwd/", "<dir>"},
                                   {"list.txt", testing::ReadWholeFile(list)},
                                   {"input.txt", "\xEF\xBB\xBF" + p2 + "\n"},
                                   {"out/imgs/One/主图/x.jpg", x},
                                   {"out/imgs/Two/主图/y.jpg", y}}));

  // A bad line, or a list that cannot be read, is a usage error: nothing is
  // requested.
  Fresh();
  env_ = {"LANG=C"};
  const std::string badList = root_->Native("bad.txt");
  ASSERT_TRUE(testing::WriteWholeFile(badList, p1 + "\nitem.quorvel.example/p2.html\n"));
  // Junk without a line end, as /dev/zero gives it: refused once one line
  // has passed the bound.
  const std::string junk = root_->Native("junk.bin");
  ASSERT_TRUE(testing::WriteWholeFile(junk, std::string(300000, '\0')));
  for (const auto& [file, error] :
       {std::pair<std::string, std::string>{badList,
                                            badList + ":2: the address does not start with"},
        {junk, junk + ":1: line longer than 65536 bytes\n"},
        {root_->Native("missing.txt"), "cannot read " + root_->Native("missing.txt") + ": "}}) {
    const CliRun run = RunInto({p2}, {"-i", file});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("qvpics-cli: " + error)) << run.err;
  }
  EXPECT_EQ(Shop().Log(), "[]");
}

TEST_F(E2eTest, ConnectToLeadsTheShopHostsToTheTestShop) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string m = PictureBytes(42, 700);
  AddRoutes({Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["a/m.jpg"])")),
             Route(kImgHost, "/n12/a/m.jpg", m)});
  // No environment override: the options alone lead the requests.
  std::vector<std::string> args = ConnectToArgs(ConnectTo(Shop()));
  args.insert(args.end(), {"-o", Out(), address});
  CliProcess child(args, Cwd(), "");
  const CliRun run = child.Wait();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::ReadWholeFile(Out() + "/imgs/P/主图/m.jpg"), m);
  EXPECT_EQ(Requests(), (std::vector<std::string>{std::string(kItemHost) + "/1.html",
                                                  std::string(kImgHost) + "/n12/a/m.jpg"}));
}

// -q drops the progress and the summaries, not a single error: each picture
// not saved, and each page or folder that failed, has its line.
TEST_F(E2eTest, QuietKeepsEveryError) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string page = Page("P", kDescField, R"(imageList: ["a/m.jpg"])");
  struct Row {
    const char* name;
    std::string page;       // the product page's body; empty: none
    std::string pageExtra;  // JSON members of its route
    std::string pictureExtra, descriptionExtra;
    bool folderBlocked;  // a file stands where the product folder goes
    int exitCode;
    std::string err;  // with the product folder for %F
  };
  const Row rows[] = {
      {"a picture", page, "", ", \"status\": 404", "", false, 1,
       WithShownPictures(
           "qvpics-cli: 未保存 主图/m.jpg：HTTP 404 (https://img.quorvel.example/n12/a/m.jpg)\n")},
      {"the product page", page, ", \"status\": 503", "", "", false, 3,
       "qvpics-cli: 无法获取商品页面：" + address + "（HTTP 503）\n"},
      {"no product page", "<html>sold out</html>", "", "", "", false, 3,
       "qvpics-cli: 不是商品页面：" + address + "\n"},
      {"the description page", page, "", "", ", \"status\": 404", false, 1,
       "qvpics-cli: 无法获取详情页：http://d.quorvel.example/desc/1.html（HTTP 404）\n"},
      {"the product folder", page, "", "", "", true, 1,
       "qvpics-cli: 无法写入文件夹：%F（路径中有同名文件）\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    AddRoutes(
        {Route(kItemHost, "/1.html", row.page, row.pageExtra),
         Route(kImgHost, "/n12/a/m.jpg", "m", row.pictureExtra),
         Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/d.jpg)", row.descriptionExtra),
         Route(kCdnHost, "/d/d.jpg", "d")});
    if (row.folderBlocked) {
      ASSERT_TRUE(MakeFolders(Out() + "/imgs"));
      ASSERT_TRUE(testing::WriteWholeFile(Out() + "/imgs/P", "a file"));
    }
    const CliRun run = RunInto({address}, {"-q", "--retries", "0"});
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.out, "");
    std::string err = row.err;
    if (const size_t at = err.find("%F"); at != std::string::npos) {
      err.replace(at, 2, Shown(Folder("P")));
    }
    EXPECT_EQ(run.err, err);
  }
}

// The JSON Lines of a run, each parsed.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::stringstream in(out);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false));
    EXPECT_FALSE(lines.back().is_discarded()) << line;
  }
  return lines;
}

// The codes are the same in every language; the reasons are in the user's.
TEST_F(E2eTest, JsonLinesForEveryPictureAndProduct) {
  const std::string p1 = "https://item.quorvel.example/1.html";
  const std::string p2 = "https://item.quorvel.example/2.html";
  const std::string p3 = "https://item.quorvel.example/3.html";
  const std::string p4 = "https://item.quorvel.example/4.html";
  const std::string m = PictureBytes(43, 600);
  const std::string desc = "http://d.quorvel.example/desc/1.html";
  struct Row {
    const char* lang;
    const char *empty, *redirects, *notProduct, *notFolder;
  };
  const Row rows[] = {
      {"LANG=C", "empty answer", "too many redirects", "not a product page",
       "a file stands where a folder must be"},
      {"LANG=zh_CN.UTF-8", "内容为空", "重定向过多", "不是商品页面", "路径中有同名文件"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lang);
    Fresh();
    env_ = {row.lang};
    AddRoutes({Route(kItemHost, "/1.html",
                     Page("茶杯P", kDescField, R"(imageList: ["a/m.jpg","a/n.jpg","a/e.jpg"])")),
               Route(kImgHost, "/n12/a/m.jpg", m),
               Route(kImgHost, "/n12/a/n.jpg", "gone", ", \"status\": 404"),
               Route(kImgHost, "/n12/a/e.jpg", ""),
               Route(kDescHost, kDescPath, "", ", \"redirect\": \"" + desc + "\""),
               Route(kItemHost, "/3.html", "<html>sold out</html>"),
               Route(kItemHost, "/4.html", Page("Q", "", R"(imageList: ["a/m.jpg"])"))});
    // The fourth product's folder cannot be made: a file has its name.
    ASSERT_TRUE(MakeFolders(Out() + "/imgs"));
    ASSERT_TRUE(testing::WriteWholeFile(Out() + "/imgs/Q", "a file"));

    const CliRun run = RunInto({p1, p2, p3, p4}, {"--json", "--retries", "0"});

    EXPECT_EQ(run.exitCode, 3);
    const std::vector<nlohmann::json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    // The first product's pictures as they ended (in any order), then each
    // product.
    std::map<std::string, nlohmann::json> pictures;
    for (int i = 0; i < 3; ++i) pictures[lines[i]["file"]] = lines[i];
    const auto picture = [&](const char* name, nlohmann::json bytes, const char* outcome,
                             nlohmann::json code, nlohmann::json status, nlohmann::json reason) {
      return nlohmann::json({{"type", "picture"},
                             {"product", p1},
                             {"phase", "main"},
                             {"address", "https://img.quorvel.example/n12/a/" + std::string(name)},
                             {"file", "主图/" + std::string(name)},
                             {"bytes", bytes},
                             {"outcome", outcome},
                             {"code", code},
                             {"status", status},
                             {"reason", reason}});
    };
    EXPECT_EQ(pictures["主图/m.jpg"],
              picture("m.jpg", m.size(), "saved", nullptr, nullptr, nullptr));
    EXPECT_EQ(pictures["主图/n.jpg"],
              picture("n.jpg", nullptr, "failed", "http_status", 404, "HTTP 404"));
    EXPECT_EQ(pictures["主图/e.jpg"],
              picture("e.jpg", nullptr, "failed", "empty_answer", nullptr, row.empty));

    const nlohmann::json counts = {{"saved", 0}, {"existing", 0}, {"failed", 0}, {"planned", 0}};
    nlohmann::json first = {
        {"type", "product"},
        {"address", p1},
        {"name", "茶杯P"},
        {"folder", Folder("茶杯P")},
        {"page", "read"},
        {"page_code", nullptr},
        {"page_status", nullptr},
        {"page_reason", nullptr},
        {"description_page",
         {{"address", desc},
          {"fetched", false},
          {"code", "too_many_redirects"},
          {"status", nullptr},
          {"reason", row.redirects}}},
        {"folder_failure", nullptr},
        {"main", {{"saved", 1}, {"existing", 0}, {"failed", 2}, {"planned", 0}}},
        {"description", counts},
        {"dry_run", false},
        {"stopped", false},
        {"exit_status", 1}};
    EXPECT_EQ(lines[3], first);
    nlohmann::json second = first;
    second.update({{"address", p2},
                   {"name", nullptr},
                   {"folder", nullptr},
                   {"page", "not_fetched"},
                   {"page_code", "http_status"},
                   {"page_status", 404},
                   {"page_reason", "HTTP 404"},
                   {"description_page", nullptr},
                   {"main", counts},
                   {"exit_status", 3}});
    EXPECT_EQ(lines[4], second);
    nlohmann::json third = second;
    third.update({{"address", p3},
                  {"page", "not_product_page"},
                  {"page_code", "not_product_page"},
                  {"page_status", nullptr},
                  {"page_reason", row.notProduct}});
    EXPECT_EQ(lines[5], third);
    nlohmann::json fourth = first;
    fourth.update({{"address", p4},
                   {"name", "Q"},
                   {"folder", Folder("Q")},
                   {"description_page", nullptr},
                   {"folder_failure",
                    {{"code", "not_a_folder"}, {"status", nullptr}, {"reason", row.notFolder}}},
                   {"main", {{"saved", 0}, {"existing", 0}, {"failed", 1}, {"planned", 0}}}});
    EXPECT_EQ(lines[6], fourth);
    // The error stream still has a line for the picture saved, each failed
    // picture, and each page and folder that failed.
    EXPECT_EQ(ErrorLines(run.err, "").size(), 1u + 2 + 4) << run.err;
    EXPECT_NE(run.err.find(p2), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Shown(Folder("Q"))), std::string::npos) << run.err;
  }
}

// Certificates are checked unless the user gives the checks up: a shop
// whose certificate is not trusted, or has expired, gives nothing, with
// the reason "certificate"; --cacert adds an authority, -k takes anything.
// A shop that speaks HTTP/2 gets the product over HTTP/2, the pictures of a
// host on one connection, unless --http1.1 keeps every request to HTTP/1.1;
// the files are the same either way.
TEST_F(E2eTest, HttpTwoUnlessHttp11IsAsked) {
  Tree want;
  std::vector<std::string> routes;
  std::string list = "imageList: [";
  for (int i = 0; i < 8; ++i) {
    const std::string name = "v" + std::to_string(i) + ".jpg";
    const std::string bytes = PictureBytes(70 + i, 5000 + 100 * i);
    list += (i > 0 ? ",\"a/" : "\"a/") + name + "\"";
    routes.push_back(Route(kImgHost, "/n12/a/" + name, bytes));
    want["imgs/P/主图/" + name] = bytes;
  }
  routes.push_back(Route(kItemHost, "/1.html", Page("P", "", list + "]")));
  for (const bool http11 : {false, true}) {
    SCOPED_TRACE(http11 ? "--http1.1" : "defaults");
    Fresh();
    Shop().Settings(R"({"http2": true})");
    AddRoutes(routes);
    const CliRun run =
        RunInto({"https://item.quorvel.example/1.html"},
                http11 ? std::vector<std::string>{"--http1.1"} : std::vector<std::string>{});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(OnDisk(), Expected(want));
    std::set<int> pictureConnections;
    for (const auto& r : ParseShopLog(Shop().Log())) {
      EXPECT_EQ(r.version, http11 ? "HTTP/1.1" : "HTTP/2") << r.host << r.path;
      if (r.host == kImgHost) pictureConnections.insert(r.conn);
    }
    if (!http11) {
      EXPECT_EQ(pictureConnections.size(), 1u);
    }
  }
}

TEST_F(E2eTest, CertificatesAreCheckedUnlessGivenUp) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string m = PictureBytes(46, 600);
  const std::string http = "127.0.0.1:" + std::to_string(Shop().HttpPort());
  const std::string https = "127.0.0.1:" + std::to_string(Shop().HttpsPort());
  const std::string expired = "127.0.0.1:" + std::to_string(Shop().ExpiredHttpsPort());
  const auto leadTo = [&](const std::string& secure) {
    std::vector<std::string> args;
    for (const char* host : {kItemHost, kImgHost}) {
      args.insert(args.end(), {"--connect-to", std::string(host) + ":443:" + secure});
    }
    args.insert(args.end(), {"--connect-to", ":80:" + http});
    return args;
  };
  struct Row {
    const char* name;
    std::vector<std::string> options;
    bool refused;
    bool wineRefuses;  // wine's Schannel takes any issuer against the system's store
    const char* pageHost = kItemHost;
  };
  std::vector<std::string> untrusted = leadTo(https), trusted = leadTo(https),
                           givenUp = leadTo(https), outOfDate = leadTo(expired),
                           outOfDateGivenUp = leadTo(expired);
  trusted.insert(trusted.end(), {"--cacert", Shop().CertPath()});
  givenUp.push_back("-k");
  outOfDate.insert(outOfDate.end(), {"--cacert", Shop().ExpiredCertPath()});
  outOfDateGivenUp.insert(outOfDateGivenUp.end(), {"--insecure"});
  // A host the certificate does not name, its issuer trusted.
  std::vector<std::string> misnamed = trusted;
  misnamed.insert(misnamed.end(), {"--connect-to", "shop.example:443:" + https});
  const Row rows[] = {
      {"issuer not trusted", untrusted, true, false},
      {"expired", outOfDate, true, true},
      {"--cacert", trusted, false, true},
      {"-k", givenUp, false, true},
      {"--insecure, expired", outOfDateGivenUp, false, true},
      {"name not in the certificate", misnamed, true, true, "shop.example"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.refused && !row.wineRefuses && testing::RunningUnderWine()) continue;
    Fresh();
    AddRoutes({Route(row.pageHost, "/1.html", Page("P", "", R"(imageList: ["a/m.jpg"])")),
               Route(kImgHost, "/n12/a/m.jpg", m)});
    std::vector<std::string> args = row.options;
    args.insert(args.end(),
                {"--json", "-o", Out(), "https://" + std::string(row.pageHost) + "/1.html"});
    CliProcess child(args, Cwd(), "", QV_CLI_PATH, kNoInput, {"LANG=C"});
    const CliRun run = child.Wait();
    const std::vector<nlohmann::json> lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty()) << run.err;
    const nlohmann::json& product = lines.back();
    if (row.refused) {
      EXPECT_EQ(run.exitCode, 3);
      EXPECT_EQ(product["page_code"], "certificate");
      EXPECT_TRUE(product["page_reason"].get<std::string>().starts_with("certificate not trusted"))
          << product;
      EXPECT_NE(run.err.find("certificate not trusted"), std::string::npos) << run.err;
      EXPECT_EQ(OnDisk(), Expected({}));
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(OnDisk(), Expected({{"imgs/P/主图/m.jpg", m}}));
    }
  }

  // A file of authorities that cannot be read, or holds none, is a usage
  // error: nothing is requested.
  Fresh();
  const std::string empty = root_->Native("empty.pem");
  ASSERT_TRUE(testing::WriteWholeFile(empty, "not a certificate\n"));
  for (const auto& [file, error] : std::vector<std::pair<std::string, std::string>>{
           {root_->Native("missing.pem"), "cannot read " + root_->Native("missing.pem") + ": "},
           {empty, empty + " holds no certificate (PEM)"}}) {
    std::vector<std::string> args = leadTo(https);
    args.insert(args.end(), {"--cacert", file, "-o", Out(), address});
    CliProcess child(args, Cwd(), "", QV_CLI_PATH, kNoInput, {"LANG=C"});
    const CliRun run = child.Wait();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.starts_with("qvpics-cli: " + error)) << run.err;
  }
  EXPECT_EQ(Shop().Log(), "[]");
}

TEST_F(E2eTest, EveryRequestGoesThroughTheProxy) {
  // The shop is the proxy: plain requests arrive in absolute form, HTTPS
  // ones through a CONNECT tunnel to its own listener. No --connect-to.
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string m = PictureBytes(44, 500), d = PictureBytes(45, 400);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(Shop().HttpPort());
  const struct {
    const char* name;
    std::vector<std::string> options, env;
  } rows[] = {
      {"--proxy", {"--proxy", proxy}, {}},
      {"the proxy variables", {}, {"http_proxy=" + proxy, "HTTPS_PROXY=" + proxy}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    AddRoutes({Route(kItemHost, "/1.html", Page("P", kDescField, R"(imageList: ["a/m.jpg"])")),
               Route(kImgHost, "/n12/a/m.jpg", m),
               Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/d.jpg)"),
               Route(kCdnHost, "/d/d.jpg", d)});
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"--cacert", Shop().CertPath(), "-o", Out(), address});
    CliProcess child(args, Cwd(), "", QV_CLI_PATH, kNoInput, row.env);
    const CliRun run = child.Wait();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(OnDisk(), Expected({{"imgs/P/主图/m.jpg", m}, {"imgs/P/详情/d.jpg", d}}));
    // How each request reached the shop, apart from those inside a tunnel.
    std::set<std::string> how;
    for (const auto& r : ParseShopLog(Shop().Log())) {
      if (r.method == "CONNECT" || r.target.starts_with("http://")) {
        how.insert(r.method + " " + r.target);
      }
    }
    EXPECT_EQ(how, (std::set<std::string>{
                       "CONNECT img.quorvel.example:443", "CONNECT item.quorvel.example:443",
                       "GET http://cdn.quorvel.example/d/d.jpg",
                       "GET http://d.quorvel.example" + std::string(kDescPath)}));
  }
}

// Pictures plan several at once, in any order; the list comes out in list
// order every time, main pictures first.
TEST_F(E2eTest, DryRunListsThePicturesInListOrderAndWritesNothing) {
  const std::string address = "https://item.quorvel.example/1.html";
  // Names in no sorted order, and one that cannot be a file, in the middle.
  std::string list = "imageList: [";
  std::vector<std::string> main, description;
  for (int i = 0; i < 16; ++i) {
    main.push_back(std::to_string((i * 7) % 16) + (i % 2 == 0 ? "z" : "a") + ".jpg");
    list += "\"a/" + main.back() + "\",";
    if (i == 8) list += "\"a/b|c.jpg\",";
  }
  list.back() = ']';
  std::string descriptionPage;
  for (const char* name : {"q.png", "c.jpg", "x.gif", "d.jpg"}) {
    description.emplace_back(name);
    descriptionPage += std::string("url(//cdn.quorvel.example/d/") + name + ") ";
  }
  for (const char* jobs : {"1", "6", "6", "6"}) {
    SCOPED_TRACE(jobs);
    Fresh();
    AddRoutes({Route(kItemHost, "/1.html", Page("P", kDescField, list)),
               Route(kDescHost, kDescPath, descriptionPage)});
    const std::string folder = Folder("P");
    std::string lines;
    for (const std::string& name : main) {
      lines +=
          Shown(folder + "/主图/" + name) + "\thttps://img.quorvel.example/n12/a/" + name + "\n";
    }
    for (const std::string& name : description) {
      lines += Shown(folder + "/详情/" + name) + "\thttp://cdn.quorvel.example/d/" + name + "\n";
    }
    const CliRun run = RunInto({address}, {"-n", "-j", jobs});
    // The unusable name fails as it would in a real run.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "[1/1] " + address + "\n" + lines +
                           "试运行未完成：1 张图片将无法保存；没有下载或写入任何图片\n"
                           "主图：将保存 16 张，失败 1 张\n"
                           "详情图：将保存 4 张，失败 0 张\n" +
                           WithShownPictures("未保存：主图/b|c.jpg：文件名不允许\n") +
                           "将保存到：" + Shown(folder) + "（见上面的列表）\n");
    // Only the two pages were asked for; not even a folder was made.
    EXPECT_EQ(Requests(), (std::vector<std::string>{std::string(kItemHost) + "/1.html",
                                                    std::string(kDescHost) + kDescPath}));
    EXPECT_EQ(OnDisk(), Expected({}));
  }
  // Nothing failing: the first line says it is done, and where they would go.
  Fresh();
  AddRoutes({Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["a/m.jpg"])"))});
  env_ = {"LANG=C"};
  const CliRun run = RunInto({address}, {"-n"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "[1/1] " + address + "\n" + Shown(Folder("P") + "/主图/m.jpg") +
                         "\thttps://img.quorvel.example/n12/a/m.jpg\n"
                         "Dry run done: no picture was downloaded or written\n"
                         "main pictures: 1 to save, 0 failed\n"
                         "description pictures: 0 to save, 0 failed\n"
                         "would be saved in: " +
                         Shown(Folder("P")) + ", as listed above\n");
  EXPECT_EQ(OnDisk(), Expected({}));
}

TEST_F(E2eTest, VerboseShowsEveryRequest) {
  const std::string address = "https://item.quorvel.example/1.html";
  const std::string m = PictureBytes(46, 1234);
  AddRoutes({Route(kItemHost, "/1.html", Page("P", "", R"(imageList: ["a/m.jpg","a/n.jpg"])")),
             Route(kImgHost, "/n12/a/m.jpg", m),
             Route(kImgHost, "/n12/a/n.jpg", "gone", ", \"status\": 404")});
  const CliRun run = RunInto({address}, {"-v", "--retries", "0"});
  EXPECT_EQ(run.exitCode, 1);
  // One line per request, with its method, address, status and bytes
  // (sorted: pictures end in any order).
  std::vector<std::string> lines = ErrorLines(run.err, "GET");
  for (std::string& line : lines) line = line.substr(0, line.find(" 字节"));
  const std::string page = Page("P", "", R"(imageList: ["a/m.jpg","a/n.jpg"])");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "qvpics-cli: GET https://img.quorvel.example/n12/a/m.jpg 200 " +
                           std::to_string(m.size()),
                       "qvpics-cli: GET https://img.quorvel.example/n12/a/n.jpg 404 0",
                       "qvpics-cli: GET " + address + " 200 " + std::to_string(page.size())}))
      << run.err;
}

}  // namespace
}  // namespace qv
