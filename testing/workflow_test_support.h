// Shared pieces of the workflow tests: the local shop with every shop host
// led to it and a recording observer. Routes and folder listings come from
// testing/shop_routes.h.
#ifndef QV_TESTING_WORKFLOW_TEST_SUPPORT_H_
#define QV_TESTING_WORKFLOW_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/workflow/download_observer.h"
#include "regex/page_regex.h"
#include "testing/net.h"
#include "testing/shop_routes.h"
#include "testing/test_shop.h"
#include "web/session.h"

namespace qv::testing {

// A host whose requests connect to a loopback port where nothing listens.
inline constexpr char kDeadHost[] = "dead.quorvel.example";

// The shop of the test program, started on first use.
inline TestShop& Shop() {
  static TestShop* shop = [] {
    UnsetProxyVariables();
    return new TestShop();
  }();
  return *shop;
}

// The settings of a session whose every request on port 80 or 443 goes to
// Shop() (so no name is ever looked up, and no proxy is used), except those
// for kDeadHost; the shop's certificate is trusted.
inline SessionSettings ShopSettings() {
  TestShop& s = Shop();
  const std::string http = std::to_string(s.HttpPort());
  const std::string https = std::to_string(s.HttpsPort());
  const std::string dead = std::to_string(RefusingPort());
  return {.trust = {.checkCertificates = true, .extraAuthorities = s.CertPath()},
          .connectOverrides = {
              std::string(kDeadHost) + ":443:127.0.0.1:" + dead,
              std::string(kDeadHost) + ":80:127.0.0.1:" + dead,
              "item.quorvel.example:443:127.0.0.1:" + https,
              "img.quorvel.example:443:127.0.0.1:" + https,
              "d.quorvel.example:80:127.0.0.1:" + http,
              "cdn.quorvel.example:80:127.0.0.1:" + http,
              ":80:127.0.0.1:" + http,
              ":443:127.0.0.1:" + https,
          }};
}

// A session of ShopSettings(), for the tests of a program that share one.
inline Session& ShopSession() {
  static Session* session = new Session(ShopSettings());
  return *session;
}

// Makes PageRegex for a test suite (a leftover one is replaced).
inline void FreshPageRegex() {
  DestroyPageRegex();
  ConstructPageRegex();
}

// Makes a folder and its missing parents (a file-system path).
inline bool MakeFolders(const std::string& native) {
  std::error_code ec;
  std::filesystem::create_directories(FsPath(native), ec);
  return !ec && std::filesystem::is_directory(FsPath(native));
}

// Records every observer call in order, as one line each.
class RecordingObserver : public DownloadObserver {
 public:
  // Records the start of each picture as a call; every update also goes to
  // `updates`.
  void OnProgress(const DownloadProgress& p) override {
    updates.push_back(p);
    if (p.finished) return;
    progress.push_back(p);
    calls.push_back(std::string("progress ") +
                    (p.phase == DownloadPhase::kMainPictures ? "main " : "desc ") +
                    std::to_string(p.index) + "/" + std::to_string(p.count) + " " + p.fileName);
  }
  void OnPictureSaved(const PictureSaved& s) override { saved.push_back(s); }
  void OnPictureFailed(const PictureFailure& f) override { failures.push_back(f); }
  void OnPhaseEnded(const PhaseEnd& end) override { phaseEnds.push_back(end); }

  std::vector<std::string> calls;
  std::vector<PictureSaved> saved;
  std::vector<PictureFailure> failures;
  std::vector<DownloadProgress> progress;  // starts only
  std::vector<DownloadProgress> updates;
  std::vector<PhaseEnd> phaseEnds;
};

// A failure as the tests compare it: its code's name, and the status of an
// HTTP failure ("http_status 404", "timeout").
inline std::string Why(const Failure& failure) {
  std::string why = FailureCodeName(failure.code);
  if (failure.code == FailureCode::kHttpStatus) why += " " + std::to_string(failure.status);
  return why;
}

}  // namespace qv::testing

#endif  // QV_TESTING_WORKFLOW_TEST_SUPPORT_H_
