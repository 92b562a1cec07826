#pragma once
// The quick retry: the retry key held a moment while a song plays starts that song again at once.
// It is the pause panel's replay without the panel and its wait: nothing is paid or charged, and
// story mode plays the same song of the week again.

#include "platform/core/object.hpp"

namespace arrowsong {

class UiManager;

class QuickRetry : public Component {
 public:
  // Long enough that a brush of the key does not throw a song away.
  static constexpr double kHoldSeconds = 0.3;

  Ref<UiManager> ui;

  void Update() override;

 private:
  // When the key went down, real time; negative while it is up, or while it has been held since
  // before the song could be retried.
  double heldSince_ = -1;
  bool retrying_ = false;
};

}  // namespace arrowsong
