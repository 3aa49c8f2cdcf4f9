#include "app/workflow/download_workflow.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/faulty_save_calls.h"
#include "testing/net.h"
#include "testing/shop_log.h"
#include "testing/test_folder.h"
#include "testing/workflow_test_support.h"
#include "web/request_log.h"
#include "web/session.h"

namespace qv {
namespace {

using testing::kDeadHost;
using testing::ParseShopLog;
using testing::PictureBytes;
using testing::RecordingObserver;
using testing::Route;
using testing::Routes;
using testing::Shop;
using testing::TempFolder;
using testing::TreeOnDisk;
using testing::Why;
using Tree = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

constexpr char kItemHost[] = "item.quorvel.example";
constexpr char kImgHost[] = "img.quorvel.example";
constexpr char kDescHost[] = "d.quorvel.example";
constexpr char kCdnHost[] = "cdn.quorvel.example";
constexpr char kPageAddress[] = "https://item.quorvel.example/57038905465.html";
constexpr char kPagePath[] = "/57038905465.html";
constexpr char kDescField[] = "//d.quorvel.example/desc/57038905465.html";
constexpr char kDescPath[] = "/desc/57038905465.html";

// A product page as the shop sends it (UTF-8); list is the list part, e.g.
// imageList: ["a.jpg"]. An empty desc leaves the desc field out.
std::string Page(const std::string& name, const std::string& desc, const std::string& list) {
  std::string page = "<html><head><title>" + name +
                     "</title></head><script>\nvar pageConfig = {\n product: {\n  skuid: 1,\n"
                     "  name: '" +
                     name + "',\n";
  if (!desc.empty()) page += "  desc: '" + desc + "',\n";
  return page + "  " + list + ",\n  cat: [1,2]\n }\n};\n</script></html>";
}

// files with every folder above each of them added, as TreeOnDisk lists it.
Tree WithFolders(Tree files, const std::vector<std::string>& moreFolders = {}) {
  Tree out = files;
  for (const auto& [path, bytes] : files) {
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
      out[path.substr(0, at + 1)] = "<dir>";
    }
  }
  for (const std::string& f : moreFolders) out[f] = "<dir>";
  return out;
}

class DownloadWorkflowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::FreshPageRegex(); }
  static void TearDownTestSuite() { DestroyPageRegex(); }

  void SetUp() override { Fresh(); }

  // A new shop state, base folder and observer (for table rows).
  void Fresh() {
    Shop().Reset();
    tmp_ = std::make_unique<TempFolder>();
    ASSERT_TRUE(tmp_->ok());
    observer_ = RecordingObserver();
    base_.clear();
    session_ = &testing::ShopSession();
  }

  DownloadSummary Run(const std::string& address = kPageAddress,
                      const std::atomic<bool>* abort = nullptr) {
    DownloadWorkflow flow(&observer_, {.baseFolder = base_.empty() ? tmp_->native() : base_,
                                       .abort = abort,
                                       .timeoutSeconds = timeoutSeconds_,
                                       .jobs = jobs_,
                                       .retries = retries_,
                                       .retryBaseMs = 10,
                                       .skipExisting = skipExisting_,
                                       .saveCalls = saveCalls_,
                                       .session = session_});
    const DownloadSummary summary = flow.OnDownloadClicked(address);
    return summary;
  }

  void ServePage(const std::string& page, const std::string& extra = "") {
    Shop().AddRoutes(Routes({Route(kItemHost, kPagePath, page, extra)}));
  }

  // host + path of every request the shop got, in order.
  static std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const auto& r : ParseShopLog(Shop().Log())) out.push_back(r.host + r.path);
    return out;
  }
  // The paths asked of one host, in order.
  static std::vector<std::string> PathsOf(std::string_view host) {
    std::vector<std::string> out;
    for (const auto& r : ParseShopLog(Shop().Log())) {
      if (r.host == host) out.push_back(r.path);
    }
    return out;
  }

  Tree OnDisk() const { return TreeOnDisk(tmp_->native()); }
  std::string BaseUtf8() const { return tmp_->native(); }

  std::unique_ptr<TempFolder> tmp_;
  std::string base_;  // the base folder when not tmp_ itself
  int timeoutSeconds_ = 0;
  // One at a time unless a test says otherwise, so calls come in list order.
  int jobs_ = 1;
  int retries_ = 0;
  bool skipExisting_ = false;
  const SaveCalls* saveCalls_ = &SystemSaveCalls();
  Session* session_ = nullptr;  // the shop's, unless a test says otherwise
  RecordingObserver observer_;
};

TEST_F(DownloadWorkflowTest, EmptyAddressOnlyAsksForOne) {
  const DownloadSummary s = Run("");
  EXPECT_TRUE(observer_.calls.empty());
  EXPECT_EQ(s.page, PageOutcome::kNoAddress);
  EXPECT_FALSE(s.pageFetched);
  EXPECT_FALSE(s.cancelled);
  EXPECT_TRUE(s.productFolder.empty());
  EXPECT_EQ(Shop().Log(), "[]");
  EXPECT_TRUE(OnDisk().empty());
}

TEST_F(DownloadWorkflowTest, AddressIsTrimmedAndChecked) {
  const std::string a = PictureBytes(74, 100);
  ServePage(Page("P", "", R"(imageList: ["jfs/a.jpg"])"));
  Shop().AddRoutes(Routes({Route(kImgHost, "/n12/jfs/a.jpg", a)}));
  struct Row {
    std::string typed;
    PageOutcome page;
    std::string address;  // as the summary has it
  };
  const Row rows[] = {
      {std::string(" \t") + kPageAddress + " \n", PageOutcome::kRead, kPageAddress},
      {"   ", PageOutcome::kNoAddress, ""},
      {"ftp://item.quorvel.example/1.html", PageOutcome::kBadAddress,
       "ftp://item.quorvel.example/1.html"},
      {" item.quorvel.example/1.html", PageOutcome::kBadAddress, "item.quorvel.example/1.html"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    observer_ = RecordingObserver();
    const DownloadSummary s = Run(row.typed);
    EXPECT_EQ(s.page, row.page);
    EXPECT_EQ(s.address, row.address);
    if (row.page == PageOutcome::kRead) {
      EXPECT_TRUE(s.Succeeded());
    } else {
      EXPECT_TRUE(observer_.calls.empty());
    }
  }
}

TEST_F(DownloadWorkflowTest, BaseFolderOfAnyNameAndLongNamesLand) {
  const std::string a = PictureBytes(75, 100), b = PictureBytes(76, 200);
  // 100 ideographs make 300 bytes of UTF-8, more than a file name may have.
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "图";
  const std::string longFile = std::string(300, 'p') + ".jpg";
  ServePage(Page(longName, "", "imageList: [\"jfs/a.jpg\",\"jfs/" + longFile + "\"]"));
  Shop().AddRoutes(
      Routes({Route(kImgHost, "/n12/jfs/a.jpg", a), Route(kImgHost, "/n12/jfs/" + longFile, b)}));
  for (const char* folder : {"사진", "Søren", "emoji-😀"}) {
    SCOPED_TRACE(folder);
    base_ = tmp_->Native(folder);
    const DownloadSummary s = Run();
    EXPECT_TRUE(s.Succeeded());
    const std::string product = longName.substr(0, 255);  // 85 ideographs
    EXPECT_EQ(s.productFolder, base_ + "/imgs/" + product);
    EXPECT_EQ(TreeOnDisk(base_),
              WithFolders({{"imgs/" + product + "/主图/a.jpg", a},
                           {"imgs/" + product + "/主图/" + std::string(251, 'p') + ".jpg", b}}));
  }
}

TEST_F(DownloadWorkflowTest, SavesMainAndDescriptionPicturesInOrder) {
  const std::string a = PictureBytes(1, 20000), b = PictureBytes(2, 7);
  const std::string c = PictureBytes(3, 4096), d = PictureBytes(4, 1);
  ServePage(Page("Tea Cup", kDescField, R"(imageList: ["jfs/t1/a.jpg","jfs/t2/b.jpg"])"));
  Shop().AddRoutes(Routes({
      Route(kImgHost, "/n12/jfs/t1/a.jpg", a),
      Route(kImgHost, "/n12/jfs/t2/b.jpg", b),
      Route(kDescHost, kDescPath,
            "<div style=\"background:url(//cdn.quorvel.example/d/c.jpg)\"></div>"
            "<img data-lazyload=\\\"//cdn.quorvel.example/d/d.png\\\">"),
      Route(kCdnHost, "/d/c.jpg", c),
      Route(kCdnHost, "/d/d.png", d),
  }));

  const DownloadSummary s = Run();

  EXPECT_EQ(observer_.calls, (std::vector<std::string>{
                                 "progress main 1/2 a.jpg",
                                 "progress main 2/2 b.jpg",
                                 "progress desc 1/2 c.jpg",
                                 "progress desc 2/2 d.png",
                             }));
  ASSERT_EQ(observer_.phaseEnds.size(), 2u);
  EXPECT_EQ(observer_.phaseEnds[0].phase, DownloadPhase::kMainPictures);
  EXPECT_EQ(observer_.phaseEnds[0].saved, 2);
  EXPECT_EQ(observer_.phaseEnds[1].phase, DownloadPhase::kDescriptionPictures);
  EXPECT_EQ(observer_.phaseEnds[1].saved, 2);
  EXPECT_EQ(observer_.phaseEnds[1].failed, 0);
  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/TeaCup/主图/a.jpg", a},
                                   {"imgs/TeaCup/主图/b.jpg", b},
                                   {"imgs/TeaCup/详情/c.jpg", c},
                                   {"imgs/TeaCup/详情/d.png", d}}));
  EXPECT_EQ(Requests(), (std::vector<std::string>{
                            std::string(kItemHost) + kPagePath,
                            std::string(kImgHost) + "/n12/jfs/t1/a.jpg",
                            std::string(kImgHost) + "/n12/jfs/t2/b.jpg",
                            std::string(kDescHost) + kDescPath,
                            std::string(kCdnHost) + "/d/c.jpg",
                            std::string(kCdnHost) + "/d/d.png",
                        }));
  EXPECT_TRUE(s.pageFetched);
  EXPECT_FALSE(s.cancelled);
  EXPECT_EQ(s.mainSaved, 2);
  EXPECT_EQ(s.mainFailed, 0);
  EXPECT_EQ(s.descriptionSaved, 2);
  EXPECT_EQ(s.descriptionFailed, 0);
  EXPECT_EQ(s.productFolder, BaseUtf8() + "/imgs/TeaCup");
  EXPECT_TRUE(s.Succeeded());
  EXPECT_TRUE(s.failures.empty());
  EXPECT_EQ(s.productName, "TeaCup");
  EXPECT_EQ(s.descriptionAddress, std::string("http:") + kDescField);

  // Again: the same files with the same bytes, nothing else.
  const Tree first = OnDisk();
  Run();
  EXPECT_EQ(OnDisk(), first);
}

TEST_F(DownloadWorkflowTest, ListFormsOverAllPathWins) {
  struct Row {
    const char* name;
    std::string list;
    std::vector<std::string> saved;
  };
  const Row rows[] = {
      {"imageList", R"(imageList: ["i/1.jpg","i/2.jpg"])", {"1.jpg", "2.jpg"}},
      {"overAllPath", R"(x: {"overAllPath":["o/3.jpg","o/4.jpg"]})", {"3.jpg", "4.jpg"}},
      {"both, imageList first",
       R"(imageList: ["i/1.jpg"], x: {"overAllPath":["o/3.jpg"]})",
       {"3.jpg"}},
      {"both, overAllPath first",
       R"(x: {"overAllPath":["o/4.jpg"]}, imageList: ["i/2.jpg"])",
       {"4.jpg"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    ServePage(Page("P", "", row.list));
    std::vector<std::string> routes;
    Tree want;
    for (int i = 1; i <= 4; ++i) {
      const std::string file = std::to_string(i) + ".jpg";
      const std::string bytes = PictureBytes(10 + i, 100 * i);
      routes.push_back(Route(kImgHost, std::string(i <= 2 ? "/n12/i/" : "/n12/o/") + file, bytes));
      for (const std::string& s : row.saved) {
        if (s == file) want["imgs/P/主图/" + file] = bytes;
      }
    }
    Shop().AddRoutes(Routes(routes));
    const DownloadSummary s = Run();
    EXPECT_EQ(OnDisk(), WithFolders(want));
    EXPECT_EQ(s.mainSaved, static_cast<int>(row.saved.size()));
    EXPECT_EQ(s.mainFailed, 0);
    // The other form's pictures were not even asked for.
    std::vector<std::string> paths;
    for (const std::string& f : row.saved) paths.push_back((f < "3" ? "/n12/i/" : "/n12/o/") + f);
    EXPECT_EQ(PathsOf(kImgHost), paths);
  }
}

TEST_F(DownloadWorkflowTest, ProductFolderKeepsOnlyNameCharacters) {
  const std::string pic = PictureBytes(5, 300);
  struct Row {
    std::string rawName;  // UTF-8
    std::string folder;   // under the base folder
  };
  const Row rows[] = {
      {"Abc 12_3（红色）", "imgs/Abc12_3红色/"},
      {"Ｆｕｌｌ width, ５ pieces! 中文_名", "imgs/widthpieces中文_名/"},
      {"../..", "imgs/"},
      {"！？ ・", "imgs/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rawName);
    Fresh();
    ServePage(Page(row.rawName, "", R"(imageList: ["jfs/a.jpg"])"));
    Shop().AddRoutes(Routes({Route(kImgHost, "/n12/jfs/a.jpg", pic)}));
    const DownloadSummary s = Run();
    EXPECT_EQ(OnDisk(), WithFolders({{row.folder + "主图/a.jpg", pic}}));
    EXPECT_EQ(s.productFolder, BaseUtf8() + "/" + row.folder.substr(0, row.folder.size() - 1));
  }
}

// A character GBK cannot hold (an emoji) in the page's address or in a
// picture's name is requested where it leads, percent-encoded as UTF-8 as a
// browser does, and the picture is saved under the last part of that
// address. The product name drops it like any character it does not keep.
TEST_F(DownloadWorkflowTest, CharactersGbkLacksKeepTheirAddress) {
  const std::string a = PictureBytes(9, 300), b = PictureBytes(10, 400);
  const std::string page = Page("Cup\xF0\x9F\x98\x80", "",
                                "imageList: [\"e/a\xF0\x9F\x98\x80.jpg\","
                                "\"e/\xE4\xB8\xAD\xF0\x9F\x98\x80.jpg\"]");
  Shop().AddRoutes(Routes({Route(kItemHost, "/p%F0%9F%98%80.html", page),
                           Route(kImgHost, "/n12/e/a%F0%9F%98%80.jpg", a),
                           Route(kImgHost, "/n12/e/%E4%B8%AD%F0%9F%98%80.jpg", b),
                           // Where a "?" in place of the emoji would lead.
                           Route(kImgHost, "/n12/e/a", "not the picture"),
                           Route(kImgHost, "/n12/e/%E4%B8%AD", "not the picture")}));
  const DownloadSummary s = Run("https://item.quorvel.example/p\xF0\x9F\x98\x80.html");
  EXPECT_EQ(s.page, PageOutcome::kRead);
  EXPECT_EQ(s.mainSaved, 2);
  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/Cup/主图/a%F0%9F%98%80.jpg", a},
                                   {"imgs/Cup/主图/中%F0%9F%98%80.jpg", b}}));
  EXPECT_EQ(Requests(), (std::vector<std::string>{
                            std::string(kItemHost) + "/p%F0%9F%98%80.html",
                            std::string(kImgHost) + "/n12/e/a%F0%9F%98%80.jpg",
                            std::string(kImgHost) + "/n12/e/%E4%B8%AD%F0%9F%98%80.jpg",
                        }));
}

TEST_F(DownloadWorkflowTest, EmptyListItemsAskForTheBarePrefix) {
  const std::string a = PictureBytes(6, 50), b = PictureBytes(7, 60), n = PictureBytes(8, 70);
  struct Row {
    const char* name;
    bool prefixAnswers;  // the shop has a picture at /n12/
  };
  for (const Row& row : {Row{"prefix answers 200", true}, Row{"prefix not found", false}}) {
    SCOPED_TRACE(row.name);
    Fresh();
    // An empty item in the middle, and a trailing comma.
    ServePage(Page("P", "", R"(imageList: ["jfs/a.jpg","","jfs/b.jpg",""])"));
    std::vector<std::string> routes = {Route(kImgHost, "/n12/jfs/a.jpg", a),
                                       Route(kImgHost, "/n12/jfs/b.jpg", b)};
    if (row.prefixAnswers) routes.push_back(Route(kImgHost, "/n12/", n));
    Shop().AddRoutes(Routes(routes));

    const DownloadSummary s = Run();
    Tree want = {{"imgs/P/主图/a.jpg", a}, {"imgs/P/主图/b.jpg", b}};
    if (row.prefixAnswers) want["imgs/P/主图/n12"] = n;
    EXPECT_EQ(OnDisk(), WithFolders(want));
    EXPECT_EQ(Requests(), (std::vector<std::string>{
                              std::string(kItemHost) + kPagePath,
                              std::string(kImgHost) + "/n12/jfs/a.jpg",
                              std::string(kImgHost) + "/n12/",
                              std::string(kImgHost) + "/n12/jfs/b.jpg",
                          }));
    EXPECT_EQ(s.mainSaved, row.prefixAnswers ? 3 : 2);
    EXPECT_EQ(s.mainFailed, row.prefixAnswers ? 0 : 1);
    EXPECT_EQ(observer_.calls[1], "progress main 2/3 n12");
  }
}

TEST_F(DownloadWorkflowTest, LaterPictureOfTheSameNameWins) {
  const std::string longer = PictureBytes(9, 5000), shorter = PictureBytes(10, 40);
  for (const bool longFirst : {true, false}) {
    SCOPED_TRACE(longFirst ? "long then short" : "short then long");
    Fresh();
    ServePage(Page("P", "", R"(imageList: ["x/p.jpg","y/p.jpg"])"));
    Shop().AddRoutes(Routes({Route(kImgHost, "/n12/x/p.jpg", longFirst ? longer : shorter),
                             Route(kImgHost, "/n12/y/p.jpg", longFirst ? shorter : longer)}));
    const DownloadSummary s = Run();
    EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/主图/p.jpg", longFirst ? shorter : longer}}));
    EXPECT_EQ(s.mainSaved, 2);
  }
}

TEST_F(DownloadWorkflowTest, DescriptionReferencesInEveryForm) {
  ServePage(Page("P", kDescField, R"(imageList: [""])"));
  const char* description =
      "<style>\n"
      ".a{background:url(//cdn.quorvel.example/d/a.jpg)}\n"
      ".b{background:url('//cdn.quorvel.example/d/q1.jpg')}\n"
      ".c{background:url(\"//cdn.quorvel.example/d/q2.jpg\")}\n"
      ".d{background:URL(http://cdn.quorvel.example/d/upper.jpg)}\n"
      ".e{background:url(cdn.quorvel.example/d/plain.jpg)}\n"
      ".f{background:url(cdn.quorvel.example/http/mid.jpg)}\n"
      ".g{background:url(HTTP://cdn.quorvel.example/d/caps.jpg)}\n"
      ".h{background:url()}\n"
      ".i{background:url(https://cdn.quorvel.example/d/s.jpg)}\n"
      "</style>\n"
      "<img data-lazyload=\\\"//cdn.quorvel.example/d/lazy.png\\\">\n"
      "<img data-lazyload=\"//cdn.quorvel.example/d/bare.png\">\n"
      "<img data-lazyload=\\\"http://cdn.quorvel.example/d/a.jpg\\\">\n";
  std::map<std::string, std::string> bytes;
  std::vector<std::string> routes = {Route(kDescHost, kDescPath, description)};
  int seed = 20;
  for (const char* path :
       {"/d/a.jpg", "/d/q1.jpg", "/d/q1.jpg'", "/d/q2.jpg", "/d/upper.jpg", "/d/plain.jpg",
        "/http/mid.jpg", "/d/caps.jpg", "/d/s.jpg", "/d/lazy.png", "/d/bare.png"}) {
    ++seed;
    bytes[path] = PictureBytes(seed, 100 + seed);
    routes.push_back(Route(kCdnHost, path, bytes[path]));
  }
  Shop().AddRoutes(Routes(routes));

  const DownloadSummary s = Run();

  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/详情/a.jpg", bytes["/d/a.jpg"]},
                                   {"imgs/P/详情/upper.jpg", bytes["/d/upper.jpg"]},
                                   {"imgs/P/详情/plain.jpg", bytes["/d/plain.jpg"]},
                                   {"imgs/P/详情/s.jpg", bytes["/d/s.jpg"]},
                                   {"imgs/P/详情/lazy.png", bytes["/d/lazy.png"]}}));
  // Quoted references keep their quotes and fail; an address holding "http"
  // somewhere but no scheme, and one with the scheme in capitals, fail; the
  // bare-quoted attribute is not matched; a.jpg is fetched twice.
  std::vector<std::string> cdn;
  for (const std::string& r : Requests()) {
    if (r.starts_with(kCdnHost)) cdn.push_back(r.substr(std::string(kCdnHost).size()));
  }
  EXPECT_EQ(cdn, (std::vector<std::string>{"/d/a.jpg", "/d/upper.jpg", "/d/plain.jpg", "/d/s.jpg",
                                           "/d/lazy.png", "/d/a.jpg"}));
  EXPECT_EQ(s.descriptionSaved, 6);
  EXPECT_EQ(s.descriptionFailed, 5);  // q1, q2, mid, caps, url()
  std::vector<std::string> names;
  for (const DownloadProgress& p : observer_.progress) {
    if (p.phase == DownloadPhase::kDescriptionPictures) {
      names.push_back(p.fileName + " " + std::to_string(p.index) + "/" + std::to_string(p.count));
    }
  }
  // One count across both patterns.
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg 1/11", "q1.jpg' 2/11", "q2.jpg\" 3/11",
                                             "upper.jpg 4/11", "plain.jpg 5/11", "mid.jpg 6/11",
                                             "caps.jpg 7/11", " 8/11", "s.jpg 9/11",
                                             "lazy.png 10/11", "a.jpg 11/11"}));
}

TEST_F(DownloadWorkflowTest, PageWithoutDescriptionFieldStillCompletes) {
  const std::string a = PictureBytes(30, 123);
  ServePage(Page("P", "", R"(imageList: ["jfs/a.jpg"])"));
  Shop().AddRoutes(Routes({Route(kImgHost, "/n12/jfs/a.jpg", a)}));
  const DownloadSummary s = Run();
  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/主图/a.jpg", a}}));
  // Without a description field no description page is asked for: the bare
  // "http:" would name a host called "http".
  EXPECT_EQ(Requests(), (std::vector<std::string>{std::string(kItemHost) + kPagePath,
                                                  std::string(kImgHost) + "/n12/jfs/a.jpg"}));
  EXPECT_EQ(observer_.calls, (std::vector<std::string>{"progress main 1/1 a.jpg"}));
  EXPECT_TRUE(s.pageFetched);
  EXPECT_EQ(s.descriptionSaved + s.descriptionFailed, 0);
}

TEST_F(DownloadWorkflowTest, ProductPageThatCannotBeHadIsAFailure) {
  // A page that would give pictures, had it been accepted.
  const std::string page = Page("P", kDescField, R"(imageList: ["jfs/a.jpg"])");
  struct Row {
    const char* name;
    std::string address;
    std::string route;  // extra JSON members for the page route; "-" for none
    std::string body;
    std::string reason;
  };
  const std::string dead = std::string("https://") + kDeadHost + kPagePath;
  const Row rows[] = {
      {"404 with a page body", kPageAddress, ", \"status\": 404", page, "http_status 404"},
      {"500", kPageAddress, ", \"status\": 500", page, "http_status 500"},
      {"reset", kPageAddress, ", \"reset_after\": 20", page, "connection_reset"},
      {"empty body", kPageAddress, "", "", "empty_answer"},
      {"no answer", dead, "-", "", "cannot_connect"},
      {"no route", "https://item.quorvel.example/none.html", "-", "", "http_status 404"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    if (row.route != "-") ServePage(row.body, row.route);
    Shop().AddRoutes(Routes({Route(kImgHost, "/n12/jfs/a.jpg", "pic"),
                             Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/a.jpg)"),
                             Route(kCdnHost, "/d/a.jpg", "pic")}));
    const DownloadSummary s = Run(row.address);
    EXPECT_FALSE(s.pageFetched);
    EXPECT_EQ(s.page, PageOutcome::kNotFetched);
    EXPECT_FALSE(s.Succeeded());
    EXPECT_TRUE(observer_.calls.empty());
    EXPECT_EQ(Why(s.pageFailure), row.reason);
    EXPECT_EQ(s.address, row.address);
    EXPECT_TRUE(OnDisk().empty());
    // The page (unless nothing answers), and no description fetch.
    std::vector<std::string> want;
    if (row.address.starts_with("https://item.")) {
      want.push_back(row.address.substr(std::string("https://").size()));
    }
    EXPECT_EQ(Requests(), want);
  }
}

// A shop that takes the connection but never answers the TLS handshake
// fails the page as timed out, within the time-out: nothing else of the
// download waits for that connection.
TEST_F(DownloadWorkflowTest, HandshakeThatNeverAnswersEndsWithinTheTimeout) {
  SessionSettings settings = testing::ShopSettings();
  settings.connectOverrides.insert(
      settings.connectOverrides.begin(),
      "silent.quorvel.example:443:127.0.0.1:" + std::to_string(testing::SilentPort()));
  Session silent(std::move(settings));
  session_ = &silent;
  timeoutSeconds_ = 3;
  const auto start = Clock::now();
  const DownloadSummary s = Run("https://silent.quorvel.example/1.html");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  session_ = &testing::ShopSession();
  EXPECT_EQ(s.page, PageOutcome::kNotFetched);
  EXPECT_EQ(Why(s.pageFailure), "timeout");
  EXPECT_GE(seconds, 2.9);
  EXPECT_LT(seconds, 5.0);
}

TEST_F(DownloadWorkflowTest, AnswerWithoutProductFieldsIsNoProductPage) {
  std::string zeroCut = Page("P", kDescField, R"(imageList: ["jfs/a.jpg"])");
  zeroCut.insert(20, 1, '\0');
  struct Row {
    const char* name;
    std::string body;
    std::string extra;
  };
  const Row rows[] = {
      {"a challenge page",
       "<html><body><h1>Please verify you are human</h1><form></form></body></html>", ""},
      {"another page", "<html><title>Quorvel</title><a href='/'>home</a></html>", ""},
      {"a picture", PictureBytes(70, 5000), ""},
      {"cut short by a zero byte", zeroCut, ""},
      {"compressed bytes without a coding", PictureBytes(71, 300),
       ", \"headers\": [[\"Content-Type\", \"application/gzip\"]]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    ServePage(row.body, row.extra);
    Shop().AddRoutes(Routes({Route(kImgHost, "/n12/jfs/a.jpg", "pic")}));
    const DownloadSummary s = Run();
    EXPECT_EQ(s.page, PageOutcome::kNotProductPage);
    EXPECT_FALSE(s.Succeeded());
    EXPECT_TRUE(observer_.calls.empty());
    // No imgs folder, empty or not.
    EXPECT_TRUE(OnDisk().empty());
    EXPECT_EQ(Requests(), std::vector<std::string>{std::string(kItemHost) + kPagePath});
  }
}

TEST_F(DownloadWorkflowTest, CompressedProductPageIsReadDecoded) {
  const std::string a = PictureBytes(72, 900);
  ServePage(Page("Gz", "", R"(imageList: ["jfs/a.jpg"])"), ", \"gzip\": true");
  Shop().AddRoutes(Routes({Route(kImgHost, "/n12/jfs/a.jpg", a)}));
  const DownloadSummary s = Run();
  EXPECT_TRUE(s.Succeeded());
  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/Gz/主图/a.jpg", a}}));
}

TEST_F(DownloadWorkflowTest, DescriptionPageThatCannotBeHadFailsTheDownload) {
  const std::string a = PictureBytes(73, 400);
  const std::string descAddress = std::string("http:") + kDescField;
  struct Row {
    const char* name;
    std::string desc;   // the description field
    std::string route;  // JSON members of the description route; "-" for none
    std::string body;
    std::string reason;
  };
  const Row rows[] = {
      {"404", kDescField, ", \"status\": 404", "url(//cdn.quorvel.example/d/c.jpg)",
       "http_status 404"},
      {"503", kDescField, ", \"status\": 503", "", "http_status 503"},
      {"empty answer", kDescField, "", "", "empty_answer"},
      {"stall after the headers", kDescField, ", \"stall_after\": 0, \"stall_ms\": 4000",
       "url(//cdn.quorvel.example/d/c.jpg)", "timeout"},
      {"no answer", std::string("//") + kDeadHost + kDescPath, "-", "", "cannot_connect"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    timeoutSeconds_ = 1;
    ServePage(Page("P", row.desc, R"(imageList: ["jfs/a.jpg"])"));
    std::vector<std::string> routes = {Route(kImgHost, "/n12/jfs/a.jpg", a),
                                       Route(kCdnHost, "/d/c.jpg", "c")};
    if (row.route != "-") routes.push_back(Route(kDescHost, kDescPath, row.body, row.route));
    Shop().AddRoutes(Routes(routes));

    const DownloadSummary s = Run();
    EXPECT_TRUE(s.pageFetched);
    EXPECT_TRUE(s.descriptionPageFailed);
    EXPECT_EQ(Why(s.descriptionFailure), row.reason);
    EXPECT_EQ(s.descriptionAddress, "http:" + row.desc);
    EXPECT_FALSE(s.Succeeded());
    EXPECT_EQ(s.mainSaved, 1);
    EXPECT_EQ(s.descriptionSaved + s.descriptionFailed, 0);
    EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/主图/a.jpg", a}}));
  }
}

TEST_F(DownloadWorkflowTest, FailedPicturesAreNotWrittenAndOldFilesStay) {
  const std::string good = PictureBytes(40, 3000);
  ServePage(Page("P", "",
                 R"(imageList: ["f/404.jpg","f/500.jpg","f/reset.jpg","f/short.jpg",)"
                 R"("f/empty.jpg","f/good.jpg","f/none.jpg"])"));
  Shop().AddRoutes(Routes({
      Route(kImgHost, "/n12/f/404.jpg", good, ", \"status\": 404"),
      Route(kImgHost, "/n12/f/500.jpg", good, ", \"status\": 500"),
      Route(kImgHost, "/n12/f/reset.jpg", good, ", \"reset_after\": 1000"),
      Route(kImgHost, "/n12/f/short.jpg", good, ", \"content_length\": 4000"),
      Route(kImgHost, "/n12/f/empty.jpg", ""),
      Route(kImgHost, "/n12/f/good.jpg", good),
  }));
  // Old files under three of the names: two that fail, and a longer one
  // under the name that succeeds.
  const std::string folder = BaseUtf8() + "/imgs/P/主图";
  ASSERT_TRUE(testing::MakeFolders(folder));
  ASSERT_TRUE(testing::WriteWholeFile(folder + "/404.jpg", "old 404"));
  ASSERT_TRUE(testing::WriteWholeFile(folder + "/short.jpg", "old short"));
  ASSERT_TRUE(testing::WriteWholeFile(folder + "/good.jpg", PictureBytes(41, 9000)));

  const DownloadSummary s = Run();
  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/主图/404.jpg", "old 404"},
                                   {"imgs/P/主图/short.jpg", "old short"},
                                   {"imgs/P/主图/good.jpg", good}}));
  EXPECT_EQ(s.mainSaved, 1);
  EXPECT_EQ(s.mainFailed, 6);
  // Wine's Schannel reports the end of a short HTTPS body as a receive
  // error, which the transport counts as a reset.
  const std::string shortReason = testing::RunningUnderWine() ? "connection_reset" : "truncated";
  std::vector<std::string> reasons;
  for (const PictureFailure& f : s.failures) {
    EXPECT_EQ(f.phase, DownloadPhase::kMainPictures);
    reasons.push_back(f.fileName + " " + Why(f.reason));
  }
  EXPECT_EQ(reasons,
            (std::vector<std::string>{"404.jpg http_status 404", "500.jpg http_status 500",
                                      "reset.jpg connection_reset", "short.jpg " + shortReason,
                                      "empty.jpg empty_answer", "none.jpg http_status 404"}));
  // Each failure also went to the observer as it happened.
  ASSERT_EQ(observer_.failures.size(), 6u);
  EXPECT_EQ(observer_.failures[0].fileName, "404.jpg");
  EXPECT_EQ(observer_.failures[0].address, "https://img.quorvel.example/n12/f/404.jpg");
  EXPECT_EQ(observer_.failures[5].reason, Failure(FailureCode::kHttpStatus, 404));
  EXPECT_FALSE(s.Succeeded());
}

TEST_F(DownloadWorkflowTest, EveryFailureIsListedInOrder) {
  std::string list = "imageList: [";
  for (int i = 1; i <= 13; ++i)
    list += (i > 1 ? "," : "") + ("\"m/" + std::to_string(i) + ".jpg\"");
  ServePage(Page("P", "", list + "]"));
  const DownloadSummary s = Run();
  EXPECT_EQ(s.mainFailed, 13);
  ASSERT_EQ(s.failures.size(), 13u);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(s.failures[i].fileName, std::to_string(i + 1) + ".jpg");
    EXPECT_EQ(Why(s.failures[i].reason), "http_status 404");
  }
}

// A certificate that fails the check fails the page or the picture with its
// own reason, at once: it is no passing fault to try again.
TEST_F(DownloadWorkflowTest, CertificateThatFailsTheCheckIsNotRetried) {
  if (testing::RunningUnderWine()) GTEST_SKIP() << "wine's Schannel accepts any certificate";
  const std::string plainPage = std::string("http://") + kItemHost + kPagePath;
  ServePage(Page("P", "", R"(imageList: ["jfs/a.jpg","jfs/b.jpg"])"));
  Shop().AddRoutes(
      Routes({Route(kImgHost, "/n12/jfs/a.jpg", "a"), Route(kImgHost, "/n12/jfs/b.jpg", "b")}));
  std::mutex mu;
  std::vector<std::string> transfers;
  SessionSettings settings = testing::ShopSettings();
  settings.trust = {};  // the system's authorities only, which know nothing of the shop
  settings.logger = [&](const RequestRecord& r) {
    std::lock_guard<std::mutex> lock(mu);
    transfers.push_back(r.url);
  };
  Session systemTrust(std::move(settings));
  session_ = &systemTrust;
  retries_ = 2;
  const DownloadSummary page = Run(kPageAddress);
  // The page over plain HTTP, its pictures over HTTPS.
  const DownloadSummary pictures = Run(plainPage);
  session_ = &testing::ShopSession();

  EXPECT_EQ(page.page, PageOutcome::kNotFetched);
  EXPECT_EQ(Why(page.pageFailure), "certificate");
  EXPECT_FALSE(page.pageFailure.detail.empty());
  EXPECT_EQ(pictures.page, PageOutcome::kRead);
  EXPECT_EQ(pictures.mainFailed, 2);
  ASSERT_EQ(pictures.failures.size(), 2u);
  for (const PictureFailure& f : pictures.failures) EXPECT_EQ(Why(f.reason), "certificate");
  // One try each: the page, then (from the second run) its page and two pictures.
  EXPECT_EQ(transfers, (std::vector<std::string>{kPageAddress, plainPage,
                                                 "https://img.quorvel.example/n12/jfs/a.jpg",
                                                 "https://img.quorvel.example/n12/jfs/b.jpg"}));
  EXPECT_EQ(OnDisk(), WithFolders({}, {"imgs/", "imgs/P/", "imgs/P/主图/"}));
}

// A product folder that cannot be made is told once, and nothing is asked
// of the shop beyond the product page.
TEST_F(DownloadWorkflowTest, ProductFolderThatCannotBeMadeIsToldOnce) {
  // A file where the imgs folder must be.
  ASSERT_TRUE(testing::WriteWholeFile(BaseUtf8() + "/imgs", "in the way"));
  for (const int jobs : {1, 6}) {
    SCOPED_TRACE(jobs);
    Shop().Reset();
    ServePage(Page("P", kDescField, R"(imageList: ["jfs/a.jpg","jfs/b.jpg"])"));
    Shop().AddRoutes(
        Routes({Route(kImgHost, "/n12/jfs/a.jpg", "a"), Route(kImgHost, "/n12/jfs/b.jpg", "b"),
                Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/c.jpg)")}));
    jobs_ = jobs;
    observer_ = RecordingObserver();
    const DownloadSummary s = Run();
    EXPECT_TRUE(s.pageFetched);
    EXPECT_TRUE(s.folderFailed);
    EXPECT_EQ(Why(s.folderFailure), "not_a_folder");
    EXPECT_EQ(s.productFolder, BaseUtf8() + "/imgs/P");
    EXPECT_EQ(s.mainFailed, 2);
    EXPECT_TRUE(s.failures.empty());
    EXPECT_FALSE(s.descriptionPageFailed);
    EXPECT_FALSE(s.Succeeded());
    EXPECT_TRUE(observer_.calls.empty());
    EXPECT_TRUE(observer_.failures.empty());
    EXPECT_EQ(Requests(), std::vector<std::string>{std::string(kItemHost) + kPagePath});
    EXPECT_EQ(OnDisk(), (Tree{{"imgs", "in the way"}}));
  }
}

TEST_F(DownloadWorkflowTest, UnusableNamesAreSkipped) {
  // Description addresses are taken as they come: names that would climb
  // out of the folder, or that the file system refuses.
  ServePage(Page("P", kDescField, R"(imageList: [""])"));
  Shop().AddRoutes(Routes({
      Route(kDescHost, kDescPath,
            "url(//cdn.quorvel.example/d/..) url(//cdn.quorvel.example/d/.) "
            "url(//cdn.quorvel.example/d/x.jpg?w=1) url(//cdn.quorvel.example/d/ok.jpg)"),
      Route("*", "/d/..", "x"),
      Route("*", "/d/.", "x"),
      Route("*", "/d/x.jpg", "x"),
      Route(kCdnHost, "/d/ok.jpg", "ok"),
  }));
  const DownloadSummary s = Run();
  // A query is no part of the name: x.jpg?w=1 lands as x.jpg.
  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/详情/ok.jpg", "ok"}, {"imgs/P/详情/x.jpg", "x"}}));
  EXPECT_EQ(s.descriptionSaved, 2);
  EXPECT_EQ(s.descriptionFailed, 2);
  for (const PictureFailure& f : s.failures)
    EXPECT_EQ(Why(f.reason), "name_not_allowed") << f.fileName;
  std::vector<std::string> cdn;
  for (const std::string& r : Requests()) {
    if (r.starts_with(kCdnHost)) cdn.push_back(r);
  }
  EXPECT_EQ(cdn, (std::vector<std::string>{std::string(kCdnHost) + "/d/x.jpg?w=1",
                                           std::string(kCdnHost) + "/d/ok.jpg"}));
}

TEST_F(DownloadWorkflowTest, AbortStopsQuicklyAndWritesNothingMore) {
  struct Row {
    const char* name;
    std::string pageExtra;     // JSON members of the page route
    std::string pictureExtra;  // JSON members of the first picture's route
    std::string stallsAt;      // the request (host and path) that is held
    std::vector<std::string> calls;
    std::vector<std::string> interrupted;
    Tree onDisk;
  };
  const Row rows[] = {
      {"during the product page",
       ", \"delay_ms\": 10000",
       "",
       std::string(kItemHost) + kPagePath,
       {},
       {},
       {}},
      {"during a picture",
       "",
       ", \"stall_after\": 1000, \"stall_ms\": 10000",
       std::string(kImgHost) + "/n12/jfs/a.jpg",
       {"progress main 1/2 a.jpg"},
       {"主图/a.jpg"},
       WithFolders({}, {"imgs/", "imgs/P/", "imgs/P/主图/"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    ServePage(Page("P", kDescField, R"(imageList: ["jfs/a.jpg","jfs/b.jpg"])"), row.pageExtra);
    Shop().AddRoutes(
        Routes({Route(kImgHost, "/n12/jfs/a.jpg", PictureBytes(50, 60000), row.pictureExtra),
                Route(kImgHost, "/n12/jfs/b.jpg", "b"),
                Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/c.jpg)"),
                Route(kCdnHost, "/d/c.jpg", "c")}));
    std::atomic<bool> abort{false};
    Clock::time_point abortedAt;
    std::thread stopper([&] {
      // Once the shop holds the request, and a little longer.
      for (int waited = 0; waited < 400; ++waited) {
        const std::vector<std::string> requests = Requests();
        if (std::find(requests.begin(), requests.end(), row.stallsAt) != requests.end()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      abortedAt = Clock::now();
      abort = true;
    });
    const DownloadSummary s = Run(kPageAddress, &abort);
    const Clock::time_point returnedAt = Clock::now();
    stopper.join();
    EXPECT_LT(std::chrono::duration<double>(returnedAt - abortedAt).count(), 1.0);
    EXPECT_TRUE(s.cancelled);
    EXPECT_TRUE(observer_.phaseEnds.empty());
    // The abandoned picture counts neither as saved nor as failed.
    EXPECT_EQ(s.mainSaved + s.mainFailed, 0);
    EXPECT_EQ(observer_.calls, row.calls);
    EXPECT_EQ(s.interruptedPictures, row.interrupted);
    // No file written: not the picture cut short, nor its temporary file.
    EXPECT_EQ(OnDisk(), row.onDisk);
    for (const std::string& r : Requests()) {
      EXPECT_FALSE(r.ends_with("b.jpg") || r.starts_with(kDescHost)) << r;
    }
  }
}

TEST_F(DownloadWorkflowTest, AbortAlreadySetDoesNothing) {
  ServePage(Page("P", "", R"(imageList: ["jfs/a.jpg"])"));
  const std::atomic<bool> abort{true};
  const DownloadSummary s = Run(kPageAddress, &abort);
  EXPECT_TRUE(s.cancelled);
  EXPECT_TRUE(observer_.calls.empty());
  EXPECT_EQ(Shop().Log(), "[]");
  EXPECT_TRUE(OnDisk().empty());
}

TEST_F(DownloadWorkflowTest, WithoutObserverItStillRuns) {
  const std::string a = PictureBytes(60, 10);
  ServePage(Page("P", "", R"(imageList: ["jfs/a.jpg"])"));
  Shop().AddRoutes(Routes({Route(kImgHost, "/n12/jfs/a.jpg", a)}));
  // The defaults: 6 at once.
  DownloadWorkflow flow(nullptr, {.baseFolder = BaseUtf8(), .session = &testing::ShopSession()});
  const DownloadSummary s = flow.OnDownloadClicked(kPageAddress);
  EXPECT_EQ(s.mainSaved, 1);
  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/主图/a.jpg", a}}));
}

// Six at once gives exactly what one at a time gives: the files, their
// bytes, the counts and the failures in list order.
TEST_F(DownloadWorkflowTest, ParallelRunEqualsTheSequentialOne) {
  // Names shared by several items: the later item's successful download
  // wins, and a later failure leaves the earlier success. The first of each
  // pair is large and slow, so that a careless scheduler would finish it last.
  const std::string slowA = PictureBytes(90, 400000), quickA = PictureBytes(91, 10);
  const std::string b = PictureBytes(92, 300000), c = PictureBytes(93, 500);
  std::string list = R"(imageList: ["x/a.jpg","y/a.jpg","x/b.jpg","y/b.jpg","z/b.jpg")";
  std::vector<std::string> routes = {
      Route(kImgHost, "/n12/x/a.jpg", slowA, ", \"delay_ms\": 300"),
      Route(kImgHost, "/n12/y/a.jpg", quickA),
      Route(kImgHost, "/n12/x/b.jpg", b, ", \"delay_ms\": 200"),
      Route(kImgHost, "/n12/y/b.jpg", "gone", ", \"status\": 404"),
      Route(kImgHost, "/n12/z/b.jpg", "gone", ", \"status\": 410"),
  };
  for (int i = 0; i < 20; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    list += ",\"m/" + name + "\"";
    routes.push_back(i % 7 == 3 ? Route(kImgHost, "/n12/m/" + name, "", ", \"status\": 500")
                                : Route(kImgHost, "/n12/m/" + name, PictureBytes(100 + i, 3000)));
  }
  routes.push_back(Route(kDescHost, kDescPath,
                         "url(//cdn.quorvel.example/d/c.jpg) url(//cdn.quorvel.example/d/n.jpg)"
                         "<img data-lazyload=\\\"//cdn.quorvel.example/d/c.jpg\\\">"));
  routes.push_back(Route(kCdnHost, "/d/c.jpg", c));
  ServePage(Page("P", kDescField, list + "]"));
  Shop().AddRoutes(Routes(routes));

  std::map<int, DownloadSummary> summaries;
  std::map<int, Tree> trees;
  for (const int jobs : {1, 6}) {
    SCOPED_TRACE(jobs);
    ASSERT_TRUE(jobs == 1 || testing::EntryExists(tmp_->Native("imgs")));
    ASSERT_TRUE(testing::RemoveAll(tmp_->Native("imgs")));
    jobs_ = jobs;
    observer_ = RecordingObserver();
    summaries[jobs] = Run();
    trees[jobs] = OnDisk();
    // Every picture started and ended once; the last update of a phase
    // counts all of it done with nothing in flight.
    int mainUpdates = 0;
    for (const DownloadProgress& p : observer_.updates) {
      if (p.phase == DownloadPhase::kMainPictures) ++mainUpdates;
      EXPECT_LE(static_cast<int>(p.inFlight.size()), jobs);
    }
    EXPECT_EQ(mainUpdates, 2 * 25);
  }
  EXPECT_EQ(trees[6], trees[1]);
  EXPECT_EQ(trees[1]["imgs/P/主图/a.jpg"], quickA);
  EXPECT_EQ(trees[1]["imgs/P/主图/b.jpg"], b);
  EXPECT_EQ(trees[1]["imgs/P/详情/c.jpg"], c);
  const DownloadSummary& one = summaries[1];
  const DownloadSummary& six = summaries[6];
  EXPECT_EQ(six.mainSaved, one.mainSaved);
  EXPECT_EQ(six.mainFailed, one.mainFailed);
  EXPECT_EQ(six.descriptionSaved, one.descriptionSaved);
  EXPECT_EQ(six.descriptionFailed, one.descriptionFailed);
  EXPECT_EQ(six.Succeeded(), one.Succeeded());
  ASSERT_EQ(six.failures.size(), one.failures.size());
  for (size_t i = 0; i < one.failures.size(); ++i) {
    EXPECT_EQ(six.failures[i].address, one.failures[i].address) << i;
    EXPECT_EQ(six.failures[i].reason, one.failures[i].reason) << i;
  }
  EXPECT_EQ(one.mainSaved, 3 + 17);  // both a.jpg, x/b.jpg and the pictures that answer
  EXPECT_EQ(one.mainFailed, 2 + 3);
}

TEST_F(DownloadWorkflowTest, TransientFailuresAreTriedAgain) {
  retries_ = 2;
  jobs_ = 6;
  ServePage(
      Page("P", kDescField,
           R"(imageList: ["r/twice.jpg","r/thrice.jpg","r/busy.jpg","r/404.jpg","r/reset.jpg"])"));
  const std::string twice = PictureBytes(110, 2000), busy = PictureBytes(111, 3000);
  const std::string c = PictureBytes(113, 500);
  // A route added later wins while its "times" last.
  Shop().AddRoutes(Routes({
      Route(kImgHost, "/n12/r/twice.jpg", twice),
      Route(kImgHost, "/n12/r/twice.jpg", "", ", \"status\": 503, \"times\": 2"),
      Route(kImgHost, "/n12/r/thrice.jpg", "x"),
      Route(kImgHost, "/n12/r/thrice.jpg", "", ", \"status\": 502, \"times\": 3"),
      Route(kImgHost, "/n12/r/busy.jpg", busy),
      Route(kImgHost, "/n12/r/busy.jpg", "",
            ", \"status\": 429, \"times\": 1, \"headers\": [[\"Retry-After\", \"1\"]]"),
      Route(kImgHost, "/n12/r/404.jpg", "none", ", \"status\": 404"),
      Route(kImgHost, "/n12/r/reset.jpg", PictureBytes(112, 50000), ", \"reset_after\": 100"),
      // The description page is tried again like a picture.
      Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/c.jpg)"),
      Route(kDescHost, kDescPath, "", ", \"status\": 502, \"times\": 2"),
      Route(kCdnHost, "/d/c.jpg", c),
  }));
  const Clock::time_point start = Clock::now();
  const DownloadSummary s = Run();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/主图/twice.jpg", twice},
                                   {"imgs/P/主图/busy.jpg", busy},
                                   {"imgs/P/详情/c.jpg", c}}));
  EXPECT_EQ(s.mainSaved, 2);
  EXPECT_EQ(s.mainFailed, 3);
  EXPECT_FALSE(s.descriptionPageFailed);
  EXPECT_EQ(PathsOf(kDescHost), std::vector<std::string>(3, kDescPath));
  // Each picture counts once, with the reason of its last try.
  ASSERT_EQ(s.failures.size(), 3u);
  EXPECT_EQ(s.failures[0].fileName + " " + Why(s.failures[0].reason), "thrice.jpg http_status 502");
  EXPECT_EQ(s.failures[1].fileName + " " + Why(s.failures[1].reason), "404.jpg http_status 404");
  EXPECT_EQ(s.failures[2].fileName + " " + Why(s.failures[2].reason), "reset.jpg connection_reset");
  std::map<std::string, int> tries;
  for (const std::string& path : PathsOf(kImgHost)) ++tries[path];
  EXPECT_EQ(tries["/n12/r/twice.jpg"], 3);
  EXPECT_EQ(tries["/n12/r/thrice.jpg"], 3);
  EXPECT_EQ(tries["/n12/r/busy.jpg"], 2);
  EXPECT_EQ(tries["/n12/r/404.jpg"], 1);  // not transient
  EXPECT_EQ(tries["/n12/r/reset.jpg"], 3);
  // The 429 said to come back after a second, and that was honoured.
  EXPECT_GE(seconds, 1.0);
}

// A shop that refuses requests or connections beyond two at once gets
// every picture from the default run that a one-at-a-time run gets: the
// requests in flight come down to what it takes, and the refused pictures
// are tried again.
TEST_F(DownloadWorkflowTest, BusyShopLosesNothing) {
  std::string list = "imageList: [";
  std::vector<std::string> routes;
  Tree all;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "b" + std::to_string(i) + ".jpg";
    const std::string bytes = PictureBytes(140 + i, 20000);
    list += (i > 0 ? ",\"" : "\"") + ("t/" + name) + "\"";
    // Slow enough that the retries of refused pictures find the shop busy
    // again unless fewer requests are sent at once.
    routes.push_back(Route(kImgHost, "/n12/t/" + name, bytes, ", \"delay_ms\": 300"));
    all["imgs/P/主图/" + name] = bytes;
  }
  routes.push_back(Route(kDescHost, kDescPath,
                         "url(//cdn.quorvel.example/d/c.jpg) url(//cdn.quorvel.example/d/e.jpg)"));
  for (const char* name : {"c.jpg", "e.jpg"}) {
    const std::string bytes = PictureBytes(name[0], 9000);
    routes.push_back(Route(kCdnHost, std::string("/d/") + name, bytes, ", \"delay_ms\": 300"));
    all[std::string("imgs/P/详情/") + name] = bytes;
  }
  const struct {
    const char* name;
    const char* settings;
  } rows[] = {
      {"503 beyond two requests", R"({"max_in_flight": 2})"},
      {"429 and Retry-After beyond two requests",
       R"({"max_in_flight": 2, "overload_status": 429, "overload_headers": [["Retry-After", "1"]]})"},
      {"resets beyond two connections", R"({"max_connections": 2})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::map<int, DownloadSummary> summaries;
    // One at a time, and as many as the shop takes (0).
    for (const int jobs : {1, 0}) {
      SCOPED_TRACE(jobs);
      Fresh();
      ServePage(Page("P", kDescField, list + "]"));
      Shop().AddRoutes(Routes(routes));
      Shop().Settings(row.settings);
      // The defaults but for jobs.
      DownloadSettings settings{.baseFolder = BaseUtf8(), .session = &testing::ShopSession()};
      settings.jobs = jobs;
      summaries[jobs] = DownloadWorkflow(nullptr, settings).OnDownloadClicked(kPageAddress);
      // Not printed whole: the pictures are large.
      EXPECT_TRUE(OnDisk() == WithFolders(all));
    }
    for (const auto& [jobs, s] : summaries) {
      SCOPED_TRACE(jobs);
      EXPECT_TRUE(s.Succeeded());
      EXPECT_EQ(s.page, PageOutcome::kRead) << Why(s.pageFailure);
      EXPECT_FALSE(s.descriptionPageFailed) << Why(s.descriptionFailure);
      EXPECT_EQ(s.mainSaved, 12);
      EXPECT_EQ(s.descriptionSaved, 2);
      for (const PictureFailure& f : s.failures)
        ADD_FAILURE() << f.fileName << " " << Why(f.reason);
    }
  }
}

// A shop that finishes each new connection's TLS handshake before it accepts
// the next, or that resets connections beyond two, gets the page and every
// picture of product after product, run after run: no connection is opened
// before one a request is waiting for, so none sits silent in the shop's
// queue ahead of the page's. Where the shop resets no connection, every
// connection it took carried a request, the page's first.
TEST_F(DownloadWorkflowTest, ShopThatTakesConnectionsOneByOneGetsEveryProduct) {
  constexpr int kRuns = 50;
  constexpr int kProducts = 2;
  const struct {
    const char* name;
    const char* settings;
    bool resets;
  } rows[] = {
      {"handshakes one at a time", R"({"serial_handshakes": true})", false},
      {"handshakes one at a time, HTTP/2", R"({"serial_handshakes": true, "http2": true})", false},
      {"resets beyond two connections", R"({"max_connections": 2})", true},
  };
  std::vector<std::string> routes;
  for (int p = 0; p < kProducts; ++p) {
    const std::string n = std::to_string(p);
    std::string list = "imageList: [";
    for (int i = 0; i < 3; ++i) {
      list += std::string(i > 0 ? "," : "") + "\"p" + n + "/m" + std::to_string(i) + ".jpg\"";
      routes.push_back(Route(kImgHost, "/n12/p" + n + "/m" + std::to_string(i) + ".jpg",
                             PictureBytes(p * 10 + i, 3000)));
    }
    routes.push_back(Route(kItemHost, "/" + n + ".html",
                           Page("P" + n, "//d.quorvel.example/desc/" + n + ".html", list + "]")));
    routes.push_back(
        Route(kDescHost, "/desc/" + n + ".html", "url(//cdn.quorvel.example/d/" + n + ".jpg)"));
    routes.push_back(Route(kCdnHost, "/d/" + n + ".jpg", PictureBytes(p, 2000)));
  }
  // Well below the 10 s a silent connection holds such a shop's queue.
  timeoutSeconds_ = 5;
  jobs_ = 0;
  retries_ = 2;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(run);
      Fresh();
      Shop().AddRoutes(Routes(routes));
      Shop().Settings(row.settings);
      for (int p = 0; p < kProducts; ++p) {
        const std::string page = "https://item.quorvel.example/" + std::to_string(p) + ".html";
        const DownloadSummary s = Run(page);
        ASSERT_EQ(s.page, PageOutcome::kRead) << page << ": " << Why(s.pageFailure);
        ASSERT_TRUE(s.Succeeded()) << page << ": " << s.mainSaved << " main, " << s.descriptionSaved
                                   << " description pictures saved";
        ASSERT_EQ(s.mainSaved + s.descriptionSaved, 4);
      }
      if (row.resets) continue;
      const auto log = ParseShopLog(Shop().Log());
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.front().host + log.front().path, std::string(kItemHost) + "/0.html");
      std::set<int> connections;
      for (const auto& r : log) connections.insert(r.conn);
      // The shop numbers connections as it takes them.
      EXPECT_EQ(*connections.begin(), log.front().conn);
      EXPECT_EQ(*connections.rbegin() - *connections.begin() + 1,
                static_cast<int>(connections.size()))
          << "a connection carried no request";
    }
  }
}

// Over HTTP/2 the pictures of a host go as streams of one connection, and
// a shop that limits its streams, sends GOAWAY, resets a stream or refuses
// requests beyond a few still gives every picture, as a one-at-a-time run
// over HTTP/1.1 gets them.
TEST_F(DownloadWorkflowTest, HttpTwoShopGivesWhatAOneAtATimeRunGets) {
  std::string list = "imageList: [";
  std::vector<std::string> routes;
  Tree all;
  for (int i = 0; i < 16; ++i) {
    const std::string name = "h" + std::to_string(i) + ".jpg";
    const std::string bytes = PictureBytes(60 + i, 30000 + 1000 * i);
    list += (i > 0 ? ",\"" : "\"") + ("t/" + name) + "\"";
    routes.push_back(Route(kImgHost, "/n12/t/" + name, bytes, ", \"delay_ms\": 100"));
    all["imgs/P/主图/" + name] = bytes;
  }
  routes.push_back(Route(kDescHost, kDescPath,
                         "url(//cdn.quorvel.example/d/c.jpg) url(//cdn.quorvel.example/d/e.jpg)"));
  for (const char* name : {"c.jpg", "e.jpg"}) {
    const std::string bytes = PictureBytes(name[0], 9000);
    routes.push_back(Route(kCdnHost, std::string("/d/") + name, bytes, ", \"delay_ms\": 100"));
    all[std::string("imgs/P/详情/") + name] = bytes;
  }
  const std::string reset =
      Route(kImgHost, "/n12/t/h3.jpg", "", R"(, "rst_stream": true, "times": 1)");
  const struct {
    const char* name;
    const char* settings;
    bool resetOne;
  } rows[] = {
      {"one at a time over HTTP/1.1", R"({})", false},
      {"HTTP/2", R"({"http2": true})", false},
      {"two streams at most", R"({"http2": true, "max_concurrent_streams": 2})", false},
      {"GOAWAY after five requests", R"({"http2": true, "goaway_after": 5})", false},
      {"one stream reset", R"({"http2": true})", true},
      {"503 beyond three requests", R"({"http2": true, "max_in_flight": 3})", false},
  };
  retries_ = 2;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    ServePage(Page("P", kDescField, list + "]"));
    std::vector<std::string> serve = routes;
    if (row.resetOne) serve.push_back(reset);
    Shop().AddRoutes(Routes(serve));
    Shop().Settings(row.settings);
    jobs_ = row.name == rows[0].name ? 1 : 0;
    const DownloadSummary s = Run();
    EXPECT_TRUE(OnDisk() == WithFolders(all));
    EXPECT_TRUE(s.Succeeded());
    EXPECT_EQ(s.mainSaved, 16);
    EXPECT_EQ(s.descriptionSaved, 2);
    for (const PictureFailure& f : s.failures) ADD_FAILURE() << f.fileName << " " << Why(f.reason);
    if (std::string_view(row.settings) == R"({"http2": true})" && !row.resetOne) {
      // Every HTTPS request over HTTP/2 (the description page and its
      // pictures are plain HTTP here), the main pictures on one connection.
      std::set<int> connections;
      for (const auto& r : ParseShopLog(Shop().Log())) {
        EXPECT_EQ(r.version, r.scheme == "https" ? "HTTP/2" : "HTTP/1.1") << r.host << r.path;
        if (r.host == kImgHost) connections.insert(r.conn);
      }
      EXPECT_EQ(connections.size(), 1u);
    }
  }
}

// Not told how many, a download sends more than six pictures at once to a
// shop that answers over HTTP/2, and six to one that answers over HTTP/1.1:
// a shop that refuses beyond six refuses only the first.
TEST_F(DownloadWorkflowTest, PicturesAtOnceFollowTheProtocol) {
  std::string list = "imageList: [";
  std::vector<std::string> routes;
  constexpr int kPictures = 14;
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "f" + std::to_string(i) + ".jpg";
    list += (i > 0 ? ",\"" : "\"") + ("t/" + name) + "\"";
    routes.push_back(
        Route(kImgHost, "/n12/t/" + name, PictureBytes(i, 2000), ", \"delay_ms\": 300"));
  }
  for (const bool http2 : {true, false}) {
    SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
    Fresh();
    ServePage(Page("P", "", list + "]"));
    Shop().AddRoutes(Routes(routes));
    Shop().Settings(http2 ? R"({"http2": true, "max_in_flight": 6})" : R"({"max_in_flight": 6})");
    jobs_ = 0;
    retries_ = 2;
    const DownloadSummary s = Run();
    EXPECT_TRUE(s.Succeeded());
    EXPECT_EQ(s.mainSaved, kPictures);
    // The product page and each picture once, but for the refused ones.
    const size_t requests = Requests().size();
    if (http2) {
      EXPECT_GT(requests, static_cast<size_t>(kPictures + 1));
    } else {
      EXPECT_EQ(requests, static_cast<size_t>(kPictures + 1));
    }
  }
}

TEST_F(DownloadWorkflowTest, SkipExistingLeavesSavedPicturesUnrequested) {
  const std::string a = PictureBytes(120, 500), b = PictureBytes(121, 600);
  ServePage(Page("P", "", R"(imageList: ["s/a.jpg","s/b.jpg"])"));
  Shop().AddRoutes(
      Routes({Route(kImgHost, "/n12/s/a.jpg", a), Route(kImgHost, "/n12/s/b.jpg", b)}));
  ASSERT_TRUE(testing::MakeFolders(BaseUtf8() + "/imgs/P/主图"));
  ASSERT_TRUE(testing::WriteWholeFile(BaseUtf8() + "/imgs/P/主图/a.jpg", "kept"));
  // A link under a picture's name is no saved picture: it is refused.
#ifdef _WIN32
  // Wine shows only a link to a folder as one.
  ASSERT_TRUE(testing::MakeLink(BaseUtf8() + "/imgs/P/主图/b.jpg", BaseUtf8() + "/imgs", true));
#else
  ASSERT_EQ(::symlink("/etc/hostname", (BaseUtf8() + "/imgs/P/主图/b.jpg").c_str()), 0);
#endif
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip existing" : "overwrite");
    Shop().Reset();
    ServePage(Page("P", "", R"(imageList: ["s/a.jpg","s/b.jpg"])"));
    Shop().AddRoutes(
        Routes({Route(kImgHost, "/n12/s/a.jpg", a), Route(kImgHost, "/n12/s/b.jpg", b)}));
    skipExisting_ = skip;
    observer_ = RecordingObserver();
    const DownloadSummary s = Run();
    EXPECT_EQ(s.mainExisting, skip ? 1 : 0);
    EXPECT_EQ(s.mainSaved, skip ? 0 : 1);
    EXPECT_EQ(s.mainFailed, 1);
    EXPECT_EQ(testing::ReadWholeFile(BaseUtf8() + "/imgs/P/主图/a.jpg"), skip ? "kept" : a);
    EXPECT_EQ(PathsOf(kImgHost),
              skip ? std::vector<std::string>{} : std::vector<std::string>{"/n12/s/a.jpg"});
    // The picture on disk is reported with what became of it.
    ASSERT_EQ(observer_.saved.size(), 1u);
    EXPECT_EQ(observer_.saved[0].fileName, "a.jpg");
    EXPECT_EQ(observer_.saved[0].address, "https://img.quorvel.example/n12/s/a.jpg");
    EXPECT_EQ(observer_.saved[0].existing, skip);
    EXPECT_EQ(observer_.saved[0].bytes, skip ? 0 : static_cast<std::int64_t>(a.size()));
    ASSERT_EQ(observer_.phaseEnds.size(), 1u);
    EXPECT_EQ(observer_.phaseEnds[0].existing, skip ? 1 : 0);
    EXPECT_EQ(observer_.phaseEnds[0].saved, skip ? 0 : 1);
    EXPECT_EQ(observer_.phaseEnds[0].failed, 1);
  }
}

// This program never saves an empty answer, so an empty file of a
// picture's name is none of its pictures: it is downloaded again.
TEST_F(DownloadWorkflowTest, SkipExistingDownloadsAnEmptyFileAgain) {
  const std::string c = PictureBytes(127, 400);
  ServePage(Page("P", "", R"(imageList: ["s/c.jpg"])"));
  Shop().AddRoutes(Routes({Route(kImgHost, "/n12/s/c.jpg", c)}));
  ASSERT_TRUE(testing::MakeFolders(BaseUtf8() + "/imgs/P/主图"));
  ASSERT_TRUE(testing::WriteWholeFile(BaseUtf8() + "/imgs/P/主图/c.jpg", ""));
  skipExisting_ = true;
  const DownloadSummary s = Run();
  EXPECT_EQ(s.mainSaved, 1);
  EXPECT_EQ(s.mainExisting, 0);
  EXPECT_EQ(testing::ReadWholeFile(BaseUtf8() + "/imgs/P/主图/c.jpg"), c);
  EXPECT_EQ(PathsOf(kImgHost), std::vector<std::string>{"/n12/s/c.jpg"});
}

TEST_F(DownloadWorkflowTest, SkipExistingSeesTheEarlierPictureOfTheSameName) {
  // The second p.jpg finds the first one saved, as in a sequential run,
  // also when the first is still waiting to be put in place.
  const std::string first = PictureBytes(122, 700);
  for (const int jobs : {1, 6}) {
    SCOPED_TRACE(jobs);
    Fresh();
    ServePage(Page("P", "", R"(imageList: ["x/p.jpg","y/p.jpg"])"));
    Shop().AddRoutes(Routes({Route(kImgHost, "/n12/x/p.jpg", first),
                             Route(kImgHost, "/n12/y/p.jpg", PictureBytes(123, 800))}));
    jobs_ = jobs;
    skipExisting_ = true;
    const DownloadSummary s = Run();
    EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/主图/p.jpg", first}}));
    EXPECT_EQ(s.mainSaved, 1);
    EXPECT_EQ(s.mainExisting, 1);
    EXPECT_EQ(PathsOf(kImgHost), std::vector<std::string>{"/n12/x/p.jpg"});
  }
}

TEST_F(DownloadWorkflowTest, PictureThatCannotBePutInPlaceFailsWithTheReason) {
  ServePage(Page("P", "", R"(imageList: ["f/a.jpg","f/b.jpg","f/c.jpg"])"));
  Shop().AddRoutes(Routes({Route(kImgHost, "/n12/f/a.jpg", PictureBytes(124, 500)),
                           Route(kImgHost, "/n12/f/b.jpg", PictureBytes(125, 500)),
                           Route(kImgHost, "/n12/f/c.jpg", PictureBytes(126, 500))}));
  const struct {
    testing::FileFaults faults;
    Failure reason;
  } rows[] = {
      {{.syncErrno = EIO}, Failure(FailureCode::kWriteFailed, 0, std::strerror(EIO))},
      {{.renameErrno = EACCES}, Failure(FailureCode::kNotWritable)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Why(row.reason));
    jobs_ = 6;
    observer_ = RecordingObserver();
    DownloadSummary s;
    {
      const testing::FaultySaveCalls calls(row.faults);
      saveCalls_ = &calls;
      s = Run();
      saveCalls_ = &SystemSaveCalls();
    }
    EXPECT_EQ(s.mainSaved, 0);
    EXPECT_EQ(s.mainFailed, 3);
    ASSERT_EQ(s.failures.size(), 3u);
    for (const PictureFailure& f : s.failures) EXPECT_EQ(f.reason, row.reason) << f.fileName;
    EXPECT_EQ(observer_.failures.size(), 3u);
    EXPECT_EQ(OnDisk(), WithFolders({}, {"imgs/", "imgs/P/", "imgs/P/主图/"}));
  }
}

TEST_F(DownloadWorkflowTest, StopWithSeveralPicturesInFlight) {
  jobs_ = 6;
  std::string list = "imageList: [";
  std::vector<std::string> routes;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "s" + std::to_string(i) + ".jpg";
    list += (i > 0 ? ",\"" : "\"") + ("t/" + name) + "\"";
    routes.push_back(Route(kImgHost, "/n12/t/" + name, PictureBytes(130 + i, 60000),
                           ", \"stall_after\": 20000, \"stall_ms\": 20000"));
  }
  ServePage(Page("P", kDescField, list + "]"));
  routes.push_back(Route(kDescHost, kDescPath, "url(//cdn.quorvel.example/d/c.jpg)"));
  routes.push_back(Route(kCdnHost, "/d/c.jpg", "c", ", \"delay_ms\": 3000"));
  Shop().AddRoutes(Routes(routes));
  ASSERT_TRUE(testing::MakeFolders(BaseUtf8() + "/imgs/P/主图"));
  ASSERT_TRUE(testing::WriteWholeFile(BaseUtf8() + "/imgs/P/主图/s0.jpg", "older"));

  std::atomic<bool> abort{false};
  Clock::time_point abortedAt;
  std::thread stopper([&] {
    // Until six pictures are half sent.
    for (int waited = 0; waited < 200 && PathsOf(kImgHost).size() < 6; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    abortedAt = Clock::now();
    abort = true;
  });
  const DownloadSummary s = Run(kPageAddress, &abort);
  const Clock::time_point returnedAt = Clock::now();
  stopper.join();
  EXPECT_LT(std::chrono::duration<double>(returnedAt - abortedAt).count(), 1.0);
  EXPECT_TRUE(s.cancelled);
  EXPECT_TRUE(observer_.phaseEnds.empty());
  // Six were cut short, none was started after the stop, nothing was saved.
  EXPECT_EQ(s.interruptedPictures.size(), 6u);
  EXPECT_EQ(PathsOf(kImgHost).size(), 6u);
  EXPECT_EQ(s.mainSaved + s.mainFailed, 0);
  // The older file as it was, and no temporary file left.
  EXPECT_EQ(OnDisk(), WithFolders({{"imgs/P/主图/s0.jpg", "older"}}));
}

}  // namespace
}  // namespace qv
