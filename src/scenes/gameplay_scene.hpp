#pragma once
// The gameplay scene "Prototype_Protrait": one song's stage, lanes, controls and controllers.

#include <array>

namespace arrowsong {

inline constexpr const char* kGameplaySceneName = "Prototype_Protrait";

// The lane buttons, lane 0 left, 1 down, 2 up, 3 right: a finger (or the autoplay bot) presses
// these.
inline constexpr std::array<const char*, 4> kLaneButtonPaths = {
    "Canvas/GamePlayPanel/LaneButtons/Left", "Canvas/GamePlayPanel/LaneButtons/Down",
    "Canvas/GamePlayPanel/LaneButtons/Up", "Canvas/GamePlayPanel/LaneButtons/Right"};

// Registers the scene, the stage templates and the content loaders it needs.
void RegisterGameplay();

}  // namespace arrowsong
