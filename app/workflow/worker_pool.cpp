/*
 * Runs submitted tasks first in, first out, on threads that start only when needed. Submit and
 * Allow call StartThreads under mu_, which adds a thread only while running plus queued tasks
 * outnumber the threads started, up to most_. Each thread makes the pool's abort flag its own and
 * takes tasks from the deque, releasing the lock while a task runs. running_ and tasks_ together
 * let Wait learn through idle_ when all is done. The destructor waits, sets ending_, wakes every
 * thread and joins them.
 */
#include "app/workflow/worker_pool.h"

#include <utility>

#include "web/transfer_abort.h"

namespace qv {

WorkerPool::WorkerPool(int threads, const std::atomic<bool>* abort)
    : most_(threads), abort_(abort) {}

WorkerPool::~WorkerPool() {
  Wait();
  {
    std::lock_guard<std::mutex> lock(mu_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    tasks_.push_back(std::move(task));
    StartThreads();
  }
  wake_.notify_one();
}

void WorkerPool::Allow(int threads) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Lowering is ignored: threads already started keep running until the pool ends.
    if (threads <= most_) return;
    most_ = threads;
    StartThreads();
  }
  wake_.notify_all();
}

void WorkerPool::StartThreads() {
  // A thread is started only when no started one is free for a task.
  while (running_ + static_cast<int>(tasks_.size()) > static_cast<int>(threads_.size()) &&
         static_cast<int>(threads_.size()) < most_) {
    threads_.emplace_back([this] { Work(abort_); });
  }
}

void WorkerPool::Wait() {
  std::unique_lock<std::mutex> lock(mu_);
  idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void WorkerPool::Work(const std::atomic<bool>* abort) {
  SetThreadAbortFlag(abort);
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty()) break;  // ending, and nothing left to run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    task();
    lock.lock();
    --running_;
    if (tasks_.empty() && running_ == 0) idle_.notify_all();
  }
  SetThreadAbortFlag(nullptr);
}

}  // namespace qv
