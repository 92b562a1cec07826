#pragma once
// The player's answer to the consent gate: agreed (ads may be chosen from what is known of them)
// or declined (general ads only). The gate asks once; the settings can change the answer later.
// Either way the ad service is told at once.

#include <optional>
#include <string_view>

namespace arrowsong::consent {

enum class Choice { NotAsked, Agreed, Declined };

// What the store says: declined when the refusal is stored, agreed when the gate was passed.
Choice Stored();
// Changes the answer: Agreed takes a stored refusal back, Declined stores it. The gate's own key
// and the coins are the gate's business (GDPRctrl); this is the settings' way.
void Set(Choice choice);
// Passes the stored answer to the ad service, when there is one.
void TellAdService();

// "agreed", "declined", "not asked yet".
std::string_view Name(Choice choice);
// "agree"/"agreed" or "decline"/"declined"; nothing for any other word.
std::optional<Choice> Parse(std::string_view word);

}  // namespace arrowsong::consent
