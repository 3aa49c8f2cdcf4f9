// One network loop for many transfers.
//
// A TransferEngine is a thread that owns one libcurl multi handle and
// drives every transfer handed to it (curl_transfer.h): the callers' threads
// only wait for their transfers to end. Transfers to one host so share its
// connections: over HTTP/2 they go as streams of one connection, over
// HTTP/1.1 each keeps a connection of its own, which the next transfer to
// the host reuses. A transfer that needs a new connection to a host waits
// for the one being opened to it when HTTP/2 is offered, so that it can join
// it once the server has chosen its protocol.
//
// At most maxConnections connections are open at once, idle ones included,
// and at most perHost of them to one host; for a new one beyond the limit
// libcurl closes the oldest idle one, or the transfer waits for one to be
// free. Once the limits are lowered, the idle connections are closed as
// soon as no transfer runs.
//
// While a TransferEngineScope lives, the requests of its thread that keep
// their connections (CurlTransfer::SetUseThreadMulti) run on the engine.
//
// Thread-safe.
#ifndef QV_WEB_TRANSFER_ENGINE_H_
#define QV_WEB_TRANSFER_ENGINE_H_

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

namespace curlnet {
class CurlTransfer;
}

class TransferEngine {
 public:
  TransferEngine(int maxConnections, int perHost);
  // Ends the thread and closes the connections. REQUIRES: no transfer runs.
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // Changes the most connections open at once, in all and to one host
  // (each at least 1).
  void SetMaxConnections(int count, int perHost);

  // For CurlTransfer. Hands a started transfer to the loop; false when the
  // engine could not take it.
  bool Add(curlnet::CurlTransfer* transfer);
  // Waits until transfer has ended or stop() returns true (checked with
  // the transfer's state at rest); in the latter case the transfer is
  // ended as aborted.
  void Wait(curlnet::CurlTransfer* transfer, const std::function<bool()>& stop);
  // Ends a transfer that has not ended, and waits until the loop has let
  // it go.
  void Cancel(curlnet::CurlTransfer* transfer);

 private:
  void Loop();
  // With mu_ held: the arrivals attached, the limits applied, one step of
  // libcurl's work, the ended transfers finished.
  void Turn();
  // With mu_ held: ends transfer with code (a CURLcode) and tells its
  // waiting thread.
  static void Finish(curlnet::CurlTransfer* transfer, int code);
  // With mu_ held: a new multi handle (CURLM*) with the engine's options,
  // or null; the limits are set on it at the next turn.
  void* NewMulti();
  // With mu_ held: wakes the loop from its poll.
  void WakeUp();

  void* multi_ = nullptr;  // CURLM*, replaced by the loop under mu_

  std::mutex mu_;
  std::vector<curlnet::CurlTransfer*> arriving_;
  std::vector<curlnet::CurlTransfer*> running_;
  int maxConnections_;
  int perHost_;
  bool limitChanged_ = true;
  bool closeIdle_ = false;  // limits were lowered: close the idle connections
  bool ending_ = false;
  std::thread thread_;
};

// The calling thread's transfers run on engine while the scope lives (null:
// on their own). Scopes nest; the innermost wins.
class TransferEngineScope {
 public:
  explicit TransferEngineScope(TransferEngine* engine);
  ~TransferEngineScope();
  TransferEngineScope(const TransferEngineScope&) = delete;
  TransferEngineScope& operator=(const TransferEngineScope&) = delete;

 private:
  TransferEngine* previous_;
};

// The engine of the calling thread's transfers, or null.
TransferEngine* ThreadTransferEngine();

}  // namespace qv

#endif  // QV_WEB_TRANSFER_ENGINE_H_
