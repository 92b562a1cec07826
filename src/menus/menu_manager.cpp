/*
 * Handles the buttons of the title and mode-select screens, most of which end in a scene change.
 * The title start plays its feedback, waits and then loads directly. The two mode buttons share
 * StartMode for the feedback and LoadInBackground for a delayed, asynchronous load.
 */
#include "menus/menu_manager.hpp"

#include <stdexcept>

#include "platform/core/scene.hpp"
#include "standins/app_info.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {}  // namespace

void PlayClick(const Ref<AudioSource>& clickAudio) {
  if (!clickAudio) throw std::logic_error("clickAudio is not set");
  clickAudio->Play();
}

void MenuManager::StartGame() {
  textStartAnimC->Play(kStartTextClickState);
  PlayClick(clickAudio);
  StartRoutine(waitThenLoad());
}

// The delay gives the click sound and the text animation a second before the scene is replaced.
Routine MenuManager::waitThenLoad() {
  co_await Wait::Seconds(kTitleDelaySeconds);
  SceneManager::LoadScene(kGameModesScene);
}

// A null control or one without an Animator throws, so the calling handler never starts its load.
void MenuManager::StartMode(GameObject* img) {
  CountAndShowInterstitial();
  PlayClick(clickAudio);
  panel->SetEnabled(true);
  if (!img) throw std::invalid_argument("MenuManager: the pressed control has no image");
  Animator* anim = img->GetComponent<Animator>();
  if (!anim)
    throw std::invalid_argument("MenuManager: " + img->name + " has no animation controller");
  anim->SetEnabled(true);
}

void MenuManager::StartStoryMode(GameObject* img) {
  StartMode(img);
  StartRoutine(waitThenLoadStoryMode());
}

void MenuManager::StartFreePlayMode(GameObject* img) {
  StartMode(img);
  StartRoutine(waitThenLoadFreePlayMode());
}

Routine MenuManager::waitThenLoadStoryMode() { return LoadInBackground(kStoryModeScene); }
Routine MenuManager::waitThenLoadFreePlayMode() { return LoadInBackground(kFreePlayModeScene); }

// The name is taken by value so that it lives in the coroutine across the waits.
Routine MenuManager::LoadInBackground(std::string scene) {
  co_await Wait::Seconds(kModeDelaySeconds);
  auto load = SceneManager::LoadSceneAsync(scene);
  // Activation is held back until the loop sees progress reach 0.9; the loop then keeps polling
  // each frame until isDone.
  load->allowSceneActivation = false;
  while (!load->isDone) {
    if (load->progress >= kActivationProgress) load->allowSceneActivation = true;
    co_await Wait::NextFrame();
  }
}

void MenuManager::BackButton() { SceneManager::LoadScene(kMainScene); }

void MenuManager::RateUsButton() {
  const std::string address = kStorePagePrefix + AppInfo::identifier();
  if (!UrlOpener::Open(address))
    throw std::runtime_error("the store page address was refused: " + address);
}

void MenuManager::CountAndShowInterstitial() {
  if (countAds == 0)
    countAds = kAdsCountdown;
  else
    --countAds;
}

}  // namespace arrowsong
