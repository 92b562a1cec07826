#include "platform/web/web_backend.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/prewarm.hpp"
#include "platform/core/sprite.hpp"

// The page side (web/arrowsong_web.js) owns the canvas; these are its drawing calls.
EM_JS(int, aw_layout, (), { return ArrowsongWeb.layout(); });
// The page's safe area in canvas pixels, from CSS env(safe-area-inset-*) on a probe element;
// false when the page has no probe.
EM_JS(int, aw_safe_insets, (float* out), {
  var probe = document.getElementById('safe-area');
  if (!probe) return 0;
  var style = getComputedStyle(probe), ratio = ArrowsongWeb.canvasRatio();
  var sides = [ 'left', 'bottom', 'right', 'top' ];
  for (var i = 0; i < 4; ++i)
    HEAPF32[(out >> 2) + i] = (parseFloat(style['padding-' + sides[i]]) || 0) * ratio;
  return 1;
});
EM_JS(void, aw_begin, (int r, int g, int b), { ArrowsongWeb.begin(r, g, b); });
EM_JS(int, aw_texture, (const uint32_t* argb, int w, int h),
      { return ArrowsongWeb.texture(argb, w, h); });
EM_JS(void, aw_drop_textures, (), { ArrowsongWeb.dropTextures(); });
EM_JS(void, aw_sprite,
      (int tex, int r, int g, int b, float a, float cx, float cy, float w, float h, float angle,
       int flipX, int flipY),
      { ArrowsongWeb.sprite(tex, r, g, b, a, cx, cy, w, h, angle, flipX, flipY); });
EM_JS(void, aw_image,
      (int tex, int r, int g, int b, float a, float sx, float sy, float sw, float sh, float x,
       float y, float w, float h, float angle, float pivotX, float pivotY),
      { ArrowsongWeb.image(tex, r, g, b, a, sx, sy, sw, sh, x, y, w, h, angle, pivotX, pivotY); });
EM_JS(void, aw_clip_push, (float x, float y, float w, float h),
      { ArrowsongWeb.clipPush(x, y, w, h); });
EM_JS(void, aw_clip_pop, (), { ArrowsongWeb.clipPop(); });
EM_JS(void, aw_polygon, (const float* xy, int count, int r, int g, int b, float a),
      { ArrowsongWeb.polygon(xy, count, r, g, b, a); });
EM_JS(void, aw_rect, (int r, int g, int b, float a, float x, float y, float w, float h),
      { ArrowsongWeb.rect(r, g, b, a, x, y, w, h); });
EM_JS(void, aw_text,
      (const char* text, int px, int bold, float x, float y, float w, float h, int align, int r,
       int g, int b, float a),
      { ArrowsongWeb.text(UTF8ToString(text), px, bold, x, y, w, h, align, r, g, b, a); });
EM_JS(void, aw_trail, (const float* verts, int count), { ArrowsongWeb.trail(verts, count); });
EM_JS(void, aw_poll_gamepads, (), { ArrowsongWeb.pollGamepads(); });

namespace arrowsong {
namespace {

// Far more than any scene shows; past it the cache starts over rather than grow without end.
constexpr size_t kMaxCachedTextures = 4096;
// The canvas turns by radians.
float Radians(float degrees) { return degrees * 3.14159265f / 180.0f; }

int Byte(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

class WebBackendImpl final : public WebBackend, private DrawTarget {
 public:
  WebBackendImpl() { UpdateScreenSize(); }
  ~WebBackendImpl() override { aw_drop_textures(); }

  // Pointer, key and visibility events arrive from the page as they happen (see the exports in
  // web_main.cpp); the gamepads are polled, since the Gamepad API has no button events.
  void PollEvents(Engine&) override {
    UpdateScreenSize();
    aw_poll_gamepads();
  }

  void Render(Engine&) override {
    drawList_.Emit(*this);
    prewarm_.MakeSome([] { return emscripten_get_now() / 1000.0; },
                      [this](const SpriteAsset& frame) { TextureOf(frame); });
  }

  // The page takes its own screenshots (the browser's); the engine has no pixels to read back.
  bool Screenshot(const std::filesystem::path&) override { return false; }

 private:
  void UpdateScreenSize() {
    const int packed = aw_layout();
    const int w = packed >> 16, h = packed & 0xffff;
    if (w > 0 && h > 0) {
      Screen::width = w;
      Screen::height = h;
    }
    float insets[4] = {};
    if (aw_safe_insets(insets))
      Screen::reportedSafeInsets = Insets{insets[0], insets[1], insets[2], insets[3]};
    else
      Screen::reportedSafeInsets.reset();
  }

  DrawTexture TextureOf(const SpriteAsset& sprite) override {
    auto it = textures_.find(sprite.id());
    if (it != textures_.end()) return it->second;
    if (textures_.size() >= kMaxCachedTextures) {
      aw_drop_textures();
      textures_.clear();
      prewarm_.Forget();
    }
    const Image32& img = sprite.pixels();
    int t = 0;
    if (img.width > 0 && img.height > 0 &&
        img.pixels.size() >= static_cast<size_t>(img.width) * img.height)
      t = aw_texture(img.pixels.data(), img.width, img.height);
    textures_[sprite.id()] = t;
    return t;
  }

  // Every frame of a controller is uploaded soon after it first appears, a few each frame (see
  // PrewarmQueue), so a character's first sing mid-song costs no frame and its first appearance
  // no long task.
  void Prewarm(const std::shared_ptr<const AnimatorController>& controller) override {
    prewarm_.Add(controller);
  }

  void Draw(const DrawCommand& c) override {
    using Kind = DrawCommand::Kind;
    const int tex = static_cast<int>(c.texture);
    const int r = Byte(c.color.r), g = Byte(c.color.g), b = Byte(c.color.b);
    switch (c.kind) {
      case Kind::Clear: aw_begin(r, g, b); break;
      case Kind::Fill:
        aw_rect(r, g, b, c.color.a, c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        break;
      case Kind::Sprite:
        aw_sprite(tex, r, g, b, c.color.a, c.pivot.x, c.pivot.y, c.rect.width, c.rect.height,
                  Radians(c.angle), c.flipX, c.flipY);
        break;
      case Kind::Image:
        aw_image(tex, r, g, b, c.color.a, static_cast<float>(c.source.x),
                 static_cast<float>(c.source.y), static_cast<float>(c.source.width),
                 static_cast<float>(c.source.height), c.rect.x, c.rect.y, c.rect.width,
                 c.rect.height, Radians(c.angle), c.pivot.x, c.pivot.y);
        break;
      case Kind::Trail: DrawTrail(c); break;
      case Kind::Text: {
        const int align = c.align == TextAlign::Left ? 0 : c.align == TextAlign::Right ? 2 : 1;
        aw_text(c.text->c_str(), c.pixels, c.bold, c.rect.x, c.rect.y, std::max(1.0f, c.rect.width),
                c.rect.height, align, r, g, b, c.color.a);
        break;
      }
      // The canvas's own clip stack intersects nested cuts and puts the outer one back.
      case Kind::PushClip:
        aw_clip_push(static_cast<float>(c.clip.x), static_cast<float>(c.clip.y),
                     static_cast<float>(c.clip.width), static_cast<float>(c.clip.height));
        break;
      case Kind::PopClip: aw_clip_pop(); break;
    }
  }

  // The page draws the ribbon quad by quad from two vertices a point (x, y, r, g, b, a), and the
  // cap as a polygon of its rim.
  void DrawTrail(const DrawCommand& c) {
    verts_.clear();
    for (const TrailVertex& v : c.ribbon)
      verts_.insert(verts_.end(),
                    {v.at.x, v.at.y, v.color.r * 255, v.color.g * 255, v.color.b * 255, v.color.a});
    aw_trail(verts_.data(), static_cast<int>(c.ribbon.size() / 2));
    if (c.cap.size() < 2) return;
    rim_.clear();
    for (size_t k = 1; k < c.cap.size(); ++k) rim_.insert(rim_.end(), {c.cap[k].x, c.cap[k].y});
    aw_polygon(rim_.data(), static_cast<int>(rim_.size() / 2), Byte(c.color.r), Byte(c.color.g),
               Byte(c.color.b), c.color.a);
  }

  std::unordered_map<uint64_t, int> textures_;
  PrewarmQueue prewarm_;
  DrawList drawList_;
  std::vector<float> verts_, rim_;
};

}  // namespace

std::unique_ptr<WebBackend> CreateWebBackend() { return std::make_unique<WebBackendImpl>(); }

}  // namespace arrowsong
