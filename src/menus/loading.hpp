#pragma once
// Shows and hides a loading panel.

#include "platform/core/object.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {

class Loading : public Component {
 public:
  Ref<GameObject> loadingPanel;

  void ShowLoadingPanel();
  void CloseLoadigPanel();
};

// The hidden full-screen loading panel (its picture and a turning disc) under `canvas`, and the
// Loading object that shows it.
// Returns the panel.
GameObject* BuildLoadingPanel(Scene& s, Transform* canvas);

// From now until the scene ends (while `holder` is active), the song's stage of `week` is painted
// a little each frame, so the song's first frame does not paint it all at once. Called as the
// player starts a song: the press and the loading panel's wait give it a second or more.
void PaintStageAhead(GameObject* holder, int week);

// Shows or hides an object; a missing one is an error of the scene.
void ShowObject(const Ref<GameObject>& obj, const char* what);
void HideObject(const Ref<GameObject>& obj, const char* what);

}  // namespace arrowsong
