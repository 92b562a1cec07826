#pragma once
// The title and mode-select screens: start, the two modes, back and the store page.

#include <string>

#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

inline constexpr const char* kMainScene = "Main";
inline constexpr const char* kGameModesScene = "GameModes";
inline constexpr const char* kStoryModeScene = "StoryMode";
inline constexpr const char* kFreePlayModeScene = "FreePlayMode";
inline constexpr const char* kGameplayScene = "Prototype_Protrait";

class MenuManager : public Component {
 public:
  static constexpr const char* kStartTextClickState = "mainmenutextclick";
  static constexpr float kTitleDelaySeconds = 1.0f;
  static constexpr float kModeDelaySeconds = 0.7f;
  static constexpr float kActivationProgress = 0.9f;
  static constexpr int kAdsCountdown = 3;
  // The store page is this prefix followed by the application identifier.
  static constexpr const char* kStorePagePrefix = "https://play.google.com/store/apps/details?id=";

  // Run-wide; counts down on every mode choice.
  static inline int countAds = 0;

  Ref<Animator> panel;
  Ref<AudioSource> clickAudio;
  Ref<Animator> textStartAnimC;

  void StartGame();
  void StartStoryMode(GameObject* img);
  void StartFreePlayMode(GameObject* img);
  void BackButton();
  void RateUsButton();
  void CountAndShowInterstitial();

  Routine waitThenLoad();
  Routine waitThenLoadStoryMode();
  Routine waitThenLoadFreePlayMode();

 private:
  void StartMode(GameObject* img);
  Routine LoadInBackground(std::string scene);
};

// Plays a click, if the source is set.
void PlayClick(const Ref<AudioSource>& clickAudio);

}  // namespace arrowsong
