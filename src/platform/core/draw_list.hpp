#pragma once
// The frame as the back ends draw it: one walk of the loaded scenes (the world's sprites and trails
// by sorting order, then every canvas's widgets) handed to a back end as an ordered run of draw
// commands. The walk decides everything a player sees (order, culling, tints, slices, fills,
// masks); a back end only carries the commands out on its device, so the window and the browser
// draw the same frame.
//
// Commands are in screen pixels counted from the top-left corner, y down, as windows and canvases
// count them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

struct AnimatorController;
class Camera;
class Canvas;
class GameObject;
class Slider;
class SpriteAsset;
class SpriteRenderer;
class TrailRenderer;

// A back end's handle for a picture on its device; 0: the picture cannot be drawn.
using DrawTexture = uintptr_t;

// Whole pixels, from the top-left corner.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const PixelRect&) const = default;
};

struct TrailVertex {
  Vec2 at;
  Color color;
};

struct DrawCommand {
  enum class Kind {
    Clear,     // the whole screen in `color`
    Fill,      // `rect` in `color`
    Sprite,    // `texture` whole into `rect`, tinted, turned `angle` about `pivot`, flipped
    Image,     // the `source` pixels of `texture` into `rect`, tinted, turned `angle` about
               // `rect`'s corner plus `pivot`
    Trail,     // `ribbon` (two vertices a point, oldest first) and its round `cap`
    Text,      // `text` laid out in `rect` (see below)
    PushClip,  // cut what follows to `clip`, until the matching PopClip
    PopClip,   // back to `clip` (`clipped`) or to no cut at all
  };
  Kind kind = Kind::Fill;
  Color color;  // the tint, fill or text colour
  Rect rect;    // x, y the top-left corner
  DrawTexture texture = 0;
  float angle = 0;  // degrees, clockwise on screen
  Vec2 pivot;       // Sprite: its centre on the screen; Image: from `rect`'s corner
  bool flipX = false, flipY = false;
  PixelRect source;  // Image: the part of the picture, pixels from its top-left
  // PushClip: the cut in force, already inside any cut around it (a mask off the screen or
  // outside its outer mask is a pixel off the screen). PopClip: the cut to go back to.
  PixelRect clip;
  bool clipped = false;  // PopClip: false when no cut is left
  // Text: the words, with lines breaking between words and the type (`pixels` tall at most)
  // shrunk until every word fits the box's width and the lines its height, aligned in the box
  // and centred upright. The fitting is the back end's: it measures with its own fonts.
  const std::string* text = nullptr;
  int pixels = 0;
  bool bold = false;
  TextAlign align = TextAlign::Center;
  // Trail: the ribbon's vertices, two a point (one each side), and the cap's: its centre first,
  // then its rim from one side of the tail round to the other, all in `color`.
  std::span<const TrailVertex> ribbon;
  std::span<const Vec2> cap;
};

// What a back end gives the walk: its handles for pictures and the commands' execution.
class DrawTarget {
 public:
  // The device's handle for a picture, made on first use; 0 when it cannot be drawn (an image
  // without a picture is then drawn as its colour).
  virtual DrawTexture TextureOf(const SpriteAsset& sprite) = 0;
  // An animation seen in the frame, so its other frames can be made ready before they show.
  virtual void Prewarm(const std::shared_ptr<const AnimatorController>& controller) = 0;
  // Called in drawing order. What a command points at lasts until the call returns.
  virtual void Draw(const DrawCommand& command) = 0;

 protected:
  ~DrawTarget() = default;
};

class DrawList {
 public:
  // The ring drawn round the control with the keyboard and pad focus.
  static constexpr Color kFocusMarkColor{1.0f, 0.84f, 0.1f, 1.0f};

  // Walks the loaded scenes and hands `target` this frame's commands, first to last.
  void Emit(DrawTarget& target);

 private:
  struct WorldItem {
    int order;
    SpriteRenderer* sprite;
    TrailRenderer* trail;
  };
  void EmitSprite(const Camera& cam, const SpriteRenderer& r);
  void EmitTrail(const Camera& cam, const TrailRenderer& trail);
  void AddTailCap(const TrailRenderer& trail, const Camera& cam);
  void EmitWidgets(GameObject* o);
  void EmitWidget(GameObject& o);
  void EmitSlider(GameObject& o, const Slider& slider, const Rect& rect);
  void EmitImage(const Image& img, Rect rect, Color color, float extraFill);
  void EmitSliced(DrawTexture t, const SpriteAsset& sprite, const Rect& dst, float scale,
                  Color color);
  void EmitText(const Text& text, const Rect& rect, Color color);
  void EmitFill(const Rect& rect, Color color);
  void EmitFocusMark(const Rect& rect);

  DrawTarget* target_ = nullptr;
  GameObject* marked_ = nullptr;  // the focused control this frame
  // Kept from frame to frame, so a frame allocates nothing once the scene has been seen.
  std::vector<WorldItem> world_;
  std::vector<Canvas*> canvases_;
  std::vector<Vec3> trailPoints_;
  std::vector<double> trailTimes_;
  std::vector<TrailVertex> ribbon_;
  std::vector<Vec2> cap_;
  std::vector<PixelRect> clips_;
};

}  // namespace arrowsong
