/*
 * Holds the speed floor that SetSpeedFloor stores and CurrentSpeedFloor reads, as two atomics
 * starting from SpeedFloor's defaults of 1024 bytes per second over 15000 ms.
 */
#include "web/transfer_limits.h"

#include <atomic>

namespace qv {

namespace {

std::atomic<int> gFloorBytesPerSecond{SpeedFloor{}.bytesPerSecond};
std::atomic<int> gFloorWindowMs{SpeedFloor{}.windowMs};

}  // namespace

void SetSpeedFloor(SpeedFloor floor) {
  gFloorBytesPerSecond = floor.bytesPerSecond;
  gFloorWindowMs = floor.windowMs;
}

SpeedFloor CurrentSpeedFloor() { return {gFloorBytesPerSecond.load(), gFloorWindowMs.load()}; }

}  // namespace qv
