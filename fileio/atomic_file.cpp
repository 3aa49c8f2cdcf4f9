// What AtomicFile does the same on every system; the file operations are in
// atomic_file_posix.cpp and atomic_file_win.cpp.
#include "fileio/atomic_file.h"

#include <errno.h>

#include <random>
#include <utility>

namespace qv {

// Each of the 12 random bytes picks one of 36 characters by remainder. For example, a byte of 40
// gives 40 % 36 = 4, which is 'e'.
std::string AtomicFile::TemporaryName() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char raw[12];
  if (!FillRandom(raw, sizeof raw)) {
    // No system source: a per-thread generator still keeps names apart.
    thread_local std::mt19937 fallback{std::random_device{}()};
    // The generator's 32-bit output is cut to its low byte.
    for (unsigned char& c : raw) c = static_cast<unsigned char>(fallback());
  }
  std::string name(kTemporaryNamePrefix);
  for (unsigned char c : raw) name += kChars[c % (sizeof kChars - 1)];
  return name;
}

AtomicFile::~AtomicFile() { Abandon(); }

// The members start at their defaults (idle, descriptors -1), so the Abandon inside the assignment
// finds nothing to remove.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    // Each member is taken with exchange, which leaves the source idle and empty; its destructor
    // then cannot remove the file this object now owns.
    state_ = std::exchange(other.state_, State::kIdle);
    calls_ = std::exchange(other.calls_, nullptr);
    dir_ = std::exchange(other.dir_, -1);
    file_ = std::exchange(other.file_, -1);
#ifdef _WIN32
    folder_ = std::exchange(other.folder_, {});
#endif
    name_ = std::exchange(other.name_, {});
    temp_ = std::exchange(other.temp_, {});
    bytes_ = std::exchange(other.bytes_, 0);
    device_ = std::exchange(other.device_, 0);
    error_ = std::exchange(other.error_, kSaveOk);
  }
  return *this;
}

SaveStatus AtomicFile::StartOver(const SafeFolder& folder, std::string_view name) {
  Abandon();
  // Abandon acts only in kOpen, so a kFailed object needs its state reset here before it can be
  // used again.
  state_ = State::kIdle;
  error_ = kSaveOk;
  bytes_ = 0;
  name_.clear();
  const SaveStatus status = CheckEntryName(name);
  if (!status.ok()) return status;
  return folder.is_open() ? kSaveOk : SaveStatusFromErrno(EBADF);
}

void AtomicFile::Abandon() {
  // A failed object already released its file in Fail, so only kOpen holds one.
  if (state_ != State::kOpen) return;
  Release(true);
  state_ = State::kIdle;
}

SaveStatus AtomicFile::Write(ByteView piece) {
  if (state_ == State::kFailed) return error_;
  if (state_ != State::kOpen) return SaveStatusFromErrno(EBADF);
  const SaveStatus written = calls_->Write(file_, piece.data(), piece.size(), &bytes_);
  // The first failure moves to kFailed, and every later Write returns that stored error.
  return written.ok() ? kSaveOk : Fail(written);
}

SaveStatus AtomicFile::SyncFileSystem() const {
  if (state_ == State::kFailed) return error_;
  if (state_ != State::kOpen) return SaveStatusFromErrno(EBADF);
  return calls_->SyncFileSystem(file_);
}

SaveStatus AtomicFile::Fail(SaveStatus status) {
  // The file is released before the state changes, so a failed object never holds a temporary
  // file.
  Release(true);
  error_ = status;
  state_ = State::kFailed;
  return status;
}

}  // namespace qv
