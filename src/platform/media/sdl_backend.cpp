#include "platform/media/sdl_backend.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/haptics.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sprite.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/sdl_gamepads.hpp"
#include "platform/media/sdl_text.hpp"
#include "platform/media/x11_event_times.hpp"

namespace arrowsong {
namespace {

// Far more than any scene shows; past it the cache starts over rather than grow without end.
constexpr size_t kMaxCachedTextures = 4096;
constexpr size_t kMaxCachedTexts = 512;
// What a frame may spend painting animation frames ahead of their first use.
constexpr double kPrewarmSecondsPerFrame = 0.002;
// Type is never shrunk below this to make a label fit.
constexpr int kMinTextPixels = 8;
// While a frame is drawn, input is pumped at least this often: a pad's or a finger's event is
// stamped when it is pumped, so no stretch of drawing may hold a press back longer.
constexpr double kDrawPumpSeconds = 0.001;

Uint8 Byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Keys reach the input layer by the names a player reads on them ("Left", "D", "Keypad Enter"),
// which the bindings turn into lanes.
std::string KeyName(SDL_Keycode k) {
  const char* name = SDL_GetKeyName(k);
  return name ? name : "";
}

// Each finger is its own pointer; the mouse is pointer 0.
int64_t FingerPointer(SDL_FingerID finger) { return static_cast<int64_t>(finger) + 1; }

// SDL's milliseconds are not a plain truncation of its monotonic reading: it takes seconds and
// nanoseconds apart and truncates the nanoseconds' difference toward zero, so for part of every
// second its count runs a millisecond ahead. The monotonic clock less SDL's count then spans the
// true offset less one millisecond (while it runs ahead) to the true offset plus one (otherwise),
// and an event stamped at the middle of the least and the greatest seen is within a millisecond
// of the moment SDL took it (half a millisecond when the count truncates one way all second). A
// reading counts only when SDL's count is the same on both sides of ours, so a pause between the
// two cannot shift it. The last few seconds count: a slow drift between the clocks is followed.
struct TicksCalibration {
  static constexpr double kWindowSeconds = 2;
  static constexpr double kRestartSeconds = 0.005;
  static constexpr double kNone = std::numeric_limits<double>::infinity();
  struct Span {
    double least = kNone, most = -kNone;
    bool empty() const { return least > most; }
  };
  double windowStart = -1e9;
  Span previous, current;
  double offset = 0;
  double Offset() {
    uint64_t ticks = 0;
    double now = 0;
    for (int tries = 0;; ++tries) {
      ticks = SDL_GetTicks64();
      now = MonotonicSeconds();
      if (SDL_GetTicks64() == ticks) break;
      if (tries == 3 && !current.empty()) return offset;
    }
    const double d = now - static_cast<double>(ticks) / 1000.0;
    // Far above what has been seen: SDL started its clock again (a new session), so start over.
    const double most = std::max(previous.most, current.most);
    if (d > most + kRestartSeconds && most > -kNone) previous = current = {};
    if (now - windowStart > kWindowSeconds) {
      previous = current;
      current = {};
      windowStart = now;
    }
    current.least = std::min(current.least, d);
    current.most = std::max(current.most, d);
    const double least = std::min(previous.least, current.least);
    offset = (least + std::max(previous.most, current.most)) / 2;
    return offset;
  }
};

class SdlBackendImpl final : public SdlBackend, private DrawTarget {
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
    // SDL stands in for the software renderer's missing vsync by sleeping inside the present, where
    // no input is pumped; the run loop waits for the refresh itself instead, pumping as it waits.
    if (software_) {
      loopWaitsForRefresh_ = on;
      on = false;
    }
    if (SDL_RenderSetVSync(renderer_, on ? 1 : 0) != 0)
      Debug::LogWarning(std::string("vsync could not be changed: ") + SDL_GetError());
    if (gl_) loopWaitsForRefresh_ = on && SDL_GL_GetSwapInterval() == 0;
  }
  bool LoopWaitsForRefresh() const override { return loopWaitsForRefresh_; }

  void PumpEvents() override {
    SdlEventStamp(SDL_GetTicks());
    Pump();
    ++drawPumps_;
    nextDrawPump_ = MonotonicSeconds() + kDrawPumpSeconds;
  }
  long WaitUntil(double until) override {
    long pumps = 0;
    for (double t = MonotonicSeconds(); t < until; t = MonotonicSeconds()) {
      PumpEvents();
      ++pumps;
      const double next = std::min(until, t + kDrawPumpSeconds);
      std::this_thread::sleep_for(std::chrono::duration<double>(next - MonotonicSeconds()));
    }
    return pumps;
  }
  void PresentAt(double at) override { presentAt_ = at; }
  long pumpsWhileDrawing() const override { return drawPumpsTotal_; }

  void PollEvents(Engine& engine) override {
    SdlEventStamp(SDL_GetTicks());  // keeps the calibration fresh
    Pump();
    SDL_Event e;
    // What the pump queued, and what the pad reader queued meanwhile; no second pump.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      switch (e.type) {
        case SDL_QUIT: engine.RequestQuit(); break;
        case SDL_SYSWMEVENT: break;  // read as it was pumped, for its time
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          if (e.key.repeat) break;
          const std::string name = KeyName(e.key.keysym.sym);
          if (name.empty()) break;
          const bool down = e.type == SDL_KEYDOWN;
          if (e.key.keysym.sym == SDLK_F11 && down) SetFullscreen(!IsFullscreen());
          Input::QueueControl(name, down, StampOf(e, e.key.timestamp));
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          // Touches arrive as finger events; SDL's mouse copies of them would press twice.
          if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
          mouseHeld_ = e.type == SDL_MOUSEBUTTONDOWN;
          Input::QueuePointer(mouseHeld_, FromWindow(e.button.x, e.button.y), Input::kMouse,
                              StampOf(e, e.button.timestamp));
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
                              FingerPointer(e.tfinger.fingerId), StampOf(e, e.tfinger.timestamp));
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
    if (presentAt_ > 0) {
      // The frame is drawn to the end before it waits for its moment, so the present that follows
      // only shows it and every frame reaches the screen the same time after its moment. A GL
      // renderer draws when its commands are flushed and finished, not when they are issued.
      SDL_RenderFlush(renderer_);
      if (glFinish_) glFinish_();
      present_.drawn = MonotonicSeconds();
      WaitUntil(presentAt_);
    } else {
      present_.drawn = MonotonicSeconds();
    }
    presentAt_ = 0;
    // Presses made while this frame was worked out get their stamps now, not after the present.
    PumpEvents();
    present_.called = MonotonicSeconds();
    SDL_RenderPresent(renderer_);
    present_.returned = MonotonicSeconds();
    drawn_ = true;
  }
  PresentTiming lastPresent() const override { return present_; }
  StampCounts stampCounts() const override {
    if (!serverTimes_) return {};
    return {serverTimes_->counts().server, serverTimes_->counts().pumped};
  }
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
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    // A GL renderer may be given vsync and not have it (a window server with no display behind it
    // ignores the swap interval): its presents return at once, so the loop paces the frames.
    gl_ = !software_ && info.name && std::string(info.name).rfind("opengl", 0) == 0;
    if (gl_) glFinish_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    loopWaitsForRefresh_ = o.vsync && (software_ || (gl_ && SDL_GL_GetSwapInterval() == 0));
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Prompts say "TAP" only where there is a touch screen, until the player's input says more.
    Input::SetTouchScreen(SDL_GetNumTouchDevices() > 0);
    if (TTF_Init() != 0)
      throw std::runtime_error(std::string("the font engine failed: ") + TTF_GetError());
    ttfStarted_ = true;
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0)
      throw std::runtime_error(std::string("PNG support failed: ") + IMG_GetError());
    imgStarted_ = true;
    UpdateScreenSize();
    gamepads_ = std::make_unique<SdlGamepads>();
    // A hit's haptic tick is a pad's rumble here.
    Haptics::SetBuzzer({[this] { return gamepads_ && gamepads_->CanRumble(); },
                        [this](int ms) {
                          if (gamepads_) gamepads_->Rumble(ms);
                        }});
    serverTimes_ = std::make_unique<X11EventTimes>(window_);
  }

  void Pump() {
    if (!gamepads_) {
      SDL_PumpEvents();
      return;
    }
    const auto hold = gamepads_->HoldReading();
    SDL_PumpEvents();
  }

  // A key's, button's or finger's stamp: the window system's own time of it where it can be
  // trusted, else SDL's (taken when it was pumped).
  double StampOf(const SDL_Event& e, uint32_t sdlTicks) {
    const double pumped = SdlEventStamp(sdlTicks);
    return serverTimes_ ? serverTimes_->StampOf(e, pumped) : pumped;
  }

  void Close() {
    serverTimes_.reset();
    Haptics::SetBuzzer({});
    gamepads_.reset();
    for (auto& [id, t] : textures_) SDL_DestroyTexture(t);
    textures_.clear();
    opaque_.clear();
    ClearTexts();
    fonts_.Close();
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

  // The draw list's rectangles already count from the top, as SDL's pixels do.
  static SDL_FRect ToSdl(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

  DrawTexture TextureOf(const SpriteAsset& sprite) override {
    return reinterpret_cast<DrawTexture>(SdlTextureOf(sprite));
  }

  SDL_Texture* SdlTextureOf(const SpriteAsset& sprite) {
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
    nextDrawPump_ = MonotonicSeconds() + kDrawPumpSeconds;
    drawPumps_ = 0;
    drawList_.Emit(*this);
    PrewarmSome();
    drawPumpsTotal_ += drawPumps_;
  }

  // Between the draw list's commands (SDL allows pumping between draw calls on the thread that
  // draws): keeps presses made while the frame is drawn from waiting for its end.
  void PumpIfDue() {
    if (MonotonicSeconds() >= nextDrawPump_) PumpEvents();
  }

  // Every frame of a controller is painted and uploaded soon after it first appears, a few each
  // frame within a small budget: painting a stage's characters whole took one frame 70 ms, and a
  // character's first sing mid-song should cost no frame either. What a frame draws is painted
  // when it is drawn, so the order never shows.
  void Prewarm(const std::shared_ptr<const AnimatorController>& controller) override {
    if (!prewarmed_.insert(controller).second) return;
    for (const AnimationClip& clip : controller->states)
      for (const Sprite& frame : clip.frames)
        if (frame) prewarmQueue_.push_back(frame);
  }

  void PrewarmSome() {
    if (prewarmQueue_.empty()) return;
    const double until = MonotonicSeconds() + kPrewarmSecondsPerFrame;
    do {
      SdlTextureOf(*prewarmQueue_.front());
      prewarmQueue_.pop_front();
      PumpIfDue();
    } while (!prewarmQueue_.empty() && MonotonicSeconds() < until);
  }

  static SDL_Texture* Texture(DrawTexture t) { return reinterpret_cast<SDL_Texture*>(t); }
  static SDL_Rect ToSdl(const PixelRect& r) { return {r.x, r.y, r.width, r.height}; }

  void Draw(const DrawCommand& c) override {
    PumpIfDue();
    using Kind = DrawCommand::Kind;
    switch (c.kind) {
      case Kind::Clear:
        SDL_SetRenderDrawColor(renderer_, Byte(c.color.r), Byte(c.color.g), Byte(c.color.b), 255);
        SDL_RenderClear(renderer_);
        break;
      case Kind::Fill: FillRect(c.rect, c.color); break;
      case Kind::Sprite: {
        SDL_Texture* t = Texture(c.texture);
        Tint(t, c.color);
        int flip = SDL_FLIP_NONE;
        if (c.flipX) flip |= SDL_FLIP_HORIZONTAL;
        if (c.flipY) flip |= SDL_FLIP_VERTICAL;
        const SDL_FRect dst = ToSdl(c.rect);
        SDL_RenderCopyExF(renderer_, t, nullptr, &dst, c.angle, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
        break;
      }
      case Kind::Image: {
        SDL_Texture* t = Texture(c.texture);
        Tint(t, c.color);
        const SDL_Rect src = ToSdl(c.source);
        const SDL_FRect dst = ToSdl(c.rect);
        if (c.angle == 0) {
          SDL_RenderCopyF(renderer_, t, &src, &dst);
          break;
        }
        const SDL_FPoint centre{dst.w > 0 ? c.pivot.x : 0, c.pivot.y};
        SDL_RenderCopyExF(renderer_, t, &src, &dst, c.angle, &centre, SDL_FLIP_NONE);
        break;
      }
      case Kind::Trail: DrawTrail(c); break;
      case Kind::Text: DrawText(c); break;
      case Kind::PushClip:
      case Kind::PopClip: {
        const SDL_Rect r = ToSdl(c.clip);
        SDL_RenderSetClipRect(renderer_, c.clipped ? &r : nullptr);
        break;
      }
    }
  }

  // The ribbon's quads and the cap's fan in one batch of triangles.
  void DrawTrail(const DrawCommand& c) {
    trailVerts_.clear();
    trailIndices_.clear();
    auto vertex = [](Vec2 at, Color col) {
      return SDL_Vertex{{at.x, at.y}, {Byte(col.r), Byte(col.g), Byte(col.b), Byte(col.a)}, {0, 0}};
    };
    for (size_t i = 0; i < c.ribbon.size(); ++i) {
      trailVerts_.push_back(vertex(c.ribbon[i].at, c.ribbon[i].color));
      if (i % 2 == 1 && i > 1) {
        const int b = static_cast<int>(i - 1);
        trailIndices_.insert(trailIndices_.end(), {b - 2, b - 1, b, b - 1, b + 1, b});
      }
    }
    const int centre = static_cast<int>(trailVerts_.size());
    for (size_t k = 0; k < c.cap.size(); ++k) {
      trailVerts_.push_back(vertex(c.cap[k], c.color));
      if (k > 1) {
        const int rim = static_cast<int>(k) - 1;
        trailIndices_.insert(trailIndices_.end(), {centre, centre + rim, centre + rim + 1});
      }
    }
    SDL_RenderGeometry(renderer_, nullptr, trailVerts_.data(), static_cast<int>(trailVerts_.size()),
                       trailIndices_.data(), static_cast<int>(trailIndices_.size()));
  }

  TTF_Font* Font(int pixels, bool bold) { return fonts_.Main(pixels, bold); }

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
        if (end > start)
          widest = std::max(widest, fonts_.Width(text.substr(start, end - start), pixels, bold));
        start = end + 1;
      }
      if (widest <= width) return pixels;
      pixels = std::max(8, pixels * width / widest);
    }
    return pixels;
  }

  // The lines of a text laid out in a box: words never break, and the type shrinks until the
  // lines fit the box's height as well as its width, so no label spills out of its control.
  SDL_Surface* RenderFitted(const DrawCommand& c, int wrap, int height) {
    const std::string& text = *c.text;
    int pixels = FitWords(text, c.pixels, c.bold, wrap);
    const int align = c.align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                      : c.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                    : TTF_WRAPPED_ALIGN_LEFT;
    for (int tries = 0;; ++tries) {
      // White glyphs tinted at draw time, so a colour change costs no new texture.
      SDL_Surface* s = fonts_.Render(text, pixels, c.bold, wrap, align);
      if (!s || s->h <= height || pixels <= kMinTextPixels || tries >= 8) return s;
      const int smaller = std::max(kMinTextPixels, std::min(pixels - 1, pixels * height / s->h));
      SDL_FreeSurface(s);
      pixels = smaller;
    }
  }

  void DrawText(const DrawCommand& c) {
    const int wrap = std::max(1, static_cast<int>(c.rect.width));
    const int height = std::max(1, static_cast<int>(std::ceil(c.rect.height)));
    const TextKey key{*c.text, c.pixels, c.bold, wrap, height, static_cast<int>(c.align)};
    auto it = texts_.find(key);
    if (it == texts_.end()) {
      if (texts_.size() >= kMaxCachedTexts) ClearTexts();
      SDL_Surface* s = RenderFitted(c, wrap, height);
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
    const SDL_FRect box = ToSdl(c.rect);
    float x = box.x;
    if (c.align == TextAlign::Center)
      x = box.x + (box.w - tt.w) / 2;
    else if (c.align == TextAlign::Right)
      x = box.x + box.w - tt.w;
    const SDL_FRect dst{std::round(x), std::round(box.y + (box.h - tt.h) / 2),
                        static_cast<float>(tt.w), static_cast<float>(tt.h)};
    Tint(tt.texture, c.color);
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
  bool drawn_ = false;
  bool mouseHeld_ = false;
  bool showFps_ = false;
  bool software_ = false, gl_ = false, loopWaitsForRefresh_ = false;
  void (*glFinish_)() = nullptr;
  double presentAt_ = 0;
  PresentTiming present_;
  double nextDrawPump_ = 0;
  long drawPumps_ = 0, drawPumpsTotal_ = 0;
  int fpsFrames_ = 0, fpsShown_ = 0;
  Uint64 fpsSince_ = 0;
  std::unique_ptr<SdlGamepads> gamepads_;
  std::unique_ptr<X11EventTimes> serverTimes_;
  std::unordered_map<uint64_t, SDL_Texture*> textures_;
  std::unordered_set<SDL_Texture*> opaque_;
  std::set<std::shared_ptr<const AnimatorController>> prewarmed_;
  std::deque<Sprite> prewarmQueue_;
  SdlFonts fonts_;
  std::map<TextKey, TextTexture> texts_;
  DrawList drawList_;
  std::vector<SDL_Vertex> trailVerts_;
  std::vector<int> trailIndices_;
};

}  // namespace

double SdlEventStamp(uint32_t sdlTicks) {
  static TicksCalibration calibration;
  const double offset = calibration.Offset();
  // The 32-bit stamp wraps after 49 days; its distance back from now is what counts.
  const uint64_t now = SDL_GetTicks64();
  const uint64_t ticks = now - static_cast<uint32_t>(static_cast<uint32_t>(now) - sdlTicks);
  return offset + static_cast<double>(ticks) / 1000.0;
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
