// The rate-prompt stand-in: when its pop-up appears, what its controls do, and that its counters
// stay out of the game's keys.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "standins/app_info.hpp"
#include "standins/rate_prompt.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {

class RatePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    HarnessOptions o;
    o.installGame = false;
    h = std::make_unique<Harness>(std::move(o));
    SceneManager::Register("Plain", [](Scene& s) { s.CreateObject("Camera"); });
    h->engine().LoadSceneNow("Plain");
    RatePrompt::SetClock([this] { return today; });
  }
  void TearDown() override {
    h.reset();
    ResetSharedState(false);
  }
  // Counts one event and asks, as a won song does; true when the pop-up appeared.
  bool Win() {
    RatePrompt::LogEvent("win");
    const bool shown = RatePrompt::ShowRatePopupIfConditionsMet();
    EXPECT_EQ(shown, h->Find(RatePrompt::kPopupName) != nullptr);
    return shown;
  }
  void Dismiss(const char* control) {
    h->Click(std::string(RatePrompt::kPopupName) + "/Box/" + control);
    h->Frames(1);
    ASSERT_EQ(h->Find(RatePrompt::kPopupName), nullptr);
  }

  std::unique_ptr<Harness> h;
  int today = 20000;
};

TEST_F(RatePromptTest, ShowsOnTheThirdEventAndAtMostOnceEveryFewDays) {
  EXPECT_FALSE(Win());
  EXPECT_FALSE(Win());
  EXPECT_TRUE(Win());
  EXPECT_EQ(h->Get<Text>(std::string(RatePrompt::kPopupName) + "/Box/Question").text,
            "Enjoying the game?");
  Dismiss("Later");
  EXPECT_TRUE(UrlOpener::Opened().empty());

  // Enough events again, but too soon.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Win());
  today += RatePrompt::kDaysBetweenPrompts - 1;
  EXPECT_FALSE(Win());
  today += 1;
  EXPECT_TRUE(Win());
  // A second ask while it is up builds no second pop-up.
  RatePrompt::LogEvent("win");
  EXPECT_FALSE(RatePrompt::ShowRatePopupIfConditionsMet());
}

TEST_F(RatePromptTest, RateOpensTheStorePageAndThePromptNeverReturns) {
  for (int i = 0; i < RatePrompt::kEventsBeforePrompt; ++i) Win();
  ASSERT_NE(h->Find(RatePrompt::kPopupName), nullptr);
  Dismiss("Rate");
  ASSERT_EQ(UrlOpener::Opened().size(), 1u);
  EXPECT_EQ(UrlOpener::Opened()[0],
            std::string(RatePrompt::kStorePagePrefix) + AppInfo::identifier());
  today += 100;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(Win());
}

TEST_F(RatePromptTest, ItsCountersUseNoneOfTheGamesKeys) {
  for (int i = 0; i < RatePrompt::kEventsBeforePrompt; ++i) Win();
  Dismiss("Rate");
  const auto entries = Prefs::All();
  ASSERT_FALSE(entries.empty());
  for (const PrefEntry& e : entries) {
    EXPECT_EQ(e.key.rfind("ratePrompt.", 0), 0u) << e.key;
    for (std::string_view fixed : keys::kFixedKeys) EXPECT_NE(e.key, fixed);
  }
}

}  // namespace
}  // namespace arrowsong
