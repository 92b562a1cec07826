#pragma once
// What a song needs of the panels over it: the score bar, the title, the layout points the lanes
// are placed under and the three ways a song can end on screen. The screens implement it, so the
// gameplay never includes them.

#include <array>

#include "gameplay/judgement.hpp"
#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class SongScreens : public Component {
 public:
  Ref<Slider> slider;
  Ref<Text> songName;
  // Screen points of the spawn row and of the receptor row, per lane (0 left, 1 down, 2 up,
  // 3 right).
  std::array<Ref<GameObject>, 4> spawnPoints;
  std::array<Ref<GameObject>, 4> receptorPoints;
  // Under the judgement pop-up: early or late and by how many milliseconds; and the combo.
  Ref<Text> judgementTiming;
  Ref<Text> comboCounter;

  // A counted judgement, as it is shown: the lanes' glow and burst, the error bar.
  virtual void ShowJudged(const Judgement& j) { (void)j; }
  virtual void ShowWinPanel() = 0;
  virtual void ShowLosePanel() = 0;
  virtual void ShowLoadFailed() = 0;
};

}  // namespace arrowsong
