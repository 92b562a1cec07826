/*
 * Supplies a bare title scene, a canvas with one bold text and no controls, for when the name has
 * no scene yet.
 */
#include "scenes/main_placeholder_scene.hpp"

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace arrowsong {

void RegisterMainPlaceholderScene() {
  // Checked first, so a title scene registered earlier keeps its place.
  if (SceneManager::IsRegistered(kMainSceneName)) return;
  SceneManager::Register(kMainSceneName, [](Scene& s) {
    GameObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    GameObject* title = s.CreateObject("Title", &canvas->transform);
    title->AddComponent<RectTransform>()->At({0.5f, 0.6f}, {0, 0}, {500, 120});
    Text* t = title->AddComponent<Text>();
    t->text = "Arrowsong";
    t->fontSize = 64;
    t->bold = true;
  });
}

}  // namespace arrowsong
