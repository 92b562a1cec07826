#include "platform/web/web_backend.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"

// The page side (web/arrowsong_web.js) owns the canvas; these are its drawing calls.
EM_JS(int, aw_layout, (), { return ArrowsongWeb.layout(); });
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
// How much darker a held button is drawn (as on the desktop).
constexpr float kPressedShade = 0.7f;

int Byte(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

class WebBackendImpl final : public WebBackend {
 public:
  WebBackendImpl() { UpdateScreenSize(); }
  ~WebBackendImpl() override { aw_drop_textures(); }

  // Pointer, key and visibility events arrive from the page as they happen (see the exports in
  // web_main.cpp); the gamepads are polled, since the Gamepad API has no button events.
  void PollEvents(Engine&) override {
    UpdateScreenSize();
    aw_poll_gamepads();
  }

  void Render(Engine&) override { Draw(); }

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
  }

  int TextureOf(const SpriteAsset& sprite) {
    auto it = textures_.find(sprite.id());
    if (it != textures_.end()) return it->second;
    if (textures_.size() >= kMaxCachedTextures) {
      aw_drop_textures();
      textures_.clear();
      prewarmed_.clear();
    }
    const Image32& img = sprite.pixels();
    int t = 0;
    if (img.width > 0 && img.height > 0 &&
        img.pixels.size() >= static_cast<size_t>(img.width) * img.height)
      t = aw_texture(img.pixels.data(), img.width, img.height);
    textures_[sprite.id()] = t;
    return t;
  }

  void FillRect(const Rect& r, Color c) {
    aw_rect(Byte(c.r), Byte(c.g), Byte(c.b), c.a, r.x, Screen::height - r.y - r.height, r.width,
            r.height);
  }

  void Draw() {
    Camera* cam = Camera::main();
    const Color bg = cam ? cam->backgroundColor : Color::Black();
    aw_begin(Byte(bg.r), Byte(bg.g), Byte(bg.b));

    struct WorldItem {
      int order;
      size_t seq;
      SpriteRenderer* sprite;
      TrailRenderer* trail;
    };
    std::vector<WorldItem> world;
    std::vector<Canvas*> canvases;
    size_t seq = 0;
    SceneManager::ForEachLoadedObject([&](GameObject& o) {
      if (!o.activeInHierarchy()) return;
      if (auto* a = o.GetComponent<Animator>(); a && a->controller) Prewarm(a->controller);
      for (SpriteRenderer* s : o.GetComponents<SpriteRenderer>())
        if (s->enabled() && s->sprite) world.push_back({s->sortingOrder, seq++, s, nullptr});
      for (TrailRenderer* t : o.GetComponents<TrailRenderer>())
        if (t->enabled() && t->points().size() > 0)
          world.push_back({t->sortingOrder, seq++, nullptr, t});
      const Transform* parent = o.transform.parent();
      if (auto* c = o.GetComponent<Canvas>();
          c && c->enabled() && !(parent && parent->gameObject()->GetComponentInParent<Canvas>()))
        canvases.push_back(c);
    });
    if (cam) {
      std::stable_sort(world.begin(), world.end(),
                       [](const WorldItem& a, const WorldItem& b) { return a.order < b.order; });
      for (const WorldItem& item : world) {
        if (item.sprite)
          DrawSprite(*cam, *item.sprite);
        else
          DrawTrail(*cam, *item.trail);
      }
    }
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
      return a->sortingOrder < b->sortingOrder;
    });
    for (Canvas* c : canvases) DrawWidgets(c->gameObject());
  }

  // Every frame of a controller is uploaded when it first appears, so a character's first sing
  // mid-song costs no frame.
  void Prewarm(const std::shared_ptr<const AnimatorController>& controller) {
    if (!prewarmed_.insert(controller).second) return;
    for (const AnimationClip& clip : controller->states)
      for (const Sprite& frame : clip.frames)
        if (frame) TextureOf(*frame);
  }

  void DrawSprite(const Camera& cam, const SpriteRenderer& r) {
    const int t = TextureOf(*r.sprite);
    if (!t) return;
    const Vec2 size = r.sprite->size();
    const Vec3 scale = r.transform().lossyScale();
    const float ppu = cam.PixelsPerUnit();
    const float w = size.x * std::abs(scale.x) * ppu, h = size.y * std::abs(scale.y) * ppu;
    const Vec3 c = cam.WorldToScreenPoint(r.transform().position());
    const float reach = std::max(w, h);
    if (c.x + reach < 0 || c.x - reach > Screen::width || c.y + reach < 0 ||
        c.y - reach > Screen::height)
      return;
    // Our angles turn counter-clockwise with y up; the canvas turns clockwise with y down.
    const float angle = -r.transform().eulerAngles().z * 3.14159265f / 180.0f;
    aw_sprite(t, Byte(r.color.r), Byte(r.color.g), Byte(r.color.b), r.color.a, c.x,
              Screen::height - c.y, w, h, angle, r.flipX != (scale.x < 0), scale.y < 0);
  }

  // A ribbon of quads along the recorded path, as the desktop draws it: newest point the head,
  // oldest the tail, fading as it ages.
  void DrawTrail(const Camera& cam, const TrailRenderer& trail) {
    std::vector<Vec3> pts;
    std::vector<double> times;
    // Points closer than a pixel would pinch the ribbon; the newer of two such points stands for
    // both (as the desktop draws it).
    const float minGap = 1 / std::max(cam.PixelsPerUnit(), 1e-6f);
    auto add = [&](const Vec3& p, double t) {
      if (!pts.empty() && std::hypot(p.x - pts.back().x, p.y - pts.back().y) < minGap) {
        if (pts.size() > 1) {
          pts.back() = p;
          times.back() = t;
        }
        return;
      }
      pts.push_back(p);
      times.push_back(t);
    };
    for (const auto& p : trail.points()) add(p.position, p.time);
    add(trail.transform().position(), Time::time);
    if (pts.size() < 2 || trail.time <= 0) return;
    const float ppu = cam.PixelsPerUnit();
    std::vector<float> verts;  // per point: two vertices of x, y, r, g, b, a
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    for (size_t i = 0; i < pts.size(); ++i) {
      const float age =
          std::clamp(static_cast<float>((Time::time - times[i]) / trail.time), 0.0f, 1.0f);
      const float width = lerp(trail.startWidth, trail.endWidth, age) * ppu;
      const float col[4] = {lerp(trail.startColor.r, trail.endColor.r, age),
                            lerp(trail.startColor.g, trail.endColor.g, age),
                            lerp(trail.startColor.b, trail.endColor.b, age),
                            lerp(trail.startColor.a, trail.endColor.a, age)};
      const Vec3 s = cam.WorldToScreenPoint(pts[i]);
      const Vec3 other = cam.WorldToScreenPoint(i + 1 < pts.size() ? pts[i + 1] : pts[i - 1]);
      float dx = other.x - s.x, dy = other.y - s.y;
      if (i + 1 >= pts.size()) dx = -dx, dy = -dy;
      const float len = std::hypot(dx, dy);
      float nx = 0, ny = 0;
      if (len > 0) nx = -dy / len * width / 2, ny = dx / len * width / 2;
      for (const float side : {1.0f, -1.0f}) {
        verts.insert(verts.end(),
                     {std::round(s.x + side * nx), std::round(Screen::height - (s.y + side * ny)),
                      col[0] * 255, col[1] * 255, col[2] * 255, col[3]});
      }
    }
    aw_trail(verts.data(), static_cast<int>(pts.size()));
    if (trail.numCapVertices > 0) DrawTailCap(trail, cam, pts, times);
  }

  // A half disc on the oldest point, bulging away from the ribbon, in the tail's width and colour.
  void DrawTailCap(const TrailRenderer& trail, const Camera& cam, const std::vector<Vec3>& pts,
                   const std::vector<double>& times) {
    const Vec3 tail = cam.WorldToScreenPoint(pts[0]), next = cam.WorldToScreenPoint(pts[1]);
    float dx = tail.x - next.x, dy = tail.y - next.y;
    const float len = std::hypot(dx, dy);
    if (len <= 0) return;
    dx /= len, dy /= len;
    const float age =
        std::clamp(static_cast<float>((Time::time - times[0]) / trail.time), 0.0f, 1.0f);
    const float radius =
        (trail.startWidth + (trail.endWidth - trail.startWidth) * age) * cam.PixelsPerUnit() / 2;
    auto mix = [age](float a, float b) { return a + (b - a) * age; };
    const Color a = trail.startColor, b = trail.endColor;
    std::vector<float> xy;
    const int n = trail.numCapVertices + 1;
    for (int k = 0; k <= n; ++k) {
      const float t = static_cast<float>(k) / n * 3.14159265f;
      const float vx = -dy * std::cos(t) + dx * std::sin(t),
                  vy = dx * std::cos(t) + dy * std::sin(t);
      xy.push_back(std::round(tail.x + vx * radius));
      xy.push_back(std::round(Screen::height - (tail.y + vy * radius)));
    }
    aw_polygon(xy.data(), static_cast<int>(xy.size() / 2), Byte(mix(a.r, b.r)), Byte(mix(a.g, b.g)),
               Byte(mix(a.b, b.b)), mix(a.a, b.a));
  }

  void DrawWidgets(GameObject* o) {
    if (!o->activeInHierarchy()) return;
    DrawWidget(*o);
    auto* slider = o->GetComponent<Slider>();
    // A mask cuts its children to its rectangle, inside any mask above it (the canvas's clip
    // intersects nested clips by itself).
    auto* mask = o->GetComponent<RectMask>();
    auto* maskRect = o->GetComponent<RectTransform>();
    const bool masking = mask && mask->enabled() && maskRect;
    if (masking) {
      const Rect r = maskRect->ScreenRect();
      aw_clip_push(std::floor(r.x), std::floor(Screen::height - r.y - r.height), std::ceil(r.width),
                   std::ceil(r.height));
    }
    for (Transform* child : o->transform.children()) {
      if (slider && child->gameObject()->name == "Fill") continue;
      DrawWidgets(child->gameObject());
    }
    if (masking) aw_clip_pop();
  }

  void DrawWidget(GameObject& o) {
    auto* rt = o.GetComponent<RectTransform>();
    if (!rt) return;
    const Rect rect = rt->ScreenRect();
    const Button* button = o.GetComponent<Button>();
    if (!button)
      if (Transform* p = o.transform.parent()) button = p->gameObject()->GetComponent<Button>();
    const bool pressed = button && button->enabled() && button->pressed();
    const bool dimmed = button && !button->interactable;
    auto look = [&](Color c) {
      if (pressed) c = {c.r * kPressedShade, c.g * kPressedShade, c.b * kPressedShade, c.a};
      if (dimmed) c.a *= 0.5f;
      return c;
    };
    if (auto* slider = o.GetComponent<Slider>(); slider && slider->enabled()) {
      DrawSlider(o, *slider, rect);
      return;
    }
    for (Graphic* g : o.GetComponents<Graphic>()) {
      if (!g->enabled()) continue;
      if (auto* img = dynamic_cast<Image*>(g))
        DrawImage(*img, rect, look(img->color), 1);
      else if (auto* text = dynamic_cast<Text*>(g))
        DrawText(*text, rect, look(text->color));
    }
  }

  void DrawSlider(GameObject& o, const Slider& slider, const Rect& rect) {
    const float v = slider.normalizedValue();
    if (auto* back = o.GetComponent<Image>(); back && back->enabled())
      DrawImage(*back, rect, back->color, 1);
    else
      FillRect(rect, Color::Rgb(0x303040));
    GameObject* fill = nullptr;
    for (Transform* c : o.transform.children())
      if (c->gameObject()->name == "Fill" && c->gameObject()->activeSelf()) fill = c->gameObject();
    if (!fill) {
      FillRect({rect.x, rect.y, rect.width * v, rect.height}, Color::Rgb(0xe0e0e0));
      return;
    }
    auto* frt = fill->GetComponent<RectTransform>();
    auto* img = fill->GetComponent<Image>();
    const Rect fr = frt ? frt->ScreenRect() : rect;
    if (img && img->enabled()) DrawImage(*img, fr, img->color, v);
    for (Transform* c : fill->transform.children()) DrawWidgets(c->gameObject());
  }

  void DrawImage(const Image& img, Rect rect, Color color, float extraFill) {
    const float fill = std::clamp(img.fillAmount, 0.0f, 1.0f) * std::clamp(extraFill, 0.0f, 1.0f);
    if (fill <= 0 || color.a <= 0) return;
    const int t = img.sprite ? TextureOf(*img.sprite) : 0;
    if (!t) {
      FillRect({rect.x, rect.y, rect.width * fill, rect.height}, color);
      return;
    }
    if (img.preserveAspect && img.sprite->width > 0 && img.sprite->height > 0) {
      const float aspect = static_cast<float>(img.sprite->width) / img.sprite->height;
      const float w = std::min(rect.width, rect.height * aspect), h = w / aspect;
      rect = {rect.x + (rect.width - w) / 2, rect.y + (rect.height - h) / 2, w, h};
    }
    // Our angles turn counter-clockwise with y up; the canvas turns clockwise with y down.
    const float angle = -img.transform().eulerAngles().z;
    const float top = Screen::height - rect.y - rect.height;
    const int r = Byte(color.r), g = Byte(color.g), b = Byte(color.b);
    if (img.type == Image::Type::Sliced && img.sprite->border > 0 && fill >= 1 && angle == 0) {
      DrawSliced(t, *img.sprite, {rect.x, top, rect.width, rect.height},
                 std::abs(img.transform().lossyScale().x), r, g, b, color.a);
      return;
    }
    const float sw = std::max(1.0f, std::round(img.sprite->width * fill));
    // A turning picture turns about the centre of its whole rectangle.
    aw_image(t, r, g, b, color.a, 0, 0, sw, static_cast<float>(img.sprite->height), rect.x, top,
             rect.width * fill, rect.height, angle * 3.14159265f / 180.0f, rect.width / 2,
             rect.height / 2);
  }

  // Nine pieces, as the desktop draws them: the corners at the sprite's own size (times the canvas
  // scale), the edges stretched along one axis, the middle along both.
  void DrawSliced(int t, const SpriteAsset& sprite, const Rect& dst, float scale, int r, int g,
                  int b, float a) {
    const float rim = sprite.border;
    const float bx = std::min(rim * scale, dst.width / 2),
                by = std::min(rim * scale, dst.height / 2);
    const float sx[4] = {0, rim, sprite.width - rim, static_cast<float>(sprite.width)};
    const float sy[4] = {0, rim, sprite.height - rim, static_cast<float>(sprite.height)};
    const float dx[4] = {dst.x, dst.x + bx, dst.x + dst.width - bx, dst.x + dst.width};
    const float dy[4] = {dst.y, dst.y + by, dst.y + dst.height - by, dst.y + dst.height};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        const float sw = std::floor(sx[col + 1]) - std::floor(sx[col]);
        const float sh = std::floor(sy[row + 1]) - std::floor(sy[row]);
        const float w = dx[col + 1] - dx[col], h = dy[row + 1] - dy[row];
        if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) continue;
        aw_image(t, r, g, b, a, std::floor(sx[col]), std::floor(sy[row]), sw, sh, dx[col], dy[row],
                 w, h, 0, 0, 0);
      }
  }

  void DrawText(const Text& text, const Rect& rect, Color color) {
    if (text.text.empty() || color.a <= 0) return;
    const float scale = std::abs(text.transform().lossyScale().y);
    const int pixels = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
    const int align = text.alignment == TextAlign::Left    ? 0
                      : text.alignment == TextAlign::Right ? 2
                                                           : 1;
    aw_text(text.text.c_str(), pixels, text.bold, rect.x, Screen::height - rect.y - rect.height,
            std::max(1.0f, rect.width), rect.height, align, Byte(color.r), Byte(color.g),
            Byte(color.b), color.a);
  }

  std::unordered_map<uint64_t, int> textures_;
  std::set<std::shared_ptr<const AnimatorController>> prewarmed_;
};

}  // namespace

std::unique_ptr<WebBackend> CreateWebBackend() { return std::make_unique<WebBackendImpl>(); }

}  // namespace arrowsong
