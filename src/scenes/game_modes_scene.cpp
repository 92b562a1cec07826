/*
 * Builds the screen that offers story mode and free play, along with a way back and a rating
 * button. All the buttons call one MenuManager, and the two mode buttons also pass it the image
 * that carries their press animation.
 */
#include "scenes/game_modes_scene.hpp"

#include "art/art.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_widgets.hpp"

namespace arrowsong {
namespace {

// A mode control with its own image, whose animation plays when the mode is chosen.
Button* MakeModeButton(Scene& s, Transform* parent, const char* name, const char* label, float y,
                       GameObject*& image) {
  // The height is given as an anchor fraction with no offset: 0.6 centres the button at 60% of the
  // canvas height, whatever the window's shape.
  Button* b =
      MakeButton(s, parent, name, label, {0.5f, y}, {0, 0}, {400, 140}, Color::Rgb(0x2f6fd6));
  image =
      MakeImage(s, &b->transform(), "Image", {0.5f, 0.5f}, {0, 0}, {0, 0}, nullptr, Color::Clear());
  image->GetComponent<RectTransform>()->Stretch();
  // The image covers the whole button and would otherwise take its presses.
  image->GetComponent<Image>()->raycastTarget = false;
  image->GetComponent<Image>()->type = Image::Type::Sliced;
  Animator* anim = image->AddComponent<Animator>();
  anim->controller = art::PressedControl();
  // Left enabled, the animation would run as soon as the scene opens.
  anim->SetEnabled(false);
  // The image was added after the label and would be drawn over it; moving the label last puts the
  // caption back on top.
  b->transform().Find("Label")->SetAsLastSibling();
  return b;
}

void BuildGameModesScene(Scene& s) {
  MenuManager* mm = MakeMenuManager(s);
  MakeBannerSpot(s);

  GameObject* canvas = MakeCanvas(s);
  Transform* c = &canvas->transform;
  MakeBackground(s, c, art::MenuBackground());
  MakeText(s, c, "Title", "CHOOSE A MODE", {0.5f, 0.85f}, {0, 0}, {500, 80}, 44)->bold = true;

  GameObject* storyImage = nullptr;
  GameObject* freeImage = nullptr;
  Button* story = MakeModeButton(s, c, "StoryMode", "STORY MODE", 0.6f, storyImage);
  story->onClick.Add(Binding(mm, &MenuManager::StartStoryMode, storyImage));
  // The left side of the arrow is evaluated before the arguments of Add, so freeImage is already
  // filled when the binding copies it.
  MakeModeButton(s, c, "FreePlay", "FREE PLAY", 0.4f, freeImage)
      ->onClick.Add(Binding(mm, &MenuManager::StartFreePlayMode, freeImage));
  Button* back =
      MakeButton(s, c, "BackButton", "BACK", {0, 1}, {90, -60}, {150, 70}, Color::Rgb(0x555555));
  back->onClick.Add(Binding(mm, &MenuManager::BackButton));
  auto* focus = canvas->AddComponent<FocusScope>();
  focus->MainIsFirstOf({Ref<Button>(story)});
  focus->BackIsClickOf(back);
  MakeButton(s, c, "RateButton", "RATE US", {0.5f, 0.2f}, {0, 0}, {240, 70}, Color::Rgb(0x6a4c93))
      ->onClick.Add(Binding(mm, &MenuManager::RateUsButton));

  // Created last so that it lies over every other widget.
  mm->panel = MakeTransitionPanel(s, c);
}

}  // namespace

void RegisterGameModesScene() { SceneManager::Register(kGameModesScene, BuildGameModesScene); }

}  // namespace arrowsong
