/*
 * Builds the objects the menu scenes are put together from, each function creating an object in
 * the given scene and returning it or its main component. Panels, backgrounds and buttons start
 * from MakeImage and then change what differs, such as slicing or touch handling. Two small
 * components act every frame afterwards: one keeps a prompt in step with the input in use, the
 * other fades a cover in once its Animator is enabled.
 */
#include "menus/menu_widgets.hpp"

#include <algorithm>

#include "art/art.hpp"
#include "menus/audio_control.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_sounds.hpp"
#include "platform/core/input.hpp"
#include "platform/core/time.hpp"
#include "services/banner_manager.hpp"

namespace arrowsong {

GameObject* MakeCanvas(Scene& s) {
  GameObject* canvas = s.CreateObject("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  return canvas;
}

GameObject* MakeImage(Scene& s, Transform* parent, const std::string& name, Vec2 anchor,
                      Vec2 position, Vec2 size, Sprite sprite, Color color) {
  GameObject* o = s.CreateObject(name, parent);
  o->AddComponent<RectTransform>()->At(anchor, position, size);
  Image* img = o->AddComponent<Image>();
  img->sprite = std::move(sprite);
  img->color = color;
  return o;
}

Image* MakeBackground(Scene& s, Transform* canvas, Sprite sprite) {
  // The size of zero is a placeholder, since CoverParent does the sizing.
  GameObject* bg =
      MakeImage(s, canvas, "Background", {0.5f, 0.5f}, {0, 0}, {0, 0}, std::move(sprite));
  // Fills a window of any shape, cut rather than stretched.
  bg->AddComponent<CoverParent>();
  Image* img = bg->GetComponent<Image>();
  img->raycastTarget = false;
  return img;
}

Text* MakeText(Scene& s, Transform* parent, const std::string& name, const std::string& text,
               Vec2 anchor, Vec2 position, Vec2 size, int fontSize) {
  GameObject* o = s.CreateObject(name, parent);
  o->AddComponent<RectTransform>()->At(anchor, position, size);
  Text* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  return t;
}

Button* MakeButton(Scene& s, Transform* parent, const std::string& name, const std::string& label,
                   Vec2 anchor, Vec2 position, Vec2 size, Color face) {
  GameObject* o = MakeImage(s, parent, name, anchor, position, size, art::ButtonFace(), face);
  o->GetComponent<Image>()->type = Image::Type::Sliced;
  // The child's name matters: callers find "Label" under the button to change its font size or
  // margins. It is stretched over the face, so the caption follows the button's size.
  GameObject* text = s.CreateObject("Label", &o->transform);
  text->AddComponent<RectTransform>()->Stretch();
  Text* t = text->AddComponent<Text>();
  t->text = label;
  t->fontSize = 28;
  t->bold = true;
  return o->AddComponent<Button>();
}

GameObject* MakePanel(Scene& s, Transform* parent, const std::string& name, Vec2 anchor,
                      Vec2 position, Vec2 size, Color color) {
  GameObject* o = MakeImage(s, parent, name, anchor, position, size, art::Panel(), color);
  Image* img = o->GetComponent<Image>();
  img->type = Image::Type::Sliced;
  // Panels lie behind other widgets, so presses pass through them.
  img->raycastTarget = false;
  return o;
}

GameObject* MakeBannerSpot(Scene& s) {
  GameObject* spot = s.CreateObject("Banner");
  spot->AddComponent<BannerWhenReady>();
  GameObject* ctrl = s.CreateObject("BannerCtrl", &spot->transform);
  ctrl->AddComponent<BannerCtrl>();
  // The control starts switched off while its parent stays active, so BannerWhenReady on the
  // parent can still run and switch it on.
  ctrl->SetActive(false);
  return spot;
}

AudioSource* MakeClickAudio(Scene& s) {
  AudioSource* a = s.CreateObject("ClickAudio")->AddComponent<AudioSource>();
  a->clip = MenuClickClip();
  return a;
}

GameObject* MakeMenuMusic(Scene& s) {
  GameObject* o = s.CreateObject("AudioCntrl");
  // The tag marks this object as the menus' music, under the name AudioControl defines for it.
  o->tag = AudioControl::kMenuMusicTag;
  AudioSource* music = o->AddComponent<AudioSource>();
  music->clip = MenuMusicClip();
  music->loop = true;
  // Made to the songs' loudness: at full volume the menus and the songs sound alike.
  music->volume = 1.0f;
  music->group = AudioGroup::Music;
  o->AddComponent<AudioControl>();
  return o;
}

Animator* MakeTransitionPanel(Scene& s, Transform* parent) {
  GameObject* o = s.CreateObject("Panel", parent);
  o->AddComponent<RectTransform>()->Stretch();
  Image* img = o->AddComponent<Image>();
  // Fully clear until the fade starts, so the cover is unseen while its Animator is disabled.
  // FadeInWhenAnimated watches that same Animator, so a scene needs to enable just the one
  // component to start both.
  img->color = Color::Clear();
  img->raycastTarget = false;
  Animator* anim = o->AddComponent<Animator>();
  anim->controller = art::TransitionPanel();
  anim->SetEnabled(false);
  o->AddComponent<FadeInWhenAnimated>();
  return anim;
}

// Set again each frame, so the prompt changes as soon as the player moves from touch to keys or
// back.
void PromptByWay::Update() {
  if (auto* t = GetComponent<Text>()) t->text = Input::PlayingByTouch() ? byTouch : byKeys;
}

void FadeInWhenAnimated::Update() {
  auto* anim = GetComponent<Animator>();
  auto* img = GetComponent<Image>();
  if (!anim || !img || !anim->enabled()) return;
  // With the default half second, a frame of 0.05 seconds adds 0.1, so the cover is full after
  // about ten frames and then stays at 1. The floor of 0.01 keeps a duration of zero from dividing
  // by zero.
  fade_ = std::min(1.0f, fade_ + Time::deltaTime / std::max(seconds, 0.01f));
  img->color = {1, 1, 1, fade_};
}

// The music object is made along with the controller but not linked to it; the click source is, as
// the controller plays it.
MenuManager* MakeMenuManager(Scene& s) {
  MakeMenuMusic(s);
  AudioSource* click = MakeClickAudio(s);
  MenuManager* mm = s.CreateObject("MenuManager")->AddComponent<MenuManager>();
  mm->clickAudio = click;
  return mm;
}

}  // namespace arrowsong
