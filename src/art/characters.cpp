/*
 * Paints cartoon figures from a style and a pose, then strings the pictures into clips and the
 * clips into animation controllers. Each public function asks CachedController for its key, so the
 * building lambda runs on the first request and later calls share the result. Inside it, Character
 * lays down the idle clip and SingClip adds the note states, which name "idle" as the state to
 * follow. Both clip builders reach PaintFigure through Frame, where the picture's name is also its
 * cache key. That name therefore has to tell apart every figure, state and pose that should look
 * different.
 */
#include <cmath>
#include <numbers>

#include "art/art.hpp"
#include "art/art_common.hpp"

// The characters: one painter for every figure, varied by a style (colours, hair, headwear) and a
// pose (lean, crouch, arm, mouth). Each state is a short clip; sings and misses fall back to idle.

namespace arrowsong::art {

using namespace detail;

namespace {

// PaintFigure places things in absolute pixels of this canvas, such as the centre line at x 150
// and the ground near y 388, so a change of size here means moving those numbers too.
constexpr int kWidth = 300, kHeight = 400;
constexpr float kIdleFps = 8, kSingFps = 12;
constexpr Color kMissTint = Color::Rgb(0x5a4a9a);

// Long is drawn in two steps: a mass behind the head, then the same crown piece that Slick gets.
enum class Hair { Spiky, Long, Slick, Bald };
// Shades has no shape in the hat step; it replaces the eyes when the face is drawn.
enum class Hat { Cap, None, TopHat, Horns, Shades, Antenna };

// The styles below are filled in by position, so reordering or inserting a field silently shifts
// the colours.
struct Style {
  Color skin, hair, shirt, pants, accent;
  Hair hairStyle;
  Hat hat;
  bool microphone;
  bool seatedOnSpeaker;
  // Scales body lengths upward from the base line, so feet stay on the ground: at 0.9 the torso
  // top is 388 - 218 * 0.9 = 191.8. Some details, such as the mouth's line width, stay in plain
  // pixels.
  float height;  // 1 = full figure
};

// The defaults are the resting pose, which IdleClip uses with only the bob changed.
struct Pose {
  float dx = 0, dy = 0;  // lean of head and torso
  float armAngle = 110;  // degrees, 0 = pointing right, 90 = down
  bool singing = false;
  bool miss = false;
  // Lowers the torso top by the full amount and the hips by half, while the shoes stay put.
  float bob = 0;
};

Color Tint(Color c, bool miss) { return miss ? Mix(c, kMissTint, 0.45f) : c; }

// Paints back to front, so the order of the fills decides what covers what. Most parts are laid
// down twice, first larger in ink and then smaller in colour, which leaves the ink showing as a
// rim.
void PaintFigure(Raster& r, const Style& s, const Pose& p) {
  const float k = s.height;
  const float baseY = s.seatedOnSpeaker ? 300.0f : 388.0f;
  // Colours that should shift on a miss go through T; ink and the whites of the eyes skip it.
  auto T = [&](Color c) { return Tint(c, p.miss); };
  r.Fill(Ellipse({150, 390}, 100, 10), Color{0, 0, 0, 0.3f});
  if (s.seatedOnSpeaker) {
    r.Fill(RoundRect(40, 290, 220, 104, 10), kInk);
    r.Fill(RoundRect(46, 296, 208, 92, 8), T(Color::Rgb(0x3a3346)));
    for (float x : {100.0f, 200.0f}) {
      r.Fill(Circle({x, 342}, 36), kInk);
      r.Fill(Circle({x, 342}, 28), T(Color::Rgb(0x6a6080)));
      r.Fill(Circle({x, 342}, 10), kInk);
    }
  }
  // With height 1 and bob 6 the torso top is 388 - 218 + 6 = 176 and the hips 388 - 100 + 3 = 291,
  // so the body squashes by 3 pixels instead of sliding down.
  const float torsoTop = baseY - 218 * k + p.dy * 0.5f + p.bob;
  const float hipY = baseY - 100 * k + p.bob * 0.5f;
  // The torso takes half the lean and the head all of it, so a lean of 18 puts them at x 159 and
  // 168 and the figure seems to bend.
  const float cx = 150 + p.dx * 0.5f;
  // Legs and shoes.
  for (float side : {-1.0f, 1.0f}) {
    const float lx = 150 + side * 26;
    r.Fill(Stroke({{lx, hipY}, {lx + side * 6, baseY - 14}}, 36 * k), kInk);
    r.Fill(Stroke({{lx, hipY}, {lx + side * 6, baseY - 14}}, 28 * k), T(s.pants));
    r.Fill(Ellipse({lx + side * 14, baseY - 8}, 26 * k, 13 * k), kInk);
    r.Fill(Ellipse({lx + side * 14, baseY - 10}, 21 * k, 9 * k), T(s.accent));
  }
  // Torso.
  const Path torso = RoundRect(cx - 56 * k, torsoTop, 112 * k, hipY - torsoTop + 14, 26 * k);
  // Outline gives a solid shape 4 pixels larger, so the torso has to be filled after it. The
  // torso's extra 14 pixels of height hide the tops of the legs.
  r.Fill(Outline(torso, 4), kInk);
  r.Fill(torso, Paint::Linear(T(Shade(s.shirt, 1.2f)), {0, torsoTop}, T(Shade(s.shirt, 0.75f)),
                              {0, hipY}));
  // Arms: the still one hangs, the singing one points where the note went.
  const Vec2 shoulderL{cx - 50 * k, torsoTop + 24}, shoulderR{cx + 50 * k, torsoTop + 24};
  r.Fill(Stroke({shoulderL, shoulderL + Vec2{-14, 80 * k}}, 30 * k), kInk);
  r.Fill(Stroke({shoulderL, shoulderL + Vec2{-14, 80 * k}}, 22 * k), T(s.shirt));
  r.Fill(Circle(shoulderL + Vec2{-14, 86 * k}, 12 * k), T(s.skin));
  // The canvas's y axis points down, so positive angles swing the arm down and -70 raises it.
  const float a = p.armAngle * std::numbers::pi_v<float> / 180;
  const Vec2 hand = shoulderR + Vec2{std::cos(a), std::sin(a)} * (88 * k);
  r.Fill(Stroke({shoulderR, hand}, 30 * k), kInk);
  r.Fill(Stroke({shoulderR, hand}, 22 * k), T(s.shirt));
  r.Fill(Circle(hand, 13 * k), T(s.skin));
  if (s.microphone) {
    // The microphone is held at 1.2 radians, about 69 degrees, from the arm's direction, so it
    // turns along with the hand.
    r.Fill(Stroke({hand, hand + Vec2{std::cos(a - 1.2f), std::sin(a - 1.2f)} * 22}, 8), kInk);
    r.Fill(Circle(hand + Vec2{std::cos(a - 1.2f), std::sin(a - 1.2f)} * 24, 9),
           T(Color::Rgb(0x9a9aa8)));
  }
  // Head.
  const Vec2 head{150 + p.dx, torsoTop - 58 * k + p.dy * 0.6f};
  const float hr = 60 * k;
  // This has to come before the head circle, which then covers the middle and leaves hair at the
  // sides.
  if (s.hairStyle == Hair::Long)
    r.Fill(RoundRect(head.x - hr * 1.1f, head.y - hr * 0.6f, hr * 2.2f, hr * 2.3f, hr * 0.8f),
           T(s.hair));
  r.Fill(Circle(head, hr + 4), kInk);
  r.Fill(Circle(head, hr), T(s.skin));
  switch (s.hairStyle) {
    case Hair::Spiky:
      r.Fill(Polygon({{head.x - hr, head.y - 4},
                      {head.x - hr * 1.2f, head.y - hr * 0.9f},
                      {head.x - hr * 0.5f, head.y - hr * 0.8f},
                      {head.x - hr * 0.3f, head.y - hr * 1.4f},
                      {head.x + hr * 0.2f, head.y - hr * 0.9f},
                      {head.x + hr * 0.8f, head.y - hr * 1.3f},
                      {head.x + hr * 0.9f, head.y - hr * 0.6f},
                      {head.x + hr * 1.05f, head.y - 8},
                      {head.x + hr * 0.4f, head.y - hr * 0.5f},
                      {head.x - hr * 0.4f, head.y - hr * 0.45f}}),
             T(s.hair));
      break;
    case Hair::Long:
    case Hair::Slick:
      r.Fill(Ellipse({head.x, head.y - hr * 0.55f}, hr * 1.02f, hr * 0.55f), T(s.hair));
      break;
    case Hair::Bald: break;
  }
  switch (s.hat) {
    case Hat::Cap:
      r.Fill(Ellipse({head.x, head.y - hr * 0.7f}, hr * 0.95f, hr * 0.45f), T(s.accent));
      r.Fill(Ellipse({head.x - hr * 0.8f, head.y - hr * 0.45f}, hr * 0.6f, hr * 0.16f),
             T(Shade(s.accent, 0.7f)));
      break;
    case Hat::TopHat:
      r.Fill(RoundRect(head.x - hr * 0.6f, head.y - hr * 1.9f, hr * 1.2f, hr * 1.2f, 6),
             T(s.accent));
      r.Fill(RoundRect(head.x - hr * 0.95f, head.y - hr * 0.8f, hr * 1.9f, hr * 0.2f, 4),
             T(s.accent));
      break;
    case Hat::Horns:
      for (float side : {-1.0f, 1.0f})
        r.Fill(Polygon({{head.x + side * hr * 0.4f, head.y - hr * 0.8f},
                        {head.x + side * hr * 1.1f, head.y - hr * 1.6f},
                        {head.x + side * hr * 0.8f, head.y - hr * 0.6f}}),
               T(s.accent));
      break;
    case Hat::Antenna:
      r.Fill(Stroke({{head.x, head.y - hr}, {head.x + 10, head.y - hr * 1.6f}}, 5), kInk);
      r.Fill(Circle({head.x + 10, head.y - hr * 1.6f}, 9), T(s.accent));
      break;
    case Hat::None:
    case Hat::Shades: break;
  }
  // Face: eyes look along the lean; the mouth opens to sing and turns down on a miss.
  const float look = std::clamp(p.dx / 18.0f, -1.0f, 1.0f) * 5;
  const float lookY = std::clamp(p.dy / 14.0f, -1.0f, 1.0f) * 4;
  for (float side : {-1.0f, 1.0f}) {
    const Vec2 e{head.x + side * hr * 0.36f, head.y - hr * 0.05f};
    if (s.hat == Hat::Shades) {
      r.Fill(RoundRect(e.x - 17, e.y - 9, 34, 18, 6), kInk);
      continue;
    }
    r.Fill(Ellipse(e, 12 * k, 16 * k), Color::White());
    r.Fill(Circle(e + Vec2{look, lookY}, 6 * k), kInk);
  }
  const Vec2 m{head.x + look, head.y + hr * 0.45f};
  // A miss wins over singing; with neither, the mouth is a small smile.
  if (p.miss)
    r.Fill(Stroke({m + Vec2{-14, 6}, m + Vec2{0, -2}, m + Vec2{14, 6}}, 5), kInk);
  else if (p.singing) {
    r.Fill(Ellipse(m, 14 * k, 12 * k), kInk);
    r.Fill(Ellipse(m + Vec2{0, 5}, 8 * k, 4 * k), Color::Rgb(0xe0505a));
  } else
    r.Fill(Stroke({m + Vec2{-12, -2}, m + Vec2{0, 4}, m + Vec2{12, -2}}, 5), kInk);
}

// The style and pose are captured by value because painting may happen after the caller's copies
// are gone. A name that already has a picture keeps it, whatever style or pose is passed.
Sprite Frame(const std::string& name, const Style& s, const Pose& p) {
  return Cached(name, kWidth, kHeight, 1, [s, p] {
    Raster r(kWidth, kHeight);
    PaintFigure(r, s, p);
    return r.Take();
  });
}

AnimationClip IdleClip(const std::string& who, const Style& s) {
  std::vector<Sprite> frames;
  // The second 3 produces the same name as the first, so three pictures serve four frames, and at
  // 8 frames a second the loop lasts half a second.
  for (float bob : {0.0f, 3.0f, 6.0f, 3.0f}) {
    Pose p;
    p.bob = bob;
    frames.push_back(Frame(who + " idle " + std::to_string(static_cast<int>(bob)), s, p));
  }
  return Clip("idle", frames, kIdleFps, true);
}

// A sing (or miss) towards a lane: a strong pose held, then easing back.
AnimationClip SingClip(const std::string& who, const Style& s, const std::string& state, int lane,
                       bool miss) {
  // Indexed by lane, which must be 0 to 3. The arm points left at 180, mostly down at 70, mostly
  // up at -70 and right at 0.
  static constexpr float kDx[] = {-18, 0, 0, 18}, kDy[] = {0, 14, -14, 0},
                         kArm[] = {180, 70, -70, 0};
  std::vector<Sprite> frames;
  // The two full-strength frames share one name and so one picture, which holds the pose for 2/12
  // of a second before the eased frame.
  for (float amount : {1.0f, 1.0f, 0.6f}) {
    Pose p;
    p.dx = kDx[lane] * amount;
    p.dy = kDy[lane] * amount;
    // Blends from the resting 110 of Pose to the lane's angle, so the two must agree. For up at
    // 0.6 this gives 110 - 180 * 0.6 = 2 degrees.
    p.armAngle = 110 + (kArm[lane] - 110) * amount;
    p.singing = !miss;
    p.miss = miss;
    frames.push_back(Frame(who + " " + state + " " + std::to_string(amount), s, p));
  }
  return Clip(state, frames, kSingFps, false, "idle");
}

// Returns a controller that can still be changed, so callers can append their sing states before
// it is cached as const.
std::shared_ptr<AnimatorController> Character(const std::string& who, const Style& s) {
  auto c = std::make_shared<AnimatorController>();
  c->name = who;
  c->states.push_back(IdleClip(who, s));
  c->defaultState = "idle";
  return c;
}

// In lane order, matching SingClip's tables; these words also become part of the state names.
const char* const kDirections[] = {"LEFT", "DOWN", "UP", "RIGHT"};

}  // namespace

std::shared_ptr<const AnimatorController> PlayerCharacter() {
  return CachedController("player", [] {
    // Our singer: black spiky hair, a yellow hoodie and a teal microphone.
    const Style s{Color::Rgb(0xf1c9a5),
                  Color::Rgb(0x2b2b2b),
                  Color::Rgb(0xffc83d),
                  Color::Rgb(0x3b3b58),
                  Color::Rgb(0x1fb5a8),
                  Hair::Spiky,
                  Hat::None,
                  true,
                  false,
                  0.9f};
    auto c = Character("player", s);
    for (int lane = 0; lane < 4; ++lane) {
      const std::string sing = std::string("BF NOTE ") + kDirections[lane];
      c->states.push_back(SingClip("player", s, sing, lane, false));
      // The suffix separates the miss pictures' cache names from those of the sing just added,
      // which use the same lane and amounts.
      c->states.push_back(SingClip("player", s, sing + " MISS", lane, true));
    }
    return c;
  });
}

std::shared_ptr<const AnimatorController> Companion() {
  return CachedController("companion", [] {
    // The companion stands beside the stage and cheers: long fair hair, a blue jacket.
    const Style s{Color::Rgb(0xe8b48f),
                  Color::Rgb(0xf4d35e),
                  Color::Rgb(0x5b8def),
                  Color::Rgb(0x2a2a33),
                  Color::Rgb(0xff7aa2),
                  Hair::Long,
                  Hat::None,
                  false,
                  false,
                  0.8f};
    return Character("companion", s);
  });
}

std::shared_ptr<const AnimatorController> Opponent(int week) {
  // C++ remainders keep the sign, so the second step brings negatives into range: -1 becomes 5,
  // and 7 becomes 1. The 6 must equal the number of styles below.
  const int w = ((week % 6) + 6) % 6;
  // The key uses the wrapped number, so weeks 1 and 7 share one controller.
  return CachedController("opponent " + std::to_string(w), [w] {
    static const Style kStyles[] = {
        {Color::Rgb(0xf3d9c6), Color::Rgb(0x2b1a3a), Color::Rgb(0xaf66ce), Color::Rgb(0x3a2a4a),
         Color::Rgb(0x1d1d24), Hair::Slick, Hat::TopHat, true, false, 1.0f},
        {Color::Rgb(0xf5f0e6), Color::Rgb(0xd57e00), Color::Rgb(0xd57e00), Color::Rgb(0x3b2a18),
         Color::Rgb(0x7a3b00), Hair::Spiky, Hat::None, true, false, 0.85f},
        {Color::Rgb(0xc9e4a0), Color::Rgb(0x3d5a1e), Color::Rgb(0xb7d855), Color::Rgb(0x2d3d1a),
         Color::Rgb(0x5a7a2a), Hair::Bald, Hat::Antenna, true, false, 0.95f},
        {Color::Rgb(0xe6c8f0), Color::Rgb(0x2a1040), Color::Rgb(0x6b3fa0), Color::Rgb(0x24123a),
         Color::Rgb(0xff4f9a), Hair::Long, Hat::Horns, true, false, 1.0f},
        {Color::Rgb(0xc68a5a), Color::Rgb(0x3a2210), Color::Rgb(0xf4a261), Color::Rgb(0x264653),
         Color::Rgb(0xe76f51), Hair::Slick, Hat::Shades, true, false, 0.95f},
        {Color::Rgb(0xbfe8e2), Color::Rgb(0x114a44), Color::Rgb(0x2a9d8f), Color::Rgb(0x103a36),
         Color::Rgb(0xe9c46a), Hair::Bald, Hat::Antenna, true, false, 1.05f},
    };
    const std::string who = "opponent " + std::to_string(w);
    auto c = Character(who, kStyles[w]);
    for (int lane = 0; lane < 4; ++lane)
      c->states.push_back(SingClip(who, kStyles[w], kDirections[lane], lane, false));
    return c;
  });
}

}  // namespace arrowsong::art
