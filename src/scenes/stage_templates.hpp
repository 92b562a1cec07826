#pragma once
// Object templates of the stage: each week's backdrop and opponent, the player and the companion.

namespace arrowsong {

// Weeks with a backdrop and an opponent template.
inline constexpr int kStageWeeks = 6;

void RegisterStageTemplates();

}  // namespace arrowsong
