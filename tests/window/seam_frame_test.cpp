// Sliced pictures (button faces, their press frames, panels) drawn at scales that are not whole
// numbers show no line where their nine pieces meet: frames of the real SDL back end at 720x1280
// and 1920x1080, with the software renderer off-screen and with the accelerated one in a window
// under Xvfb. Every face stands on a loud ground at a spread of sizes and fractional positions;
// along rows and columns through each face's inside (across every cut between its pieces) no
// pixel may stand out of both its neighbours two pixels away, as a seam of the ground, of the
// rim or of a picture beside it in the device's memory would.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "../support/xvfb_child.hpp"
#include "app/window_run.hpp"
#include "art/art.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

constexpr const char* kChildVariable = "ARROWSONG_SEAM_CHILD";
constexpr Color kGround = {1.0f, 0.25f, 1.0f, 1.0f};  // no face has this colour
// How far a pixel may stand out of both its neighbours: gradients and anti-aliased steps never
// do (a step lies between its neighbours), a one-pixel seam does by far more.
constexpr int kTolerance = 20;

struct Face {
  std::string name;
  Sprite sprite;
  Color tint;
};

std::vector<Face> Faces() {
  std::vector<Face> faces = {
      {"blue button", art::ButtonFace(), Color::Rgb(0x2f6fd6)},
      {"red button", art::ButtonFace(), Color::Rgb(0xc8323c)},
      {"grey button", art::ButtonFace(), Color::Rgb(0x4a4a4a)},
      {"white button", art::ButtonFace(), Color::White()},
      {"panel", art::Panel(), Color::White()},
      {"header panel", art::Panel(), Color::Rgb(0x8080a0)},
      {"dark panel", art::Panel(), Color::Rgb(0x2a2440)},
  };
  const auto press = art::ButtonPress();
  for (const AnimationClip& clip : press->states)
    for (size_t f = 0; f < clip.frames.size(); ++f)
      faces.push_back({clip.name + " frame " + std::to_string(f), clip.frames[f], Color::White()});
  return faces;
}

// Sizes (in canvas units) and fractional offsets that put the pieces' cuts between pixels.
constexpr Vec2 kSizes[] = {{56, 56}, {97.3f, 61.7f}, {140, 90}, {261.5f, 75.25f}, {400, 140}};
constexpr float kOffsets[] = {0.0f, 0.25f, 0.5f, 0.8f};

struct Placed {
  std::string what;
  GameObject* object;
};

// `faces` at every size, in rows from the top-left corner.
std::vector<Placed> BuildFaces(Scene& s, const std::vector<Face>& faces) {
  s.CreateObject("Main Camera")->AddComponent<Camera>()->backgroundColor = kGround;
  GameObject* canvas = s.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>()->Stretch();
  std::vector<Placed> placed;
  float x = 8, y = -8, rowHeight = 0;
  int n = 0;
  for (const Face& face : faces)
    for (const Vec2 size : kSizes) {
      const float offset = kOffsets[n++ % std::size(kOffsets)];
      if (x + size.x > Canvas::referenceResolution.x - 8) {
        x = 8;
        y -= rowHeight + 6;
        rowHeight = 0;
      }
      GameObject* o = s.CreateObject(face.name, &canvas->transform);
      o->AddComponent<RectTransform>()->At(
          {0, 1}, {x + offset + size.x / 2, y - offset - size.y / 2}, size);
      Image* img = o->AddComponent<Image>();
      img->sprite = face.sprite;
      img->color = face.tint;
      img->type = Image::Type::Sliced;
      placed.push_back(
          {face.name + " " + std::to_string(size.x) + "x" + std::to_string(size.y), o});
      x += size.x + 6;
      rowHeight = std::max(rowHeight, size.y);
    }
  return placed;
}

struct Shot {
  Image32 image;
  int At(int x, int y, int channel) const {
    const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
    return static_cast<int>((p >> (16 - 8 * channel)) & 0xff);
  }
};

// The first pixel along a line that stands out of both its neighbours, or "".
std::string SeamAlong(const Shot& shot, int x0, int y0, int dx, int dy, int length) {
  for (int i = 2; i + 2 < length; ++i) {
    const int x = x0 + dx * i, y = y0 + dy * i;
    for (int ch = 0; ch < 3; ++ch) {
      const int a = shot.At(x - 2 * dx, y - 2 * dy, ch), b = shot.At(x + 2 * dx, y + 2 * dy, ch);
      const int v = shot.At(x, y, ch);
      if (v < std::min(a, b) - kTolerance || v > std::max(a, b) + kTolerance)
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
               std::to_string(ch) + ": " + std::to_string(v) + " between " + std::to_string(a) +
               " and " + std::to_string(b);
    }
  }
  return "";
}

void ExpectNoSeamsIn(const std::vector<Placed>& placed, int width, int height);

// Draws every face at `width` x `height` and lists each seam found.
void ExpectNoSeams(bool software, int width, int height) {
  ResetSharedState();
  HarnessOptions o = BareWindowOptions(software, width, height);
  // The accelerated case is drawn by a GL renderer, not by SDL's software fallback.
  if (!software)
    EXPECT_NE(static_cast<SdlBackend*>(o.engine.renderer.get())->RendererName(), "software");
  Harness h(std::move(o));
  const std::vector<Face> all = Faces();
  // A few faces a frame, so every size of each fits the screen.
  constexpr size_t kFacesAFrame = 3;
  for (size_t first = 0; first < all.size(); first += kFacesAFrame) {
    const std::vector<Face> faces(
        all.begin() + static_cast<ptrdiff_t>(first),
        all.begin() + static_cast<ptrdiff_t>(std::min(all.size(), first + kFacesAFrame)));
    std::vector<Placed> placed;
    SceneManager::Register("Seams", [&](Scene& s) { placed = BuildFaces(s, faces); });
    h.engine().LoadSceneNow("Seams");
    h.Frames(2);
    ASSERT_EQ(Screen::width, width);
    ASSERT_EQ(Screen::height, height);
    ExpectNoSeamsIn(placed, width, height);
  }
}

void ExpectNoSeamsIn(const std::vector<Placed>& placed, int width, int height) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("arrowsong_seams_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(TakeScreenshot(file));
  Shot shot{ReadPngFile(file)};
  std::filesystem::remove(file);
  ASSERT_EQ(shot.image.width, width);
  int checked = 0;
  for (const Placed& p : placed) {
    const Rect r = p.object->GetComponent<RectTransform>()->ScreenRect();
    const float scale = std::abs(p.object->transform.lossyScale().x);
    // Inside the dark rim (3 picture pixels) and its soft edge.
    const int inset = static_cast<int>(std::ceil(6 * scale));
    const int left = static_cast<int>(std::round(r.x)) + inset;
    const int right = static_cast<int>(std::round(r.x + r.width)) - inset;
    const int top = height - static_cast<int>(std::round(r.y + r.height)) + inset;
    const int bottom = height - static_cast<int>(std::round(r.y)) - inset;
    if (right - left < 8 || bottom - top < 8 || left < 2 || top < 2 || right >= width - 2 ||
        bottom >= height - 2)
      continue;
    ++checked;
    // Rows through the top band, the middle and the bottom band; columns likewise: each crosses
    // the cuts between a band's pieces.
    for (const float at : {0.08f, 0.5f, 0.92f}) {
      const int row = top + static_cast<int>((bottom - top) * at);
      const int col = left + static_cast<int>((right - left) * at);
      const std::string across = SeamAlong(shot, left, row, 1, 0, right - left);
      EXPECT_EQ(across, "") << p.what << " row " << row << " at " << width << "x" << height;
      const std::string down = SeamAlong(shot, col, top, 0, 1, bottom - top);
      EXPECT_EQ(down, "") << p.what << " column " << col << " at " << width << "x" << height;
    }
  }
  // Every face was on the screen and measured.
  EXPECT_EQ(checked, static_cast<int>(placed.size())) << width << "x" << height;
}

struct Size {
  int width, height;
};
constexpr Size kScreens[] = {{720, 1280}, {1920, 1080}};

TEST(SlicedSeams, SoftwareFramesShowNoSeamAtScalesThatAreNotWhole) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  for (const Size s : kScreens) ExpectNoSeams(true, s.width, s.height);
}

// The accelerated renderer needs a window: this test runs itself again inside xvfb-run.
TEST(SlicedSeams, AcceleratedFramesShowNoSeamAtScalesThatAreNotWhole) {
  if (std::getenv(kChildVariable)) {
    for (const Size s : kScreens) ExpectNoSeams(false, s.width, s.height);
    return;
  }
  const auto child =
      RunTestUnderXvfb("SlicedSeams.AcceleratedFramesShowNoSeamAtScalesThatAreNotWhole",
                       kChildVariable, "1", "2000x1400x24");
  if (!child) GTEST_SKIP() << "xvfb-run is not installed";
  ExpectChildPassed(*child);
}

}  // namespace
}  // namespace arrowsong
