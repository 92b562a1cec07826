#include "screens/ui_manager.hpp"

#include <string>

#include "gameplay/game_manager.hpp"
#include "platform/audio_source.hpp"
#include "platform/log.hpp"

namespace arrowsong {

void UiManager::StopSong(const char* result) {
  Debug::Log(std::string("Song over: ") + result);
  if (GameManager* gm = GameManager::instance.get()) {
    if (gm->instMusic) gm->instMusic->Stop();
    if (gm->voices) gm->voices->Stop();
  }
}

void UiManager::ShowWinPanel() { StopSong("win"); }
void UiManager::ShowLosePanel() { StopSong("lose"); }

void UiManager::StartGame() {
  if (mainPanel) mainPanel->SetActive(false);
  if (gamePlayPanel) gamePlayPanel->SetActive(true);
  if (GameManager* gm = GameManager::instance.get()) gm->StartGame();
  isClaimedDone = false;
}

void UiManager::ShowLoadFailed() {
  if (loadFailedPanel) loadFailedPanel->SetActive(true);
}

}  // namespace arrowsong
