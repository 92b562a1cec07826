// A word wider than its label shrinks to fit on one line instead of breaking in the middle, and
// titles in kana, CJK, Greek and Cyrillic are drawn with their own glyphs, never as boxes.

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/window_run.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_text.hpp"

namespace arrowsong {
namespace {

// The ink of one label drawn alone in the window: its pixels cropped to what was drawn.
struct Ink {
  int width = 0, height = 0;
  std::vector<bool> mask;
  bool operator==(const Ink&) const = default;
};

Ink DrawnAlone(Harness& h, const std::string& text, int pixels, bool bold = false,
               Vec2 box = {500, 200}) {
  static std::string shown;
  static int size;
  static bool heavy;
  static Vec2 rect;
  shown = text, size = pixels, heavy = bold, rect = box;
  SceneManager::Register("Label", [](Scene& s) {
    GameObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* label = GameObject::Create("Label", &canvas->transform);
    label->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, rect);
    auto* t = label->AddComponent<Text>();
    t->text = shown;
    t->fontSize = size;
    t->bold = heavy;
  });
  h.engine().LoadSceneNow("Label");
  h.Frames(1);
  const auto file = std::filesystem::temp_directory_path() /
                    ("arrowsong_text_fit_" + std::to_string(::getpid()) + ".png");
  EXPECT_TRUE(TakeScreenshot(file));
  const Image32 img = ReadPngFile(file);
  std::filesystem::remove(file);
  const auto inked = [&](int x, int y) {
    return (img.pixels[static_cast<size_t>(y) * img.width + x] & 0xff) > 128;
  };
  int top = img.height, bottom = -1, left = img.width, right = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (inked(x, y)) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  Ink ink;
  if (bottom < 0) return ink;
  ink.width = right - left + 1;
  ink.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) ink.mask.push_back(inked(x, y));
  return ink;
}

TEST(TextFit, ALongWordStaysOnOneLine) {
  auto h = std::make_unique<Harness>(OffscreenOptions(false));
  const Ink ink = DrawnAlone(*h, "ARROWSONG", 72, true, {300, 200});
  ASSERT_GT(ink.width, 0) << "the word is drawn";
  EXPECT_LT(ink.height - 1, 72) << "one line, not two";
  EXPECT_LE(ink.width - 1, 300) << "inside its label";
  EXPECT_GT(ink.width - 1, 200) << "shrunk only as far as needed";
}

TEST(TextScripts, KanaCjkGreekAndCyrillicAreDrawnWithTheirOwnGlyphs) {
  auto h = std::make_unique<Harness>(OffscreenOptions(false));
  // A character no font here has: what a missing glyph looks like.
  const Ink missing = DrawnAlone(*h, "\xcd\xb8", 64);  // U+0378, unassigned
  ASSERT_GT(missing.width, 0) << "a missing glyph is drawn as a box";
  const struct {
    const char *what, *one, *other;
  } pairs[] = {
      {"hiragana", "\xe3\x81\x82", "\xe3\x81\x84"},  // a, i
      {"katakana", "\xe3\x82\xab", "\xe3\x82\xbf"},  // ka, ta
      {"CJK", "\xe6\xb8\xaf", "\xe9\x9b\xaa"},       // harbour, snow
      {"Greek", "\xce\xa6", "\xce\xa8"},             // Phi, Psi
      {"Cyrillic", "\xd0\x96", "\xd0\xa4"},          // Zhe, Ef
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.what);
    const Ink one = DrawnAlone(*h, p.one, 64), other = DrawnAlone(*h, p.other, 64);
    ASSERT_GT(one.width, 0) << "drawn at all";
    // Boxes would all be one shape.
    EXPECT_FALSE(one == missing) << "drawn as the missing-glyph box";
    EXPECT_FALSE(one == other) << "two characters drawn alike";
  }
  // Mixed in one title, the Latin part keeps DejaVu's letters beside the kana, on one line.
  const Ink latin = DrawnAlone(*h, "Harbor", 48);
  const Ink mixed = DrawnAlone(*h, "Harbor \xe5\xa4\x9c\xe3\x81\xae\xe6\xb8\xaf", 48);
  EXPECT_GT(mixed.width, latin.width + 3 * 40);
  EXPECT_LT(mixed.height, 2 * 48) << "one line";
  // The crops may stand at different heights (the kana reach higher), so the ink is counted.
  const auto inkIn = [](const Ink& ink, int columns) {
    int n = 0;
    for (int y = 0; y < ink.height; ++y)
      for (int x = 0; x < columns; ++x) n += ink.mask[static_cast<size_t>(y) * ink.width + x];
    return n;
  };
  const int latinInk = inkIn(latin, latin.width);
  EXPECT_NEAR(inkIn(mixed, latin.width), latinInk, latinInk / 100) << "the Latin letters";
}

TEST(TextScripts, TheFallbackFontOpensOnlyForTextThatNeedsIt) {
  ASSERT_EQ(TTF_Init(), 0);
  {
    SdlFonts fonts;
    for (const char* text :
         {"ARROWSONG", "Caf\xc3\xa9 \xce\xa6\xd0\x96 \xe2\x80\x9cok\xe2\x80\x9d"})
      if (SDL_Surface* s = fonts.Render(text, 32, false, 400, TTF_WRAPPED_ALIGN_LEFT)) {
        SDL_FreeSurface(s);
      } else {
        ADD_FAILURE() << text << " not drawn";
      }
    EXPECT_FALSE(fonts.fallbackOpened()) << "DejaVu draws all of that";
    SDL_Surface* s =
        fonts.Render("\xe5\xa4\x9c\xe3\x81\xae\xe6\xb8\xaf", 32, true, 400, TTF_WRAPPED_ALIGN_LEFT);
    ASSERT_NE(s, nullptr);
    SDL_FreeSurface(s);
    EXPECT_TRUE(fonts.fallbackOpened());
    // Words that pass the width go to the next line.
    s = fonts.Render("\xe5\xa4\x9c \xe3\x81\xae \xe6\xb8\xaf", 32, false, 40,
                     TTF_WRAPPED_ALIGN_CENTER);
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->h, 3 * 32);
    EXPECT_LE(s->w, 40);
    SDL_FreeSurface(s);
  }
  TTF_Quit();
}

}  // namespace
}  // namespace arrowsong
