#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "art/art.hpp"
#include "art/art_common.hpp"
#include "art/glyphs.hpp"

// Stages, week badges, song logos and the full-screen panels. Scattered details come from a fixed
// seed, so every run paints the same pictures.

namespace arrowsong::art {

using namespace detail;

namespace {

constexpr int kScreenW = 540, kScreenH = 960;
// A backdrop fills the gameplay view, 1600 world units tall.
constexpr float kBackdropPixelsPerUnit = kScreenH / 1600.0f;

// Wraps a week number into 0 to 5, so it can index kWeekLooks. The second remainder is for
// negatives: -1 % 6 is -1, adding 6 gives 5, and 6 itself wraps to 0.
int Week(int week) { return ((week % 6) + 6) % 6; }

// A small fixed-seed generator for star fields and windows.
struct Scatter {
  // The state wraps modulo 2^32 by unsigned arithmetic. Each draw moves it on, so an added or
  // removed draw changes every later detail painted from the same generator.
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly; divided by 2^24 the result
    // is at least 0 and always below 1.
    return (state >> 8) / 16777216.0f;
  }
};

// 32-bit FNV-1a. It is written out because std::hash may differ between libraries, and a song's
// cover colours hang on this value. Reading the bytes as unsigned char keeps those above 127 from
// being sign-extended.
uint32_t HashName(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

struct WeekLook {
  uint32_t skyTop, skyBottom, ground, accent;
};
// Indexed by the result of Week, so the number of rows must match the 6 there, and their order
// must match the cases in PaintBackdrop.
constexpr WeekLook kWeekLooks[] = {
    {0x1d1b3a, 0x4a2a6a, 0x2a2238, 0xffd166},  // the club stage
    {0x2b1d0e, 0xd9732a, 0x3a2616, 0xffb347},  // city at dusk
    {0x0b1d16, 0x1f4a33, 0x142a1c, 0xe8f0c0},  // the woods under the moon
    {0x2b0e26, 0x8a1f6a, 0x1c0a1a, 0x00f0ff},  // neon street
    {0x1b4f8a, 0xffb37a, 0xe9c98a, 0xfff0a0},  // the beach
    {0x02030a, 0x16163a, 0x1a1a2a, 0xc0a0ff},  // out in space
};

// A full-screen picture is painted for the widest screen the game is laid out for (16:9 on its
// side), its middle the portrait screen's 540 x 960; a taller or narrower screen shows a middle
// slice of it, so the scenery reaches every edge of any window without stretching.
// One pixel wider than 16:9 for the middle to start on a whole pixel.
constexpr int kWideW = 1708;
constexpr float kMiddleX = (kWideW - kScreenW) / 2.0f;

void PaintBackdrop(Raster& r, int week) {
  const WeekLook& L = kWeekLooks[week];
  const auto W = static_cast<float>(r.image().width);
  // x of the portrait middle's own coordinates.
  const float ox = (W - kScreenW) / 2;
  r.VerticalGradient(Color::Rgb(L.skyTop), Color::Rgb(L.skyBottom));
  Scatter rnd{static_cast<uint32_t>(week * 7919 + 17)};
  const float horizon = 620;
  // The stretches either side of the middle, in its coordinates, as steps of `pitch` from it.
  const int sideSteps = static_cast<int>(std::ceil(ox / 60.0f));
  switch (week) {
    case 0:  // spotlights over a stage with speakers, a bank of them either side
      for (int i = -2 * sideSteps / 3 - 1; i < 3 + 2 * sideSteps / 3 + 1; ++i) {
        const float x = ox + 90.0f + i * 180;
        const int k = ((i % 3) + 3) % 3;
        r.Fill(Polygon({{x - 8, 0},
                        {x + 8, 0},
                        {x + 120 - k * 120.0f, horizon},
                        {x - 120 - k * 60.0f + 60, horizon}}),
               Color::Rgb(L.accent, 0.12f));
      }
      for (float x : {30.0f, 420.0f, -170.0f, 620.0f, -420.0f, 870.0f}) {
        r.Fill(RoundRect(ox + x, horizon - 190, 90, 190, 8), kInk);
        r.Fill(Circle({ox + x + 45, horizon - 130}, 30), Color::Rgb(0x3a3346));
        r.Fill(Circle({ox + x + 45, horizon - 50}, 22), Color::Rgb(0x3a3346));
      }
      break;
    case 1: {  // a skyline with lit windows
      auto building = [&](int i) {
        const float x = ox + i * 62.0f - 10, h = 160 + rnd.Next() * 260;
        r.Fill(Polygon({{x, horizon - h}, {x + 58, horizon - h}, {x + 58, horizon}, {x, horizon}}),
               Color::Rgb(0x24160c));
        for (int k = 0; k < 10; ++k)
          r.Fill(RoundRect(x + 8 + rnd.Next() * 40, horizon - h + 14 + rnd.Next() * (h - 30), 7, 10,
                           1),
                 Color::Rgb(L.accent, 0.8f));
      };
      for (int i = 0; i < 9; ++i) building(i);
      for (int i = 1; i * 62 < ox + 62; ++i) building(-i), building(8 + i);
      break;
    }
    case 2: {  // moon over rolling hills and pines
      r.Fill(Circle({ox + 400, 170}, 70), Color::Rgb(L.accent, 0.9f));
      const int hills = static_cast<int>(ox / 640) + 1;
      for (int k = -hills; k <= hills; ++k) {
        const float x = k * 640.0f;
        r.Fill(Ellipse({ox + x + 150, horizon + 20}, 340, 140), Color::Rgb(0x10301f));
        r.Fill(Ellipse({ox + x + 470, horizon + 40}, 300, 120), Color::Rgb(0x0c2618));
      }
      auto pine = [&](int i) {
        const float x = ox + 20 + i * 70.0f + rnd.Next() * 20, h = 120 + rnd.Next() * 80;
        r.Fill(Polygon({{x, horizon - h}, {x + 34, horizon + 10}, {x - 34, horizon + 10}}),
               Color::Rgb(0x071a10));
      };
      for (int i = 0; i < 8; ++i) pine(i);
      for (int i = 1; i * 70 < ox + 70; ++i) pine(-i), pine(7 + i);
      break;
    }
    case 3:  // a neon grid floor
      for (int i = -2 * sideSteps; i <= 10 + 2 * sideSteps; ++i) {
        const float x = i * 54.0f;
        r.Fill(Stroke({{ox + 270 + (x - 270) * 0.2f, horizon},
                       {ox + 270 + (x - 270) * 2.4f, kScreenH}},
                      3),
               Color::Rgb(L.accent, 0.5f));
      }
      for (int i = 0; i < 6; ++i)
        r.Fill(Stroke({{0, horizon + i * i * 10.0f}, {W, horizon + i * i * 10.0f}}, 3),
               Color::Rgb(L.accent, 0.5f));
      r.Fill(Circle({ox + 270, horizon - 40}, 120),
             Paint::Linear(Color::Rgb(0xffe45a), {0, horizon - 160}, Color::Rgb(0xff2a8a),
                           {0, horizon}));
      break;
    case 4:  // a low sun over the sea
      r.Fill(Circle({ox + 270, horizon - 30}, 110), Color::Rgb(L.accent, 0.95f));
      r.Fill(Polygon({{0, horizon - 40}, {W, horizon - 40}, {W, horizon}, {0, horizon}}),
             Color::Rgb(0x2a7ab0));
      for (int i = 0; i < 12; ++i) {
        const float y = horizon - 34 + i * 3.0f, x = ox + 120 + rnd.Next() * 300;
        r.Fill(Stroke({{x, y}, {x + 40, y}}, 2), Color{1, 1, 1, 0.5f});
      }
      for (int i = 0; i < 24; ++i) {
        const float y = horizon - 34 + rnd.Next() * 33, x = rnd.Next() * (W - 40);
        r.Fill(Stroke({{x, y}, {x + 40, y}}, 2), Color{1, 1, 1, 0.35f});
      }
      break;
    default: {  // stars and a ringed planet
      const int stars = static_cast<int>(140 * W / kScreenW);
      for (int i = 0; i < stars; ++i)
        r.Fill(Circle({rnd.Next() * W, rnd.Next() * horizon}, 0.8f + rnd.Next() * 1.8f),
               Color{1, 1, 1, 0.5f + rnd.Next() * 0.5f});
      r.Fill(Circle({ox + 380, 240}, 80), Paint::Linear(Color::Rgb(0xc0a0ff), {ox + 320, 170},
                                                        Color::Rgb(0x5a3aa0), {ox + 440, 310}));
      r.Fill(Stroke({{ox + 270, 270}, {ox + 490, 210}}, 8), Color::Rgb(0xe0d0ff, 0.8f));
      break;
    }
  }
  // The stage floor everyone stands on.
  r.Fill(Polygon({{0, horizon}, {W, horizon}, {W, kScreenH}, {0, kScreenH}}),
         Paint::Linear(Color::Rgb(L.ground), {0, horizon}, Shade(Color::Rgb(L.ground), 0.5f),
                       {0, kScreenH}));
  r.Fill(Stroke({{0, horizon}, {W, horizon}}, 4), Color::Rgb(L.accent, 0.35f));
}

// A dark rounded card with a coloured header band and a soft drop shadow.
void PaintCard(Raster& r, Color header, float headerHeight) {
  const auto w = static_cast<float>(r.image().width), h = static_cast<float>(r.image().height);
  // The shadow is the size of the card but sits 4 pixels right and 8 down, so only its right and
  // bottom edges show. The pale shape next leaves a 6-pixel rim around the dark body, which is
  // inset by that much.
  r.Fill(RoundRect(8, 12, w - 16, h - 16, 28), Color{0, 0, 0, 0.35f});
  r.Fill(RoundRect(4, 4, w - 16, h - 16, 28), Color::Rgb(0xe8e0ff));
  r.Fill(RoundRect(10, 10, w - 28, h - 28, 22),
         Paint::Linear(Color::Rgb(0x2e2552), {0, 0}, Color::Rgb(0x171228), {0, h}));
  // A header height of 0 gives a card with no band.
  if (headerHeight > 0) r.Fill(RoundRect(10, 10, w - 28, headerHeight, 22), header);
}

void PaintTitle(Raster& r, float headerHeight, const std::string& title) {
  if (title.empty()) return;
  const auto w = static_cast<float>(r.image().width);
  // Half the header's height, unless the title would grow too wide at a rough 0.85 of the height
  // per letter. "YOU WIN!" on a 480-wide card with a 120 header gets min(60, 400 / 6.8), about
  // 58.8.
  const float th = std::min(headerHeight * 0.5f, (w - 80) / (title.size() * 0.85f));
  const float tw = LetteringWidth(title, th);
  const Path letters =
      Lettering(title, {(w - 12 - tw) / 2, 10 + (headerHeight - th) / 2}, th, th * 0.18f);
  // The grown dark shape goes under the white letters, so only its 3-pixel border stays visible;
  // the other lettering here is layered the same way.
  r.Fill(Outline(letters, 3), kInk);
  r.Fill(letters, Color::White());
}

// The header colour and title reach only the painter, not the other arguments of Cached, so cards
// that differ in them need different names. The painter captures copies and does not lean on the
// caller's strings.
Sprite Card(const std::string& name, int w, int h, Color header, float headerHeight,
            const std::string& title) {
  return Cached(name, w, h, 1, [w, h, header, headerHeight, title] {
    Raster r(w, h);
    PaintCard(r, header, headerHeight);
    PaintTitle(r, headerHeight, title);
    return r.Take();
  });
}

// A cover's words: spaces, underscores and dashes part them, and so does a capital after a small
// letter, so a name stored as "SaltwaterStatic" reads "SALTWATER STATIC" as it is shown.
std::vector<std::string> SplitWords(const std::string& name) {
  std::vector<std::string> words;
  std::string word;
  char last = ' ';
  for (char c : name) {
    const bool gap = c == ' ' || c == '_' || c == '-';
    const bool newWord = std::isupper(static_cast<unsigned char>(c)) &&
                         std::islower(static_cast<unsigned char>(last));
    // A moved-from string has no promised content, hence the clear. Skipping empty words makes a
    // run of separators count as one.
    if ((gap || newWord) && !word.empty()) words.push_back(std::move(word)), word.clear();
    if (!gap) word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Keeps the letter as it was written, since the copy in `word` is already a capital and could
    // not show a small-to-capital step. "ABBA" therefore stays one word.
    last = c;
  }
  if (!word.empty()) words.push_back(word);
  // A name that is empty or only separators still yields one word, so the code that lays out lines
  // never meets an empty list.
  if (words.empty()) words.push_back("?");
  return words;
}

// Words joined into one, two or three lines: whichever lets the letters be tallest (the widest
// line sets the size), never taller than the lines stacked fill the cover.
constexpr float kLogoTextWidth = 204, kLogoTextHeight = 170;
std::vector<std::string> LogoLines(const std::vector<std::string>& words) {
  std::vector<std::string> best;
  float bestSize = -1;
  // Having no more lines than words means no line is left empty.
  for (size_t count = 1; count <= std::min<size_t>(3, words.size()); ++count) {
    // Greedy lines of about an equal share of the letters.
    size_t letters = 0;
    for (const auto& w : words) letters += w.size() + 1;
    // The share is rounded up, with one space counted per word. For SALTWATER STATIC on two lines,
    // 17 gives 9; STATIC would bring the first line to 16, so it starts the second.
    const size_t share = (letters + count - 1) / count;
    std::vector<std::string> lines(1);
    for (const auto& w : words) {
      // Once `count` lines exist the last one takes all the remaining words, even beyond its
      // share. A word longer than the share sits on a line uncut.
      if (!lines.back().empty() && lines.back().size() + 1 + w.size() > share &&
          lines.size() < count)
        lines.emplace_back();
      if (!lines.back().empty()) lines.back() += ' ';
      lines.back() += w;
    }
    // Height limit with room for gaps: about 131 for one line, 65 for two, 44 for three. It uses
    // the lines really made, which can be fewer than `count`.
    float size = kLogoTextHeight / (lines.size() * 1.3f);
    for (const auto& l : lines)
      size = std::min(size, kLogoTextWidth / std::max(LetteringWidth(l, 1), 0.01f));
    // More lines must win by over half a pixel, so a near tie keeps the fewer. Starting from -1
    // lets the first layout in.
    if (size > bestSize + 0.5f) bestSize = size, best = lines;
  }
  return best;
}

// A cover's title lines in white on ink, centred across a 256-wide picture about `centreY`: as
// large as `maxSize`, no line wider than `width`, all of them no taller than `height`.
void PaintCoverTitle(Raster& r, const std::vector<std::string>& lines, float maxSize, float width,
                     float height, float centreY, float gapOfSize) {
  float size = maxSize;
  for (const std::string& line : lines)
    size = std::min(size, width / std::max(LetteringWidth(line, 1), 0.01f));
  size = std::min(size, height / (lines.size() * (1 + gapOfSize)));
  const float gap = size * gapOfSize;
  const float total = lines.size() * size + (lines.size() - 1) * gap;
  float y = centreY - total / 2;
  for (const std::string& line : lines) {
    const Path p = Lettering(line, {128 - LetteringWidth(line, size) / 2, y}, size, size * 0.2f);
    r.Fill(Outline(p, 3), kInk);
    r.Fill(p, Color::White());
    y += size + gap;
  }
}

}  // namespace

Sprite Backdrop(int week) {
  const int w = Week(week);
  return Cached("backdrop " + std::to_string(w), kWideW, kScreenH, kBackdropPixelsPerUnit, [w] {
    Raster r(kWideW, kScreenH);
    PaintBackdrop(r, w);
    return r.Take();
  });
}

Sprite WeekCircle(int week) {
  const int w = Week(week);
  return Cached("circle " + std::to_string(w), 256, 256, 1, [w] {
    Raster r(256, 256);
    const Color accent = Color::Rgb(kWeekLooks[w].accent);
    r.Fill(Circle({128, 128}, 124), kInk);
    r.Fill(Circle({128, 128}, 116), Paint::Linear(Color::Rgb(kWeekLooks[w].skyBottom), {0, 12},
                                                  Color::Rgb(kWeekLooks[w].skyTop), {0, 244}));
    // The outline reaches radius 108 and the next disc covers it up to 100, which leaves an
    // 8-pixel accent ring.
    r.Fill(Outline(Circle({128, 128}, 104), 4), Color{accent.r, accent.g, accent.b, 0.8f});
    r.Fill(Circle({128, 128}, 100), Paint::Linear(Color::Rgb(kWeekLooks[w].skyBottom), {0, 28},
                                                  Color::Rgb(kWeekLooks[w].skyTop), {0, 228}));
    const std::string digit = std::to_string(w);
    // The top at 73 is 128 less half the 110-pixel letter height, which centres the digit. It
    // shows the wrapped week, so week 6 reads 0.
    const Path d = Lettering(digit, {128 - LetteringWidth(digit, 110) / 2, 73}, 110, 18);
    r.Fill(Outline(d, 5), kInk);
    r.Fill(d, accent);
    return r.Take();
  });
}

Sprite SongLogo(const std::string& name) {
  return Cached("logo " + name, 256, 256, 1, [name] {
    Raster r(256, 256);
    const uint32_t h = HashName(name);
    // Mid-dark colours only, so the white letters read on every cover.
    const Color a = Shade(Color{0.35f + (h & 0xff) / 400.0f, 0.25f + ((h >> 8) & 0xff) / 400.0f,
                                0.4f + ((h >> 16) & 0xff) / 450.0f, 1},
                          0.72f);
    const Color b = Shade(Color{a.b, a.r, a.g, 1}, 0.55f);
    r.Fill(RoundRect(6, 6, 244, 244, 40), kInk);
    r.Fill(RoundRect(12, 12, 232, 232, 34), Paint::Linear(a, {12, 12}, b, {244, 244}));
    r.Fill(Circle({128, 128}, 84), Color{1, 1, 1, 0.12f});
    // The name's words, on as few lines as give the largest letters; a word is never cut.
    PaintCoverTitle(r, CoverLines(name), 48, kLogoTextWidth, 1000, 128, 0.3f);
    return r.Take();
  });
}

// The same lines that SongLogo paints, in capitals; there is at least one, "?" for a blank name.
std::vector<std::string> CoverLines(const std::string& name) { return LogoLines(SplitWords(name)); }

Sprite SongCover(const std::string& title, int week) {
  const int w = Week(week);
  return Cached("cover " + std::to_string(w) + " " + title, 256, 256, 1, [title, w] {
    const WeekLook& L = kWeekLooks[w];
    const Color accent = Color::Rgb(L.accent), ground = Color::Rgb(L.ground);
    Raster r(256, 256);
    Scatter rnd{HashName(title) | 1u};
    r.Fill(RoundRect(6, 6, 244, 244, 40), kInk);
    r.Fill(RoundRect(12, 12, 232, 232, 34),
           Paint::Linear(Color::Rgb(L.skyTop), {0, 12}, Color::Rgb(L.skyBottom), {0, 244}));
    // The week's sky: a few stars or sparks, then its sun or moon where the title's hash puts it,
    // all left of the top right corner, which a lock may cover.
    for (int i = 0; i < 14; ++i)
      r.Fill(Circle({24 + rnd.Next() * 130, 22 + rnd.Next() * 90}, 1 + rnd.Next() * 1.6f),
             Color{accent.r, accent.g, accent.b, 0.5f + rnd.Next() * 0.4f});
    const Vec2 orb{56 + rnd.Next() * 60, 62 + rnd.Next() * 30};
    const float radius = 24 + rnd.Next() * 18;
    r.Fill(Circle(orb, radius + 10), Color{accent.r, accent.g, accent.b, 0.18f});
    r.Fill(Circle(orb, radius), accent);
    // Two ridges of the week's ground, the far one lighter, each its own shape per song.
    for (int layer = 0; layer < 2; ++layer) {
      std::vector<Vec2> ridge;
      const float base = layer == 0 ? 150 : 176;
      for (int x = 0; x <= 8; ++x)
        ridge.push_back({12 + x * 29.0f, base - rnd.Next() * (layer == 0 ? 46 : 30)});
      // Down the right side and along the foot inside the picture's round corners.
      constexpr float kCorner = 34;
      for (int i = 0; i <= 6; ++i) {
        const float a = std::numbers::pi_v<float> * i / 12;
        ridge.push_back(
            {244 - kCorner + kCorner * std::cos(a), 244 - kCorner + kCorner * std::sin(a)});
      }
      for (int i = 6; i <= 12; ++i) {
        const float a = std::numbers::pi_v<float> * i / 12;
        ridge.push_back(
            {12 + kCorner + kCorner * std::cos(a), 244 - kCorner + kCorner * std::sin(a)});
      }
      r.Fill(Polygon(ridge), layer == 0 ? Shade(ground, 1.5f) : ground);
    }
    // The title on a band across the foot, clear of the corner where a lock may sit.
    r.Fill(RoundRect(12, 168, 232, 76, 30), Color{0, 0, 0, 0.35f});
    PaintCoverTitle(r, CoverLines(title), 30, 212, 62, 206, 0.25f);
    return r.Take();
  });
}

Sprite ConsentPanel() {
  return Card("consent panel", 480, 720, Color::Rgb(0x3a6ea5), 110, "PRIVACY");
}

namespace {
// Shared by the resting panel and its closing frames, which must match in size and layout or the
// panel would jump when one replaces the other.
constexpr int kPauseW = 420, kPauseH = 520;
constexpr Color kPauseHeader = Color::Rgb(0x6b3fa0);
constexpr float kPauseHeaderHeight = 110;
constexpr const char* kPauseTitle = "PAUSED";
}  // namespace

Sprite PausePanel() {
  return Card("pause panel", kPauseW, kPauseH, kPauseHeader, kPauseHeaderHeight, kPauseTitle);
}

std::shared_ptr<const AnimatorController> PausePanelClose() {
  return CachedController("pause panel close", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "pause panel close";
    // Eight frames at 12 per second: the dimming ends just before the panel is hidden, 0.7 s on.
    constexpr int kFrames = 8;
    std::vector<Sprite> frames;
    for (int f = 0; f < kFrames; ++f)
      frames.push_back(Cached("pause panel close " + std::to_string(f), kPauseW, kPauseH, 1, [f] {
        // The panel as it stands, title and all, dimming under a veil that leaves "PAUSED" lit.
        Raster r(kPauseW, kPauseH);
        // The card and title are painted separately here so that the veil can go between them.
        PaintCard(r, kPauseHeader, kPauseHeaderHeight);
        // The veil has the card's outer shape, so the shadow is not dimmed. Its opacity climbs
        // from 0.075 in the first frame to 0.6 in the last.
        r.Fill(RoundRect(4, 4, kPauseW - 16, kPauseH - 16, 28),
               Color{0.1f, 0.08f, 0.16f, 0.6f * (f + 1) / kFrames});
        PaintTitle(r, kPauseHeaderHeight, kPauseTitle);
        return r.Take();
      }));
    // The closing clip does not loop and leads to "idle", which shows the undimmed panel again.
    c->states = {Clip("close", frames, 12, false, "idle"), Clip("idle", {PausePanel()}, 1, true)};
    c->defaultState = "close";
    return c;
  });
}

Sprite LoadingPanel() {
  return Cached("loading panel", kWideW, kScreenH, 1, [] {
    Raster r(kWideW, kScreenH);
    r.VerticalGradient(Color::Rgb(0x120e22), Color::Rgb(0x2e2552));
    const Path word =
        Lettering("LOADING", {kMiddleX + 270 - LetteringWidth("LOADING", 48) / 2, 600}, 48, 9);
    r.Fill(Outline(word, 4), kInk);
    r.Fill(word, Color::White());
    return r.Take();
  });
}

Sprite MenuBackground() {
  return Cached("menu background", kWideW, kScreenH, 1, [] {
    Raster r(kWideW, kScreenH);
    r.VerticalGradient(Color::Rgb(0x3a1f6a), Color::Rgb(0xd6406a));
    // Faint lane arrows drifting across, in the lane colours: the portrait middle's first, then
    // as many again on each side.
    Scatter rnd{4242};
    for (int i = 0; i < 18 * 3; ++i) {
      const int lane = i % 4;
      const Color c = LaneColor(lane);
      const float x = rnd.Next() * kScreenW;
      const float side = i < 18 ? kMiddleX : i < 36 ? kMiddleX - kScreenW : kMiddleX + kScreenW;
      const Vec2 at{side + x, rnd.Next() * kScreenH};
      static constexpr float kAngles[] = {-90, 180, 0, 90};
      const Path arrow =
          Polygon({{0, -40}, {40, 0}, {16, 0}, {16, 36}, {-16, 36}, {-16, 0}, {-40, 0}})
              .Transformed({}, kAngles[lane] + rnd.Next() * 20 - 10, 0.6f + rnd.Next(), at);
      r.Fill(arrow, Color{c.r, c.g, c.b, 0.18f});
    }
    return r.Take();
  });
}

Sprite TitleLogo() {
  return Cached("title logo", 480, 240, 1, [] {
    Raster r(480, 240);
    r.Fill(RoundRect(10, 40, 460, 150, 40), Color{0, 0, 0, 0.35f});
    const std::string word = "ARROWSONG";
    // As tall as fits inside the backing plate with a margin either side.
    const float size = std::min(62.0f, 420 / LetteringWidth(word, 1));
    const float top = 115 - size / 2;
    const Path p = Lettering(word, {240 - LetteringWidth(word, size) / 2, top}, size, size * 0.19f);
    r.Fill(Outline(p, 7), kInk);
    // The gradient follows the letters' own top and bottom, so both end colours show at whatever
    // size was chosen.
    r.Fill(p, Paint::Linear(Color::Rgb(0xfff07a), {0, top}, Color::Rgb(0xff6a3d), {0, top + size}));
    // Centres run from 174 to 306, balanced about the middle at 240, and the row sits just below
    // the plate, which ends at 190.
    for (int lane = 0; lane < 4; ++lane) {
      static constexpr float kAngles[] = {-90, 180, 0, 90};
      const Path arrow = Polygon({{0, -16}, {16, 0}, {6, 0}, {6, 14}, {-6, 14}, {-6, 0}, {-16, 0}})
                             .Transformed({}, kAngles[lane], 1, {174.0f + lane * 44, 210});
      r.Fill(Outline(arrow, 3), kInk);
      r.Fill(arrow, LaneColor(lane));
    }
    return r.Take();
  });
}

std::shared_ptr<const AnimatorController> LoadingSpinner() {
  return CachedController("loading spinner", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "loading spinner";
    constexpr int kFrames = 8;
    std::vector<Sprite> frames;
    for (int f = 0; f < kFrames; ++f)
      frames.push_back(Cached("spinner " + std::to_string(f), 128, 128, 1, [f] {
        Raster r(128, 128);
        for (int k = 0; k < kFrames; ++k) {
          // Each frame moves the dots on by one of eight places, so the last frame leads into the
          // first without a jump. Size and opacity grow with k, which makes the largest dot lead a
          // fading tail; at radius 58.4 it still fits the 64-pixel half width.
          const float a = (k + f) * 2 * std::numbers::pi_v<float> / kFrames;
          const Color lc = LaneColor(k % 4);
          r.Fill(Circle({64 + 44 * std::cos(a), 64 + 44 * std::sin(a)}, 6 + k * 1.2f),
                 Color{lc.r, lc.g, lc.b, 0.3f + 0.7f * k / kFrames});
        }
        return r.Take();
      }));
    c->states = {Clip("idle", frames, 12, true)};
    c->defaultState = "idle";
    return c;
  });
}

}  // namespace arrowsong::art
