// The game's own pictures through the software renderer: a playfield of receptors, notes and the
// score bar, sampled where the scene puts them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../support/harnesses.hpp"
#include "../support/score_bar_canvas.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "art/art.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

// Builds a small scene by hand, renders it off screen and compares single pixels with the colours
// expected there. The fixture gives each test its own harness with that scene loaded, and a test
// runs at least one frame before it looks. Sample writes a screenshot to a temporary PNG and reads
// it back into last; PixelAt only reads last, so it needs an earlier Sample and does not see later
// changes to the scene.
constexpr float kLaneX[] = {-150, -50, 50, 150};
constexpr float kReceptorY = 300, kNoteY = -100;
// A note picture is 2.4 units across; at this scale it is 77 pixels, as on a phone.
constexpr float kNoteScale = 0.6f * 128 / 2.4f;

void BuildPlayfield(Scene&) {
  auto* cam = GameObject::Create("Main Camera")->AddComponent<Camera>();
  // This is half the view's height, so 960 units cover the 960 rows of the picture; PixelAt relies
  // on that one-to-one scale.
  cam->orthographicSize = 480;
  auto* back = GameObject::Create("Backdrop")->AddComponent<SpriteRenderer>();
  back->sprite = art::Backdrop(0);
  back->sortingOrder = -10;
  for (int lane = 0; lane < 4; ++lane) {
    GameObject* r = GameObject::Create(std::string("Receptor ") + art::LaneName(lane));
    r->transform.localPosition = {kLaneX[lane], kReceptorY, 0};
    r->transform.localScale = {kNoteScale, kNoteScale, 1};
    // No sprite is set here: the receptor's picture comes from the animator added next, unlike the
    // note, which gets its sprite directly.
    r->AddComponent<SpriteRenderer>();
    r->AddComponent<Animator>()->controller = art::Receptor(lane);
    GameObject* n = GameObject::Create(std::string("Note ") + art::LaneName(lane));
    n->transform.localPosition = {kLaneX[lane], kNoteY, 0};
    n->transform.localScale = {kNoteScale, kNoteScale, 1};
    auto* s = n->AddComponent<SpriteRenderer>();
    s->sprite = art::Note(lane);
    s->sortingOrder = 2;
  }
  MakeScoreBarCanvas(0.5f);
}

class ArtFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h = std::make_unique<Harness>(OffscreenOptions(false));
    SceneManager::Register("Playfield", BuildPlayfield);
    h->engine().LoadSceneNow("Playfield");
    file = std::filesystem::temp_directory_path() /
           ("arrowsong_art_frame_" + std::to_string(::getpid()) + ".png");
  }
  void TearDown() override {
    h.reset();
    std::filesystem::remove(file);
  }
  // The pixel at a world point (one unit is one pixel, centred on the screen).
  uint32_t Sample(float wx, float wy) {
    // EXPECT is used because a fatal ASSERT can't return from a function that yields a value.
    EXPECT_TRUE(TakeScreenshot(file));
    last = ReadPngFile(file);
    return PixelAt(wx, wy);
  }
  uint32_t PixelAt(float wx, float wy) const {
    // World y grows upwards and rows grow downwards: the left receptor at (-150, 300) is column
    // 120, row 180.
    const int x = static_cast<int>(270 + wx), y = static_cast<int>(480 - wy);
    return last.pixels.at(static_cast<size_t>(y) * last.width + x) & 0xffffff;
  }
  static void ExpectNear(uint32_t got, Color want, int tolerance, const std::string& what) {
    const int r = (got >> 16) & 0xff, g = (got >> 8) & 0xff, b = got & 0xff;
    EXPECT_NEAR(r, want.r * 255, tolerance) << what;
    EXPECT_NEAR(g, want.g * 255, tolerance) << what;
    EXPECT_NEAR(b, want.b * 255, tolerance) << what;
  }
  std::unique_ptr<Harness> h;
  std::filesystem::path file;
  Image32 last;
};

TEST_F(ArtFrameTest, NotesReceptorsAndTheScoreBarShowWhereTheyArePlaced) {
  h->Frames(1);
  // The returned pixel is not needed; the call fills last for all the PixelAt reads below.
  Sample(0, 0);
  for (int lane = 0; lane < 4; ++lane) {
    const std::string name = art::LaneName(lane);
    ExpectNear(PixelAt(kLaneX[lane], kNoteY), art::LaneColor(lane), 48,
               name + " note in its lane colour");
    const uint32_t idle = PixelAt(kLaneX[lane], kReceptorY);
    const int r = (idle >> 16) & 0xff, g = (idle >> 8) & 0xff, b = idle & 0xff;
    // Grey means channels close together: (120, 130, 150) spreads 30 and passes, (40, 220, 60)
    // spreads 180 and fails.
    EXPECT_LT(std::max({r, g, b}) - std::min({r, g, b}), 60) << name << " receptor at rest is grey";
  }
  // The bar is half filled from the left: the fill's red, then the back's green.
  const uint32_t left = PixelAt(-100, 60 - 480), right = PixelAt(100, 60 - 480);
  // Both points are on row 900, at columns 170 and 370, either side of the centre where a value of
  // 0.5 puts the boundary.
  EXPECT_GT((left >> 16) & 0xff, 200u);
  EXPECT_LT((left >> 8) & 0xff, 60u);
  EXPECT_GT((right >> 8) & 0xff, 200u);
  EXPECT_LT((right >> 16) & 0xff, 150u);
}

TEST_F(ArtFrameTest, AConfirmedReceptorLightsUpInItsLaneColourThenReturnsToRest) {
  h->Frames(1);
  const uint32_t rest = Sample(kLaneX[2], kReceptorY);
  h->Get<Animator>("Receptor up").Play("up confirm");
  h->Frames(1);
  const uint32_t lit = Sample(kLaneX[2], kReceptorY);
  EXPECT_GT((lit >> 8) & 0xff, 200u) << "the up lane is green";
  EXPECT_NE(lit, rest);
  // One second lets the confirm animation run out; the comparison after it is exact, with no
  // tolerance.
  h->Seconds(1);
  EXPECT_EQ(Sample(kLaneX[2], kReceptorY), rest);
}

}  // namespace
}  // namespace arrowsong
