// Which addresses the URL opener accepts, and that headless it records instead of launching.

#include <gtest/gtest.h>

#include <string>

#include "../support/harnesses.hpp"
#include "platform/core/log.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {

// Checks the address filter on its own, then the opener that applies it. An address needs an http
// or https scheme in either case and a host, and spaces or line breaks rule it out. Accepted
// addresses land in a list the test can read, while refused ones leave only a log warning.
TEST(UrlOpenerTest, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses) {
  struct Case {
    std::string url;
    bool ok;
  };
  for (const Case& c :
       {Case{"https://arrowsong.example.com/privacy", true}, Case{"http://a.b", true},
        Case{"HTTPS://A.B/x?y=$(reboot)", true}, Case{"https://", false},
        Case{"https:///path", false}, Case{"ftp://a.b", false}, Case{"file:///etc/passwd", false},
        Case{"javascript:alert(1)", false}, Case{"https://a.b/ x", false},
        Case{"https://a.b/\nx", false}, Case{" https://a.b", false}, Case{"", false}}) {
    EXPECT_EQ(UrlOpener::IsWebAddress(c.url), c.ok) << c.url;
  }
}

TEST(UrlOpenerTest, RecordsAcceptedAddressesAndRefusesOthersWithAWarning) {
  ResetSharedState();
  // Stops the test here in any other mode, before Open could launch a browser.
  ASSERT_EQ(UrlOpener::mode(), UrlOpener::Mode::Record);
  EXPECT_TRUE(UrlOpener::Open("https://a.b/c"));
  EXPECT_FALSE(UrlOpener::Open("file:///etc/passwd"));
  EXPECT_EQ(UrlOpener::Opened(), std::vector<std::string>{"https://a.b/c"});
  EXPECT_TRUE(Debug::Contains("only http and https"));
  ResetSharedState(false);
}

}  // namespace
}  // namespace arrowsong
