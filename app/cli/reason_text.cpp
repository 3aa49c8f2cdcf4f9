#include "app/cli/reason_text.h"

#include <utility>
#include <vector>

#include "app/cli/messages.h"
#include "app/workflow/failure_reason.h"
#include "app/workflow/save_picture.h"

namespace qv {
namespace {

// The workflow's wording of each reason, and the English of it.
using ReasonTable = std::vector<std::pair<std::string, const char*>>;

ReasonTable MakeTable() {
  ReasonTable table;
  const auto transfer = [&table](TransferError error, const char* english) {
    table.emplace_back(DescribeTransfer({.error = error}), english);
  };
  transfer(TransferError::kNone, N_("empty answer"));
  transfer(TransferError::kBadAddress, N_("bad address"));
  transfer(TransferError::kResolve, N_("host not found"));
  transfer(TransferError::kConnect, N_("cannot connect"));
  transfer(TransferError::kTimeout, N_("timed out"));
  transfer(TransferError::kTooSlow, N_("too slow"));
  transfer(TransferError::kReset, N_("connection reset"));
  transfer(TransferError::kTruncated, N_("answer cut short"));
  transfer(TransferError::kTls, N_("secure connection failed"));
  transfer(TransferError::kBadEncoding, N_("content encoding cannot be decoded"));
  transfer(TransferError::kTooManyRedirects, N_("too many redirects"));
  transfer(TransferError::kBodyRefused, N_("answer refused"));
  transfer(TransferError::kWriteFailed, N_("write failed"));
  transfer(TransferError::kAborted, N_("stopped"));
  transfer(TransferError::kOther, N_("request failed"));
  const auto save = [&table](SaveError error, const char* english) {
    table.emplace_back(DescribeSaveStatus({.error = error}), english);
  };
  save(SaveError::kNameNotAllowed, N_("file name not allowed"));
  save(SaveError::kSymbolicLink, N_("symbolic link in the path"));
  save(SaveError::kNotAFolder, N_("a file stands where a folder must be"));
  save(SaveError::kTargetIsFolder, N_("a folder of that name exists"));
  save(SaveError::kNotWritable, N_("folder not writable"));
  save(SaveError::kDiskFull, N_("disk full"));
  return table;
}

}  // namespace

std::string LocalReason(std::string_view reason) {
  static const ReasonTable table = MakeTable();
  for (const auto& [wording, english] : table) {
    if (reason == wording) return Tr(english);
  }
  // "写入失败：<strerror>": the system's text is in the user's language already.
  const std::string writeFailed = std::string(kReasonWriteFailed) + "：";
  if (reason.starts_with(writeFailed)) {
    return Format(Tr("write failed: %s"), std::string(reason.substr(writeFailed.size())).c_str());
  }
  return std::string(reason);
}

}  // namespace qv
