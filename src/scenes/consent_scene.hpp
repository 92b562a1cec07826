#pragma once
// The first scene of a run: the consent gate, the ad service hub with its placements (kept across
// scene loads) and the push start-up.

namespace arrowsong {

inline constexpr const char* kConsentSceneName = "Consent";

// Registers the consent scene, and a plain "Main" until the title scene is registered.
void RegisterConsentScene();

}  // namespace arrowsong
