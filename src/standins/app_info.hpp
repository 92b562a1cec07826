#pragma once
// The running application's identifier, as a store page or a push service knows it.

#include <string>

namespace arrowsong {

class AppInfo {
 public:
  static constexpr const char* kDefaultIdentifier = "com.arrowsong.game";
  static const std::string& identifier();
  static void SetIdentifier(const std::string& identifier);
};

}  // namespace arrowsong
