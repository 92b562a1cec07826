// The gameplay scene mid-song through the software renderer: the receptors, a falling note, the
// score bar and the title are on screen where the layout put them (pixels sampled there, RGB only).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "art/art.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

struct Rgb {
  int r, g, b;
};

class GameplayFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    HarnessOptions o = OffscreenOptions(true);
    o.assets = ARROWSONG_SOURCE_DIR "/tests/fixtures/assets";
    o.prefs = {{"Week", "1"}};
    h = std::make_unique<Harness>(std::move(o));
    h->engine().LoadSceneNow("Prototype_Protrait");
    file = std::filesystem::temp_directory_path() /
           ("arrowsong_gameplay_frame_" + std::to_string(::getpid()) + ".png");
  }
  void TearDown() override {
    h.reset();
    std::filesystem::remove(file);
    ResetSharedState(false);
  }
  void Shoot() {
    ASSERT_TRUE(TakeScreenshot(file));
    shot = ReadPngFile(file);
  }
  // Screen points count from the lower left; the picture's rows from the top.
  Rgb At(Vec2 screen) const {
    const int x = static_cast<int>(screen.x), y = shot.height - 1 - static_cast<int>(screen.y);
    const uint32_t p = shot.pixels.at(static_cast<size_t>(y) * shot.width + x);
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
            static_cast<int>(p & 0xff)};
  }
  static Vec2 OnScreen(const GameObject& o) {
    return Camera::main()->WorldToScreenPoint(o.transform.position()).xy();
  }

  std::unique_ptr<Harness> h;
  std::filesystem::path file;
  Image32 shot;
};

TEST_F(GameplayFrameTest, LanesNotesScoreBarAndTitleAreWhereTheLayoutPutsThem) {
  // Run until a player note is on its way down, well above its receptor.
  GameObject* notes = GameObject::Find("Notes");
  ASSERT_NE(notes, nullptr);
  GameObject* falling = nullptr;
  ASSERT_TRUE(h->RunUntil(
      [&] {
        for (Transform* t : notes->transform.children())
          if (t->gameObject()->activeInHierarchy() && OnScreen(*t->gameObject()).y < 800)
            falling = t->gameObject();
        return falling != nullptr;
      },
      10));
  h->Frames(1);
  Shoot();

  // Receptors at rest: grey arrows in their four columns, left to right.
  static constexpr const char* kLanes[] = {"Left", "Down", "Up", "Right"};
  float lastX = -1;
  for (const char* lane : kLanes) {
    GameObject* r = GameObject::Find(std::string("Receptors/") + lane);
    ASSERT_NE(r, nullptr) << lane;
    const Vec2 p = OnScreen(*r);
    EXPECT_GT(p.x, lastX) << lane;
    lastX = p.x;
    const Rgb c = At(p);
    EXPECT_LT(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 60)
        << lane << " receptor is grey";
    EXPECT_GT(c.r + c.g + c.b, 3 * 90) << lane << " receptor is drawn, not the dark stage";
  }

  // The falling note shows its lane's colour at its centre.
  int lane = -1;
  for (int i = 0; i < 4; ++i)
    if (falling->name.rfind(kLanes[i], 0) == 0) lane = i;
  ASSERT_GE(lane, 0) << falling->name;
  const Color want = art::LaneColor(lane);
  const Rgb c = At(OnScreen(*falling));
  EXPECT_NEAR(c.r, want.r * 255, 60) << falling->name;
  EXPECT_NEAR(c.g, want.g * 255, 60) << falling->name;
  EXPECT_NEAR(c.b, want.b * 255, 60) << falling->name;

  // The score bar changes colour where its value puts the boundary.
  auto* bar = FindObjectOfType<Slider>();
  ASSERT_NE(bar, nullptr);
  const Rect r = bar->GetComponent<RectTransform>()->ScreenRect();
  const float split = r.x + r.width * bar->normalizedValue();
  const Rgb before = At({split - r.width * 0.1f, r.center().y}),
            after = At({split + r.width * 0.1f, r.center().y});
  EXPECT_GT(
      std::abs(before.r - after.r) + std::abs(before.g - after.g) + std::abs(before.b - after.b),
      100);

  // The title is written in its label's rectangle: bright text pixels are there.
  Text* title = &h->Get<Text>("Canvas/GamePlayPanel/SongName");
  ASSERT_FALSE(title->text.empty());
  const Rect tr = title->GetComponent<RectTransform>()->ScreenRect();
  int bright = 0;
  for (int y = static_cast<int>(tr.y); y < static_cast<int>(tr.y + tr.height); y += 2)
    for (int x = static_cast<int>(tr.x); x < static_cast<int>(tr.x + tr.width); x += 2) {
      const Rgb p = At({static_cast<float>(x), static_cast<float>(y)});
      if (p.r > 200 && p.g > 200 && p.b > 200) ++bright;
    }
  EXPECT_GT(bright, 20) << "the title's letters";
}

}  // namespace
}  // namespace arrowsong
