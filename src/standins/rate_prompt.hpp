#pragma once
// The rate-prompt stand-in: counts the app's custom events and, when its own conditions are met,
// shows a small "Enjoying the game?" pop-up whose rate control opens the app's store page.
//
// Conditions: at least kEventsBeforePrompt events counted since the pop-up last appeared, at least
// kDaysBetweenPrompts days since then, and never again once the player chose to rate. Its counters
// live in the save store under keys of its own ("ratePrompt." ...), none of which the game uses.

#include <functional>
#include <string>

#include "platform/core/object.hpp"

namespace arrowsong {

class RatePrompt {
 public:
  static constexpr const char* kQuestion = "Enjoying the game?";
  static constexpr const char* kRateLabel = "Rate";
  static constexpr const char* kLaterLabel = "Later";
  static constexpr const char* kStorePagePrefix = "https://play.google.com/store/apps/details?id=";
  static constexpr int kEventsBeforePrompt = 3;
  static constexpr int kDaysBetweenPrompts = 3;

  static constexpr const char* kEventCountKey = "ratePrompt.events";
  static constexpr const char* kEventKeyPrefix = "ratePrompt.event.";
  static constexpr const char* kLastShownDayKey = "ratePrompt.lastShownDay";
  static constexpr const char* kShownCountKey = "ratePrompt.shown";
  static constexpr const char* kRatedKey = "ratePrompt.rated";
  // The pop-up's object in the active scene while it is shown.
  static constexpr const char* kPopupName = "RatePrompt";

  // Counts one event, in the total and under its own name.
  static void LogEvent(const std::string& name);
  // Shows the pop-up in the active scene when the conditions hold; true when it was shown.
  static bool ShowRatePopupIfConditionsMet();
  static bool ConditionsMet();

  // Days since the epoch; the wall clock unless a test sets another (nullptr restores it).
  static void SetClock(std::function<int()> today);
  static int Today();
};

// The pop-up's controls.
class RatePromptPopup : public Component {
 public:
  void Rate();
  void Later();
};

}  // namespace arrowsong
