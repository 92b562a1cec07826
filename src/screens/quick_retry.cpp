#include "screens/quick_retry.hpp"

#include "gameplay/game_manager.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/media/audio_source.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong {
namespace {
// A frame's rounding must not make a held key wait a frame longer than it was held.
constexpr double kHoldEpsilon = 1e-6;
}  // namespace

void QuickRetry::Update() {
  if (!Input::GetKey(Key::Retry)) {
    heldSince_ = -1;
    return;
  }
  // While the song plays or counts in again after a pause; not before it starts, not on the
  // pause panel (it has its own replay), not once the song has ended and its result is paid. The
  // hold counts from a press made while it may retry.
  const UiManager* screens = ui.get();
  if (!screens || !screens->CanPause()) {
    heldSince_ = -1;
    return;
  }
  if (Input::GetKeyDown(Key::Retry)) heldSince_ = Time::realtimeSinceStartup;
  if (heldSince_ < 0 || retrying_) return;
  if (Time::realtimeSinceStartup - heldSince_ + kHoldEpsilon < kHoldSeconds) return;
  retrying_ = true;
  // As the pause panel's replay leaves the song: time and sound running again for the next one.
  Time::timeScale = 1;
  AudioListener::SetVolume(1);
  AudioListener::SetPause(false);
  if (GameManager* gm = GameManager::instance.get()) {
    gm->stopGame = false;
    gm->gameStarted = false;
  }
  SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

}  // namespace arrowsong
