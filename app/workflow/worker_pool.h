// A small set of threads that runs tasks in the order they are given; a
// thread starts when a task finds none free, up to the most given.
//
// The pictures of a product download on these threads; every thread watches
// the download's abort flag for its transfers (web/transfer_abort.h). At
// most as many transfers run at once as there are threads, fewer while the
// download's window is narrowed (request_throttle.h); the transfers of all
// the threads run on the download's engine (web/transfer_engine.h), so a
// connection one thread's picture used serves the next picture of any.
//
// Submit and Wait may be called from one thread (the workflow's); tasks run
// on the pool's threads. Destroying the pool waits for the tasks given so
// far, then ends the threads.
#ifndef QV_APP_WORKFLOW_WORKER_POOL_H_
#define QV_APP_WORKFLOW_WORKER_POOL_H_

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

class WorkerPool {
 public:
  // At most threads threads. REQUIRES: threads >= 1. abort may be null.
  WorkerPool(int threads, const std::atomic<bool>* abort);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Submit(std::function<void()> task);
  // Lets up to threads threads run (when more than so far), starting those
  // that tasks already given wait for.
  void Allow(int threads);
  // Returns once every task given so far has run.
  void Wait();

 private:
  void Work(const std::atomic<bool>* abort);
  // Starts threads for the tasks no started thread is free for, up to
  // most_. REQUIRES: mu_ held.
  void StartThreads();

  std::mutex mu_;
  std::condition_variable wake_;  // a task arrived, or the pool ends
  std::condition_variable idle_;  // a task finished
  std::deque<std::function<void()>> tasks_;
  int running_ = 0;
  bool ending_ = false;
  int most_;
  const std::atomic<bool>* const abort_;
  std::vector<std::thread> threads_;
};

}  // namespace qv

#endif  // QV_APP_WORKFLOW_WORKER_POOL_H_
