// What a player sees, measured on frames from the software renderer: hold bodies, the playfield's
// contrast on every stage, one judgement at a time, a stage from the first frame and none of the
// song left moving after its end, the story dial, the free-play lock, and labels and controls that
// fit the screen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "art/art.hpp"
#include "content/progress_store.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/lane_receptor.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

// Boots the game off screen in a chosen state, drives it by frames, clicks and song time, then
// measures the pixels of a screenshot. Every test begins with Boot, directly or through OpenSong,
// which replaces the harness and its stored preferences; a scene is loaded, frames are run, and
// Shoot copies the screen into shot. The pixel helpers read only that copy, so a change in the
// scene stays invisible to them until the next Shoot. The layout tests at the end share the
// fixture and add a way to draw one label alone, to learn how far its letters really reach.
constexpr const char* kFixtureAssets = ARROWSONG_SOURCE_DIR "/tests/fixtures/assets";
constexpr int kFreeHolds = 1;  // the fixture catalogue's song with hold notes
constexpr int kLeft = 0;

struct Rgb {
  int r = 0, g = 0, b = 0;
  // Runs from 0 for black to 765 for white; the tests use it as a rough brightness, so limits such
  // as 250 or 3 * 40 are on that scale.
  int sum() const { return r + g + b; }
};

// Undoes the sRGB curve, because luminance has to be summed from linear light: a channel of 128 is
// 0.502 of full scale but gives only about 0.216.
double Linear(int c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(Rgb c) {
  // The weights add up to 1, so black gives 0 and white gives 1.
  return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}
// The order of the arguments doesn't matter, as the lighter colour always goes on top. Equal
// colours give 1, and white on black gives 1.05 / 0.05 = 21, the largest possible result.
double Contrast(Rgb a, Rgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class LookFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Debug::SetEcho(false);
    Time::timeScale = 1;
    file = std::filesystem::temp_directory_path() /
           ("arrowsong_look_frame_" + std::to_string(::getpid()) + ".png");
  }
  void TearDown() override {
    h.reset();
    std::filesystem::remove(file);
    StoryPlace() = 0;
    Time::timeScale = 1;
    Debug::SetEcho(true);
  }

  void Boot(std::vector<std::pair<std::string, std::string>> prefs, const char* assets = nullptr) {
    h.reset();
    HarnessOptions o = OffscreenOptions(true);
    if (assets) o.assets = assets;
    o.prefs = std::move(prefs);
    h = std::make_unique<Harness>(std::move(o));
  }
  // A free-play song of the fixture catalogue on the stage of `week`, run until it has started.
  void OpenSong(int week) {
    Boot({{keys::kGameMode, modes::kFreePlay},
          {keys::kFreePlaySong, std::to_string(kFreeHolds)},
          {keys::kWeek, std::to_string(week)}},
         kFixtureAssets);
    h->engine().LoadSceneNow("Prototype_Protrait");
    ASSERT_TRUE(h->RunUntil([] { return gm() && gm()->flow().started; }, 3));
  }
  void OpenMenu(const std::string& scene) {
    h->engine().LoadSceneNow(scene);
    h->Frames(2);
  }
  static GameManager* gm() { return GameManager::instance.get(); }
  double SongTime() const { return Time::realtimeSinceStartup - gm()->flow().startRealTime(); }
  void RunToSongTime(double t) {
    ASSERT_TRUE(h->RunUntil([&] { return SongTime() >= t; }, t + 5));
  }

  void Shoot() {
    ASSERT_TRUE(TakeScreenshot(file));
    shot = ReadPngFile(file);
  }
  // Screen points count from the lower left; the picture's rows from the top.
  Rgb At(float x, float y) const {
    const int px = std::clamp(static_cast<int>(x), 0, shot.width - 1);
    const int py = std::clamp(shot.height - 1 - static_cast<int>(y), 0, shot.height - 1);
    const uint32_t p = shot.pixels.at(static_cast<size_t>(py) * shot.width + px);
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
            static_cast<int>(p & 0xff)};
  }
  // The mean colour of a (2r+1)-pixel square.
  Rgb Patch(Vec2 c, int r = 2) const {
    Rgb sum;
    int n = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx, ++n) {
        const Rgb p = At(c.x + dx, c.y + dy);
        sum.r += p.r, sum.g += p.g, sum.b += p.b;
      }
    return {sum.r / n, sum.g / n, sum.b / n};
  }
  template <class Pred>
  int Count(const Rect& r, Pred pred) const {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
        if (pred(At(static_cast<float>(x), static_cast<float>(y)))) ++n;
    return n;
  }
  static Vec2 OnScreen(const GameObject& o) {
    return Camera::main()->WorldToScreenPoint(o.transform.position()).xy();
  }
  GameObject* LiveHold(int lane) const {
    for (Transform* t : h->Find("Notes")->transform.children())
      if (auto* a = t->gameObject()->GetComponent<FallingNote>();
          a && a->lane == lane && a->holdDuration > 0 && t->gameObject()->activeInHierarchy())
        return t->gameObject();
    return nullptr;
  }

  std::unique_ptr<Harness> h;
  std::filesystem::path file;
  Image32 shot;
};

// ---- gameplay ----

TEST_F(LookFrameTest, AHoldBodyIsANoteScaledBandWithARoundEndThatShortensAndDimsWhenDropped) {
  OpenSong(0);
  GameObject* hold = nullptr;
  ASSERT_TRUE(h->RunUntil([&] { return (hold = LiveHold(kLeft)) && OnScreen(*hold).y < 420; }, 5));
  Shoot();
  const Vec2 head = OnScreen(*hold);
  const float noteWidth =
      2.4f * std::abs(hold->transform.lossyScale().x) * Camera::main()->PixelsPerUnit();
  auto isBody = [](Rgb c) { return c.sum() > 250; };
  // Across the body, well above the note's head: one band, about a third of the note wide.
  auto widthAt = [&](float y) {
    int w = 0;
    for (float x = head.x; isBody(At(x, y)) && w < 200; ++x) ++w;
    for (float x = head.x - 1; isBody(At(x, y)) && w < 200; --x) ++w;
    return w;
  };
  const int width = widthAt(head.y + noteWidth);
  std::printf("hold body: %d px wide, note %.1f px\n", width, noteWidth);
  EXPECT_NEAR(width, noteWidth * art::HoldTrail(kLeft).widthOfNote, 4);
  EXPECT_GT(width, noteWidth / 4);
  // Its colour is the lane's.
  const Rgb body = At(head.x, head.y + noteWidth);
  const Color lane = art::LaneColor(kLeft);
  EXPECT_GT(body.r, body.g + 40) << "the left lane's magenta";
  EXPECT_GT(body.b, body.g + 20);
  (void)lane;
  // The far end is rounded: a few pixels from its tip the body is clearly narrower.
  float tip = head.y + noteWidth;
  while (isBody(At(head.x, tip + 1)) && tip < 960) ++tip;
  EXPECT_LT(tip, 900) << "the tail is on screen";
  EXPECT_LT(widthAt(tip - 2), width * 0.75) << "a round cap, not a square end";
  EXPECT_GE(widthAt(tip - 12), width - 2);

  // Struck at its head and held on the receptor, the body drains into it.
  const double headTime = hold->GetComponent<FallingNote>()->chartTime;
  ASSERT_TRUE(
      h->RunUntil([&] { return GameManager::instance->clock().songTime() >= headTime; }, 3));
  h->Press(kLeft);
  h->Frames(2);
  ASSERT_TRUE(hold->GetComponent<FallingNote>()->frozen);
  Shoot();
  const Vec2 receptor = OnScreen(*hold);
  auto lengthAbove = [&] {
    float y = receptor.y + noteWidth / 2 + 4;
    int n = 0;
    while (isBody(At(receptor.x, y)) && y < 960) ++y, ++n;
    return n;
  };
  const int before = lengthAbove();
  const Rgb held = At(receptor.x, receptor.y + noteWidth / 2 + 8);
  h->Seconds(0.2);
  Shoot();
  const int after = lengthAbove();
  EXPECT_GT(before, 60);
  EXPECT_LT(after, before - 50) << "0.2 s of holding takes about 84 px off";
  // Let go early: what is left of the body greys and fades.
  h->Release(kLeft);
  h->Frames(2);
  Shoot();
  const Rgb dropped = At(receptor.x, receptor.y + noteWidth / 2 + 8);
  EXPECT_LT(dropped.sum(), held.sum() * 0.6) << "dropped hold dims";
}

// The receptors, and the notes on their way down, against the lane column right beside them.
TEST_F(LookFrameTest, ReceptorsAndNotesStandOutFromTheirLanesOnEveryStage) {
  for (int week = 0; week < 6; ++week) {
    OpenSong(week);
    // Nothing is pressed, so the notes that pass are missed: their MISS, which stands over the far
    // part of the fall, is put away so the notes are measured against their lanes alone.
    h->Find("Popups")->SetActive(false);
    RunToSongTime(1.5);
    h->Frames(1);
    Shoot();
    double worstReceptor = 100, worstNote = 100;
    static constexpr const char* kLanes[] = {"Left", "Down", "Up", "Right"};
    for (const char* lane : kLanes) {
      GameObject* r = h->Find(std::string("Receptors/") + lane);
      const Vec2 p = OnScreen(*r);
      const float half =
          2.4f * std::abs(r->transform.lossyScale().x) * Camera::main()->PixelsPerUnit() / 2;
      const Rgb behind = Patch({p.x - half - 3, p.y}, 1), behind2 = Patch({p.x + half + 3, p.y}, 1);
      const double c = std::min(Contrast(Patch(p), behind), Contrast(Patch(p), behind2));
      worstReceptor = std::min(worstReceptor, c);
    }
    // The notes falling at two moments: between them every lane has had one mid-way down.
    int notes = 0;
    std::set<int> lanes;
    for (double when : {1.5, 3.1}) {
      RunToSongTime(when);
      h->Frames(1);
      Shoot();
      for (Transform* t : h->Find("Notes")->transform.children()) {
        GameObject* n = t->gameObject();
        const Vec2 p = OnScreen(*n);
        if (!n->activeInHierarchy() || p.y < 250 || p.y > 780) continue;
        const float half =
            2.4f * std::abs(n->transform.lossyScale().x) * Camera::main()->PixelsPerUnit() / 2;
        const double c = std::min(Contrast(Patch(p), Patch({p.x - half - 3, p.y}, 1)),
                                  Contrast(Patch(p), Patch({p.x + half + 3, p.y}, 1)));
        worstNote = std::min(worstNote, c);
        lanes.insert(n->GetComponent<FallingNote>()->lane);
        ++notes;
      }
    }
    EXPECT_EQ(lanes.size(), 4u) << "stage " << week << ": a note of every lane measured";
    std::printf("stage %d: receptors %.2f:1, notes %.2f:1 (%d notes)\n", week, worstReceptor,
                worstNote, notes);
    EXPECT_GE(worstReceptor, 3.0) << "stage " << week;
    ASSERT_GT(notes, 0) << "stage " << week;
    EXPECT_GE(worstNote, 3.0) << "stage " << week;
  }
}

TEST_F(LookFrameTest, ThreeQuickHitsShowOneJudgementAtATime) {
  OpenSong(0);
  h->Find("Notes")->SetActive(false);  // nothing else crosses the pop-up's place
  for (const JudgementRow* row : {&kJudgements[1], &kJudgements[1], &kJudgements[0]}) {
    gm()->ShowJudgement(Judgement{0, 0, 0, row});
    h->Frames(1);
  }
  Shoot();
  int shown = 0;
  for (Transform* t : h->Find("Popups")->transform.children())
    if (t->gameObject()->activeSelf()) ++shown;
  EXPECT_EQ(shown, 1);
  const Vec2 c = OnScreen(*h->Find("Popups/Compliment"));
  const Rect area{c.x - 100, c.y - 45, 200, 90};
  const int good = Count(area, [](Rgb p) { return p.g > 150 && p.g > p.r + 50 && p.b < 140; });
  const int perfect = Count(area, [](Rgb p) { return p.r > 220 && p.g > 150 && p.b < 140; });
  EXPECT_GT(perfect, 200) << "the last judgement is drawn";
  EXPECT_EQ(good, 0) << "no earlier judgement shows under it";
}

TEST_F(LookFrameTest, TheStageIsThereFromTheFirstFrame) {
  Boot({{keys::kWeek, "3"}}, kFixtureAssets);
  h->engine().LoadSceneNow("Prototype_Protrait");
  h->Frames(1);
  Shoot();
  const Image32& backdrop = art::Backdrop(3)->pixels();
  // A point beside the lanes, under the header: the week's backdrop, not the empty black stage.
  const int x = 20, row = 300;
  const Rgb got = At(static_cast<float>(x), static_cast<float>(shot.height - 1 - row));
  // The backdrop is painted wider than a portrait screen, which shows its middle.
  const int middle = (backdrop.width - shot.width) / 2;
  const uint32_t want = backdrop.pixels.at(static_cast<size_t>(row) * backdrop.width + middle + x);
  EXPECT_NEAR(got.r, static_cast<int>((want >> 16) & 0xff), 6);
  EXPECT_NEAR(got.g, static_cast<int>((want >> 8) & 0xff), 6);
  EXPECT_NEAR(got.b, static_cast<int>(want & 0xff), 6);
  EXPECT_GT(got.sum(), 20);
  // The receptors and their lanes are in place already: a grey arrow on a dark column.
  const Rgb receptor = Patch({135, 150});
  EXPECT_GT(receptor.sum(), 3 * 120) << "the left receptor";
  EXPECT_LT(Patch({135 + 35.5f, 150}, 1).sum(), 3 * 40) << "its lane column";
}

TEST_F(LookFrameTest, NothingOfTheSongMovesAroundTheResultsPanel) {
  OpenSong(0);
  RunToSongTime(1.2);
  gm()->scorer().bar = 1;  // the bar runs out: the song is lost at once
  ASSERT_TRUE(h->RunUntil([&] { return h->Find("Canvas/LosePanel")->activeSelf(); }, 1));
  h->Frames(1);
  Shoot();
  const Image32 first = shot;
  h->Seconds(0.5);
  Shoot();
  // Above and below the card, over the lanes: the same pixels half a second apart.
  const Rect card = h->Find("Canvas/LosePanel/Card")->GetComponent<RectTransform>()->ScreenRect();
  int changed = 0;
  for (int y = 0; y < shot.height; ++y) {
    const float sy = static_cast<float>(shot.height - 1 - y);
    if (sy >= card.y && sy < card.y + card.height) continue;
    for (int x = 90; x < 450; ++x)
      if ((first.pixels[static_cast<size_t>(y) * shot.width + x] & 0xffffff) !=
          (shot.pixels[static_cast<size_t>(y) * shot.width + x] & 0xffffff))
        ++changed;
  }
  EXPECT_EQ(changed, 0) << "no note falls over the stage after the song is decided";
}

TEST_F(LookFrameTest, TheTimingGraphDrawsEachPressWhereItsTimeAndErrorPutIt) {
  OpenSong(0);
  RunToSongTime(0.5);
  // Presses judged at known times and errors: early (bad), on time (perfect), late (good).
  struct Press {
    double noteTime, error;
    int rank;
  };
  const Press presses[] = {{2.0, -0.150, 2}, {4.5, 0.0, 0}, {7.0, 0.070, 1}};
  for (const Press& p : presses) gm()->scorer().Judge(kLeft, p.noteTime, p.error);
  gm()->scorer().bar = 1;
  ASSERT_TRUE(h->RunUntil([&] { return h->Find("Canvas/LosePanel")->activeSelf(); }, 1));
  h->Frames(2);
  Shoot();
  const double length = gm()->instMusic->clip->length();
  ASSERT_GT(length, 8.6);
  const Rect graph =
      h->Find("Canvas/LosePanel/Card/TimingGraph")->GetComponent<RectTransform>()->ScreenRect();
  const float scale = graph.width / art::kTimingGraphWidth;
  // Time runs left to right across the graph inside its padding; the error from early at the top
  // to late at the bottom, the hit window's edges at the padding.
  const auto spot = [&](double pressTime, double error) {
    const float pad = art::kTimingGraphPad;
    const float x =
        pad + static_cast<float>(pressTime / length) * (art::kTimingGraphWidth - 2 * pad);
    const float fromTop =
        art::kTimingGraphHeight / 2.0f +
        static_cast<float>(error / kHitWindowHalfSeconds) * (art::kTimingGraphHeight / 2.0f - pad);
    return Vec2{graph.x + x * scale, graph.y + graph.height - fromTop * scale};
  };
  const auto near = [](Rgb a, Color c) {
    return std::abs(a.r - c.r * 255) < 40 && std::abs(a.g - c.g * 255) < 40 &&
           std::abs(a.b - c.b * 255) < 40;
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.noteTime);
    const Color colour = art::JudgementColor(p.rank);
    EXPECT_TRUE(near(Patch(spot(p.noteTime + p.error, p.error), 0), colour))
        << "the press's dot, in its judgement's colour";
    // Mirrored across the on-time line, and a second along: no dot there.
    if (p.error != 0) {
      EXPECT_FALSE(near(Patch(spot(p.noteTime + p.error, -p.error), 0), colour));
    }
    EXPECT_FALSE(near(Patch(spot(p.noteTime + p.error + 1.5, p.error), 0), colour));
  }
}

TEST_F(LookFrameTest, ThePausePanelKeepsItsTitleWhileItCloses) {
  OpenSong(0);
  h->Click("Canvas/GamePlayPanel/PauseButton");
  h->Frames(2);
  const Rect card = h->Find("Canvas/PausePanel/Card")->GetComponent<RectTransform>()->ScreenRect();
  // The title band across the card's top.
  const Rect title{card.x + 40, card.y + card.height - 110, card.width - 80, 90};
  auto white = [](Rgb p) { return p.r > 220 && p.g > 220 && p.b > 220; };
  Shoot();
  const int paused = Count(title, white);
  // A baseline near zero would make the comparison after closing meaningless.
  EXPECT_GT(paused, 300) << "\"PAUSED\" is written";
  h->Click("Canvas/PausePanel/Card/ResumeButton");
  h->Seconds(0.4);
  // The picture has to be taken while the panel is still on screen; if it had already gone, there
  // would be no title to measure.
  ASSERT_TRUE(h->Find("Canvas/PausePanel")->activeSelf()) << "still closing";
  Shoot();
  EXPECT_GT(Count(title, white), paused * 0.8) << "\"PAUSED\" stays while the panel closes";
}

// ---- menus ----

TEST_F(LookFrameTest, TheDialPointsAtTheDifficultyItShows) {
  Boot({{keys::kCoins, "1000"}});
  OpenMenu("StoryMode");
  const Rect dial = h->Find("Canvas/Dial")->GetComponent<RectTransform>()->ScreenRect();
  const Vec2 c = dial.center();
  // The pointer's yellow, as a direction from the hub, in degrees counter-clockwise from up.
  auto pointerAngle = [&] {
    // Takes its own picture, so each call measures the pointer where it stands now.
    Shoot();
    double sx = 0, sy = 0;
    for (int y = static_cast<int>(dial.y); y < dial.y + dial.height; ++y)
      for (int x = static_cast<int>(dial.x); x < dial.x + dial.width; ++x) {
        const Rgb p = At(static_cast<float>(x), static_cast<float>(y));
        const double dx = x - c.x, dy = y - c.y, d = std::hypot(dx, dy);
        // Only a ring is searched, from outside the hub to the dial's edge. Each yellow pixel adds
        // a vector of length one, so pixels far out count no more than those close in.
        if (p.r > 200 && p.g > 150 && p.b < 120 && d > 18 && d < dial.width / 2)
          sx += dx / d, sy += dy / d;
      }
    // Swapping the usual arguments puts zero at the top, and the minus sign makes the angle grow
    // to the left: a pointer straight up gives 0, one to the left gives 90 and one to the right
    // gives -90.
    return std::atan2(-sx, sy) * 180 / 3.14159265358979;
  };
  EXPECT_NEAR(pointerAngle(), art::kDialNormal, 6) << "normal, as the screen opens";
  EXPECT_EQ(h->Get<Text>("Canvas/Difficulty").text, "NORMAL");
  h->Click("Canvas/NextDiff");
  // Half a second gives the pointer time to finish its turn before it is measured.
  h->Seconds(0.5);
  EXPECT_EQ(h->Get<Text>("Canvas/Difficulty").text, "EASY");
  EXPECT_NEAR(pointerAngle(), art::kDialEasy, 6);
  h->Click("Canvas/NextDiff");
  h->Seconds(0.5);
  EXPECT_NEAR(pointerAngle(), art::kDialHard, 6);
}

// A wide orange control: its rim is as thin down its sides as along its top (the face is sliced,
// not stretched), and its face is orange, not the olive a tint multiplied onto blue gives.
TEST_F(LookFrameTest, ControlsKeepTheirRimAndTheirTint) {
  Boot({{keys::kCoins, "8000"}});
  OpenMenu("StoryMode");
  h->Click("Canvas/NextWeek");
  h->Frames(1);
  Shoot();
  const Rect r = h->Find("Canvas/Unlock")->GetComponent<RectTransform>()->ScreenRect();
  auto dark = [](Rgb p) { return p.sum() < 150; };
  int side = 0, top = 0;
  for (float x = r.x + 1; dark(At(x, r.center().y)) && side < 40; ++x) ++side;
  // Starts one pixel inside the top edge, matching the start one pixel inside the left edge, so
  // both counts miss the same part of the rim and can be compared.
  for (float y = r.y + r.height - 2; dark(At(r.center().x - 60, y)) && top < 40; --y) ++top;
  EXPECT_LE(side, 5) << "the rim down the side";
  EXPECT_NEAR(side, top, 2) << "the same rim all round";
  const Rgb face = Patch({r.x + 14, r.center().y}, 2);
  auto hue = [](Rgb c) {
    const double r = c.r, g = c.g, b = c.b, mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // A grey has no hue, and without this line the division below would be by zero or close to it.
    if (mx - mn < 1) return 0.0;
    double h = mx == r   ? (g - b) / (mx - mn)
               : mx == g ? 2 + (b - r) / (mx - mn)
                         : 4 + (r - g) / (mx - mn);
    // Adding 360 before the remainder folds negative angles round: -30 becomes 330.
    return std::fmod(h * 60 + 360, 360);
  };
  const Color tint = Color::Rgb(0xe8891a);
  const Rgb want{static_cast<int>(tint.r * 255), static_cast<int>(tint.g * 255),
                 static_cast<int>(tint.b * 255)};
  // The tint's hue is about 32 degrees. Hue ignores brightness, so a dark brown of the same hue
  // would pass here, and the check on red below is what excludes it.
  EXPECT_NEAR(hue(face), hue(want), 8) << "face " << face.r << "," << face.g << "," << face.b;
  EXPECT_GT(face.r, 180) << "a bright orange";
}

// A small picture drawn large is smoothed: between a black and a white pixel the screen shows
// greys, not a hard step.
TEST_F(LookFrameTest, PicturesAreSmoothedWhenScaled) {
  Boot({}, kFixtureAssets);
  SceneManager::Register("Checker", [](Scene& s) {
    GameObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    GameObject* o = s.CreateObject("Checker", &canvas->transform);
    o->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, {256, 256});
    o->AddComponent<Image>()->sprite = std::make_shared<SpriteAsset>("checker", 2, 2, 1.0f, [] {
      return Image32{2, 2, {0xff000000u, 0xffffffffu, 0xffffffffu, 0xff000000u}};
    });
  });
  h->engine().LoadSceneNow("Checker");
  h->Frames(1);
  Shoot();
  std::set<int> greys;
  // On a 540-wide screen the picture spans columns 142 to 398, so the whole walk stays inside it.
  // Drawn with hard steps, the row would hold just two values.
  for (int x = 150; x < 390; ++x) greys.insert(At(static_cast<float>(x), 400).r);
  EXPECT_GT(greys.size(), 20u) << "a smooth ramp across the middle, not two flat halves";
}

TEST_F(LookFrameTest, TheWeekCircleTurnsOnScreen) {
  Boot({{keys::kCoins, "1000"}});
  OpenMenu("StoryMode");
  h->Find("Canvas/Lock")->SetActive(false);
  const Rect r = h->Find("Canvas/Circle")->GetComponent<RectTransform>()->ScreenRect();
  Shoot();
  const Image32 before = shot;
  h->Seconds(0.5);
  Shoot();
  int changed = 0;
  for (size_t i = 0; i < shot.pixels.size(); ++i) {
    // Turns the flat index back into a screen point: with 540 columns and 960 rows, index 1085 is
    // column 5 of row 2, so x is 5 and y is 957.
    const float x = static_cast<float>(i % shot.width);
    const float y = static_cast<float>(shot.height - 1 - static_cast<int>(i / shot.width));
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height &&
        (before.pixels[i] & 0xffffff) != (shot.pixels[i] & 0xffffff))
      ++changed;
  }
  EXPECT_GT(changed, 500) << "the digit and rim have moved round";
}

TEST_F(LookFrameTest, AnUnlockedCardLosesItsLockAtOnce) {
  Boot({{keys::kCoins, "1000"}});
  OpenMenu("FreePlayMode");
  const std::string card = "Canvas/List/Content/Lanternfly/";
  // The rectangle is taken before the unlock, so the same area can be counted again whether or not
  // the lock is still there.
  const Rect lock = h->Find(card + "Lock")->GetComponent<RectTransform>()->ScreenRect();
  auto gold = [](Rgb p) { return p.r > 230 && p.g > 170 && p.g < 220 && p.b < 110; };
  Shoot();
  const int before = Count(lock, gold);
  EXPECT_GT(before, 200) << "a locked card shows the padlock";
  h->Click(card + "Unlock");
  h->Frames(1);
  Shoot();
  EXPECT_LT(Count(lock, gold), before / 20) << "the padlock goes with the unlock";
}

// Every label of a control, drawn alone on black, stays inside its control; and no two controls
// on a screen overlap.
class ScreenLayoutTest : public LookFrameTest {
 protected:
  // Lit pixels' box, in screen points, of the frame with only `label` drawn.
  Rect Inked(Text& label) {
    std::map<Component*, bool> was;
    auto only = [&](Component* c) {
      // The earlier state is remembered for every component touched, since some were already off
      // and must stay off when the states are put back.
      was[c] = c->enabled();
      c->SetEnabled(c == &label);
    };
    SceneManager::ForEachLoadedObject([&](GameObject& o) {
      for (Graphic* g : o.GetComponents<Graphic>()) only(g);
      for (SpriteRenderer* r : o.GetComponents<SpriteRenderer>()) only(r);
      for (TrailRenderer* t : o.GetComponents<TrailRenderer>()) only(t);
    });
    const Color colour = label.color;
    // White makes even a dark label bright enough for the threshold below; its own colour returns
    // straight after the picture.
    label.color = Color::White();
    Shoot();
    label.color = colour;
    for (auto& [g, on] : was) g->SetEnabled(on);
    // The box starts inside out, so the first lit pixel sets all four sides. If nothing is lit x1
    // stays at -1 and an empty rectangle is returned, which CheckScreen reports as a label that
    // isn't drawn.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1, y1 = -1;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (At(static_cast<float>(x), static_cast<float>(y)).sum() > 300) {
          x0 = std::min(x0, static_cast<float>(x)), x1 = std::max(x1, static_cast<float>(x));
          y0 = std::min(y0, static_cast<float>(y)), y1 = std::max(y1, static_cast<float>(y));
        }
    // The edges are the first and last lit pixels, both included, hence the extra one: columns 10
    // to 19 are 10 wide.
    return x1 < 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  static bool Inside(const Rect& in, const Rect& out) {
    // One pixel of slack on each side absorbs the rounding between whole pixels and fractional
    // rectangles.
    return in.x >= out.x - 1 && in.y >= out.y - 1 && in.x + in.width <= out.x + out.width + 1 &&
           in.y + in.height <= out.y + out.height + 1;
  }
  static std::string Describe(const Rect& r) {
    char b[96];
    std::snprintf(b, sizeof b, "[%.0f,%.0f %.0fx%.0f]", r.x, r.y, r.width, r.height);
    return b;
  }
  static std::vector<Text*> TextsUnder(GameObject& o) {
    std::vector<Text*> all;
    // A std::function, because the lambda has to call itself for the children. Inactive and empty
    // labels are returned too; CheckScreen sorts them out.
    std::function<void(GameObject&)> visit = [&](GameObject& g) {
      for (Text* t : g.GetComponents<Text>()) all.push_back(t);
      for (Transform* c : g.transform.children()) visit(*c->gameObject());
    };
    visit(o);
    return all;
  }
  // Wholly on the screen and inside every mask above it.
  static bool Visible(const Component& c, const Rect& box) {
    if (!Inside(box, {0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)}))
      return false;
    // The walk starts at the parent, so a mask on the object itself is not asked. A control that
    // is only partly in view counts as not visible.
    for (const Transform* t = c.transform().parent(); t; t = t->parent())
      if (t->gameObject()->GetComponent<RectMask>() &&
          !Inside(box, t->gameObject()->GetComponent<RectTransform>()->ScreenRect()))
        return false;
    return true;
  }
  std::vector<Button*> Controls() const {
    std::vector<Button*> all;
    SceneManager::ForEachLoadedObject([&](GameObject& o) {
      if (auto* b = o.GetComponent<Button>(); b && o.activeInHierarchy()) all.push_back(b);
    });
    return all;
  }
  void CheckScreen(const std::string& what, bool labelled = true) {
    // Lets a click or a panel just switched on take effect before anything is measured.
    h->Frames(1);
    const std::vector<Button*> controls = Controls();
    int labels = 0;
    for (Button* b : controls) {
      const Rect box = b->GetComponent<RectTransform>()->ScreenRect();
      if (!Visible(*b, box)) continue;  // scrolled out of sight: nothing to see
      for (Text* t : TextsUnder(*b->gameObject())) {
        if (!t->gameObject()->activeInHierarchy() || t->text.empty() || !t->enabled()) continue;
        const Rect ink = Inked(*t);
        ++labels;
        EXPECT_GT(ink.width, 0) << what << ": \"" << t->text << "\" is drawn";
        EXPECT_TRUE(Inside(ink, box))
            << what << ": \"" << t->text << "\" " << Describe(ink) << " spills out of "
            << b->gameObject()->name << " " << Describe(box);
      }
    }
    if (labelled) {
      // Keeps the check from passing because no label was found; the gameplay screen turns it off
      // by passing false.
      EXPECT_GT(labels, 0) << what;
    }
    for (size_t i = 0; i < controls.size(); ++i) {
      const Rect a = controls[i]->GetComponent<RectTransform>()->ScreenRect();
      // Controls scrolled out of a list's view are out of the way.
      if (!Visible(*controls[i], a)) continue;
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const Rect b = controls[j]->GetComponent<RectTransform>()->ScreenRect();
        const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
        const float hgt = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
        // Controls overlap only when both extents are positive. Two that share an edge, one ending
        // at 110 and the next starting there, give 0, and half a pixel is allowed for rounding.
        EXPECT_FALSE(w > 0.5f && hgt > 0.5f)
            << what << ": " << controls[i]->gameObject()->Path() << " " << Describe(a)
            << " overlaps " << controls[j]->gameObject()->Path() << " " << Describe(b);
      }
    }
  }
};

TEST_F(ScreenLayoutTest, ConsentTitleAndModeSelect) {
  Boot({});
  OpenMenu("Consent");
  CheckScreen("consent");
  OpenMenu("Main");
  CheckScreen("title");
  // Clear of the bottom edge, where the banner sits.
  for (Button* b : Controls())
    EXPECT_GE(b->GetComponent<RectTransform>()->ScreenRect().y, 60) << b->gameObject()->name;
  OpenMenu("GameModes");
  CheckScreen("mode select");
}

TEST_F(ScreenLayoutTest, StoryInEveryWeekState) {
  Boot({{keys::kCoins, "6000"}});
  OpenMenu("StoryMode");
  CheckScreen("story, week 0 unlocked");
  h->Click("Canvas/NextWeek");
  CheckScreen("story, week 1 affordable");
  h->Click("Canvas/NextWeek");
  CheckScreen("story, week 2 out of coins");
  for (Button* b : Controls())
    EXPECT_GE(b->GetComponent<RectTransform>()->ScreenRect().y, 60) << b->gameObject()->name;
}

TEST_F(ScreenLayoutTest, FreePlayCards) {
  Boot({{keys::kCoins, "120"}});
  OpenMenu("FreePlayMode");
  CheckScreen("free play");
  const Rect list = h->Find("Canvas/List")->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_GE(list.y, 60) << "the list stops above the banner";
  // And nothing of the cards below it is drawn there: the bottom strip is the bare backdrop.
  Shoot();
  const Image32& backdrop = art::Backdrop(2)->pixels();
  int differ = 0;
  const int middle = (backdrop.width - shot.width) / 2;  // a portrait screen shows the middle
  for (int row = shot.height - 60; row < shot.height; ++row)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t a = shot.pixels[static_cast<size_t>(row) * shot.width + x];
      const uint32_t b = backdrop.pixels[static_cast<size_t>(row) * backdrop.width + middle + x];
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xff) -
                     static_cast<int>((b >> shift) & 0xff)) > 4) {
          ++differ;
          break;
        }
    }
  EXPECT_EQ(differ, 0) << "cards scrolled past the list's foot are cut off";
}

TEST_F(ScreenLayoutTest, ResultsAndPausePanels) {
  Boot({{keys::kGameMode, modes::kFreePlay},
        {keys::kFreePlaySong, std::to_string(kFreeHolds)},
        {keys::kWeek, "0"}},
       kFixtureAssets);
  h->engine().LoadSceneNow("Prototype_Protrait");
  h->Frames(2);
  CheckScreen("playing", false);
  // The panels are switched on by hand, without playing the song to its end, so the playing panel
  // has to be taken away by hand as well.
  h->Find("Canvas/GamePlayPanel")->SetActive(false);
  GameObject* win = h->Find("Canvas/WinPanel");
  win->SetActive(true);
  h->Find("Canvas/WinPanel/NextSongPanel")->SetActive(true);
  for (const char* part : {"img", "TextFR"})
    h->Find(std::string("Canvas/WinPanel/Card/NextButton/") + part)->SetActive(true);
  h->Find("Canvas/WinPanel/Card/NextButton/Text")->SetActive(false);
  CheckScreen("win panel");
  // The next song's name: one line, inside its label, centred on it.
  auto& name = h->Get<Text>("Canvas/WinPanel/NextSongPanel/Name");
  name.text = "NEXT SONG : SALTWATER STATIC";
  const Rect box = name.GetComponent<RectTransform>()->ScreenRect();
  const Rect ink = Inked(name);
  EXPECT_TRUE(Inside(ink, box)) << Describe(ink) << " in " << Describe(box);
  EXPECT_NEAR(ink.center().x, box.center().x, 3) << "centred";
  // Text shrunk far too small would also fit its label and be centred, so a lower bound on the
  // width is needed.
  EXPECT_GT(ink.width, box.width * 0.7f) << "shrunk no more than it needs";
  // The widest result text stays off the card's rim (its picture is drawn about 13 units in from
  // the card's box, with a rim about 8 wide).
  auto& accuracy = h->Get<Text>("Canvas/WinPanel/Card/Accuracy");
  accuracy.text = "Accuracy : 100.00%";
  Rect card = h->Find("Canvas/WinPanel/Card")->GetComponent<RectTransform>()->ScreenRect();
  // The inset is in layout units for a 540-wide screen and grows with the real width: 22 pixels at
  // 540, 44 at 1080.
  const float rim = 22 * static_cast<float>(Screen::width) / 540;
  card = {card.x + rim, card.y + rim, card.width - 2 * rim, card.height - 2 * rim};
  const Rect accuracyInk = Inked(accuracy);
  EXPECT_TRUE(Inside(accuracyInk, card)) << Describe(accuracyInk) << " in " << Describe(card);
  // Must be off before the next panel is checked, or the controls of both would be measured
  // together.
  win->SetActive(false);

  h->Find("Canvas/LosePanel")->SetActive(true);
  CheckScreen("lose panel");
  // Nothing in this test has switched these parts, unlike those of the win panel's button, so
  // their state is the game's own choice.
  EXPECT_TRUE(h->Find("Canvas/LosePanel/Card/NextButton/img")->activeInHierarchy())
      << "in free play, going on costs an ad, and the control says so";
  EXPECT_FALSE(h->Find("Canvas/LosePanel/Card/NextButton/Text")->activeInHierarchy());
  h->Find("Canvas/LosePanel")->SetActive(false);
  h->Find("Canvas/PausePanel")->SetActive(true);
  CheckScreen("pause panel");
}

}  // namespace
}  // namespace arrowsong
