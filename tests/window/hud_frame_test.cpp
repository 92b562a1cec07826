// The play screen's read-outs on frames from the software renderer, at phone, tablet and desktop
// sizes: the judgement word, its early/late figure, the combo and a MISS never cover a note in the
// last 40 % of its fall, and none of them covers another; the count-in digit stands on a plate.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "../support/harnesses.hpp"
#include "../support/sdl_events.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "content/progress_store.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/lane_receptor.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"
#include "screens/play_hud.hpp"

namespace arrowsong {
namespace {

struct Size {
  int width, height;
};
// Portrait phones of three shapes, a tall phone, a landscape desktop and a landscape tablet.
constexpr Size kSizes[] = {{540, 960},   {720, 1280},  {1080, 1920},
                           {1080, 2340}, {1920, 1080}, {1280, 800}};

class HudFrameTest : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    ResetSharedState();
    file = std::filesystem::temp_directory_path() /
           ("arrowsong_hud_frame_" + std::to_string(::getpid()) + ".png");
    h = std::make_unique<Harness>(FixtureSongWindowOptions(GetParam().width, GetParam().height));
    h->engine().LoadSceneNow("Prototype_Protrait");
    ASSERT_TRUE(h->RunUntil([] { return gm() && gm()->flow().started; }, 3));
    ASSERT_EQ(Screen::width, GetParam().width);
    ASSERT_EQ(Screen::height, GetParam().height);
    // Only the read-outs are measured: the notes are put away.
    h->Find("Notes")->SetActive(false);
  }
  void TearDown() override {
    h.reset();
    std::filesystem::remove(file);
    ResetSharedState(false);
  }
  static GameManager* gm() { return GameManager::instance.get(); }

  // The lit pixels' box (screen pixels from the lower left) of a frame that draws only what is
  // under `objects`; an empty rect when nothing is drawn.
  Rect Inked(std::initializer_list<GameObject*> objects) {
    auto under = [&](GameObject& o) {
      for (const Transform* t = &o.transform; t; t = t->parent())
        for (GameObject* g : objects)
          if (t->gameObject() == g) return true;
      return false;
    };
    std::map<Component*, bool> was;
    SceneManager::ForEachLoadedObject([&](GameObject& o) {
      const bool keep = under(o);
      auto only = [&](Component* c) {
        was[c] = c->enabled();
        if (!keep) c->SetEnabled(false);
      };
      for (Graphic* g : o.GetComponents<Graphic>()) only(g);
      for (SpriteRenderer* r : o.GetComponents<SpriteRenderer>()) only(r);
      for (TrailRenderer* t : o.GetComponents<TrailRenderer>()) only(t);
      for (Slider* b : o.GetComponents<Slider>()) only(b);
    });
    EXPECT_TRUE(TakeScreenshot(file));
    for (auto& [c, on] : was) c->SetEnabled(on);
    const Image32 shot = ReadPngFile(file);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1, y1 = -1;
    for (int row = 0; row < shot.height; ++row)
      for (int x = 0; x < shot.width; ++x) {
        const uint32_t p = shot.pixels[static_cast<size_t>(row) * shot.width + x];
        if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 60) continue;
        const float y = static_cast<float>(shot.height - 1 - row);
        x0 = std::min(x0, static_cast<float>(x)), x1 = std::max(x1, static_cast<float>(x));
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    return x1 < 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  static bool Overlap(const Rect& a, const Rect& b) {
    return a.width > 0 && b.width > 0 && a.x < b.x + b.width && b.x < a.x + a.width &&
           a.y < b.y + b.height && b.y < a.y + a.height;
  }
  static std::string Describe(const Rect& r) {
    char b[96];
    std::snprintf(b, sizeof b, "[%.0f,%.0f %.0fx%.0f]", r.x, r.y, r.width, r.height);
    return b;
  }
  static Vec2 OnScreen(const GameObject& o) {
    return Camera::main()->WorldToScreenPoint(o.transform.position()).xy();
  }
  // Where a note may be in the last 40 % of its fall: across the four lanes, from a note sitting
  // on its receptor to one 40 % of the way up to the spawn row, each a whole note tall.
  Rect KeptClear() const {
    const ArrowSpawner& spawner = *gm()->GetComponent<ArrowSpawner>();
    const Vec2 left = OnScreen(*spawner.receptorObjects[0]);
    const Vec2 right = OnScreen(*spawner.receptorObjects[3]);
    const float spawnY = OnScreen(*spawner.noteTemplates[0]).y;
    const float note = 2.4f * std::abs(spawner.receptorObjects[0]->transform.lossyScale().x) *
                       Camera::main()->PixelsPerUnit();
    const float top = left.y + JudgementStack::kClearShare * (spawnY - left.y) + note / 2;
    return {left.x - note / 2, left.y - note / 2, right.x - left.x + note, top - left.y + note / 2};
  }
  GameObject* LivePopup() const {
    for (Transform* t : h->Find("Popups")->transform.children())
      if (t->gameObject()->activeSelf() && t->gameObject()->name != "Miss") return t->gameObject();
    return nullptr;
  }

  std::unique_ptr<Harness> h;
  std::filesystem::path file;
};

TEST_P(HudFrameTest, JudgementComboAndMissStayClearOfTheLastPartOfTheFall) {
  const Rect clear = KeptClear();
  ASSERT_GT(clear.height, 100) << Describe(clear);
  auto& timing = h->Get<Text>("Canvas/GamePlayPanel/JudgementTiming");
  auto& combo = h->Get<Text>("Canvas/GamePlayPanel/Combo");
  // An exact hit prints "0 ms", the widest figures "EARLY 200 ms"; a long combo.
  for (double error : {0.0, -0.2}) {
    gm()->scorer().combo = 1234;
    gm()->ShowJudgement(Judgement{0, 0, error, &kJudgements[error == 0 ? 0 : 2]});
    h->Frames(1);
    GameObject* word = LivePopup();
    ASSERT_NE(word, nullptr);
    ASSERT_TRUE(timing.gameObject()->activeInHierarchy());
    const Rect wordInk = Inked({word}), timingInk = Inked({timing.gameObject()}),
               comboInk = Inked({combo.gameObject()});
    ASSERT_GT(wordInk.width, 0);
    ASSERT_GT(timingInk.width, 0) << timing.text;
    ASSERT_GT(comboInk.width, 0) << combo.text;
    const std::string at = " at " + std::to_string(Screen::width) + "x" +
                           std::to_string(Screen::height) + ", kept clear " + Describe(clear);
    EXPECT_FALSE(Overlap(wordInk, clear)) << "the word " << Describe(wordInk) << at;
    EXPECT_FALSE(Overlap(timingInk, clear))
        << "\"" << timing.text << "\" " << Describe(timingInk) << at;
    EXPECT_FALSE(Overlap(comboInk, clear))
        << "\"" << combo.text << "\" " << Describe(comboInk) << at;
    EXPECT_FALSE(Overlap(timingInk, wordInk)) << "\"" << timing.text << "\" " << Describe(timingInk)
                                              << " over the word " << Describe(wordInk) << at;
    EXPECT_FALSE(Overlap(comboInk, wordInk))
        << Describe(comboInk) << " " << Describe(wordInk) << at;
  }
  // A press on an empty lane: MISS, in the word's place, clear of the fall as well.
  h->Press(0);
  h->Frames(1);
  h->Release(0);
  GameObject* miss = h->Find("Popups/Miss");
  ASSERT_TRUE(miss->activeSelf());
  EXPECT_EQ(LivePopup(), nullptr) << "the miss takes the word's place";
  const Rect missInk = Inked({miss});
  ASSERT_GT(missInk.width, 0);
  EXPECT_FALSE(Overlap(missInk, clear)) << "MISS " << Describe(missInk) << " " << Describe(clear);
}

TEST_P(HudFrameTest, TheCountInDigitStandsOnAPlate) {
  h->Click("Canvas/GamePlayPanel/PauseButton");
  h->Click("Canvas/PausePanel/Card/ResumeButton");
  auto& countIn = h->Get<Text>("Canvas/GamePlayPanel/CountIn");
  ASSERT_TRUE(h->RunUntil([&] { return countIn.gameObject()->activeInHierarchy(); }, 2));
  // The plate alone, without the digit: a solid box as big as the digit's.
  const Rect box = countIn.GetComponent<RectTransform>()->ScreenRect();
  countIn.SetEnabled(false);
  const Rect plate = Inked({countIn.gameObject()});
  countIn.SetEnabled(true);
  EXPECT_GT(plate.width, box.width * 0.9f) << Describe(plate) << " in " << Describe(box);
  EXPECT_GT(plate.height, box.height * 0.9f);
}

// Through the window's own events: a key hides the capsules under the receptors, a finger on a
// lane brings them back.
TEST_P(HudFrameTest, TouchCapsulesAreDrawnOnlyWhileAFingerPlays) {
  GameObject* capsules = h->Find("Canvas/GamePlayPanel/LaneButtons");
  EXPECT_EQ(Inked({capsules}).width, 0) << "no touch screen, nothing touched yet";
  const Rect lane =
      h->Find("Canvas/GamePlayPanel/LaneButtons/Left")->GetComponent<RectTransform>()->ScreenRect();
  const Vec2 c = lane.center();
  const float x = c.x / Screen::width, y = 1 - c.y / Screen::height;
  testing::PushFinger(3, x, y, true);
  h->Frames(1);
  testing::PushFinger(3, x, y, false);
  h->Frames(1);
  const Rect drawn = Inked({capsules});
  EXPECT_GT(drawn.width, lane.width * 3) << "all four capsules, by touch";
  EXPECT_GE(drawn.x, lane.x - 1);
  testing::PushKey(SDLK_f, true);
  h->Frames(1);
  testing::PushKey(SDLK_f, false);
  h->Frames(1);
  EXPECT_EQ(Inked({capsules}).width, 0) << "back to the keys";
}

INSTANTIATE_TEST_SUITE_P(Screens, HudFrameTest, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           return std::to_string(i.param.width) + "x" +
                                  std::to_string(i.param.height);
                         });

}  // namespace
}  // namespace arrowsong
