#pragma once
// Building blocks the menu scenes share: canvas, labels, pictures, controls, the click sound, the
// menu music keeper and the transition cover.

#include <string>

#include "platform/core/animator.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

GameObject* MakeCanvas(Scene& s);
GameObject* MakeImage(Scene& s, Transform* parent, const std::string& name, Vec2 anchor,
                      Vec2 position, Vec2 size, Sprite sprite, Color color = Color::White());
// A full-screen picture behind a menu that takes no touches.
Image* MakeBackground(Scene& s, Transform* canvas, Sprite sprite);
Text* MakeText(Scene& s, Transform* parent, const std::string& name, const std::string& text,
               Vec2 anchor, Vec2 position, Vec2 size, int fontSize = 32);
// A control with a sliced face in the given tint and a "Label" child.
Button* MakeButton(Scene& s, Transform* parent, const std::string& name, const std::string& label,
                   Vec2 anchor, Vec2 position, Vec2 size, Color face = Color::Rgb(0x3a6ea5));
// A sliced backing panel that takes no touches.
GameObject* MakePanel(Scene& s, Transform* parent, const std::string& name, Vec2 anchor,
                      Vec2 position, Vec2 size, Color color = Color::White());
// A root "Banner" object whose "BannerCtrl" child shows the banner while the screen is open,
// switched on once the banner exists.
GameObject* MakeBannerSpot(Scene& s);
// A root "ClickAudio" object with the click sound.
AudioSource* MakeClickAudio(Scene& s);
// A root "AudioCntrl" object that plays the menu music and outlives the scene.
GameObject* MakeMenuMusic(Scene& s);
class MenuManager;
// The title and mode-select screens' controller, with the menu music and its click sound.
MenuManager* MakeMenuManager(Scene& s);
// A full-screen picture under `parent` whose animation controller starts disabled; enabling it
// plays the cover and fades the picture in. It never takes a press.
Animator* MakeTransitionPanel(Scene& s, Transform* parent);

// Keeps its object's Text naming the way the player plays: `byTouch` ("TAP TO START") while
// they play by touch (or, before any input, on a device with a touch screen), `byKeys` ("PRESS
// ENTER") with a keyboard, a pad or a mouse.
class PromptByWay : public Component {
 public:
  std::string byTouch, byKeys;
  void Awake() override { Update(); }
  void Update() override;
};

// Fades its object's Image in once the object's Animator is enabled.
class FadeInWhenAnimated : public Component {
 public:
  float seconds = 0.5f;
  void Update() override;

 private:
  float fade_ = 0;
};

}  // namespace arrowsong
