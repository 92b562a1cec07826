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
  // Fill, Sprite, Image: every pixel drawn replaces the one under it (an opaque colour or picture,
  // not faded), so it may be drawn without blending and hides what is under it.
  bool opaque = false;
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

// Where a frame's pixels go.
struct DrawStats {
  int commands = 0;  // drawing commands (clips and the clear left out)
  int culled = 0;    // of them, dropped
  // Pixels the commands paint: the boxes round their shapes (a text's own box), on the screen
  // and inside their cuts.
  int64_t opaquePixels = 0;   // that replace what is under them
  int64_t blendedPixels = 0;  // that read the screen under them
  int64_t culledPixels = 0;   // of the commands dropped, counted in neither above
  int64_t screenPixels = 0;
  // Pixels painted per pixel of the screen.
  double overdraw() const {
    return screenPixels > 0 ? static_cast<double>(opaquePixels + blendedPixels) / screenPixels : 0;
  }
};

class DrawList {
 public:
  // The ring drawn round the control with the keyboard and pad focus.
  static constexpr Color kFocusMarkColor{1.0f, 0.84f, 0.1f, 1.0f};

  // Walks the loaded scenes and hands `target` this frame's commands, first to last, less those
  // nothing on the screen would show (see CullHidden).
  void Emit(DrawTarget& target);
  // Where the last frame's pixels went.
  const DrawStats& lastStats() const { return stats_; }
  // Hidden draws are dropped unless this is turned off (to compare frames drawn both ways).
  static void SetCulling(bool on);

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
  void Submit(const DrawCommand& cmd) { frame_.push_back(cmd); }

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
  // The frame, whole, before it goes to the target; a trail's points are kept apart from its
  // command until the frame is complete.
  struct TrailPoints {
    size_t command, ribbon, ribbonCount, cap, capCount;
  };
  std::vector<DrawCommand> frame_;
  std::vector<TrailVertex> frameRibbons_;
  std::vector<Vec2> frameCaps_;
  std::vector<TrailPoints> trails_;
  std::vector<bool> keep_;
  DrawStats stats_;
};

}  // namespace arrowsong
