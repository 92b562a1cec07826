#pragma once
// The gameplay screens controller: the score bar, the title label, the UI arrows the lanes are laid
// out under, and the entry points of the results and start panels.

#include "platform/object.hpp"
#include "platform/ui.hpp"

namespace arrowsong {

class UiManager : public Component {
 public:
  static constexpr const char* kLoadFailedText = "This song could not be loaded.";

  Ref<Slider> slider;
  Ref<Text> songName;
  Ref<GameObject> mainPanel;
  Ref<GameObject> gamePlayPanel;
  // Shown when the song's content fails during set-up.
  Ref<GameObject> loadFailedPanel;

  // Screen points of the spawn row and of the receptor row.
  Ref<GameObject> arrowLeft_ui, arrowDown_ui, arrowTop_ui, arrowRight_ui;
  Ref<GameObject> arrowLeft_ui_t, arrowDown_ui_t, arrowTop_ui_t, arrowRight_ui_t;

  bool isClaimedDone = false;

  // Until the results panels exist these record the result and stop the song.
  void ShowWinPanel();
  void ShowLosePanel();
  // The start panel's control: hides it and starts the song.
  void StartGame();
  void ShowLoadFailed();

 private:
  void StopSong(const char* result);
};

}  // namespace arrowsong
