// A word wider than its label shrinks to fit on one line instead of breaking in the middle.

#include <gtest/gtest.h>

#include <filesystem>

#include "../support/harnesses.hpp"
#include "app/window_run.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {
namespace {

// Renders one label off-screen and measures the bounding box of its bright pixels in a screenshot.
// The word is set at a size too wide for the 300-unit label, so the box shows whether it shrank,
// wrapped or spilled over.
TEST(TextFit, ALongWordStaysOnOneLine) {
  auto h = std::make_unique<Harness>(OffscreenOptions(false));
  SceneManager::Register("Label", [](Scene& s) {
    GameObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* label = GameObject::Create("Label", &canvas->transform);
    label->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, {300, 200});
    auto* t = label->AddComponent<Text>();
    t->text = "ARROWSONG";
    t->fontSize = 72;
    t->bold = true;
  });
  h->engine().LoadSceneNow("Label");
  h->Frames(1);
  const auto file = std::filesystem::temp_directory_path() /
                    ("arrowsong_text_fit_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(TakeScreenshot(file));
  const Image32 img = ReadPngFile(file);
  std::filesystem::remove(file);
  // The box starts inside out, so the first bright pixel sets all four edges. If nothing is drawn,
  // bottom stays at -1 and the assertion below stops the test.
  int top = img.height, bottom = -1, left = img.width, right = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if ((img.pixels[static_cast<size_t>(y) * img.width + x] & 0xff) > 128) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  ASSERT_GE(bottom, 0) << "the word is drawn";
  // Two lines would make the box taller than the 72 asked for.
  EXPECT_LT(bottom - top, 72) << "one line, not two";
  EXPECT_LE(right - left, 300) << "inside its label";
  EXPECT_GT(right - left, 200) << "shrunk only as far as needed";
}

}  // namespace
}  // namespace arrowsong
