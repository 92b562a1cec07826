#include "menus/loading.hpp"

#include <stdexcept>
#include <string>

#include "art/art.hpp"
#include "menus/menu_widgets.hpp"

namespace arrowsong {

void ShowObject(const Ref<GameObject>& obj, const char* what) {
  if (!obj) throw std::logic_error(std::string(what) + " is not set");
  if (!obj->activeSelf()) obj->SetActive(true);
}

void HideObject(const Ref<GameObject>& obj, const char* what) {
  if (!obj) throw std::logic_error(std::string(what) + " is not set");
  if (obj->activeSelf()) obj->SetActive(false);
}

GameObject* BuildLoadingPanel(Scene& s, Transform* canvas) {
  GameObject* loading = MakeImage(s, canvas, "LoadingPanel", {0.5f, 0.5f}, {0, 0}, {0, 0},
                                  art::Panel(), Color::Rgb(0x101018));
  loading->GetComponent<RectTransform>()->Stretch();
  MakeText(s, &loading->transform, "Label", "LOADING...", {0.5f, 0.5f}, {0, 0}, {400, 80}, 44);
  loading->SetActive(false);
  s.CreateObject("Loading")->AddComponent<Loading>()->loadingPanel = loading;
  return loading;
}

void Loading::ShowLoadingPanel() { ShowObject(loadingPanel, "loadingPanel"); }
void Loading::CloseLoadigPanel() { HideObject(loadingPanel, "loadingPanel"); }

}  // namespace arrowsong
