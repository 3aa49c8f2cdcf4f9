// Times qvpics-cli downloading one product from the local test shop against
// curl fetching the same addresses, and measures its memory on large
// pictures.
//
// The product has 40 main and 60 description pictures of 100 KB on the
// shop's HTTPS listener. The shop waits 50 ms after accepting each new
// connection (standing in for the TCP and TLS handshakes) and 20 ms before
// every answer, as a distant server would. Each round runs, interleaved:
//   - qvpics-cli with its defaults (page, pictures, description page over
//     plain HTTP);
//   - qvpics-cli -j 1, when its --help names --jobs;
//   - one curl command fetching the product page and the 100 pictures one
//     after the other over its reused connection (the sequential baseline);
//   - one curl --parallel --parallel-max 6 command fetching both pages and
//     the 100 pictures, all addresses given up front, into a folder.
// Five rounds; wall times are the best of five, CPU times (user + sys of
// the child, from wait4) the median. Prints the sequential ratio (qvpics-cli
// -j 1, or its default run when it has no -j, over sequential curl), CPU
// time per picture of qvpics-cli and of parallel curl and their ratio.
//
// Then the shop speaks HTTP/2 and waits 50 ms, then 100 ms, before every
// answer. Each round runs, interleaved: qvpics-cli with its defaults;
// qvpics-cli --http1.1 (six pictures at once over six connections); and
// curl --parallel --parallel-max 100 --http2 fetching both pages and the
// 100 pictures, every address given up front. Prints qvpics-cli's wall
// time over that curl's, the speed-up of HTTP/2 over --http1.1, and CPU
// time per picture against curl's.
//
// Memory: a product of 64 pictures of 100 MB streamed by the shop over
// HTTP/2, all in flight at once (fewer MB each when the disk has no room for
// them), and a product of 1 picture of 100 KB; reports qvpics-cli's peak
// resident size on the first above that on the second.
//
// Ends with PASS or FAIL for each target (CPU at most 1.5x parallel curl's
// over HTTP/1.1 and over HTTP/2, memory at most 64 MB above the 1-picture
// run, wall time at most 1.05x parallel curl's over HTTP/1.1 and 1.2x
// curl's over HTTP/2 at each delay, HTTP/2 at least 3x as fast as
// --http1.1 at 100 ms), computed from the figures, and then "ratio: N.NN",
// qvpics-cli's default wall time over parallel curl's over HTTP/1.1. Exits 1
// when a run fails or a saved file is wrong.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "testing/raw_client.h"
#include "testing/test_shop.h"

extern char** environ;

namespace {

constexpr int kMainPictures = 40;
constexpr int kDescriptionPictures = 60;
constexpr int kPictures = kMainPictures + kDescriptionPictures;
constexpr int kPictureSize = 100 * 1024;
constexpr int kDelayMs = 20;
constexpr int kConnectDelayMs = 50;
constexpr int kRuns = 5;
constexpr int kParallel = 6;
constexpr int kBigPictures = 64;
constexpr int kHttp2Parallel = 100;
constexpr int kHttp2DelaysMs[] = {50, 100};
constexpr int kSpeedUpDelayMs = 100;
constexpr double kHttp2WallTarget = 1.2;
constexpr double kSpeedUpTarget = 3.0;
constexpr std::int64_t kMb = 1024 * 1024;
constexpr std::int64_t kBigPictureSize = 100 * kMb;
constexpr std::int64_t kSmallestBigPicture = 8 * kMb;  // below this the case is skipped
constexpr std::int64_t kDiskMargin = 256 * kMb;        // left free on the disk
constexpr double kCpuTarget = 1.5;
constexpr double kMemoryTargetMb = 64;
constexpr double kWallTarget = 1.05;
constexpr char kItemHost[] = "item.quorvel.example";
constexpr char kImgHost[] = "img.quorvel.example";
constexpr char kDescHost[] = "d.quorvel.example";
constexpr char kPagePath[] = "/57038905465.html";
constexpr char kBigPagePath[] = "/57038905466.html";
constexpr char kIdlePagePath[] = "/57038905467.html";
constexpr char kDescPath[] = "/desc/1.html";
constexpr char kProductName[] = "BenchLamp";
constexpr char kBigProductName[] = "BenchBigLamp";
constexpr char kIdleProductName[] = "BenchIdleLamp";
constexpr char kMainFolder[] = "主图";
constexpr char kDescriptionFolder[] = "详情";

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string MainName(int i) { return "m" + std::to_string(i) + ".jpg"; }
std::string DescriptionName(int i) { return "d" + std::to_string(i) + ".jpg"; }
std::string BigName(int i) { return "big" + std::to_string(i) + ".jpg"; }
std::string MainPath(const std::string& name) { return "/n12/jfs/" + name; }
std::string DescriptionPath(int i) { return "/desc/" + DescriptionName(i); }

// text as a JSON string literal (text is ASCII).
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string Route(const std::string& host, const std::string& path, const std::string& members) {
  return "{\"host\":" + Json(host) + ",\"path\":" + Json(path) + "," + members + "}";
}

// A product page listing main pictures (names under /n12/jfs/), with a
// description page when withDescription.
std::string ProductPage(const std::string& name, const std::vector<std::string>& pictures,
                        bool withDescription) {
  std::string list;
  for (const std::string& p : pictures) list += (list.empty() ? "\"jfs/" : ",\"jfs/") + p + "\"";
  const std::string desc =
      withDescription ? ",\n desc: '//" + std::string(kDescHost) + kDescPath + "'" : "";
  return "<script>var pageConfig = {product: {skuid: 1, name: '" + name + "'" + desc +
         ",\n imageList: [" + list + "]}};</script>";
}

// The timed product (its page, its description page and the 100 pictures),
// the large-picture product (bigSize bytes a picture, streamed) and the
// 1-picture product.
std::string Routes(std::int64_t bigSize) {
  std::vector<std::string> mains, bigs;
  for (int i = 0; i < kMainPictures; ++i) mains.push_back(MainName(i));
  for (int i = 0; i < kBigPictures; ++i) bigs.push_back(BigName(i));
  // Half CSS references, half lazy-load attributes (their quotes escaped,
  // as the shop's description pages carry them), all on the HTTPS host.
  std::string description;
  for (int i = 0; i < kDescriptionPictures; ++i) {
    const std::string address = std::string("https://") + kImgHost + DescriptionPath(i);
    description += i % 2 == 0 ? "<div style=\\\"background:url(" + address + ")\\\"></div>\n"
                              : "<img data-lazyload=\\\"" + address + "\\\">\n";
  }
  const auto page = [](const char* path, const std::string& body) {
    return Route(kItemHost, path, "\"body\":" + Json(body));
  };
  std::string routes = "[" + page(kPagePath, ProductPage(kProductName, mains, true));
  routes += "," + Route(kDescHost, kDescPath, "\"body\":" + Json(description));
  const std::string size = "\"body_size\":" + std::to_string(kPictureSize);
  for (const std::string& m : mains) routes += "," + Route(kImgHost, MainPath(m), size);
  for (int i = 0; i < kDescriptionPictures; ++i) {
    routes += "," + Route(kImgHost, DescriptionPath(i), size);
  }
  routes += "," + page(kBigPagePath, ProductPage(kBigProductName, bigs, false));
  const std::string stream = "\"body_stream_size\":" + std::to_string(bigSize);
  for (const std::string& b : bigs) routes += "," + Route(kImgHost, MainPath(b), stream);
  routes += "," + page(kIdlePagePath, ProductPage(kIdleProductName, {MainName(0)}, false));
  return routes + "]";
}

struct ChildResult {
  bool ok = false;
  int exitCode = -1;
  double ms = 0;
  double cpuMs = 0;   // the child's user + system time
  long maxRssKb = 0;  // the child's peak resident size
  std::string out;
};

double Ms(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// Runs argv with env, its output collected from a pipe, and waits for it
// with wait4 so the resource use is that child's alone.
ChildResult RunChild(std::vector<std::string> args, std::vector<std::string> env) {
  ChildResult result;
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(spawned));
    return result;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.ms = MsSince(start);
  result.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
  result.maxRssKb = usage.ru_maxrss;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.ok = true;
  return result;
}

// Our environment without proxy settings.
std::vector<std::string> Environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.ends_with("_proxy")) env.push_back(entry);
  }
  return env;
}

// Whether the file holds exactly the shop's pattern of size bytes, read a
// block at a time (the pattern repeats every 256 bytes).
bool HoldsPattern(const std::filesystem::path& path, std::int64_t size) {
  static const std::string block = qv::testing::ShopPattern(256 * 1024);
  std::ifstream in(path, std::ios::binary);
  std::string got(block.size(), '\0');
  std::int64_t total = 0;
  while (in) {
    in.read(got.data(), static_cast<std::streamsize>(got.size()));
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    if (got.compare(0, static_cast<size_t>(n), block, 0, static_cast<size_t>(n)) != 0) {
      return false;
    }
    total += n;
  }
  return total == size;
}

// Checks that base holds exactly the files named in want (paths relative to
// base), each with the shop's pattern of size bytes.
bool CheckFiles(const std::filesystem::path& base, const std::set<std::string>& want,
                std::int64_t size) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().lexically_relative(base).string();
    found.insert(name);
    if (!want.contains(name)) {
      std::fprintf(stderr, "unexpected file %s\n", entry.path().c_str());
      return false;
    }
    if (!HoldsPattern(entry.path(), size)) {
      std::fprintf(stderr, "wrong bytes in %s\n", entry.path().c_str());
      return false;
    }
  }
  if (found != want) {
    std::fprintf(stderr, "%zu of %zu files saved under %s\n", found.size(), want.size(),
                 base.c_str());
    return false;
  }
  return true;
}

// Where qvpics-cli saves product's main and description pictures.
std::set<std::string> SavedNames(const std::string& product, const std::vector<std::string>& mains,
                                 const std::vector<std::string>& descriptions) {
  const std::filesystem::path folder = std::filesystem::path("imgs") / product;
  std::set<std::string> names;
  for (const std::string& m : mains) names.insert((folder / kMainFolder / m).string());
  for (const std::string& d : descriptions) {
    names.insert((folder / kDescriptionFolder / d).string());
  }
  return names;
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Free bytes for an unprivileged writer on the file system holding path.
std::int64_t FreeBytes(const std::filesystem::path& path) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return 0;
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

// curl's write-out holds one "200 <bytes>" line per address: pictures lines
// of pictureSize bytes, the others any size.
bool CurlAnswersOk(const ChildResult& curl, size_t addresses, int pictures) {
  if (!curl.ok || curl.exitCode != 0) return false;
  size_t lines = 0;
  int whole = 0;
  const std::string wholeLine = "200 " + std::to_string(kPictureSize);
  for (size_t at = 0; at < curl.out.size();) {
    const size_t end = curl.out.find('\n', at);
    if (end == std::string::npos) return false;
    const std::string line = curl.out.substr(at, end - at);
    if (!line.starts_with("200 ")) return false;
    ++lines;
    whole += line == wholeLine;
    at = end + 1;
  }
  return lines == addresses && whole >= pictures;
}

const char* Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

}  // namespace

int main() {
  char pattern[] = "/tmp/qv-download-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path scratch = pattern;

  // Room for the large pictures (saved once) with a margin left free.
  std::int64_t bigSize = kBigPictureSize;
  const std::int64_t freeBytes = FreeBytes(scratch);
  if (freeBytes - kDiskMargin < kBigPictures * kBigPictureSize) {
    bigSize = std::max<std::int64_t>(0, (freeBytes - kDiskMargin) / kBigPictures / kMb * kMb);
  }

  qv::testing::TestShop shop;
  shop.AddRoutes(Routes(std::max<std::int64_t>(bigSize, 1)));
  shop.Settings("{\"delay_all_ms\": " + std::to_string(kDelayMs) +
                ", \"connect_delay_ms\": " + std::to_string(kConnectDelayMs) + "}");
  const std::string https = "127.0.0.1:" + std::to_string(shop.HttpsPort());
  const std::string http = "127.0.0.1:" + std::to_string(shop.HttpPort());
  const std::string itemTo = std::string(kItemHost) + ":443:" + https;
  const std::string imgTo = std::string(kImgHost) + ":443:" + https;
  const std::string descTo = std::string(kDescHost) + ":80:" + http;
  const std::vector<std::string> env = Environment();
  // qvpics-cli and its options that lead the shop's hosts to the shop and
  // trust its certificate; every run of it starts so.
  const std::vector<std::string> cliCommand = {QV_CLI_PATH,    "--cacert",     shop.CertPath(),
                                               "--connect-to", itemTo,         "--connect-to",
                                               imgTo,          "--connect-to", descTo};
  const auto cliWith = [&cliCommand](const std::vector<std::string>& more) {
    std::vector<std::string> args = cliCommand;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };

  const std::string pageAddress = std::string("https://") + kItemHost + kPagePath;
  const std::string descAddress = std::string("http://") + kDescHost + kDescPath;
  std::vector<std::string> mains, descriptions, pictureAddresses;
  for (int i = 0; i < kMainPictures; ++i) {
    mains.push_back(MainName(i));
    pictureAddresses.push_back(std::string("https://") + kImgHost + MainPath(mains.back()));
  }
  for (int i = 0; i < kDescriptionPictures; ++i) {
    descriptions.push_back(DescriptionName(i));
    pictureAddresses.push_back(std::string("https://") + kImgHost + DescriptionPath(i));
  }
  const std::set<std::string> productFiles = SavedNames(kProductName, mains, descriptions);

  const std::vector<std::string> curlCommon = {
      "curl",         "--cacert",    shop.CertPath(),
      "--connect-to", itemTo,        "--connect-to",
      imgTo,          "--write-out", "%{http_code} %{size_download}\\n"};
  // Sequential: the product page and the pictures, bodies discarded.
  std::vector<std::string> curlSequential = curlCommon;
  curlSequential.insert(curlSequential.end(), {"--http1.1", "--silent", "--show-error", "--output",
                                               "/dev/null", pageAddress});
  for (const std::string& a : pictureAddresses) {
    curlSequential.insert(curlSequential.end(), {"--output", "/dev/null", a});
  }
  // Parallel: both pages and the pictures, saved into a folder given per
  // run, at most `parallel` at once over `protocol` (--http1.1, --http2).
  const auto curlParallel = [&](const std::filesystem::path& folder, int parallel,
                                const char* protocol) {
    std::vector<std::string> args = curlCommon;
    // With --parallel, curl 7.88 shows its progress meter despite --silent
    // once --show-error is given; --no-progress-meter alone keeps it quiet.
    args.insert(args.end(), {protocol, "--no-progress-meter", "--connect-to", descTo, "--parallel",
                             "--parallel-max", std::to_string(parallel), "--output",
                             (folder / "page.html").string(), pageAddress, "--output",
                             (folder / "desc.html").string(), descAddress});
    for (const std::string& a : pictureAddresses) {
      const std::string name = a.substr(a.rfind('/') + 1);
      args.insert(args.end(), {"--output", (folder / name).string(), a});
    }
    return args;
  };
  std::set<std::string> curlPictureFiles;
  for (const std::string& a : pictureAddresses) curlPictureFiles.insert(a.substr(a.rfind('/') + 1));

  const ChildResult help = RunChild({QV_CLI_PATH, "--help"}, env);
  if (!help.ok || help.exitCode != 0) return 1;
  const bool hasJobs = help.out.find("--jobs") != std::string::npos;

  std::printf(
      "one product, %d main + %d description pictures of %d bytes over HTTPS; the shop waits "
      "%d ms on each new connection and %d ms before every answer\n",
      kMainPictures, kDescriptionPictures, kPictureSize, kConnectDelayMs, kDelayMs);
  if (!hasJobs) {
    std::printf("qvpics-cli --help names no --jobs: the -j 1 run is skipped\n");
  }

  std::vector<double> ours, oursCpu, oursJ1, curlSeq, curlPar, curlParCpu;
  long peakKb = 0;
  bool failed = false;
  const auto runOurs = [&](const std::vector<std::string>& extra, const std::string& tag,
                           ChildResult* result) {
    const std::filesystem::path out = scratch / tag;
    std::vector<std::string> args = cliWith(extra);
    args.insert(args.end(), {"-o", out.string(), pageAddress});
    *result = RunChild(args, env);
    const bool good =
        result->ok && result->exitCode == 0 && CheckFiles(out, productFiles, kPictureSize);
    if (!good) {
      std::fprintf(stderr, "qvpics-cli %s failed (exit %d):\n%s\n", tag.c_str(), result->exitCode,
                   result->out.c_str());
    }
    std::filesystem::remove_all(out);
    return good;
  };
  for (int run = 0; run < kRuns && !failed; ++run) {
    const std::string n = std::to_string(run);
    ChildResult cli, cliJ1, seq, par;
    if (!runOurs({}, "cli" + n, &cli) ||
        (hasJobs && !runOurs({"-j", "1"}, "cli-j1-" + n, &cliJ1))) {
      failed = true;
      break;
    }
    seq = RunChild(curlSequential, env);
    if (!CurlAnswersOk(seq, pictureAddresses.size() + 1, kPictures)) {
      std::fprintf(stderr, "sequential curl failed (exit %d):\n%s\n", seq.exitCode,
                   seq.out.substr(0, 400).c_str());
      failed = true;
      break;
    }
    const std::filesystem::path parOut = scratch / ("curl" + n);
    std::filesystem::create_directories(parOut);
    par = RunChild(curlParallel(parOut, kParallel, "--http1.1"), env);
    std::filesystem::remove(parOut / "page.html");
    std::filesystem::remove(parOut / "desc.html");
    if (!CurlAnswersOk(par, pictureAddresses.size() + 2, kPictures) ||
        !CheckFiles(parOut, curlPictureFiles, kPictureSize)) {
      std::fprintf(stderr, "parallel curl failed (exit %d):\n%s\n", par.exitCode,
                   par.out.substr(0, 400).c_str());
      failed = true;
      break;
    }
    std::filesystem::remove_all(parOut);
    ours.push_back(cli.ms);
    oursCpu.push_back(cli.cpuMs);
    peakKb = std::max(peakKb, cli.maxRssKb);
    curlSeq.push_back(seq.ms);
    curlPar.push_back(par.ms);
    curlParCpu.push_back(par.cpuMs);
    std::printf("  run %d: qvpics-cli %.1f ms (CPU %.1f ms)", run + 1, cli.ms, cli.cpuMs);
    if (hasJobs) {
      oursJ1.push_back(cliJ1.ms);
      std::printf(", qvpics-cli -j 1 %.1f ms", cliJ1.ms);
    }
    std::printf(", curl %.1f ms, curl --parallel %.1f ms (CPU %.1f ms)\n", seq.ms, par.ms,
                par.cpuMs);
  }
  if (failed) {
    std::filesystem::remove_all(scratch);
    return 1;
  }

  std::printf(
      "qvpics-cli (defaults; page, 100 pictures, description page over HTTP): best %.1f ms, median "
      "%.1f ms\n",
      Best(ours), Median(ours));
  if (hasJobs) {
    std::printf("qvpics-cli -j 1: best %.1f ms, median %.1f ms\n", Best(oursJ1), Median(oursJ1));
  }
  std::printf("curl (page and 100 pictures, one after the other): best %.1f ms, median %.1f ms\n",
              Best(curlSeq), Median(curlSeq));
  std::printf(
      "curl --parallel --parallel-max %d (both pages and 100 pictures): best %.1f ms, median %.1f "
      "ms\n",
      kParallel, Best(curlPar), Median(curlPar));
  std::printf("peak memory of qvpics-cli on this product: %.1f MB\n", peakKb / 1024.0);
  const double sequential = hasJobs ? Best(oursJ1) : Best(ours);
  std::printf("sequential ratio (qvpics-cli%s / sequential curl): %.2f\n",
              hasJobs ? " -j 1" : " defaults, which has no -j", sequential / Best(curlSeq));
  const double cpuOurs = Median(oursCpu) / kPictures;
  const double cpuCurl = Median(curlParCpu) / kPictures;
  const double cpuRatio = cpuOurs / cpuCurl;
  std::printf(
      "CPU per picture (median of %d, user + sys): qvpics-cli %.3f ms, curl --parallel %.3f ms, "
      "ratio %.2f\n",
      kRuns, cpuOurs, cpuCurl, cpuRatio);

  // The same product over HTTP/2, at two distances.
  struct Http2Figures {
    int delayMs;
    double ours, oursCpu, http11, curl, curlCpu;
  };
  std::vector<Http2Figures> http2Figures;
  for (const int delay : kHttp2DelaysMs) {
    shop.Settings("{\"http2\": true, \"delay_all_ms\": " + std::to_string(delay) + "}");
    std::printf("over HTTP/2, the shop waiting %d ms before every answer:\n", delay);
    std::vector<double> h2, h2Cpu, h1, c2, c2Cpu;
    for (int run = 0; run < kRuns; ++run) {
      const std::string n = std::to_string(delay) + "-" + std::to_string(run);
      ChildResult cli, cliH1;
      if (!runOurs({}, "h2-" + n, &cli) || !runOurs({"--http1.1"}, "h1-" + n, &cliH1)) {
        failed = true;
        break;
      }
      const std::filesystem::path parOut = scratch / ("curl-h2-" + n);
      std::filesystem::create_directories(parOut);
      const ChildResult par = RunChild(curlParallel(parOut, kHttp2Parallel, "--http2"), env);
      std::filesystem::remove(parOut / "page.html");
      std::filesystem::remove(parOut / "desc.html");
      if (!CurlAnswersOk(par, pictureAddresses.size() + 2, kPictures) ||
          !CheckFiles(parOut, curlPictureFiles, kPictureSize)) {
        std::fprintf(stderr, "curl --http2 failed (exit %d):\n%s\n", par.exitCode,
                     par.out.substr(0, 400).c_str());
        failed = true;
        break;
      }
      std::filesystem::remove_all(parOut);
      h2.push_back(cli.ms);
      h2Cpu.push_back(cli.cpuMs);
      h1.push_back(cliH1.ms);
      c2.push_back(par.ms);
      c2Cpu.push_back(par.cpuMs);
      std::printf(
          "  run %d: qvpics-cli %.1f ms (CPU %.1f ms), qvpics-cli --http1.1 %.1f ms, curl "
          "--parallel-max %d --http2 %.1f ms (CPU %.1f ms)\n",
          run + 1, cli.ms, cli.cpuMs, cliH1.ms, kHttp2Parallel, par.ms, par.cpuMs);
    }
    if (failed) break;
    http2Figures.push_back({delay, Best(h2), Median(h2Cpu), Best(h1), Best(c2), Median(c2Cpu)});
    std::printf(
        "  best: qvpics-cli %.1f ms, --http1.1 %.1f ms, curl --http2 %.1f ms; ratio to curl "
        "%.2f, speed-up over --http1.1 %.2fx; CPU per picture %.3f ms against curl's %.3f ms\n",
        Best(h2), Best(h1), Best(c2), Best(h2) / Best(c2), Best(h1) / Best(h2),
        Median(h2Cpu) / kPictures, Median(c2Cpu) / kPictures);
  }
  if (failed) {
    std::filesystem::remove_all(scratch);
    return 1;
  }
  shop.Settings(R"({"http2": true, "delay_all_ms": 0})");

  // Memory: the large pictures against the 1-picture product.
  bool memoryMeasured = false;
  double aboveMb = 0;
  if (bigSize < kSmallestBigPicture) {
    std::printf("memory: skipped, %.0f MB free on %s is too little for %d pictures\n",
                freeBytes / double(kMb), scratch.c_str(), kBigPictures);
  } else {
    if (bigSize < kBigPictureSize) {
      std::printf("memory: note: %.0f MB free on %s, so the pictures are %lld MB, not %lld MB\n",
                  freeBytes / double(kMb), scratch.c_str(), static_cast<long long>(bigSize / kMb),
                  static_cast<long long>(kBigPictureSize / kMb));
    }
    const std::filesystem::path idleOut = scratch / "idle";
    const ChildResult idle = RunChild(
        cliWith({"-o", idleOut.string(), std::string("https://") + kItemHost + kIdlePagePath}),
        env);
    const bool idleGood =
        idle.ok && idle.exitCode == 0 &&
        CheckFiles(idleOut, SavedNames(kIdleProductName, {MainName(0)}, {}), kPictureSize);
    std::filesystem::remove_all(idleOut);
    if (!idleGood) {
      std::fprintf(stderr, "qvpics-cli on 1 picture failed (exit %d):\n%s\n", idle.exitCode,
                   idle.out.c_str());
      std::filesystem::remove_all(scratch);
      return 1;
    }
    std::vector<std::string> bigs;
    for (int i = 0; i < kBigPictures; ++i) bigs.push_back(BigName(i));
    const std::filesystem::path bigOut = scratch / "big";
    const ChildResult big = RunChild(
        cliWith({"-o", bigOut.string(), std::string("https://") + kItemHost + kBigPagePath}), env);
    const bool bigGood = big.ok && big.exitCode == 0 &&
                         CheckFiles(bigOut, SavedNames(kBigProductName, bigs, {}), bigSize);
    std::filesystem::remove_all(bigOut);
    if (!bigGood) {
      std::fprintf(stderr, "qvpics-cli on %d large pictures failed (exit %d):\n%s\n", kBigPictures,
                   big.exitCode, big.out.c_str());
      std::filesystem::remove_all(scratch);
      return 1;
    }
    memoryMeasured = true;
    aboveMb = (big.maxRssKb - idle.maxRssKb) / 1024.0;
    std::printf(
        "memory: qvpics-cli on %d pictures of %lld MB: peak %.1f MB in %.1f ms; on 1 picture of "
        "%d bytes: peak %.1f MB; above it %.1f MB\n",
        kBigPictures, static_cast<long long>(bigSize / kMb), big.maxRssKb / 1024.0, big.ms,
        kPictureSize, idle.maxRssKb / 1024.0, aboveMb);
  }
  std::filesystem::remove_all(scratch);

  const double wallRatio = Best(ours) / Best(curlPar);
  std::printf(
      "%s CPU: qvpics-cli %.2fx curl --parallel's CPU time per picture (target at most %.2fx)\n",
      Verdict(cpuRatio <= kCpuTarget), cpuRatio, kCpuTarget);
  if (memoryMeasured) {
    std::printf("%s memory: %.1f MB above the 1-picture run (target at most %.0f MB)\n",
                Verdict(aboveMb <= kMemoryTargetMb), aboveMb, kMemoryTargetMb);
  } else {
    std::printf("FAIL memory: not measured\n");
  }
  std::printf("%s wall time: qvpics-cli %.2fx curl --parallel's (target at most %.2fx)\n",
              Verdict(wallRatio <= kWallTarget), wallRatio, kWallTarget);
  for (const Http2Figures& f : http2Figures) {
    const double ratio = f.ours / f.curl;
    const double cpu = f.oursCpu / f.curlCpu;
    std::printf(
        "%s HTTP/2 wall time at %d ms: qvpics-cli %.2fx curl --http2's (target at most %.2fx)\n",
        Verdict(ratio <= kHttp2WallTarget), f.delayMs, ratio, kHttp2WallTarget);
    std::printf(
        "%s HTTP/2 CPU at %d ms: qvpics-cli %.2fx curl --http2's per picture (target at "
        "most %.2fx)\n",
        Verdict(cpu <= kCpuTarget), f.delayMs, cpu, kCpuTarget);
    if (f.delayMs == kSpeedUpDelayMs) {
      const double speedUp = f.http11 / f.ours;
      std::printf(
          "%s HTTP/2 speed-up at %d ms: %.2fx as fast as --http1.1 (target at least %.1fx)\n",
          Verdict(speedUp >= kSpeedUpTarget), f.delayMs, speedUp, kSpeedUpTarget);
    }
  }
  std::printf("ratio: %.2f\n", wallRatio);
  return 0;
}
