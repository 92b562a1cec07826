/*
 * Records initialisation requests on one shared instance: every call is counted, refused ones too,
 * and a refused call leaves an earlier accepted id in place.
 */
#include "standins/push_service.hpp"

#include "platform/core/log.hpp"

namespace arrowsong {

PushService& PushService::Default() {
  static PushService service;
  return service;
}

void PushService::Initialize(const std::string& appId) {
  ++initializeCount_;
  if (appId.empty()) {
    Debug::LogWarning("Push service: no application id, not initialised");
    return;
  }
  initialized_ = true;
  appId_ = appId;
}

void PushService::Reset() { *this = PushService(); }

}  // namespace arrowsong
