/*
 * Registers a backdrop and an opponent template for each week below kStageWeeks, then one template
 * each for the player and the companion. A template is a callback that adds components to the root
 * object it is handed. The three character kinds share one helper and differ only in their
 * animator controller.
 */
#include "scenes/stage_templates.hpp"

#include "art/art.hpp"
#include "content/resource_paths.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/sprite.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

constexpr int kBackdropOrder = -100;
constexpr int kCharacterOrder = -50;

void Character(GameObject& root, std::shared_ptr<const AnimatorController> controller) {
  root.AddComponent<SpriteRenderer>()->sortingOrder = kCharacterOrder;
  root.AddComponent<Animator>()->controller = std::move(controller);
}

}  // namespace

void RegisterStageTemplates() {
  for (int week = 0; week < kStageWeeks; ++week) {
    // The week is captured by value, so the callback does not depend on the loop variable.
    Resources::RegisterTemplate(paths::Backdrop(week), [week](GameObject& root) {
      auto* sr = root.AddComponent<SpriteRenderer>();
      sr->sprite = art::Backdrop(week);
      sr->sortingOrder = kBackdropOrder;
    });
    Resources::RegisterTemplate(paths::Opponent(week),
                                [week](GameObject& root) { Character(root, art::Opponent(week)); });
  }
  Resources::RegisterTemplate(paths::kPlayerBf,
                              [](GameObject& root) { Character(root, art::PlayerCharacter()); });
  Resources::RegisterTemplate(paths::kPlayerGf,
                              [](GameObject& root) { Character(root, art::Companion()); });
}

}  // namespace arrowsong
