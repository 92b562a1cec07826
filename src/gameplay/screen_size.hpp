#pragma once
// The size of the main camera's view in world units, read afresh each time.

namespace arrowsong {

class ScreenSize {
 public:
  ScreenSize() = delete;
  static float GetScreenToWorldWidth();
  static float GetScreenToWorldHeight();
};

}  // namespace arrowsong
