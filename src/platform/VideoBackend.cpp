/*
 * Turns a player state into a fixed upper-case word; a value outside the enumeration falls past
 * the switch to "UNKNOWN".
 */
#include "platform/VideoBackend.h"

namespace preflight {

const char* videoStateName(VideoState state) {
  switch (state) {
    case VideoState::Playing:
      return "PLAYING";
    case VideoState::Paused:
      return "PAUSED";
    case VideoState::Stopped:
      return "STOPPED";
    case VideoState::Completed:
      return "COMPLETED";
    case VideoState::Failed:
      return "FAILED";
  }
  return "UNKNOWN";
}

}  // namespace preflight
