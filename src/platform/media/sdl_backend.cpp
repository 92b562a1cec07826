#include "platform/media/sdl_backend.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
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
#include "platform/core/atlas.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/haptics.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/prewarm.hpp"
#include "platform/core/sprite.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/sdl_gamepads.hpp"
#include "platform/media/sdl_text.hpp"
#include "platform/media/x11_event_times.hpp"

namespace arrowsong {
namespace {

// Pictures and texts live on a few big textures (pages, see AtlasPacker). Far more pages than
// any scene shows; past them a cache starts over rather than grow without end. A text that
// changes every frame (a score counting up) fills text pages in turn, so texts have pages of
// their own and starting over forgets only texts.
constexpr int kPageSize = 2048;
constexpr int kPagePadding = 2;
constexpr int kMaxPicturePages = 12;
constexpr int kMaxTextPages = 2;
// The software renderer copies picture by picture and gains nothing from big pages: a page is
// memory in full from the start, so its pages are smaller (as many as make up the same room),
// and a picture too big for one gets a texture of its own size. Texts have as many of these
// small pages as of the big ones: a frame shows far less text than that.
constexpr int kSoftwarePageSize = 1024;
// What the software renderer may keep of pictures scaled to their drawn size, in screens: the
// stage (a screen), its lane columns and a few characters' frames.
constexpr size_t kPrescaledScreens = 2;
// An opaque quad covering at least this share of the screen is drawn in a batch of its own
// kind, without blending (see Unblended).
constexpr float kUnblendedShare = 1.0f / 16;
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
  DrawCounts drawCountsLastFrame() const override { return lastCounts_; }
  DrawStats drawStatsLastFrame() const override { return drawList_.lastStats(); }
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
    batched_ = !software_;
    if (software_) {
      pageSize_ = kSoftwarePageSize;
      picturePacker_ = AtlasPacker{pageSize_, kPagePadding};
      textPacker_ = AtlasPacker{pageSize_, kPagePadding};
    }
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
    ForgetPictures();
    ForgetTexts();
    for (Page& page : textPages_) SDL_DestroyTexture(page.texture);
    textPages_.clear();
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

  // What is drawn from the pages is drawn before the pages change.
  void ForgetPictures() {
    Flush();
    ForgetPrescaled();
    for (auto& [id, p] : pictures_)
      if (p.ownTexture) SDL_DestroyTexture(p.texture);
    pictures_.clear();
    for (Page& page : picturePages_) SDL_DestroyTexture(page.texture);
    picturePages_.clear();
    picturePacker_.Clear();
    prewarm_.Forget();
  }
  // The text pages stay; their places are handed out again.
  void ForgetTexts() {
    Flush();
    texts_.clear();
    textPacker_.Clear();
    for (SDL_Texture* t : ownTexts_) SDL_DestroyTexture(t);
    ownTexts_.clear();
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
    return reinterpret_cast<DrawTexture>(PlacedOf(sprite));
  }

  // A picture on the device: where its pixels are on which texture (a page, or one of its own
  // when it is larger than a page).
  struct Placed {
    SDL_Texture* texture = nullptr;
    SDL_Rect at{};
    float u0 = 0, v0 = 0, du = 0, dv = 0;  // texture coordinates of `at`
    bool opaque = false;
    bool ownTexture = false;
  };
  struct Page {
    SDL_Texture* texture = nullptr;
    SDL_FPoint white{};  // the middle of its white block, in texture coordinates
  };

  SDL_Texture* NewTexture(int width, int height) {
    // In software a streaming texture's pixels can be read in place (for Prescaled).
    SDL_Texture* t = SDL_CreateTexture(
        renderer_, SDL_PIXELFORMAT_ARGB8888,
        software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, width, height);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // Pictures are drawn at many sizes; nearest-pixel scaling would stair-step their rims.
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
  }

  // Puts `img` on a page of `pages` (opening one as `packer` asks), or on a texture of its own
  // when no page can hold it; uploads only its own rectangle and rim.
  Placed Upload(AtlasPacker& packer, std::vector<Page>& pages, const Image32& img) {
    Placed placed;
    if (img.width <= 0 || img.height <= 0 ||
        img.pixels.size() < static_cast<size_t>(img.width) * img.height)
      return placed;
    // Uploads change pages that the batch may still draw from.
    Flush();
    ++frameCounts_.uploads;
    const auto slot = packer.Place(img.width, img.height);
    if (!slot) {
      placed.texture = NewTexture(img.width, img.height);
      if (!placed.texture) return placed;
      SDL_UpdateTexture(placed.texture, nullptr, img.pixels.data(), img.width * 4);
      placed.ownTexture = true;
      placed.at = {0, 0, img.width, img.height};
      placed.u0 = placed.v0 = 0;
      placed.du = placed.dv = 1;
      return placed;
    }
    while (static_cast<int>(pages.size()) <= slot->page) {
      Page page;
      page.texture = NewTexture(pageSize_, pageSize_);
      if (!page.texture) return placed;
      Image32 white;
      white.width = white.height = AtlasPacker::kWhiteSize + 2 * kPagePadding;
      white.pixels.assign(static_cast<size_t>(white.width) * white.height, 0xffffffffu);
      const SDL_Rect block{0, 0, white.width, white.height};
      SDL_UpdateTexture(page.texture, &block, white.pixels.data(), white.width * 4);
      page.white = {static_cast<float>(white.width) / 2 / pageSize_,
                    static_cast<float>(white.height) / 2 / pageSize_};
      pages.push_back(page);
    }
    const Image32 padded = Padded(img, kPagePadding);
    const SDL_Rect rim{slot->x - kPagePadding, slot->y - kPagePadding, padded.width, padded.height};
    SDL_UpdateTexture(pages[slot->page].texture, &rim, padded.pixels.data(), padded.width * 4);
    placed.texture = pages[slot->page].texture;
    placed.at = {slot->x, slot->y, img.width, img.height};
    placed.u0 = static_cast<float>(slot->x) / pageSize_;
    placed.v0 = static_cast<float>(slot->y) / pageSize_;
    placed.du = static_cast<float>(img.width) / pageSize_;
    placed.dv = static_cast<float>(img.height) / pageSize_;
    return placed;
  }

  // As many pages as make up the room of `bigPages` pages of the full size.
  int MaxPages(int bigPages) const {
    const int per = (kPageSize / pageSize_) * (kPageSize / pageSize_);
    return bigPages * per;
  }

  const Placed* PlacedOf(const SpriteAsset& sprite) {
    auto it = pictures_.find(sprite.id());
    if (it != pictures_.end()) return it->second.texture ? &it->second : nullptr;
    if (picturePacker_.pages() >= MaxPages(kMaxPicturePages)) ForgetPictures();
    Placed placed = Upload(picturePacker_, picturePages_, sprite.pixels());
    // An opaque picture (a backdrop) is copied, not blended: far cheaper in software.
    placed.opaque = placed.texture && sprite.opaque();
    // The device has its own copy now; the painted one would only double the picture.
    sprite.ReleasePixels();
    it = pictures_.emplace(sprite.id(), placed).first;
    return it->second.texture ? &it->second : nullptr;
  }

  void Draw() {
    ++frameNumber_;
    // A tint not asked for in the last frame has stopped (or keeps changing).
    std::erase_if(tintSeen_, [this](const auto& e) { return e.second + 1 < frameNumber_; });
    frameCounts_ = {};
    nextDrawPump_ = MonotonicSeconds() + kDrawPumpSeconds;
    drawPumps_ = 0;
    drawList_.Emit(*this);
    ClearIfPending(nullptr);
    Flush();
    PrewarmSome();
    lastCounts_ = frameCounts_;
    drawPumpsTotal_ += drawPumps_;
  }

  // Between the draw list's commands (SDL allows pumping between draw calls on the thread that
  // draws): keeps presses made while the frame is drawn from waiting for its end.
  void PumpIfDue() {
    if (MonotonicSeconds() >= nextDrawPump_) PumpEvents();
  }

  // Every frame of a controller is painted and uploaded soon after it first appears, a few each
  // frame (see PrewarmQueue).
  void Prewarm(const std::shared_ptr<const AnimatorController>& controller) override {
    prewarm_.Add(controller);
  }

  void PrewarmSome() {
    prewarm_.MakeSome(MonotonicSeconds, [this](const SpriteAsset& frame) {
      PlacedOf(frame);
      PumpIfDue();
    });
  }

  static const Placed& PlacedFrom(DrawTexture t) { return *reinterpret_cast<const Placed*>(t); }
  static SDL_Rect ToSdl(const PixelRect& r) { return {r.x, r.y, r.width, r.height}; }
  static SDL_Color ToColor(Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }

  // The software renderer copies picture by picture, as it always has: its cost is the pixels,
  // not the calls, and its copies give the same pixels on every run. Every other renderer gets
  // the frame as a few batches of triangles, one for each run of commands drawn from one page.
  void Draw(const DrawCommand& c) override {
    PumpIfDue();
    using Kind = DrawCommand::Kind;
    ClearIfPending(&c);
    switch (c.kind) {
      case Kind::Clear:
        Flush();
        clearPending_ = true;
        clearColor_ = c.color;
        break;
      case Kind::Fill: FillRect(c.rect, c.color, c.opaque); break;
      case Kind::Sprite: {
        const Placed& p = PlacedFrom(c.texture);
        if (batched_) {
          // The corners of the rectangle turned about its centre; a flip swaps the picture's.
          float u0 = p.u0, u1 = p.u0 + p.du, v0 = p.v0, v1 = p.v0 + p.dv;
          if (c.flipX) std::swap(u0, u1);
          if (c.flipY) std::swap(v0, v1);
          QueueQuad(p.texture, c.rect, c.angle,
                    {c.rect.x + c.rect.width / 2, c.rect.y + c.rect.height / 2}, {u0, v0, u1, v1},
                    ToColor(c.color), Unblended(c.opaque, c.rect));
          break;
        }
        const SDL_FRect dst = ToSdl(c.rect);
        if (!c.flipX && !c.flipY && c.angle == 0 && CopyPrescaled(p, p.at, dst, c.color)) break;
        Tint(p, c.color);
        int flip = SDL_FLIP_NONE;
        if (c.flipX) flip |= SDL_FLIP_HORIZONTAL;
        if (c.flipY) flip |= SDL_FLIP_VERTICAL;
        ++frameCounts_.calls;
        SDL_RenderCopyExF(renderer_, p.texture, &p.at, &dst, c.angle, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
        break;
      }
      case Kind::Image: {
        const Placed& p = PlacedFrom(c.texture);
        if (batched_) {
          const float w = p.du / std::max(1, p.at.w), h = p.dv / std::max(1, p.at.h);
          const float u0 = p.u0 + c.source.x * w, v0 = p.v0 + c.source.y * h;
          QueueQuad(p.texture, c.rect, c.angle, {c.rect.x + c.pivot.x, c.rect.y + c.pivot.y},
                    {u0, v0, u0 + c.source.width * w, v0 + c.source.height * h}, ToColor(c.color),
                    Unblended(c.opaque, c.rect));
          break;
        }
        const SDL_Rect src{p.at.x + c.source.x, p.at.y + c.source.y, c.source.width,
                           c.source.height};
        const SDL_FRect dst = ToSdl(c.rect);
        if (c.angle == 0 && CopyPrescaled(p, src, dst, c.color)) break;
        Tint(p, c.color);
        if (c.angle == 0) {
          ++frameCounts_.calls;
          SDL_RenderCopyF(renderer_, p.texture, &src, &dst);
          break;
        }
        const SDL_FPoint centre{dst.w > 0 ? c.pivot.x : 0, c.pivot.y};
        ++frameCounts_.calls;
        SDL_RenderCopyExF(renderer_, p.texture, &src, &dst, c.angle, &centre, SDL_FLIP_NONE);
        break;
      }
      case Kind::Trail: DrawTrail(c); break;
      case Kind::Text: DrawText(c); break;
      case Kind::PushClip:
      case Kind::PopClip: {
        Flush();
        const SDL_Rect r = ToSdl(c.clip);
        SDL_RenderSetClipRect(renderer_, c.clipped ? &r : nullptr);
        clipped_ = c.clipped;
        break;
      }
    }
  }

  // An opaque picture drawn opaque, unturned, over every pixel of the screen with no cut.
  bool CoversScreenOpaquely(const DrawCommand& c) const {
    if ((c.kind != DrawCommand::Kind::Sprite && c.kind != DrawCommand::Kind::Image) ||
        c.angle != 0 || c.color.a < 1 || clipped_ || !c.texture || !PlacedFrom(c.texture).opaque)
      return false;
    if (c.kind == DrawCommand::Kind::Image &&
        (c.source.x != 0 || c.source.y != 0 || c.source.width != PlacedFrom(c.texture).at.w ||
         c.source.height != PlacedFrom(c.texture).at.h))
      return false;
    // As GL covers pixels (by their centres) and as the software renderer does (a rectangle
    // truncated to whole pixels, corner and size apart).
    const Rect& r = c.rect;
    return r.x <= 0 && r.y <= 0 && r.x + r.width >= Screen::width &&
           r.y + r.height >= Screen::height &&
           static_cast<int>(r.x) + static_cast<int>(r.width) >= Screen::width &&
           static_cast<int>(r.y) + static_cast<int>(r.height) >= Screen::height;
  }

  // The clear waits for the next command (`next`; nullptr at the frame's end): a stage that
  // covers the whole screen opaquely (as every song's does) leaves nothing of it to see, and a
  // full-screen pass is saved.
  void ClearIfPending(const DrawCommand* next) {
    if (!clearPending_) return;
    clearPending_ = false;
    if (next && CoversScreenOpaquely(*next)) return;
    SDL_SetRenderDrawColor(renderer_, Byte(clearColor_.r), Byte(clearColor_.g), Byte(clearColor_.b),
                           255);
    ++frameCounts_.calls;
    SDL_RenderClear(renderer_);
  }

  // Software copies only: the tint and, for an opaque picture drawn opaque, no blending.
  static void Tint(SDL_Texture* t, bool opaque, Color c) {
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
    SDL_SetTextureBlendMode(t, opaque && c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  }
  static void Tint(const Placed& p, Color c) { Tint(p.texture, p.opaque, c); }

  // The software renderer scales a picture afresh at every copy (into a new surface of the
  // rectangle's size, then blended from there): most of a frame's work, for pictures drawn at the
  // same size frame after frame (the stage, the lane columns, the characters). A copy scaled the
  // same way is kept instead and blended as it is, which gives the same pixels. A picture that
  // reaches past the screen (a stage wider than a tall phone) SDL scales whole into a surface of
  // its own at every copy, then blends what of it lies on the screen: only that part is kept, cut
  // from the whole scaled picture, so the pixels are SDL's own and a steady frame allocates
  // nothing. A tinted picture (the lane columns' see-through dark) would still take SDL's slow
  // tinting blend at every copy: its copy is kept tinted, once it has been drawn with that tint
  // two frames running (a fading tint changes every frame), and blended plainly, within a level
  // of the tinting blend. Not under a cut, where SDL scales only the part left inside it.
  bool CopyPrescaled(const Placed& p, const SDL_Rect& src, const SDL_FRect& dst, Color color) {
    // SDL's own whole-pixel rectangle for a copy.
    const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
    if (!software_ || clipped_ || w <= 0 || h <= 0 || (w == src.w && h == src.h)) return false;
    const SDL_Rect whole{static_cast<int>(dst.x), static_cast<int>(dst.y), w, h};
    const SDL_Rect screen{0, 0, Screen::width, Screen::height};
    SDL_Rect shown{};
    if (!SDL_IntersectRect(&whole, &screen, &shown)) return true;  // SDL would show none of it
    // The part kept, in the scaled picture's own pixels.
    const SDL_Rect cut{shown.x - whole.x, shown.y - whole.y, shown.w, shown.h};
    const SDL_Color tint = ToColor(color);
    const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255;
    const uint32_t tintKey = (static_cast<uint32_t>(tint.a) << 24) | (tint.r << 16) |
                             (tint.g << 8) | static_cast<uint32_t>(tint.b);
    const PrescaleKey key{p.texture, src, w, h, cut, tintKey};
    auto it = prescaled_.find(key);
    if (it == prescaled_.end()) {
      const size_t bytes = static_cast<size_t>(cut.w) * cut.h * 4;
      if (bytes > PrescaledBudget() / 2) return false;
      if (tinted) {
        uint64_t& seen = tintSeen_[key];
        const bool again = seen + 1 == frameNumber_;
        seen = frameNumber_;
        if (!again) return false;
        tintSeen_.erase(key);
      }
      EvictPrescaled(bytes);
      SDL_Texture* scaled = Prescale(p.texture, src, w, h, cut, tinted ? &tint : nullptr);
      if (!scaled) return false;
      it = prescaled_.emplace(key, Prescaled{scaled, bytes, 0}).first;
      prescaledBytes_ += bytes;
    }
    it->second.lastFrame = frameNumber_;
    Tint(it->second.texture, p.opaque, tinted ? Color{1, 1, 1, color.a} : color);
    if (tinted) SDL_SetTextureAlphaMod(it->second.texture, 255);
    ++frameCounts_.calls;
    SDL_RenderCopy(renderer_, it->second.texture, nullptr, &shown);
    return true;
  }

  // What the kept copies may take: a few screens' worth (the stage, the lane columns and the
  // characters' frames of a song), never less than a small phone's.
  static size_t PrescaledBudget() {
    const size_t screen = static_cast<size_t>(std::max(Screen::width, 540)) *
                          static_cast<size_t>(std::max(Screen::height, 960)) * 4;
    return kPrescaledScreens * screen;
  }

  // `src` of `page` scaled to w x h as SDL's software copy scales it (bilinear, no tint, no
  // blending), `cut` of it on a texture of its own; then tinted as SDL tints, when `tint` is given.
  // A cut smaller than the whole is taken from the whole scaled picture, as SDL scales it.
  SDL_Texture* Prescale(SDL_Texture* page, const SDL_Rect& src, int w, int h, const SDL_Rect& cut,
                        const SDL_Color* tint) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(page, &src, &pixels, &pitch) != 0) return nullptr;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(pixels, src.w, src.h, 32, pitch,
                                                           SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* scaled = NewTexture(cut.w, cut.h);
    void* out = nullptr;
    int outPitch = 0;
    bool ok = from && scaled && SDL_LockTexture(scaled, nullptr, &out, &outPitch) == 0;
    if (ok) {
      const bool whole = cut.x == 0 && cut.y == 0 && cut.w == w && cut.h == h;
      SDL_Surface* to = whole
                            ? SDL_CreateRGBSurfaceWithFormatFrom(out, w, h, 32, outPitch,
                                                                 SDL_PIXELFORMAT_ARGB8888)
                            : SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
      ok = to && SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0;
      if (ok && !whole)
        for (int y = 0; y < cut.h; ++y)
          std::memcpy(static_cast<Uint8*>(out) + static_cast<ptrdiff_t>(y) * outPitch,
                      static_cast<const Uint8*>(to->pixels) +
                          static_cast<ptrdiff_t>(cut.y + y) * to->pitch + cut.x * 4,
                      static_cast<size_t>(cut.w) * 4);
      if (ok && tint)
        for (int y = 0; y < cut.h; ++y) {
          auto* row = reinterpret_cast<uint32_t*>(static_cast<Uint8*>(out) + y * outPitch);
          for (int x = 0; x < cut.w; ++x) {
            const uint32_t px = row[x];
            const uint32_t a = (px >> 24) * tint->a / 255, r = ((px >> 16) & 0xff) * tint->r / 255;
            const uint32_t g = ((px >> 8) & 0xff) * tint->g / 255, b = (px & 0xff) * tint->b / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
          }
        }
      if (to) SDL_FreeSurface(to);
      SDL_UnlockTexture(scaled);
    }
    if (from) SDL_FreeSurface(from);
    SDL_UnlockTexture(page);
    if (!ok && scaled) {
      SDL_DestroyTexture(scaled);
      scaled = nullptr;
    }
    if (ok) ++frameCounts_.uploads;
    return scaled;
  }

  // Makes room for `bytes` more: the copies not drawn for longest go first, never one drawn in
  // this frame.
  void EvictPrescaled(size_t bytes) {
    while (prescaledBytes_ + bytes > PrescaledBudget() && !prescaled_.empty()) {
      auto oldest = prescaled_.begin();
      for (auto it = prescaled_.begin(); it != prescaled_.end(); ++it)
        if (it->second.lastFrame < oldest->second.lastFrame) oldest = it;
      if (oldest->second.lastFrame == frameNumber_) return;
      SDL_DestroyTexture(oldest->second.texture);
      prescaledBytes_ -= oldest->second.bytes;
      prescaled_.erase(oldest);
    }
  }
  void ForgetPrescaled() {
    for (auto& [key, copy] : prescaled_) SDL_DestroyTexture(copy.texture);
    prescaled_.clear();
    tintSeen_.clear();
    prescaledBytes_ = 0;
  }

  void FillRect(const Rect& r, Color c, bool opaque) {
    if (batched_) {
      const bool unblended = Unblended(opaque, r);
      const SDL_FPoint white = WhiteFor(unblended);
      QueueQuad(batchTexture_, r, 0, {}, {white.x, white.y, white.x, white.y}, ToColor(c),
                unblended);
      return;
    }
    // An opaque fill replaces what is under it: no blending, far cheaper in software.
    SDL_SetRenderDrawBlendMode(renderer_, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a));
    const SDL_FRect f = ToSdl(r);
    ++frameCounts_.calls;
    SDL_RenderFillRectF(renderer_, &f);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  }

  // The batch's page when it is one (so a fill joins the batch), else the first page; the
  // texture coordinates of that page's white block. Without any page, untextured. An opaque
  // fill joins an opaque batch; a see-through one, and ribbons, a blending one.
  SDL_FPoint WhiteFor(bool opaque = false) {
    if (batchOpaque_ != opaque) {
      Flush();
      batchOpaque_ = opaque;
    }
    for (const std::vector<Page>* pages : {&picturePages_, &textPages_})
      for (const Page& page : *pages)
        if (page.texture == batchTexture_) return page.white;
    if (!batchVerts_.empty() && batchTexture_) Flush();
    if (!picturePages_.empty()) {
      batchTexture_ = picturePages_.front().texture;
      return picturePages_.front().white;
    }
    Flush();
    batchTexture_ = nullptr;
    return {0, 0};
  }

  // Whether an opaque quad goes in a batch that does not blend. Blending it gives the same pixels
  // (its alpha is whole), so a small one stays in a blending batch rather than cut the run of
  // draws into one more call; a big one, or one that follows an unblended run, saves the reads.
  bool Unblended(bool opaque, const Rect& r) const {
    if (!opaque) return false;
    const float screen = static_cast<float>(Screen::width) * static_cast<float>(Screen::height);
    return batchOpaque_ || std::abs(r.width * r.height) >= screen * kUnblendedShare;
  }

  // Texture coordinates of a quad's corners: left, top, right, bottom.
  struct Uv {
    float u0, v0, u1, v1;
  };
  // A rectangle turned `degrees` clockwise about `pivot`, onto the batch for `texture`.
  // An opaque picture drawn opaque replaces what is under it: its quads go in a batch that does
  // not blend (no read of the screen behind them, which a GL rasteriser in software pays for).
  void QueueQuad(SDL_Texture* texture, const Rect& r, float degrees, SDL_FPoint pivot, Uv uv,
                 SDL_Color color, bool opaque = false) {
    if (texture != batchTexture_ || opaque != batchOpaque_) {
      Flush();
      batchTexture_ = texture;
      batchOpaque_ = opaque;
    }
    SDL_FPoint corner[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    if (degrees != 0) {
      const float a = degrees * 3.14159265f / 180, cs = std::cos(a), sn = std::sin(a);
      for (SDL_FPoint& p : corner) {
        const float dx = p.x - pivot.x, dy = p.y - pivot.y;
        p = {pivot.x + dx * cs - dy * sn, pivot.y + dx * sn + dy * cs};
      }
    }
    const int base = static_cast<int>(batchVerts_.size());
    batchVerts_.push_back({corner[0], color, {uv.u0, uv.v0}});
    batchVerts_.push_back({corner[1], color, {uv.u1, uv.v0}});
    batchVerts_.push_back({corner[2], color, {uv.u1, uv.v1}});
    batchVerts_.push_back({corner[3], color, {uv.u0, uv.v1}});
    batchIndices_.insert(batchIndices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }

  // Hands the batch to the device as one draw call.
  void Flush() {
    if (!batchIndices_.empty()) {
      ++frameCounts_.calls;
      if (batchTexture_)
        SDL_SetTextureBlendMode(batchTexture_,
                                batchOpaque_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_RenderGeometry(renderer_, batchTexture_, batchVerts_.data(),
                         static_cast<int>(batchVerts_.size()), batchIndices_.data(),
                         static_cast<int>(batchIndices_.size()));
    }
    batchVerts_.clear();
    batchIndices_.clear();
  }

  // The ribbon's quads and the cap's fan as triangles: in the batch (from the white block) or,
  // in software, as one call of their own.
  void DrawTrail(const DrawCommand& c) {
    SDL_FPoint white{0, 0};
    if (batched_)
      white = WhiteFor();
    else
      Flush();
    std::vector<SDL_Vertex>& verts = batched_ ? batchVerts_ : trailVerts_;
    std::vector<int>& indices = batched_ ? batchIndices_ : trailIndices_;
    if (!batched_) {
      verts.clear();
      indices.clear();
    }
    const int first = static_cast<int>(verts.size());
    auto vertex = [white](Vec2 at, Color col) {
      return SDL_Vertex{{at.x, at.y}, ToColor(col), white};
    };
    for (size_t i = 0; i < c.ribbon.size(); ++i) {
      verts.push_back(vertex(c.ribbon[i].at, c.ribbon[i].color));
      if (i % 2 == 1 && i > 1) {
        const int b = first + static_cast<int>(i - 1);
        indices.insert(indices.end(), {b - 2, b - 1, b, b - 1, b + 1, b});
      }
    }
    const int centre = static_cast<int>(verts.size());
    for (size_t k = 0; k < c.cap.size(); ++k) {
      verts.push_back(vertex(c.cap[k], c.color));
      if (k > 1) {
        const int rim = static_cast<int>(k) - 1;
        indices.insert(indices.end(), {centre, centre + rim, centre + rim + 1});
      }
    }
    if (batched_) return;
    ++frameCounts_.calls;
    SDL_RenderGeometry(renderer_, nullptr, verts.data(), static_cast<int>(verts.size()),
                       indices.data(), static_cast<int>(indices.size()));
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

  // A fitted text as an image: white glyphs on clear pixels, rows from the top.
  static Image32 TextImage(SDL_Surface* s) {
    Image32 img;
    SDL_Surface* argb = s->format->format == SDL_PIXELFORMAT_ARGB8888
                            ? s
                            : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return img;
    img.width = argb->w;
    img.height = argb->h;
    img.pixels.resize(static_cast<size_t>(argb->w) * argb->h);
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const Uint8*>(argb->pixels) +
                                                          y * argb->pitch);
      std::copy(row, row + argb->w, img.pixels.begin() + static_cast<ptrdiff_t>(y) * argb->w);
    }
    if (argb != s) SDL_FreeSurface(argb);
    return img;
  }

  void DrawText(const DrawCommand& c) {
    const int wrap = std::max(1, static_cast<int>(c.rect.width));
    const int height = std::max(1, static_cast<int>(std::ceil(c.rect.height)));
    const TextKey key{*c.text, c.pixels, c.bold, wrap, height, static_cast<int>(c.align)};
    auto it = texts_.find(key);
    if (it == texts_.end()) {
      Placed placed;
      if (SDL_Surface* s = RenderFitted(c, wrap, height)) {
        const Image32 img = TextImage(s);
        SDL_FreeSurface(s);
        // A full set of text pages starts over; the texts still shown are fitted again.
        if (img.width > 0 && !textPacker_.Fits(img.width, img.height, kMaxTextPages)) ForgetTexts();
        placed = Upload(textPacker_, textPages_, img);
        if (placed.ownTexture) ownTexts_.push_back(placed.texture);
      }
      it = texts_.emplace(key, placed).first;
    }
    const Placed& p = it->second;
    if (!p.texture) return;
    const SDL_FRect box = ToSdl(c.rect);
    float x = box.x;
    const float w = static_cast<float>(p.at.w), h = static_cast<float>(p.at.h);
    if (c.align == TextAlign::Center)
      x = box.x + (box.w - w) / 2;
    else if (c.align == TextAlign::Right)
      x = box.x + box.w - w;
    const SDL_FRect dst{std::round(x), std::round(box.y + (box.h - h) / 2), w, h};
    if (batched_) {
      QueueQuad(p.texture, {dst.x, dst.y, dst.w, dst.h}, 0, {},
                {p.u0, p.v0, p.u0 + p.du, p.v0 + p.dv}, ToColor(c.color));
      return;
    }
    Tint(p, c.color);
    ++frameCounts_.calls;
    SDL_RenderCopyF(renderer_, p.texture, &p.at, &dst);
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
  DrawCounts frameCounts_, lastCounts_;
  double nextDrawPump_ = 0;
  long drawPumps_ = 0, drawPumpsTotal_ = 0;
  int fpsFrames_ = 0, fpsShown_ = 0;
  Uint64 fpsSince_ = 0;
  std::unique_ptr<SdlGamepads> gamepads_;
  std::unique_ptr<X11EventTimes> serverTimes_;
  // Node-based: a draw command's handle is the address of its picture's entry.
  std::unordered_map<uint64_t, Placed> pictures_;
  int pageSize_ = kPageSize;
  AtlasPacker picturePacker_{kPageSize, kPagePadding}, textPacker_{kPageSize, kPagePadding};
  std::vector<Page> picturePages_, textPages_;
  std::vector<SDL_Texture*> ownTexts_;  // texts too big for a page
  bool batched_ = false;
  bool clipped_ = false;
  bool clearPending_ = false;
  Color clearColor_;
  // Software: pictures kept scaled to the size they are drawn at (CopyPrescaled).
  // The picture's page, the part of it, the drawn size, the part of that kept (the part on the
  // screen) and the tint baked in (white: none).
  struct PrescaleKey {
    SDL_Texture* page;
    SDL_Rect src;
    int w, h;
    SDL_Rect cut;
    uint32_t tint;
    auto Tuple() const {
      return std::tuple(page, src.x, src.y, src.w, src.h, w, h, cut.x, cut.y, cut.w, cut.h, tint);
    }
    bool operator<(const PrescaleKey& o) const { return Tuple() < o.Tuple(); }
  };
  struct Prescaled {
    SDL_Texture* texture;
    size_t bytes;
    uint64_t lastFrame;
  };
  std::map<PrescaleKey, Prescaled> prescaled_;
  std::map<PrescaleKey, uint64_t> tintSeen_;  // the frame a tinted copy was last asked for
  size_t prescaledBytes_ = 0;
  uint64_t frameNumber_ = 0;
  SDL_Texture* batchTexture_ = nullptr;
  bool batchOpaque_ = false;
  std::vector<SDL_Vertex> batchVerts_;
  std::vector<int> batchIndices_;
  PrewarmQueue prewarm_;
  SdlFonts fonts_;
  std::map<TextKey, Placed> texts_;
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
