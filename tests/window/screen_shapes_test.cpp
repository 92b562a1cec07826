// Every screen on every shape of window, from a tall phone to a landscape desktop: each control
// wholly on the screen and inside its safe area, no two controls over each other, every label
// large enough to read, and no band of unpainted pixels along any edge of the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "../support/song_folders.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "gameplay/game_manager.hpp"
#include "menus/my_songs_menu.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

constexpr const char* kFixtureAssets = ARROWSONG_SOURCE_DIR "/tests/fixtures/assets";
// The smallest label a player is asked to read, in pixels of the window.
constexpr float kSmallestTextPixels = 11;

struct Shape {
  int width, height;
};
constexpr Shape kShapes[] = {{540, 960},   {720, 1280}, {1080, 2340},
                             {1440, 3200}, {1280, 720}, {1920, 1080}};

std::string Describe(const Rect& r) {
  char b[96];
  std::snprintf(b, sizeof b, "[%.0f,%.0f %.0fx%.0f]", r.x, r.y, r.width, r.height);
  return b;
}

bool Inside(const Rect& in, const Rect& out) {
  return in.x >= out.x - 1 && in.y >= out.y - 1 && in.x + in.width <= out.x + out.width + 1 &&
         in.y + in.height <= out.y + out.height + 1;
}

bool Overlap(const Rect& a, const Rect& b) {
  const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0.5f && h > 0.5f;
}

bool IsBelow(const GameObject& o, const GameObject& ancestor) {
  for (const Transform* t = o.transform.parent(); t; t = t->parent())
    if (t->gameObject() == &ancestor) return true;
  return false;
}

// The list viewports above a widget: it shows only inside them.
std::vector<Rect> MasksAbove(const GameObject& o) {
  std::vector<Rect> masks;
  for (const Transform* t = o.transform.parent(); t; t = t->parent())
    if (t->gameObject()->GetComponent<RectMask>())
      masks.push_back(t->gameObject()->GetComponent<RectTransform>()->ScreenRect());
  return masks;
}

// Scrolled wholly out of its list's view: nothing of it shows.
bool ScrolledAway(const GameObject& o, const Rect& box) {
  for (const Rect& m : MasksAbove(o))
    if (!Overlap(box, m)) return true;
  return false;
}

class ScreenShapesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    h.reset();
    SetPlayerSongsFolder({});
    std::filesystem::remove(file);
    Screen::width = 540;
    Screen::height = 960;
    ResetSharedState(false);
  }

  void Boot(Shape shape, std::vector<std::pair<std::string, std::string>> prefs,
            const char* assets = nullptr) {
    h.reset();
    ResetSharedState();
    HarnessOptions o = OffscreenOptions(true);
    WindowOptions w;
    w.software = true;
    w.vsync = false;
    w.width = shape.width;
    w.height = shape.height;
    o.engine.renderer = CreateSdlBackend(w);
    if (assets) o.assets = assets;
    o.prefs = std::move(prefs);
    h = std::make_unique<Harness>(std::move(o));
    h->Frames(1);
  }

  void Open(const std::string& scene) {
    h->engine().LoadSceneNow(scene);
    h->Frames(3);
  }

  // The checks of one screen, as it stands.
  void Check(const std::string& what) {
    SCOPED_TRACE(what + " at " + std::to_string(Screen::width) + "x" +
                 std::to_string(Screen::height));
    h->Frames(1);
    ASSERT_EQ(Screen::width, shape.width) << "the window has the size asked for";
    ASSERT_EQ(Screen::height, shape.height);
    const Rect screen{0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
    const Insets in = Screen::SafeInsets();
    const Rect safe{in.left, in.bottom, screen.width - in.left - in.right,
                    screen.height - in.bottom - in.top};

    // Controls: on the screen, clear of its unsafe edges, and apart. A tap area over the whole
    // screen (calibration's) is the screen itself.
    // Controls under a panel that covers the whole screen and takes its touches (the pause
    // panel over the lanes) are out of play; the ones drawn after the topmost such panel count.
    std::vector<std::pair<Button*, Rect>> controls;
    for (GameObject* o : InDrawingOrder()) {
      const Rect box = o->GetComponent<RectTransform>()->ScreenRect();
      if (auto* img = o->GetComponent<Image>();
          img && img->enabled() && img->raycastTarget && Inside(screen, box)) {
        controls.clear();
        continue;
      }
      auto* b = o->GetComponent<Button>();
      if (!b || !b->enabled()) continue;
      if (box.width * box.height > 0.5f * screen.width * screen.height) continue;
      if (ScrolledAway(*o, box)) continue;
      controls.push_back({b, box});
    }
    EXPECT_FALSE(controls.empty()) << what << " shows controls";
    for (auto& [b, box] : controls) {
      // A control cut by its list's edge is one being scrolled; the list itself must be in view.
      // What is left of it is what a finger can find, and what must keep clear of the others.
      Rect& shown = box;
      for (const Rect& m : MasksAbove(*b->gameObject())) {
        EXPECT_TRUE(Inside(m, safe)) << "the list of " << b->gameObject()->Path() << " "
                                     << Describe(m) << " leaves the safe area " << Describe(safe);
        const float x0 = std::max(shown.x, m.x), y0 = std::max(shown.y, m.y);
        const float x1 = std::min(shown.x + shown.width, m.x + m.width);
        const float y1 = std::min(shown.y + shown.height, m.y + m.height);
        shown = {x0, y0, x1 - x0, y1 - y0};
      }
      EXPECT_TRUE(Inside(shown, safe)) << b->gameObject()->Path() << " " << Describe(shown)
                                       << " is not inside the safe area " << Describe(safe);
    }
    for (size_t i = 0; i < controls.size(); ++i)
      for (size_t j = i + 1; j < controls.size(); ++j) {
        GameObject& a = *controls[i].first->gameObject();
        GameObject& c = *controls[j].first->gameObject();
        if (IsBelow(a, c) || IsBelow(c, a)) continue;
        EXPECT_FALSE(Overlap(controls[i].second, controls[j].second))
            << a.Path() << " " << Describe(controls[i].second) << " overlaps " << c.Path() << " "
            << Describe(controls[j].second);
      }

    // Labels: big enough to read, and on the screen.
    SceneManager::ForEachLoadedObject([&](GameObject& o) {
      auto* t = o.GetComponent<Text>();
      if (!t || !o.activeInHierarchy() || !t->enabled() || t->text.empty() || t->color.a <= 0)
        return;
      const Rect box = o.GetComponent<RectTransform>()->ScreenRect();
      if (ScrolledAway(o, box)) return;
      const float pixels = t->fontSize * std::abs(o.transform.lossyScale().y);
      EXPECT_GE(pixels, kSmallestTextPixels)
          << o.Path() << " \"" << t->text << "\" is drawn " << pixels << " px tall";
      if (MasksAbove(o).empty()) {
        EXPECT_TRUE(Inside(box, screen))
            << o.Path() << " \"" << t->text << "\" " << Describe(box) << " leaves the screen";
      }
    });

    // Pixels: no edge of the frame left as the bare clear colour, which the frame is cleared to
    // here in a colour no picture of the game uses.
    if (!Camera::main()) {
      GameObject* probe = SceneManager::GetActiveScene().CreateObject("ProbeCamera");
      probe->AddComponent<Camera>();
      h->Frames(1);
    }
    ASSERT_NE(Camera::main(), nullptr);
    Camera::main()->backgroundColor = Color::Rgb(0xff00ff);
    ASSERT_TRUE(TakeScreenshot(file));
    const Image32 shot = ReadPngFile(file);
    ASSERT_EQ(shot.width, shape.width);
    ASSERT_EQ(shot.height, shape.height);
    auto bare = [&](int x, int y) {
      return (shot.pixels[static_cast<size_t>(y) * shot.width + x] & 0xffffff) == 0xff00ff;
    };
    // Each edge, a few pixels in: the share of it that nothing painted.
    for (int inset : {0, 3}) {
      int top = 0, bottom = 0, left = 0, right = 0;
      for (int x = 0; x < shot.width; ++x) {
        top += bare(x, inset);
        bottom += bare(x, shot.height - 1 - inset);
      }
      for (int y = 0; y < shot.height; ++y) {
        left += bare(inset, y);
        right += bare(shot.width - 1 - inset, y);
      }
      EXPECT_LT(top, shot.width / 4) << "an unpainted bar along the top";
      EXPECT_LT(bottom, shot.width / 4) << "an unpainted bar along the bottom";
      EXPECT_LT(left, shot.height / 4) << "an unpainted bar down the left";
      EXPECT_LT(right, shot.height / 4) << "an unpainted bar down the right";
    }
    if (const char* dir = std::getenv("ARROWSONG_SHAPE_SHOTS")) {
      std::string name = what;
      for (char& ch : name)
        if (ch == ' ' || ch == ',') ch = '-';
      std::filesystem::copy_file(
          file,
          std::filesystem::path(dir) / ("layout-" + name + "-" + std::to_string(shape.width) + "x" +
                                        std::to_string(shape.height) + ".png"),
          std::filesystem::copy_options::overwrite_existing);
    }
  }

  void Show(const std::string& path, bool on) { h->Find(path)->SetActive(on); }

  // The shown widgets of every canvas, in the order they are drawn: canvases by their order,
  // each one's widgets parents first.
  static std::vector<GameObject*> InDrawingOrder() {
    std::vector<Canvas*> canvases;
    SceneManager::ForEachLoadedObject([&](GameObject& o) {
      if (auto* c = o.GetComponent<Canvas>(); c && o.activeInHierarchy()) canvases.push_back(c);
    });
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    std::vector<GameObject*> out;
    std::function<void(Transform&)> walk = [&](Transform& t) {
      for (Transform* child : t.children()) {
        if (!child->gameObject()->activeSelf()) continue;
        if (child->gameObject()->GetComponent<RectTransform>()) out.push_back(child->gameObject());
        walk(*child);
      }
    };
    for (Canvas* c : canvases) walk(c->transform());
    return out;
  }

  Shape shape{};
  std::unique_ptr<Harness> h;
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("arrowsong_shapes_" + std::to_string(::getpid()) + ".png");
};

TEST_F(ScreenShapesTest, EveryScreenFitsEveryShapeOfWindow) {
  testing::TempFolder songs;
  testing::MakeSongFolder(songs.path() / "Tin Heron", "Tin Heron", {"normal", "hard"});
  for (const Shape s : kShapes) {
    shape = s;
    // The menus.
    Boot(s, {{keys::kCoins, "6000"}});
    Open("Consent");
    Check("consent");
    Open("Main");
    Check("title");
    Open("GameModes");
    Check("mode select");
    Open("StoryMode");
    Check("story");
    h->Click("Canvas/NextWeek");
    Check("story, a week to buy");
    SetPlayerSongsFolder(songs.path());
    Open("FreePlayMode");
    Check("free play");
    h->ScrollTo(std::string("Canvas/List/Content/") + MySongsMenu::kCardPrefix + "Tin Heron");
    Check("my songs");
    SetPlayerSongsFolder({});
    Open("Settings");
    Check("settings");
    Open("Calibration");
    Check("calibration");

    // A song and its panels.
    Boot(s, {{keys::kGameMode, modes::kFreePlay}, {keys::kFreePlaySong, "1"}, {keys::kWeek, "0"}},
         kFixtureAssets);
    h->engine().LoadSceneNow("Prototype_Protrait");
    ASSERT_TRUE(h->RunUntil(
        [] { return GameManager::instance && GameManager::instance->flow().started; }, 3));
    h->Seconds(1);
    Check("play");
    h->Click("Canvas/GamePlayPanel/PauseButton");
    h->Frames(2);
    Check("pause");
    Show("Canvas/PausePanel", false);
    Show("Canvas/GamePlayPanel", false);
    Show("Canvas/LosePanel", true);
    Check("results");
    Show("Canvas/LosePanel", false);
    Show("Canvas/WinPanel", true);
    Show("Canvas/WinPanel/NextSongPanel", true);
    Check("rewards");
  }
}

}  // namespace
}  // namespace arrowsong
