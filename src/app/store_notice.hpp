#pragma once
// The line that tells the player their progress is not being saved: a strip at the top of the
// screen, over every scene, shown once per run for a few seconds when the save store is found
// unwritable (a read-only data directory at the start, a full disk in the middle of a song).

namespace arrowsong {

class GameObject;

inline constexpr const char* kStoreNoticeObject = "StoreNotice";
inline constexpr const char* kStoreNoticeText = "PROGRESS CANNOT BE SAVED";
inline constexpr double kStoreNoticeSeconds = 6.0;

// Builds the notice's object, kept across scene loads, on the running engine.
GameObject* BuildStoreNotice();
// Has every run of the game (headless and in a window) build the notice at its start.
void RegisterStoreNotice();

}  // namespace arrowsong
