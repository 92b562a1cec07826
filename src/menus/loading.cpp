/*
 * Builds the hidden loading panel and gives the scenes one way to show or hide an object that must
 * exist. The Loading component and the free helpers both go through ShowObject and HideObject, so
 * a missing reference stops with its name in the error.
 */
#include "menus/loading.hpp"

#include <stdexcept>
#include <string>

#include "art/art.hpp"
#include "menus/menu_widgets.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/prewarm.hpp"

namespace arrowsong {

// SetActive is called on a real change of state alone, so showing an object that is already shown
// leaves it untouched.
void ShowObject(const Ref<GameObject>& obj, const char* what) {
  if (!obj) throw std::logic_error(std::string(what) + " is not set");
  if (!obj->activeSelf()) obj->SetActive(true);
}

void HideObject(const Ref<GameObject>& obj, const char* what) {
  if (!obj) throw std::logic_error(std::string(what) + " is not set");
  if (obj->activeSelf()) obj->SetActive(false);
}

GameObject* BuildLoadingPanel(Scene& s, Transform* canvas) {
  GameObject* loading =
      MakeImage(s, canvas, "LoadingPanel", {0.5f, 0.5f}, {0, 0}, {0, 0}, art::LoadingPanel());
  loading->AddComponent<CoverParent>();
  // The picture carries the word; the disc above it turns while the song loads.
  GameObject* spinner =
      MakeImage(s, &loading->transform, "Spinner", {0.5f, 0.5f}, {0, -20}, {120, 120}, nullptr);
  spinner->GetComponent<Image>()->raycastTarget = false;
  spinner->AddComponent<Animator>()->controller = art::LoadingSpinner();
  // Nothing below it takes a key while the song loads.
  loading->AddComponent<FocusScope>();
  loading->SetActive(false);
  // The controller sits on an object of its own, outside the panel, because the panel itself
  // starts inactive.
  s.CreateObject("Loading")->AddComponent<Loading>()->loadingPanel = loading;
  return loading;
}

void PaintStageAhead(GameObject* holder, int week) {
  if (!holder) return;
  // One PicturesAhead per holder: a second call replaces the week's pictures instead of adding
  // another component.
  auto* ahead = holder->GetComponent<PicturesAhead>();
  if (!ahead) ahead = holder->AddComponent<PicturesAhead>();
  ahead->animations = art::StagePictures(week);
}

void Loading::ShowLoadingPanel() { ShowObject(loadingPanel, "loadingPanel"); }
void Loading::CloseLoadigPanel() { HideObject(loadingPanel, "loadingPanel"); }

}  // namespace arrowsong
