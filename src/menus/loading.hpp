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

// While `panel` shows, the stage of `week` is painted behind it a little each frame, so the song's
// first frame does not paint it all at once.
void PaintStageBehind(GameObject* panel, int week);

// Shows or hides an object; a missing one is an error of the scene.
void ShowObject(const Ref<GameObject>& obj, const char* what);
void HideObject(const Ref<GameObject>& obj, const char* what);

}  // namespace arrowsong
