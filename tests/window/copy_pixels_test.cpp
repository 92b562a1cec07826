// The software renderer's frames are the pixels SDL's own copies give: the back end draws from
// shared pages and from copies it keeps scaled (and tinted) to their drawn size, and its frame is
// compared with the same draw list carried out the plain way, a texture per picture and every
// copy scaled and tinted by SDL as it is made. Untinted pictures must match exactly; tinted ones
// within a level (a kept tinted copy is blended plainly, not by SDL's tinting blend). And frames
// after the first upload nothing that did not change, with either renderer.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "../support/harnesses.hpp"
#include "../support/xvfb_child.hpp"
#include "app/window_run.hpp"
#include "art/art.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

constexpr int kWidth = 720, kHeight = 1280;
constexpr const char* kChildVariable = "ARROWSONG_COPY_PIXELS_CHILD";

// The draw list carried out as the back end once did: a texture per picture, each copy scaled,
// tinted and blended by SDL's software renderer as it is made. Pictures, sprites and fills only.
class PlainTarget final : public DrawTarget {
 public:
  PlainTarget() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  }
  ~PlainTarget() {
    for (auto& [id, t] : textures_) SDL_DestroyTexture(t.texture);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  DrawTexture TextureOf(const SpriteAsset& sprite) override {
    auto& t = textures_[sprite.id()];
    if (!t.texture) {
      const Image32& img = sprite.pixels();
      t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                    img.width, img.height);
      SDL_UpdateTexture(t.texture, nullptr, img.pixels.data(), img.width * 4);
      SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
      t.opaque = true;
      for (uint32_t p : img.pixels) t.opaque = t.opaque && (p >> 24) == 0xff;
    }
    return reinterpret_cast<DrawTexture>(&t);
  }
  void Prewarm(const std::shared_ptr<const AnimatorController>&) override {}
  void Draw(const DrawCommand& c) override {
    auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    const SDL_FRect dst{c.rect.x, c.rect.y, c.rect.width, c.rect.height};
    switch (c.kind) {
      case DrawCommand::Kind::Clear:
        SDL_SetRenderDrawColor(renderer_, byte(c.color.r), byte(c.color.g), byte(c.color.b), 255);
        SDL_RenderClear(renderer_);
        return;
      case DrawCommand::Kind::Fill:
        SDL_SetRenderDrawColor(renderer_, byte(c.color.r), byte(c.color.g), byte(c.color.b),
                               byte(c.color.a));
        SDL_RenderFillRectF(renderer_, &dst);
        return;
      case DrawCommand::Kind::Sprite:
      case DrawCommand::Kind::Image: {
        const auto& t = *reinterpret_cast<const Texture*>(c.texture);
        SDL_SetTextureColorMod(t.texture, byte(c.color.r), byte(c.color.g), byte(c.color.b));
        SDL_SetTextureAlphaMod(t.texture, byte(c.color.a));
        SDL_SetTextureBlendMode(
            t.texture, t.opaque && c.color.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        if (c.kind == DrawCommand::Kind::Sprite) {
          SDL_RenderCopyF(renderer_, t.texture, nullptr, &dst);
        } else {
          const SDL_Rect src{c.source.x, c.source.y, c.source.width, c.source.height};
          SDL_RenderCopyF(renderer_, t.texture, &src, &dst);
        }
        return;
      }
      default: ADD_FAILURE() << "the scene draws only pictures and fills"; return;
    }
  }
  void Finish() { SDL_RenderFlush(renderer_); }
  uint32_t At(int x, int y) const {
    return static_cast<const uint32_t*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
  }

 private:
  struct Texture {
    SDL_Texture* texture = nullptr;
    bool opaque = false;
  };
  SDL_Surface* surface_;
  SDL_Renderer* renderer_;
  std::map<uint64_t, Texture> textures_;
};

// A stage drawn bigger than the screen, lane columns stretched tall and see-through, notes at
// fractional scales, a tinted sliced panel and an untinted picture at its own size.
void BuildStage(Scene& s) {
  auto* cam = s.CreateObject("Main Camera")->AddComponent<Camera>();
  cam->orthographicSize = 480;
  s.CreateObject("Backdrop")->AddComponent<SpriteRenderer>()->sprite = art::Backdrop(2);
  for (int lane = 0; lane < 4; ++lane) {
    GameObject* column = s.CreateObject("Column");
    column->transform.localPosition = {-150.0f + lane * 100, 0, 0};
    column->transform.localScale = {5.3f, 3.71f, 1};
    auto* r = column->AddComponent<SpriteRenderer>();
    r->sprite = art::LaneColumn();
    r->color = {1, 1, 1, 0.6f};
    r->sortingOrder = 1;
    GameObject* note = s.CreateObject("Note");
    note->transform.localPosition = {-150.0f + lane * 100, -200.0f + lane * 97.3f, 0};
    note->transform.localScale = {0.63f + lane * 0.11f, 0.63f + lane * 0.11f, 1};
    auto* n = note->AddComponent<SpriteRenderer>();
    n->sprite = art::Note(lane);
    n->sortingOrder = 2;
    if (lane == 3) n->color = {0.8f, 1, 0.9f, 1};
  }
  GameObject* canvas = s.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>()->Stretch();
  GameObject* panel = s.CreateObject("Panel", &canvas->transform);
  panel->AddComponent<RectTransform>()->At({0.5f, 1}, {0.3f, -80.6f}, {417.3f, 97.7f});
  Image* img = panel->AddComponent<Image>();
  img->sprite = art::Panel();
  img->type = Image::Type::Sliced;
  img->color = Color::Rgb(0x8080a0);
}

TEST(SoftwareCopies, FramesAreThePixelsOfSdlsOwnScaledCopies) {
  ResetSharedState();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Harness h(BareWindowOptions(true, kWidth, kHeight));
  SceneManager::Register("Copies", BuildStage);
  h.engine().LoadSceneNow("Copies");
  // Kept copies are made in the first frames (a tinted one once its tint holds); the frame
  // compared is drawn from them.
  h.Frames(4);
  const auto file = std::filesystem::temp_directory_path() /
                    ("arrowsong_copy_pixels_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(TakeScreenshot(file));
  const Image32 shot = ReadPngFile(file);
  std::filesystem::remove(file);
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);

  PlainTarget plain;
  DrawList().Emit(plain);
  plain.Finish();
  long exact = 0, near = 0, off = 0;
  int worst = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t a = shot.pixels[static_cast<size_t>(y) * kWidth + x] | 0xff000000u;
      const uint32_t b = plain.At(x, y) | 0xff000000u;
      int d = 0;
      for (int sh = 0; sh < 24; sh += 8)
        d = std::max(
            d, std::abs(static_cast<int>((a >> sh) & 0xff) - static_cast<int>((b >> sh) & 0xff)));
      worst = std::max(worst, d);
      (d == 0 ? exact : d <= 2 ? near : off)++;
    }
  EXPECT_EQ(off, 0) << "pixels more than two levels from SDL's own copies; worst " << worst;
  // Only the see-through lane columns and the tinted note and panel may differ at all.
  EXPECT_GT(exact, static_cast<long>(kWidth) * kHeight / 2) << near << " within two levels";
}

// After the first frames nothing is uploaded while nothing changes, and an accelerated frame is
// a few draw calls however many pictures it shows.
void ExpectSteadyFrames(bool software) {
  ResetSharedState();
  HarnessOptions o = BareWindowOptions(software, kWidth, kHeight);
  auto* window = static_cast<SdlBackend*>(o.engine.renderer.get());
  if (!software) EXPECT_NE(window->RendererName(), "software");
  Harness h(std::move(o));
  SceneManager::Register("Copies", BuildStage);
  h.engine().LoadSceneNow("Copies");
  h.Frames(1);
  EXPECT_GT(window->drawCountsLastFrame().uploads, 0);
  h.Frames(3);
  for (int i = 0; i < 20; ++i) {
    h.Frames(1);
    const SdlBackend::DrawCounts counts = window->drawCountsLastFrame();
    EXPECT_EQ(counts.uploads, 0) << "frame " << i;
    // The clear, the stage, and a batch or so for the rest (the scene has 14 pictures).
    if (!software) EXPECT_LE(counts.calls, 5) << "frame " << i;
  }
}

TEST(SteadyFrames, SoftwareFramesUploadNothingThatDidNotChange) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ExpectSteadyFrames(true);
}

// The accelerated renderer needs a window: this test runs itself again inside xvfb-run.
TEST(SteadyFrames, AcceleratedFramesAreAFewBatchesAndUploadNothingThatDidNotChange) {
  if (std::getenv(kChildVariable)) {
    ExpectSteadyFrames(false);
    return;
  }
  const auto child = RunTestUnderXvfb(
      "SteadyFrames.AcceleratedFramesAreAFewBatchesAndUploadNothingThatDidNotChange",
      kChildVariable, "1", "1024x1400x24");
  if (!child) GTEST_SKIP() << "xvfb-run is not installed";
  ExpectChildPassed(*child);
}

// Once a picture is on the device its pixels are let go (the device keeps its own copy), and
// asking for them again paints the same pixels.
TEST(SteadyFrames, APictureOnTheDeviceLetsItsPixelsGoAndPaintsThemAgainAlike) {
  ResetSharedState();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  static int paints = 0;
  paints = 0;
  auto sprite = std::make_shared<SpriteAsset>("counted", 64, 32, 1.0f, [] {
    ++paints;
    Image32 img;
    img.width = 64;
    img.height = 32;
    for (int i = 0; i < 64 * 32; ++i) img.pixels.push_back(0xff000000u | (i * 2654435761u >> 8));
    return img;
  });
  const std::vector<uint32_t> first = sprite->pixels().pixels;
  ASSERT_EQ(paints, 1);
  {
    Harness h(BareWindowOptions(true, kWidth, kHeight));
    SceneManager::Register("Counted", [sprite](Scene& s) {
      s.CreateObject("Main Camera")->AddComponent<Camera>()->orthographicSize = 480;
      s.CreateObject("Picture")->AddComponent<SpriteRenderer>()->sprite = sprite;
    });
    h.engine().LoadSceneNow("Counted");
    h.Frames(3);
    EXPECT_EQ(paints, 1) << "painted again while it was on the device";
    EXPECT_EQ(sprite->pixels().pixels, first);
    EXPECT_EQ(paints, 2) << "its pixels were kept beside the device's copy";
  }
  ResetSharedState(false);
}

// SDL's own allocations of at least `atLeast` bytes while this lives. SDL's allocations go through
// the C library's, so counting wrappers around it can be put in and taken out at any time.
class BigAllocations {
 public:
  explicit BigAllocations(size_t atLeast) {
    SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    least_ = atLeast;
    count_ = 0;
    SDL_SetMemoryFunctions(
        [](size_t n) { return Count(n), std::malloc(n); },
        [](size_t n, size_t size) { return Count(n * size), std::calloc(n, size); },
        [](void* p, size_t n) { return Count(n), std::realloc(p, n); }, std::free);
  }
  ~BigAllocations() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
  long count() const { return count_; }

 private:
  static void Count(size_t n) {
    if (n >= least_) ++count_;
  }
  static inline size_t least_ = 0;
  static inline long count_ = 0;
  SDL_malloc_func malloc_;
  SDL_calloc_func calloc_;
  SDL_realloc_func realloc_;
  SDL_free_func free_;
};

// A tall phone's song in the software renderer: a frame allocates nothing larger than the screen.
// The stage is painted wider than such a screen and drawn reaching far past its sides, which SDL
// scales whole into a new surface at every copy unless the part on the screen is kept. (Pages and
// kept copies are made as pictures first show, none of them larger than the screen.)
TEST(SteadyFrames, ATallPhonesSongAllocatesNothingLargerThanTheScreen) {
  ResetSharedState();
  {
    Harness h(FixtureSongWindowOptions(1080, 2340));
    h.engine().LoadSceneNow("Prototype_Protrait");
    ASSERT_TRUE(h.RunUntil(
        [] { return GameManager::instance && GameManager::instance->flow().started; }, 3));
    ASSERT_EQ(Screen::width, 1080);
    ASSERT_EQ(Screen::height, 2340);
    h.Frames(30);
    BigAllocations big(static_cast<size_t>(1080) * 2340 * 4 + 1);
    h.Frames(20);
    EXPECT_EQ(big.count(), 0) << "allocations larger than the screen in 20 frames";
  }
  ResetSharedState(false);
}

}  // namespace
}  // namespace arrowsong
