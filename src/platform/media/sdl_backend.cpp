#include "platform/media/sdl_backend.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/sdl_gamepads.hpp"

namespace arrowsong {
namespace {

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Far more than any scene shows; past it the cache starts over rather than grow without end.
constexpr size_t kMaxCachedTextures = 4096;
constexpr size_t kMaxCachedTexts = 512;
// What a frame may spend painting animation frames ahead of their first use.
constexpr double kPrewarmSecondsPerFrame = 0.002;
// How much darker a held button is drawn.
constexpr float kPressedShade = 0.7f;
// Type is never shrunk below this to make a label fit.
constexpr int kMinTextPixels = 8;

Uint8 Byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Keys reach the input layer by the names a player reads on them ("Left", "D", "Keypad Enter"),
// which the bindings turn into lanes.
std::string KeyName(SDL_Keycode k) {
  const char* name = SDL_GetKeyName(k);
  return name ? name : "";
}

// Each finger is its own pointer; the mouse is pointer 0.
int64_t FingerPointer(SDL_FingerID finger) { return static_cast<int64_t>(finger) + 1; }

// SDL's milliseconds truncate its own monotonic reading, so the monotonic clock minus them is
// smallest when read just as a millisecond starts: the least offset of the last few seconds is
// the true one (a slow drift between the two clocks is followed). An event stamped n happened
// within millisecond n, taken at its middle.
struct TicksCalibration {
  static constexpr double kWindowSeconds = 2;
  static constexpr double kRestartSeconds = 0.005;
  double windowStart = -1e9;
  double previousBest = std::numeric_limits<double>::infinity();
  double currentBest = std::numeric_limits<double>::infinity();
  double Offset() {
    const double now = MonotonicSeconds();
    const double offset = now - static_cast<double>(SDL_GetTicks64()) / 1000.0;
    // Far above the best: SDL started its clock again (a new session), so start over.
    if (offset > std::min(previousBest, currentBest) + kRestartSeconds)
      previousBest = currentBest = std::numeric_limits<double>::infinity();
    if (now - windowStart > kWindowSeconds) {
      previousBest = currentBest;
      currentBest = std::numeric_limits<double>::infinity();
      windowStart = now;
    }
    currentBest = std::min(currentBest, offset);
    return std::min(previousBest, currentBest);
  }
};

class SdlBackendImpl final : public SdlBackend {
 public:
  explicit SdlBackendImpl(const WindowOptions& options) {
    // The software renderer draws straight into the window's own pixels; without this SDL would
    // bring up a GL context just to show them.
    if (options.software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(std::string("no display could be opened: ") + SDL_GetError());
    videoStarted_ = true;
    try {
      Open(options);
    } catch (...) {
      Close();
      throw;
    }
  }
  ~SdlBackendImpl() override { Close(); }

  std::string RendererName() const override {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name) return "unknown";
    return info.name;
  }
  bool IsFullscreen() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }
  void SetFullscreen(bool on) override {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    UpdateScreenSize();
  }

  void SetWindowSize(int width, int height) override { SDL_SetWindowSize(window_, width, height); }
  void SetVsync(bool on) override {
    if (SDL_RenderSetVSync(renderer_, on ? 1 : 0) != 0)
      Debug::LogWarning(std::string("vsync could not be changed: ") + SDL_GetError());
  }

  void PumpEvents() override {
    SdlEventStamp(SDL_GetTicks());
    SDL_PumpEvents();
  }

  void PollEvents(Engine& engine) override {
    SdlEventStamp(SDL_GetTicks());  // keeps the calibration fresh
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: engine.RequestQuit(); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          if (e.key.repeat) break;
          const std::string name = KeyName(e.key.keysym.sym);
          if (name.empty()) break;
          const bool down = e.type == SDL_KEYDOWN;
          if (e.key.keysym.sym == SDLK_F11 && down) SetFullscreen(!IsFullscreen());
          Input::QueueControl(name, down, SdlEventStamp(e.key.timestamp));
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          // Touches arrive as finger events; SDL's mouse copies of them would press twice.
          if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
          mouseHeld_ = e.type == SDL_MOUSEBUTTONDOWN;
          Input::QueuePointer(mouseHeld_, FromWindow(e.button.x, e.button.y), Input::kMouse,
                              SdlEventStamp(e.button.timestamp));
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          Input::MovePointer(FromWindow(e.motion.x, e.motion.y));
          if (mouseHeld_)
            Input::QueuePointerMove(Input::kMouse, FromWindow(e.motion.x, e.motion.y));
          break;
        case SDL_MOUSEWHEEL: Input::QueueScroll(static_cast<float>(e.wheel.y)); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
          Input::QueuePointer(e.type == SDL_FINGERDOWN,
                              {e.tfinger.x * Screen::width, (1 - e.tfinger.y) * Screen::height},
                              FingerPointer(e.tfinger.fingerId),
                              SdlEventStamp(e.tfinger.timestamp));
          break;
        case SDL_FINGERMOTION:
          Input::QueuePointerMove(
              FingerPointer(e.tfinger.fingerId),
              {e.tfinger.x * Screen::width, (1 - e.tfinger.y) * Screen::height});
          break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED: UpdateScreenSize(); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
              if (onFocusChanged) {
                const bool focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                Engine::Guard(nullptr, "focus", [&] { onFocusChanged(focused); });
              }
              break;
            default: break;
          }
          break;
        default:
          if (gamepads_) gamepads_->Handle(e);
          break;
      }
    }
  }

  void SetShowFrameRate(bool on) override { showFps_ = on; }
  bool showFrameRate() const override { return showFps_; }

  void Render(Engine&) override {
    CountFrame();
    Draw();
    if (showFps_) DrawFrameRate();
    // Presses made while this frame was worked out get their stamps now, not after the present.
    PumpEvents();
    present_.called = MonotonicSeconds();
    SDL_RenderPresent(renderer_);
    present_.returned = MonotonicSeconds();
    drawn_ = true;
  }
  PresentTiming lastPresent() const override { return present_; }
  double RefreshSeconds() const override {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      return 1.0 / mode.refresh_rate;
    return 1.0 / 60.0;
  }

  bool Screenshot(const std::filesystem::path& file) override {
    if (!drawn_) return false;
    // After a present the back buffer is undefined; drawing the same state again gives the frame.
    Draw();
    if (showFps_) DrawFrameRate();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels,
                                   s->pitch) == 0;
    if (ok) {
      // Screenshots are opaque pictures of the screen.
      auto* px = static_cast<Uint32*>(s->pixels);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[y * (s->pitch / 4) + x] |= 0xff000000u;
      ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    }
    if (!ok) Debug::LogWarning("screenshot " + file.string() + " failed: " + SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
  }

 private:
  void Open(const WindowOptions& o) {
    if (o.software) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               o.width, o.height, flags);
    if (!window_)
      throw std::runtime_error(std::string("no window could be opened: ") + SDL_GetError());
    const Uint32 vsync = o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    if (!o.software) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_)
      throw std::runtime_error(std::string("no renderer could be made: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (TTF_Init() != 0)
      throw std::runtime_error(std::string("the font engine failed: ") + TTF_GetError());
    ttfStarted_ = true;
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0)
      throw std::runtime_error(std::string("PNG support failed: ") + IMG_GetError());
    imgStarted_ = true;
    UpdateScreenSize();
    gamepads_ = std::make_unique<SdlGamepads>();
  }

  void Close() {
    gamepads_.reset();
    for (auto& [id, t] : textures_) SDL_DestroyTexture(t);
    textures_.clear();
    opaque_.clear();
    ClearTexts();
    for (auto& [key, f] : fonts_) TTF_CloseFont(f);
    fonts_.clear();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    if (imgStarted_) IMG_Quit();
    if (ttfStarted_) TTF_Quit();
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // SDL's own start-up state (D-Bus, hints) goes only with SDL_Quit, once nothing else runs.
    if (videoStarted_ && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    imgStarted_ = ttfStarted_ = videoStarted_ = false;
  }

  void ClearTexts() {
    for (auto& [key, t] : texts_) SDL_DestroyTexture(t.texture);
    texts_.clear();
  }

  // The renderer's pixels may outnumber the window's points (high DPI).
  void UpdateScreenSize() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w > 0 && h > 0) {
      Screen::width = w;
      Screen::height = h;
    }
  }

  Vec2 FromWindow(int x, int y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = ww > 0 ? static_cast<float>(Screen::width) / ww : 1;
    const float sy = wh > 0 ? static_cast<float>(Screen::height) / wh : 1;
    return {(x + 0.5f) * sx, Screen::height - (y + 0.5f) * sy};
  }

  // Screen points count from the bottom, SDL's pixels from the top.
  SDL_FRect ToSdl(const Rect& r) const {
    return {r.x, Screen::height - r.y - r.height, r.width, r.height};
  }

  SDL_Texture* TextureOf(const SpriteAsset& sprite) {
    auto it = textures_.find(sprite.id());
    if (it != textures_.end()) return it->second;
    if (textures_.size() >= kMaxCachedTextures) {
      for (auto& [id, t] : textures_) SDL_DestroyTexture(t);
      textures_.clear();
      opaque_.clear();
      prewarmed_.clear();
    }
    const Image32& img = sprite.pixels();
    SDL_Texture* t = nullptr;
    if (img.width > 0 && img.height > 0 &&
        img.pixels.size() >= static_cast<size_t>(img.width) * img.height) {
      t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                            img.width, img.height);
      if (t) {
        SDL_UpdateTexture(t, nullptr, img.pixels.data(), img.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        // Pictures are drawn at many sizes; nearest-pixel scaling would stair-step their rims.
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        // An opaque picture (a backdrop) is copied, not blended: far cheaper in software.
        if (std::all_of(img.pixels.begin(), img.pixels.end(),
                        [](uint32_t p) { return (p >> 24) == 0xff; }))
          opaque_.insert(t);
      }
    }
    textures_[sprite.id()] = t;
    return t;
  }

  void Tint(SDL_Texture* t, Color c) {
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
    if (opaque_.count(t))
      SDL_SetTextureBlendMode(t, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  }

  void FillRect(const Rect& r, Color c) {
    SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
    const SDL_FRect f = ToSdl(r);
    SDL_RenderFillRectF(renderer_, &f);
  }

  void Draw() {
    Camera* cam = Camera::main();
    const Color bg = cam ? cam->backgroundColor : Color::Black();
    SDL_SetRenderDrawColor(renderer_, Byte(bg.r), Byte(bg.g), Byte(bg.b), 255);
    SDL_RenderClear(renderer_);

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
      // A nested canvas is drawn as part of its parent's widgets.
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
    PrewarmSome();
  }

  // Every frame of a controller is painted and uploaded soon after it first appears, a few each
  // frame within a small budget: painting a stage's characters whole took one frame 70 ms, and a
  // character's first sing mid-song should cost no frame either. What a frame draws is painted
  // when it is drawn, so the order never shows.
  void Prewarm(const std::shared_ptr<const AnimatorController>& controller) {
    if (!prewarmed_.insert(controller).second) return;
    for (const AnimationClip& clip : controller->states)
      for (const Sprite& frame : clip.frames)
        if (frame) prewarmQueue_.push_back(frame);
  }

  void PrewarmSome() {
    if (prewarmQueue_.empty()) return;
    const double until = MonotonicSeconds() + kPrewarmSecondsPerFrame;
    do {
      TextureOf(*prewarmQueue_.front());
      prewarmQueue_.pop_front();
    } while (!prewarmQueue_.empty() && MonotonicSeconds() < until);
  }

  void DrawSprite(const Camera& cam, const SpriteRenderer& r) {
    SDL_Texture* t = TextureOf(*r.sprite);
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
    const SDL_FRect dst{c.x - w / 2, Screen::height - c.y - h / 2, w, h};
    Tint(t, r.color);
    int flip = SDL_FLIP_NONE;
    if (r.flipX != (scale.x < 0)) flip |= SDL_FLIP_HORIZONTAL;
    if (scale.y < 0) flip |= SDL_FLIP_VERTICAL;
    // Our angles turn counter-clockwise with y up; SDL's turn clockwise with y down.
    const double angle = -r.transform().eulerAngles().z;
    SDL_RenderCopyExF(renderer_, t, nullptr, &dst, angle, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
  }

  // A ribbon of quads along the recorded path: the newest point is the head (start width and
  // colour), the oldest the tail, fading as it ages.
  void DrawTrail(const Camera& cam, const TrailRenderer& trail) {
    std::vector<Vec3> pts;
    std::vector<double> times;
    // Points closer than a pixel (frames in which the object did not move) would pinch the
    // ribbon into dark seams; the newer of two such points stands for both.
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
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    for (size_t i = 0; i < pts.size(); ++i) {
      const float age =
          std::clamp(static_cast<float>((Time::time - times[i]) / trail.time), 0.0f, 1.0f);
      const float width = lerp(trail.startWidth, trail.endWidth, age) * ppu;
      const Color col{lerp(trail.startColor.r, trail.endColor.r, age),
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
      const SDL_Color sc{Byte(col.r), Byte(col.g), Byte(col.b), Byte(col.a)};
      // Whole-pixel corners: the software rasteriser leaves seams between strips whose shared
      // edge falls between pixel centres.
      verts.push_back(
          {{std::round(s.x + nx), std::round(Screen::height - (s.y + ny))}, sc, {0, 0}});
      verts.push_back(
          {{std::round(s.x - nx), std::round(Screen::height - (s.y - ny))}, sc, {0, 0}});
      if (i > 0) {
        const int b = static_cast<int>(2 * i);
        indices.insert(indices.end(), {b - 2, b - 1, b, b - 1, b + 1, b});
      }
    }
    if (trail.numCapVertices > 0) AddTailCap(trail, cam, pts, times, verts, indices);
    SDL_RenderGeometry(renderer_, nullptr, verts.data(), static_cast<int>(verts.size()),
                       indices.data(), static_cast<int>(indices.size()));
  }

  // A half disc on the oldest point, bulging away from the ribbon, in the tail's width and colour.
  void AddTailCap(const TrailRenderer& trail, const Camera& cam, const std::vector<Vec3>& pts,
                  const std::vector<double>& times, std::vector<SDL_Vertex>& verts,
                  std::vector<int>& indices) {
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
    const SDL_Color sc{Byte(mix(a.r, b.r)), Byte(mix(a.g, b.g)), Byte(mix(a.b, b.b)),
                       Byte(mix(a.a, b.a))};
    const int centre = static_cast<int>(verts.size());
    // Rounded like the ribbon's corners, so the cap meets the ribbon without a seam.
    verts.push_back({{std::round(tail.x), std::round(Screen::height - tail.y)}, sc, {0, 0}});
    const int n = trail.numCapVertices + 1;
    for (int k = 0; k <= n; ++k) {
      const float t = static_cast<float>(k) / n * 3.14159265f;
      // From one side of the ribbon, round the end, to the other side.
      const float vx = -dy * std::cos(t) + dx * std::sin(t),
                  vy = dx * std::cos(t) + dy * std::sin(t);
      verts.push_back(
          {{std::round(tail.x + vx * radius), std::round(Screen::height - (tail.y + vy * radius))},
           sc,
           {0, 0}});
      if (k > 0) indices.insert(indices.end(), {centre, centre + k, centre + k + 1});
    }
  }

  void DrawWidgets(GameObject* o) {
    if (!o->activeInHierarchy()) return;
    DrawWidget(*o);
    auto* slider = o->GetComponent<Slider>();
    // A mask cuts its children to its rectangle, inside any mask above it.
    const bool clipped = SDL_RenderIsClipEnabled(renderer_);
    SDL_Rect outer{};
    if (clipped) SDL_RenderGetClipRect(renderer_, &outer);
    auto* mask = o->GetComponent<RectMask>();
    auto* maskRect = o->GetComponent<RectTransform>();
    const bool masking = mask && mask->enabled() && maskRect;
    if (masking) {
      const SDL_FRect f = ToSdl(maskRect->ScreenRect());
      SDL_Rect r{static_cast<int>(std::floor(f.x)), static_cast<int>(std::floor(f.y)),
                 static_cast<int>(std::ceil(f.w)), static_cast<int>(std::ceil(f.h))};
      if (clipped && !SDL_IntersectRect(&r, &outer, &r)) r = {0, 0, 0, 0};
      // An empty clip would switch clipping off; a one-pixel one off the screen hides all.
      if (r.w <= 0 || r.h <= 0) r = {-2, -2, 1, 1};
      SDL_RenderSetClipRect(renderer_, &r);
    }
    for (Transform* child : o->transform.children()) {
      // A slider's fill child is drawn by the slider, cut to its value.
      if (slider && child->gameObject()->name == "Fill") continue;
      DrawWidgets(child->gameObject());
    }
    if (masking) SDL_RenderSetClipRect(renderer_, clipped ? &outer : nullptr);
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
    SDL_Texture* t = img.sprite ? TextureOf(*img.sprite) : nullptr;
    if (!t) {
      FillRect({rect.x, rect.y, rect.width * fill, rect.height}, color);
      return;
    }
    if (img.preserveAspect && img.sprite->width > 0 && img.sprite->height > 0) {
      const float aspect = static_cast<float>(img.sprite->width) / img.sprite->height;
      const float w = std::min(rect.width, rect.height * aspect), h = w / aspect;
      rect = {rect.x + (rect.width - w) / 2, rect.y + (rect.height - h) / 2, w, h};
    }
    Tint(t, color);
    // Our angles turn counter-clockwise with y up; SDL's turn clockwise with y down.
    const double angle = -img.transform().eulerAngles().z;
    if (img.type == Image::Type::Sliced && img.sprite->border > 0 && fill >= 1 && angle == 0) {
      DrawSliced(t, *img.sprite, ToSdl(rect), std::abs(img.transform().lossyScale().x));
      return;
    }
    const SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(img.sprite->width * fill))),
                       img.sprite->height};
    SDL_FRect dst = ToSdl(rect);
    dst.w *= fill;
    if (angle == 0) {
      SDL_RenderCopyF(renderer_, t, &src, &dst);
      return;
    }
    // A turning picture turns about the centre of its whole rectangle.
    const SDL_FPoint centre{dst.w > 0 ? rect.width / 2 : 0, rect.height / 2};
    SDL_RenderCopyExF(renderer_, t, &src, &dst, angle, &centre, SDL_FLIP_NONE);
  }

  // Nine pieces: the corners at the sprite's own size (times the canvas scale), the edges stretched
  // along one axis, the middle along both. A rectangle smaller than two rims shrinks the rims.
  void DrawSliced(SDL_Texture* t, const SpriteAsset& sprite, const SDL_FRect& dst, float scale) {
    const float b = sprite.border;
    const float bx = std::min(b * scale, dst.w / 2), by = std::min(b * scale, dst.h / 2);
    const float sx[4] = {0, b, sprite.width - b, static_cast<float>(sprite.width)};
    const float sy[4] = {0, b, sprite.height - b, static_cast<float>(sprite.height)};
    const float dx[4] = {dst.x, dst.x + bx, dst.x + dst.w - bx, dst.x + dst.w};
    const float dy[4] = {dst.y, dst.y + by, dst.y + dst.h - by, dst.y + dst.h};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        const SDL_Rect src{static_cast<int>(sx[col]), static_cast<int>(sy[row]),
                           static_cast<int>(sx[col + 1] - sx[col]),
                           static_cast<int>(sy[row + 1] - sy[row])};
        const SDL_FRect piece{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
        if (src.w <= 0 || src.h <= 0 || piece.w <= 0 || piece.h <= 0) continue;
        SDL_RenderCopyF(renderer_, t, &src, &piece);
      }
  }

  TTF_Font* Font(int pixels, bool bold) {
    auto& f = fonts_[{pixels, bold}];
    if (!f) {
      f = TTF_OpenFont(bold ? kFontBold : kFontRegular, pixels);
      if (!f && !fontWarned_) {
        fontWarned_ = true;
        Debug::LogWarning(std::string("font: ") + TTF_GetError());
      }
    }
    return f;
  }

  // Lines break between words; a word wider than the box shrinks the type until it fits, instead of
  // being broken in the middle.
  int FitWords(const std::string& text, int pixels, bool bold, int width) {
    for (int tries = 0; tries < 4 && pixels > 8; ++tries) {
      TTF_Font* font = Font(pixels, bold);
      if (!font) return pixels;
      int widest = 0;
      size_t start = 0;
      while (start <= text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        int w = 0, h = 0;
        if (end > start && TTF_SizeUTF8(font, text.substr(start, end - start).c_str(), &w, &h) == 0)
          widest = std::max(widest, w);
        start = end + 1;
      }
      if (widest <= width) return pixels;
      pixels = std::max(8, pixels * width / widest);
    }
    return pixels;
  }

  // The lines of a text laid out in a box: words never break, and the type shrinks until the
  // lines fit the box's height as well as its width, so no label spills out of its control.
  SDL_Surface* RenderFitted(const Text& text, int pixels, int wrap, int height) {
    pixels = FitWords(text.text, pixels, text.bold, wrap);
    const int align = text.alignment == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                      : text.alignment == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                           : TTF_WRAPPED_ALIGN_LEFT;
    for (int tries = 0;; ++tries) {
      TTF_Font* font = Font(pixels, text.bold);
      if (!font) return nullptr;
      TTF_SetFontWrappedAlign(font, align);
      // White glyphs tinted at draw time, so a colour change costs no new texture.
      SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(
          font, text.text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrap));
      if (!s || s->h <= height || pixels <= kMinTextPixels || tries >= 8) return s;
      const int smaller = std::max(kMinTextPixels, std::min(pixels - 1, pixels * height / s->h));
      SDL_FreeSurface(s);
      pixels = smaller;
    }
  }

  void DrawText(const Text& text, const Rect& rect, Color color) {
    if (text.text.empty() || color.a <= 0) return;
    const float scale = std::abs(text.transform().lossyScale().y);
    const int pixels = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
    const int wrap = std::max(1, static_cast<int>(rect.width));
    const int height = std::max(1, static_cast<int>(std::ceil(rect.height)));
    const TextKey key{text.text, pixels, text.bold, wrap, height, static_cast<int>(text.alignment)};
    auto it = texts_.find(key);
    if (it == texts_.end()) {
      if (texts_.size() >= kMaxCachedTexts) ClearTexts();
      SDL_Surface* s = RenderFitted(text, pixels, wrap, height);
      TextTexture tt;
      if (s) {
        tt.texture = SDL_CreateTextureFromSurface(renderer_, s);
        if (tt.texture) SDL_SetTextureScaleMode(tt.texture, SDL_ScaleModeLinear);
        tt.w = s->w;
        tt.h = s->h;
        SDL_FreeSurface(s);
      }
      it = texts_.emplace(key, tt).first;
    }
    const TextTexture& tt = it->second;
    if (!tt.texture) return;
    const SDL_FRect box = ToSdl(rect);
    float x = box.x;
    if (text.alignment == TextAlign::Center)
      x = box.x + (box.w - tt.w) / 2;
    else if (text.alignment == TextAlign::Right)
      x = box.x + box.w - tt.w;
    const SDL_FRect dst{std::round(x), std::round(box.y + (box.h - tt.h) / 2),
                        static_cast<float>(tt.w), static_cast<float>(tt.h)};
    Tint(tt.texture, color);
    SDL_RenderCopyF(renderer_, tt.texture, nullptr, &dst);
  }

  // The readout shows the frames presented over the last whole second of the wall clock.
  void CountFrame() {
    const Uint64 now = SDL_GetPerformanceCounter(), freq = SDL_GetPerformanceFrequency();
    ++fpsFrames_;
    if (fpsSince_ == 0) fpsSince_ = now;
    if (now - fpsSince_ >= freq) {
      fpsShown_ = static_cast<int>(std::lround(fpsFrames_ * static_cast<double>(freq) /
                                               static_cast<double>(now - fpsSince_)));
      fpsFrames_ = 0;
      fpsSince_ = now;
    }
  }

  void DrawFrameRate() {
    TTF_Font* font = Font(std::max(12, Screen::height / 48), true);
    if (!font) return;
    const std::string text = fpsShown_ > 0 ? std::to_string(fpsShown_) + " FPS" : "-- FPS";
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 120, 255});
    if (!s) return;
    if (SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s)) {
      const SDL_FRect back{4, 4, static_cast<float>(s->w + 8), static_cast<float>(s->h + 4)};
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 160);
      SDL_RenderFillRectF(renderer_, &back);
      const SDL_FRect dst{8, 6, static_cast<float>(s->w), static_cast<float>(s->h)};
      SDL_RenderCopyF(renderer_, t, nullptr, &dst);
      SDL_DestroyTexture(t);
    }
    SDL_FreeSurface(s);
  }

  struct TextTexture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
  };
  using TextKey = std::tuple<std::string, int, bool, int, int, int>;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool videoStarted_ = false, ttfStarted_ = false, imgStarted_ = false;
  bool drawn_ = false, fontWarned_ = false;
  bool mouseHeld_ = false;
  bool showFps_ = false;
  PresentTiming present_;
  int fpsFrames_ = 0, fpsShown_ = 0;
  Uint64 fpsSince_ = 0;
  std::unique_ptr<SdlGamepads> gamepads_;
  std::unordered_map<uint64_t, SDL_Texture*> textures_;
  std::unordered_set<SDL_Texture*> opaque_;
  std::set<std::shared_ptr<const AnimatorController>> prewarmed_;
  std::deque<Sprite> prewarmQueue_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  std::map<TextKey, TextTexture> texts_;
};

}  // namespace

double SdlEventStamp(uint32_t sdlTicks) {
  static TicksCalibration calibration;
  const double offset = calibration.Offset();
  // The 32-bit stamp wraps after 49 days; its distance back from now is what counts.
  const uint64_t now = SDL_GetTicks64();
  const uint64_t ticks = now - static_cast<uint32_t>(static_cast<uint32_t>(now) - sdlTicks);
  return offset + (static_cast<double>(ticks) + 0.5) / 1000.0;
}

Image32 ReadPngFile(const std::filesystem::path& file) {
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (!loaded) throw std::runtime_error("cannot read " + file.string() + ": " + IMG_GetError());
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!s) throw std::runtime_error("cannot convert " + file.string() + ": " + SDL_GetError());
  Image32 img;
  img.width = s->w;
  img.height = s->h;
  img.pixels.resize(static_cast<size_t>(s->w) * s->h);
  for (int y = 0; y < s->h; ++y) {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    std::copy(row, row + s->w, img.pixels.begin() + static_cast<ptrdiff_t>(y) * s->w);
  }
  SDL_FreeSurface(s);
  return img;
}

bool WritePngFile(const std::filesystem::path& file, const Image32& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height)
    return false;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image.pixels.data()),
                                                      image.width, image.height, 32,
                                                      image.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

std::unique_ptr<SdlBackend> CreateSdlBackend(const WindowOptions& options) {
  return std::make_unique<SdlBackendImpl>(options);
}

}  // namespace arrowsong
