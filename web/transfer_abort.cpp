/*
 * Keeps each thread's abort flag pointer in a thread_local, so setting it on one thread never
 * touches another thread's transfers.
 */
#include "web/transfer_abort.h"

namespace qv {

namespace {

thread_local const std::atomic<bool>* tAbortFlag = nullptr;

}  // namespace

void SetThreadAbortFlag(const std::atomic<bool>* flag) { tAbortFlag = flag; }

bool ThreadAbortRequested() { return tAbortFlag != nullptr && tAbortFlag->load(); }

const std::atomic<bool>* ThreadAbortFlag() { return tAbortFlag; }

}  // namespace qv
