/*
 * Tests the picture saver against the test shop in four groups: how a name is taken from an
 * address, which names are usable on disk, how long names are shortened at UTF-8 boundaries, and
 * whole SavePicture runs. In each fixture test, SetUp clears the shop's routes and log. The test
 * then adds routes for the picture host and saves into a fresh PictureFolder under a temporary
 * base, with the names imgs, P and a UTF-8 folder name. It checks the outcome, the short failure
 * code from Why, the request log parsed from the shop and the whole tree on disk.
 */
#include "app/workflow/save_picture.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/faulty_save_calls.h"
#include "testing/shop_log.h"
#include "testing/test_folder.h"
#include "testing/workflow_test_support.h"
#include "web/session.h"

namespace qv {
namespace {

using testing::ParseShopLog;
using testing::PictureBytes;
using testing::Route;
using testing::Routes;
using testing::Shop;
using testing::TempFolder;
using testing::TreeOnDisk;
using testing::Why;

// The last folder name below the base. It is given as UTF-8 source bytes, so every save also walks
// a non-ASCII path component, and Native builds expected paths from the same bytes.
constexpr char kMainUtf8[] = "主图";

TEST(PictureFileNameTest, TakesTheLastField) {
  struct Row {
    const char* address;
    const char* want;
  };
  const Row rows[] = {
      {"https://img.quorvel.example/n12/jfs/a.jpg", "a.jpg"},
      {"https://img.quorvel.example/n12/", "n12"},
      {"http://", ""},
      {"http:///", ""},
      {"a.jpg", "a.jpg"},
      // Query and fragment are not part of the name.
      {"http://h/a.jpg?x=1/2", "a.jpg"},
      {"https://h/n12/size-chart.png?v=2", "size-chart.png"},
      {"https://h/n12/b.png#top", "b.png"},
      {"https://h/n12/c.png?v=1#top", "c.png"},
      {"host/a.jpg?from=http", "a.jpg"},
      {"", ""},
      // A '/' after a lead byte belongs to that character.
      {"http://h/x\x81/y", "x\x81/y"},
  };
  for (const Row& row : rows) {
    // The loop runs every row inside one test, so the trace is what tells a failure's row.
    SCOPED_TRACE(row.address);
    EXPECT_EQ(PictureFileName(row.address), row.want);
  }
}

TEST(PictureFileNameTest, UsableNamesStayInTheirFolder) {
  struct Row {
    std::string name;
    bool usable;
  };
  // Rows under _WIN32 differ because the Windows file layer also refuses reserved device names,
  // ':' and trailing dots, which other systems take as ordinary names. The 300-byte name is usable
  // because long names are shortened, not refused.
  const Row rows[] = {
      {"a.jpg", true},
      {"n12", true},
#ifdef _WIN32
      {"...", false},  // Windows drops trailing dots
      {"nul.jpg", false},
      {"a:b.jpg", false},
#else
      {"...", true},
      {"nul.jpg", true},
      {"a:b.jpg", true},
#endif
      {".a", true},
      {"\xCD\xBC.jpg", true},  // 图.jpg
      // 0x95 0x5C is one GBK character whose second byte is a backslash.
      {"\x95\x5C.jpg", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a\\b", false},
      {"\\", false},
      {"a/b", false},
      // Not valid GBK: the lead byte becomes U+FFFD and the '/' or '\'
      // after it would be a separator again.
      {"\x81/..", false},
      {"\x80\\x", false},
      {"\xFF/", false},
      {"a|b.jpg", false},
      {"a\x01.jpg", false},
      // Never taken for a leftover temporary file.
      {".qvpart-abcdef123456", false},
      {std::string(300, 'a') + ".jpg", true},
  };
  for (const Row& row : rows) {
    // PrintToString escapes control and high bytes, so a failing row's name stays readable in the
    // trace.
    SCOPED_TRACE(::testing::PrintToString(row.name));
    EXPECT_EQ(IsUsableFileName(row.name), row.usable);
  }
}

TEST(ShortenNameTest, CutsAtACharacterKeepingTheExtension) {
  const std::string han = "图";  // three bytes in UTF-8
  struct Row {
    std::string name;
    size_t max;
    bool keepExtension;
    std::string want;
  };
  // Traced: "ab"+图+图+".png" is 2+3+3+4 = 12 bytes. With max 8 the stem may take 4 bytes, which
  // ends inside the first 图, so the cut falls back to "ab" (6 bytes). With max 9 the stem takes 5,
  // exactly "ab图". The last row's ".xxx…" is 41 bytes, over the 16-byte limit, so it is cut as
  // plain text to "a."+8 x.
  const Row rows[] = {
      {"short.jpg", 255, true, "short.jpg"},
      {std::string(300, 'a') + ".jpg", 255, true, std::string(251, 'a') + ".jpg"},
      {std::string(300, 'a'), 255, true, std::string(255, 'a')},
      // A cut inside a three-byte character goes back to its start.
      {"ab" + han + han + ".png", 8, true, "ab.png"},
      {"ab" + han + han + ".png", 9, true, "ab" + han + ".png"},
      {"ab" + han + han, 7, false, "ab" + han},
      // An "extension" too long to be one is cut like the rest.
      {"a." + std::string(40, 'x'), 10, true, "a." + std::string(8, 'x')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string got = ShortenName(row.name, row.max, row.keepExtension);
    EXPECT_EQ(got, row.want);
    // Checked on every row: no result is longer than max, whatever the extension.
    EXPECT_LE(got.size(), row.max);
  }
  // The name a long picture gets on disk fits a file system's name limit.
  EXPECT_EQ(NativePictureName("\xCD\xBC" + std::string(300, 'x') + ".jpg").size(), 255u);
}

class SavePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Shop().Reset();
    // A failed ASSERT here stops the test before any save runs against a missing base.
    ASSERT_TRUE(tmp_.ok());
  }

  PictureFolder Folder(const SaveCalls& calls = SystemSaveCalls()) const {
    // PictureFolder holds a mutex and a reference, so it can be neither copied nor moved. This
    // return relies on guaranteed copy elision, and so does every "PictureFolder folder =
    // Folder(...)" below.
    return PictureFolder(tmp_.native(), {"imgs", "P", kMainUtf8}, calls);
  }

  // Saves the picture at path of the picture host into a fresh PictureFolder
  // made with `calls`.
  SaveResult SaveFull(const std::string& path, int timeoutSeconds = 0,
                      const SaveCalls& calls = SystemSaveCalls(),
                      Session& session = testing::ShopSession()) {
    // A fresh folder on each call, so a folder opened or a failure cached by an earlier save in
    // the same test never carries over.
    PictureFolder folder = Folder(calls);
    // Retries stay at their default of 0, so each save makes at most one request.
    return SavePicture("https://img.quorvel.example" + path, folder,
                       {.timeoutSeconds = timeoutSeconds, .session = &session});
  }
  SaveOutcome Save(const std::string& path) { return SaveFull(path).outcome; }
  std::string Native(const std::string& name) const {
    // The path the picture must end up at: the base followed by the same three names Folder
    // passes.
    return tmp_.native() + "/imgs/P/" + kMainUtf8 + "/" + name;
  }
  std::vector<std::string> RequestedPaths() {
    std::vector<std::string> paths;
    // The log lists what the shop actually received, so tests compare these paths to prove whether
    // a request went out, and which.
    for (const auto& r : ParseShopLog(Shop().Log())) paths.push_back(r.path);
    return paths;
  }

  TempFolder tmp_;
};

TEST_F(SavePictureTest, WritesTheBodyExactlyAndMakesTheFolders) {
  const std::string a = PictureBytes(1, 5000);
  Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/a.jpg", a)}));
  EXPECT_EQ(Save("/n12/a.jpg"), SaveOutcome::kSaved);
  const std::map<std::string, std::string> want = {
      {"imgs/", "<dir>"},
      {"imgs/P/", "<dir>"},
      {std::string("imgs/P/") + kMainUtf8 + "/", "<dir>"},
      {std::string("imgs/P/") + kMainUtf8 + "/a.jpg", a},
  };
  EXPECT_EQ(TreeOnDisk(tmp_.native()), want);
}

// The old file is 9000 bytes and the new body 100. A save that wrote over the old file in place
// without truncating would leave 8900 old bytes behind; the exact comparison catches that.
TEST_F(SavePictureTest, ReplacesALongerFileExactly) {
  const std::string old = PictureBytes(2, 9000);
  const std::string fresh = PictureBytes(3, 100);
  Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/a.jpg", fresh)}));
  ASSERT_TRUE(testing::MakeFolders(tmp_.native() + "/imgs/P/" + kMainUtf8));
  ASSERT_TRUE(testing::WriteWholeFile(Native("a.jpg"), old));
  EXPECT_EQ(Save("/n12/a.jpg"), SaveOutcome::kSaved);
  EXPECT_EQ(testing::ReadWholeFile(Native("a.jpg")), fresh);
}

TEST_F(SavePictureTest, FailedAnswersWriteNothing) {
  const std::string good = PictureBytes(4, 3000);
  struct Row {
    const char* name;
    std::string extra;  // JSON members of the route
    std::string reason;
  };
  // Each row makes the shop answer badly in one way. "short body" declares 6000 bytes but serves
  // the 3000-byte picture; "empty body" is the only row that serves no bytes.
  const Row rows[] = {
      {"404 with a body", ", \"status\": 404", "http_status 404"},
      {"500 with a body", ", \"status\": 500", "http_status 500"},
      {"301 without a target", ", \"status\": 301", "http_status 301"},
      {"reset", ", \"reset_after\": 100", "connection_reset"},
      {"short body", ", \"content_length\": 6000", "truncated"},
      {"empty body", "", "empty_answer"},
      {"unknown coding", ", \"headers\": [[\"Content-Encoding\", \"x-qv\"]]", "bad_encoding"},
  };
  // Each row is run both with and without an older file, so both "nothing written" and "old file
  // kept" are covered.
  for (const bool existing : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (existing ? ", file exists" : ", no file"));
      Shop().Reset();
      const std::string body = std::string(row.name) == "empty body" ? "" : good;
      Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/a.jpg", body, row.extra)}));
      const std::string old = "old picture";
      ASSERT_TRUE(testing::MakeFolders(tmp_.native() + "/imgs/P/" + kMainUtf8));
      // Clears any file a previous row left, so the no-file case starts empty.
      testing::RemoveEntry(Native("a.jpg"));
      if (existing) {
        ASSERT_TRUE(testing::WriteWholeFile(Native("a.jpg"), old));
      }

      const SaveResult result = SaveFull("/n12/a.jpg");
      EXPECT_EQ(result.outcome, SaveOutcome::kFailed);
      if (testing::RunningUnderWine() && std::string(row.name) == "short body") {
        // Wine's Schannel reports the end of a short HTTPS body as a receive
        // error, which the transport counts as a reset.
        EXPECT_EQ(Why(result.reason), "connection_reset");
      } else {
        EXPECT_EQ(Why(result.reason), row.reason);
      }
      // Exactly one request per row: none of these failures is retried, since retries is 0.
      EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/n12/a.jpg"});
      std::map<std::string, std::string> want = {
          {"imgs/", "<dir>"},
          {"imgs/P/", "<dir>"},
          {std::string("imgs/P/") + kMainUtf8 + "/", "<dir>"},
      };
      if (existing) want[std::string("imgs/P/") + kMainUtf8 + "/a.jpg"] = old;
      // The exact tree rules out both a partial picture and a leftover temporary file.
      EXPECT_EQ(TreeOnDisk(tmp_.native()), want);
    }
  }
}

TEST_F(SavePictureTest, UnusableNamesAreNeitherRequestedNorWritten) {
  // Routes exist for "/n12/..", so only the name check, not the shop, can stop that save.
  Shop().AddRoutes(Routes({Route("*", "/n12/..", "x"), Route("*", "/n12/q.jpg", "x")}));
  const char* paths[] = {"/n12/..", "/n12/.", "/n12/a|b.jpg", "/n12/a\x01.jpg",
                         "/n12/.qvpart-abcdef123456"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const SaveResult result = SaveFull(path);
    EXPECT_EQ(result.outcome, SaveOutcome::kFailed);
    EXPECT_EQ(Why(result.reason), "name_not_allowed");
  }
  PictureFolder folder = Folder();
  EXPECT_EQ(SavePicture("http://", folder, {.session = &testing::ShopSession()}).outcome,
            SaveOutcome::kFailed);
  EXPECT_TRUE(RequestedPaths().empty()) << Shop().Log();
  // Not even the folders were made, so names are refused before the folder is opened.
  EXPECT_TRUE(TreeOnDisk(tmp_.native()).empty());
}

// With the flag already set, the save stops before any request.
TEST_F(SavePictureTest, AbortSetBeforeTheRequestWritesNothing) {
  Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/a.jpg", "abc")}));
  const std::atomic<bool> abort{true};
  PictureFolder folder = Folder();
  EXPECT_EQ(SavePicture("https://img.quorvel.example/n12/a.jpg", folder,
                        {.abort = &abort, .session = &testing::ShopSession()})
                .outcome,
            SaveOutcome::kCancelled);
  EXPECT_TRUE(RequestedPaths().empty());
  // Folders may have been made, but no file, temporary or final, may be there.
  for (const auto& [path, bytes] : TreeOnDisk(tmp_.native())) EXPECT_EQ(bytes, "<dir>") << path;
}

TEST_F(SavePictureTest, QueryAndFragmentStayInTheRequestOnly) {
  const std::string pic = PictureBytes(5, 700);
  // The route carries the query but not the fragment, so the save only succeeds if the fragment is
  // left out of the request.
  Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/size-chart.png?v=2", pic)}));
  EXPECT_EQ(Save("/n12/size-chart.png?v=2#top"), SaveOutcome::kSaved);
  EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/n12/size-chart.png?v=2"});
  EXPECT_EQ(testing::ReadWholeFile(Native("size-chart.png")), pic);
}

TEST_F(SavePictureTest, HostileAnswers) {
  const std::string pic = PictureBytes(6, 3000);
  struct Row {
    const char* name;
    std::string route;  // JSON members
    SaveOutcome outcome;
    std::string reason;
  };
  // In the gzip and deflate rows the shop compresses without being asked. The file must still
  // equal the picture, so such bodies are decoded before they are written. The stall rows pause 4
  // s against a 1 s time-out, once right after the headers and once after 2500 of 3000 bytes.
  const Row rows[] = {
      {"unasked gzip", ", \"gzip\": true", SaveOutcome::kSaved, ""},
      {"unasked deflate", ", \"deflate\": true", SaveOutcome::kSaved, ""},
      {"drip", ", \"drip_ms\": 20", SaveOutcome::kFailed, "too_slow"},
      {"stall after the headers", ", \"stall_after\": 0, \"stall_ms\": 4000", SaveOutcome::kFailed,
       "timeout"},
      {"stall mid-body", ", \"stall_after\": 2500, \"stall_ms\": 4000", SaveOutcome::kFailed,
       "timeout"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Shop().Reset();
    testing::RemoveEntry(Native("a.jpg"));
    Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/a.jpg", pic, row.route)}));
    // For the drip, a floor of 2 KB/s over half a second catches it
    // quickly; the other answers keep the usual floor, so that a shop slow
    // to answer on a busy machine is not taken for a drip.
    SessionSettings settings = testing::ShopSettings();
    if (row.reason == "too_slow") settings.speedFloor = {.bytesPerSecond = 2048, .windowMs = 500};
    // A session per row, so a speed floor set for the drip never reaches the other rows.
    Session session(std::move(settings));
    const SaveResult result =
        SaveFull("/n12/a.jpg", /*timeoutSeconds=*/1, SystemSaveCalls(), session);
    EXPECT_EQ(result.outcome, row.outcome);
    if (row.outcome == SaveOutcome::kFailed) {
      EXPECT_EQ(Why(result.reason), row.reason);
    }
    // A failed row must leave no file of the picture's name.
    EXPECT_EQ(testing::ReadWholeFile(Native("a.jpg")),
              row.outcome == SaveOutcome::kSaved ? pic : "<missing>");
    // No request line asked for a coding.
    for (const auto& r : ParseShopLog(Shop().Log())) {
      for (const auto& [name, value] : r.headers) EXPECT_NE(name, "Accept-Encoding") << value;
    }
  }
}

// Symbolic links are placed at each level the save walks through: the product folder, the last
// folder, and the picture's own name, both to an existing file outside and dangling.
TEST_F(SavePictureTest, NeverWritesThroughASymbolicLink) {
  TempFolder outside;
  ASSERT_TRUE(outside.ok());
  ASSERT_TRUE(testing::WriteWholeFile(outside.Native("victim.jpg"), "precious"));
  Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/a.jpg", "attack")}));
  struct Row {
    const char* name;
    std::string linkAt;  // under the base folder
    std::string target;
  };
  const Row rows[] = {
      {"product folder", "imgs/P", outside.native()},
      {"主图 folder", "imgs/P/主图", outside.native()},
      {"picture name to a file outside", "imgs/P/主图/a.jpg", outside.Native("victim.jpg")},
      {"dangling picture name", "imgs/P/主图/a.jpg", outside.Native("new.jpg")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Shop().Reset();
    Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/a.jpg", "attack")}));
    // Removes the tree under the base, so each row's link is the only odd entry.
    testing::RemoveAll(tmp_.Native("imgs"));
    const std::string link = tmp_.Native(row.linkAt);
    ASSERT_TRUE(testing::MakeFolders(link.substr(0, link.rfind('/'))));
    // The last argument tells MakeLink whether the target is a folder, since some systems make
    // folder and file links differently.
    ASSERT_TRUE(testing::MakeLink(link, row.target, testing::IsDirectory(row.target)));

    const SaveResult result = SaveFull("/n12/a.jpg");
#ifdef _WIN32
    if (testing::RunningUnderWine() && !testing::IsDirectory(row.target)) {
      // Wine shows a link to a file as that file: the save goes on, and its
      // rename replaces the link, never what it leads to.
      EXPECT_EQ(TreeOnDisk(outside.native()),
                (std::map<std::string, std::string>{{"victim.jpg", "precious"}}));
      continue;
    }
#endif
    EXPECT_EQ(result.outcome, SaveOutcome::kFailed);
    EXPECT_EQ(Why(result.reason), "symbolic_link");
    // Refused before the download; nothing outside changed.
    EXPECT_TRUE(RequestedPaths().empty());
    EXPECT_EQ(TreeOnDisk(outside.native()),
              (std::map<std::string, std::string>{{"victim.jpg", "precious"}}));
  }
}

TEST_F(SavePictureTest, FileSystemFailuresKeepTheOldFile) {
  const std::string pic = PictureBytes(7, 50000);
  struct Row {
    const char* name;
    testing::FileFaults faults;
    Failure reason;
    bool requested;  // whether the picture was downloaded before the failure
  };
  // createErrno makes creating the temporary file fail. That happens before the request, so those
  // rows ask for nothing. The other faults strike while writing or syncing the downloaded 50000
  // bytes, after the request.
  const Row rows[] = {
      {"folder not writable", {.createErrno = EACCES}, Failure(FailureCode::kNotWritable), false},
      {"read-only file system", {.createErrno = EROFS}, Failure(FailureCode::kNotWritable), false},
      {"disk full mid-picture",
       {.failWriteAfterBytes = 20000},
       Failure(FailureCode::kDiskFull),
       true},
      {"write error",
       {.failWriteAfterBytes = 100, .writeErrno = EIO},
       Failure(FailureCode::kWriteFailed, 0, std::strerror(EIO)),
       true},
      {"sync fails",
       {.syncErrno = EIO},
       Failure(FailureCode::kWriteFailed, 0, std::strerror(EIO)),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Shop().Reset();
    Shop().AddRoutes(Routes({Route("img.quorvel.example", "/n12/a.jpg", pic)}));
    ASSERT_TRUE(testing::MakeFolders(tmp_.native() + "/imgs/P/" + kMainUtf8));
    ASSERT_TRUE(testing::WriteWholeFile(Native("a.jpg"), "old picture"));
    const testing::FaultySaveCalls calls(row.faults);
    // timeoutSeconds 0 keeps the request's usual time-out; only the file calls are faulty.
    const SaveResult result = SaveFull("/n12/a.jpg", 0, calls);
    EXPECT_EQ(result.outcome, SaveOutcome::kFailed);
    EXPECT_EQ(result.reason, row.reason);
    EXPECT_EQ(RequestedPaths().size(), row.requested ? 1u : 0u);
    // The old file byte for byte, and no temporary file left.
    EXPECT_EQ(TreeOnDisk(tmp_.native() + "/imgs/P/" + kMainUtf8),
              (std::map<std::string, std::string>{{"a.jpg", "old picture"}}));
  }
}

}  // namespace
}  // namespace qv
