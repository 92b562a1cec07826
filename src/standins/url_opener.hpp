#pragma once
// Opens a web address in the player's browser. Only http and https addresses are opened, and the
// browser is started without a shell (the address is one argument of xdg-open), so an address
// can never run a command. Headless, addresses are recorded instead of opened.

#include <string>
#include <vector>

namespace arrowsong {

class UrlOpener {
 public:
  enum class Mode { Record, Launch };

  // Record (the default) keeps addresses in a list; Launch also starts the browser.
  static void SetMode(Mode mode);
  static Mode mode();

  // True when the address was accepted (recorded, and launched in Launch mode).
  static bool Open(const std::string& url);
  // http:// or https:// followed by a host, with no spaces or control characters.
  static bool IsWebAddress(const std::string& url);

  static const std::vector<std::string>& Opened();
  static void ClearRecord();
};

}  // namespace arrowsong
