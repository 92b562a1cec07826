#pragma once
// The running application's identifier, as a store page or a push service knows it. Empty until
// the app sets its own.

#include <string>

namespace arrowsong {

class AppInfo {
 public:
  static const std::string& identifier();
  static void SetIdentifier(const std::string& identifier);
};

}  // namespace arrowsong
