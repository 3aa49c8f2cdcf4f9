// The speed floor every HTTP transfer of a session (session.h) must keep.
//
// Once connected, a transfer that moves some bytes but fewer than
// bytesPerSecond * windowMs / 1000 (body bytes sent and received and header
// bytes received, together) in a window of windowMs fails as TransferError::kTooSlow, so a server
// that drips a byte a second cannot hold a download forever. A transfer that has stopped moving
// (nothing for half a window) is a stall, left to the no-progress time-out (kTimeout). Time spent
// paused while the reader does not read does not count.
#ifndef QV_WEB_TRANSFER_LIMITS_H_
#define QV_WEB_TRANSFER_LIMITS_H_

namespace qv {

struct SpeedFloor {
  int bytesPerSecond = 1024;  // 0 or less: no floor
  int windowMs = 15000;
};

}  // namespace qv

#endif  // QV_WEB_TRANSFER_LIMITS_H_
