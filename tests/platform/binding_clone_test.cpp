// A control cloned from a template calls into its own clone, not into the template.

#include <gtest/gtest.h>

#include "app/harness.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {
namespace {

// Checks what happens to a button's bindings when the object tree holding them is cloned. Card
// serves as a component both inside the template and outside it, and records which call arrived
// with which argument. The test clones the template, fires the clone's button, then destroys an
// argument and a target in turn and fires again after each.
class Card : public Component {
 public:
  GameObject* lastArgument = nullptr;
  Text* lastLabel = nullptr;
  int clicks = 0;
  void Pick(GameObject* o) { lastArgument = o; }
  void Name(Text* t) { lastLabel = t; }
  void Count() { ++clicks; }
};

TEST(BindingCloneTest, TargetsAndArgumentsInsideATemplateFollowTheClone) {
  HarnessOptions o;
  o.installGame = false;
  Harness h(std::move(o));
  SceneManager::Register("S", [](Scene&) {});
  h.engine().LoadSceneNow("S");

  Card* outside = GameObject::Create("Outside")->AddComponent<Card>();
  GameObject* card = GameObject::Create("Card");
  Card* own = card->AddComponent<Card>();
  GameObject* index = GameObject::Create("index", &card->transform);
  Text* label = GameObject::Create("Name", &card->transform)->AddComponent<Text>();
  Button* play = GameObject::Create("Play", &card->transform)->AddComponent<Button>();
  // Target and argument both sit under the card, so the clone's copy of this binding must swap
  // both for its own.
  play->onClick.Add(Binding(own, &Card::Pick, index));
  play->onClick.Add(Binding(outside, &Card::Name, label));
  play->onClick.Add(Binding(outside, &Card::Count));

  GameObject* clone = GameObject::Instantiate(*card, nullptr);
  clone->transform.Find("Play")->gameObject()->GetComponent<Button>()->onClick.Invoke();
  EXPECT_EQ(clone->GetComponent<Card>()->lastArgument,
            clone->transform.Find("index")->gameObject());
  EXPECT_EQ(own->lastArgument, nullptr) << "the template's own component is not called";
  EXPECT_EQ(outside->lastLabel, clone->transform.Find("Name")->gameObject()->GetComponent<Text>())
      << "a target outside the template stays; its argument follows the clone";
  EXPECT_EQ(outside->clicks, 1);

  // A destroyed argument arrives as null; a destroyed target is not called.
  GameObject::Destroy(clone->transform.Find("index")->gameObject());
  h.Frames(1);
  clone->transform.Find("Play")->gameObject()->GetComponent<Button>()->onClick.Invoke();
  EXPECT_EQ(clone->GetComponent<Card>()->lastArgument, nullptr);
  GameObject::Destroy(outside->gameObject());
  h.Frames(1);
  // The template's button fires here for the first time: its first binding must still hold the
  // original component and index, while the two aimed at the destroyed Card are skipped.
  play->onClick.Invoke();
  EXPECT_EQ(own->lastArgument, index);
}

}  // namespace
}  // namespace arrowsong
