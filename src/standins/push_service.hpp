#pragma once
// The push-notification stand-in: a default instance initialised once with the application id.
// It registers nothing with any server; it records what the game asked for.

#include <string>

namespace arrowsong {

class PushService {
 public:
  static PushService& Default();

  // An empty id is refused with a warning, as the real service refuses it.
  void Initialize(const std::string& appId);
  bool initialized() const { return initialized_; }
  const std::string& appId() const { return appId_; }
  int initializeCount() const { return initializeCount_; }
  void Reset();

 private:
  PushService() = default;
  bool initialized_ = false;
  std::string appId_;
  int initializeCount_ = 0;
};

}  // namespace arrowsong
