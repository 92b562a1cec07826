#include "menus/loading.hpp"

#include <stdexcept>
#include <string>

namespace arrowsong {

void ShowObject(const Ref<GameObject>& obj, const char* what) {
  if (!obj) throw std::logic_error(std::string(what) + " is not set");
  if (!obj->activeSelf()) obj->SetActive(true);
}

void HideObject(const Ref<GameObject>& obj, const char* what) {
  if (!obj) throw std::logic_error(std::string(what) + " is not set");
  if (obj->activeSelf()) obj->SetActive(false);
}

void Loading::ShowLoadingPanel() { ShowObject(loadingPanel, "loadingPanel"); }
void Loading::CloseLoadigPanel() { HideObject(loadingPanel, "loadingPanel"); }

}  // namespace arrowsong
