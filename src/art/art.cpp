/*
 * Paints the game's pictures in code and groups them into sprite animations: arrows, receptors,
 * hit bursts, judgement words, the difficulty dial, buttons, bars and icons. A picture function
 * gives Cached a name and a painter, which draws on a Raster and hands over the image. An
 * animation function wraps such sprites in clips, names the starting state and adds the
 * transitions that parameters drive. Sprites are shared through a cache keyed by name alone, so a
 * name must tell apart everything its painter depends on. StagePictures gathers what a week's
 * stage needs, first frames ahead of the full animations.
 */
#include "art/art.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "art/art_common.hpp"
#include "art/glyphs.hpp"
#include "art/raster.hpp"
#include "platform/data/resources.hpp"

// Notes, receptors, effects and the UI skin. Every picture keeps the pixel size the layout was
// tuned with; the shapes are drawn in a 128-pixel box centred on (64, 64).

namespace arrowsong::art {
namespace detail {

Sprite Cached(const std::string& name, int w, int h, float ppu, std::function<Image32()> paint,
              float border) {
  // Looked up by name alone: on a repeat call the size, scale, painter and border passed in are
  // ignored and the first sprite is returned. The painter is kept by the sprite, so the callers'
  // lambdas capture by value and refer to nothing that dies with the call.
  static std::map<std::string, Sprite> cache;
  auto& slot = cache[name];
  if (!slot) slot = std::make_shared<SpriteAsset>(name, w, h, ppu, std::move(paint), border);
  return slot;
}

AnimationClip Clip(const std::string& name, std::vector<Sprite> frames, float fps, bool loop,
                   std::string next) {
  // The clip's name is also the state name that transitions, `next`, defaultState and
  // ReceptorStateFor refer to by text, so a renamed clip has to be renamed in those places too.
  AnimationClip c;
  c.name = name;
  c.frames = std::move(frames);
  c.framesPerSecond = fps;
  c.loop = loop;
  c.next = std::move(next);
  return c;
}

}  // namespace detail

using namespace detail;

namespace {

constexpr int kNoteSize = 128;
// A note is 2.4 playfield units across; the layout scales the playfield to the screen.
constexpr float kNotePixelsPerUnit = kNoteSize / 2.4f;
// Each border is wider than the corner radius of the pictures it slices (14 in the panel's 16, 16
// in the button's 18), so the whole curve stays in the corner piece. A rounder corner needs a
// wider border.
constexpr float kPanelBorder = 16, kButtonBorder = 18;
// A judgement pop-up is 6 playfield units wide.
constexpr float kJudgementPixelsPerUnit = 240 / 6.0f;
constexpr Vec2 kCentre{64, 64};
constexpr Color kReceptorGrey = Color::Rgb(0x87a3ad);
constexpr Color kRim = Color::Rgb(0xf4f0ff, 0.9f);
// Degrees clockwise on screen, in lane order left, down, up, right. The direction of an angle is
// (sin, -cos) because y grows downwards: -90 gives (-1, 0), which is left.
constexpr float kLaneAngles[] = {-90, 180, 0, 90};  // the arrow is drawn pointing up

// Keeps the two low bits, so a lane outside 0 to 3 wraps instead of reading past the four-entry
// tables: 5 becomes 1 and -1 becomes 3.
int Lane(int lane) { return lane & 3; }

// A chunky arrow pointing up, in the 128 box.
Path ArrowShape() {
  // The tip is 54 units above the box's centre and the base 52 below it; PaintArrow uses these two
  // distances to place the ends of its gradient.
  return Polygon({{64, 10},
                  {118, 62},
                  {118, 72},
                  {88, 72},
                  {88, 116},
                  {40, 116},
                  {40, 72},
                  {10, 72},
                  {10, 62}});
}

// Turned and scaled about the box's centre, so the arrow stays centred in its picture for every
// lane and scale.
Path LaneArrow(int lane, float scale = 1) {
  return ArrowShape().Transformed(kCentre, kLaneAngles[Lane(lane)], scale);
}

// An arrow with a dark border, a top-lit gradient and a highlight along its leading edge.
void PaintArrow(Raster& r, int lane, float scale, Color fill, float border = 6) {
  // The layers go from widest to narrowest, each covering the middle of the one before. With the
  // default border of 6 the rim reaches 9 units and the ink 6, which leaves 3 units of rim
  // showing; both shrink with the arrow.
  const Path shape = LaneArrow(lane, scale);
  // A pale rim outside the dark border: the arrow stands out on a dark lane and a bright stage.
  r.Fill(Outline(shape, (border + 3) * scale), kRim);
  r.Fill(Outline(shape, border * scale), kInk);
  const float a = kLaneAngles[Lane(lane)] * std::numbers::pi_v<float> / 180;
  // The gradient's ends are computed for the turned arrow, so it runs from point to base in every
  // lane. For down at scale 1 the tip is at (64, 118) and the tail at (64, 12).
  const Vec2 tip{kCentre.x + 54 * scale * std::sin(a), kCentre.y - 54 * scale * std::cos(a)};
  const Vec2 tail{kCentre.x - 52 * scale * std::sin(a), kCentre.y + 52 * scale * std::cos(a)};
  r.Fill(shape, Paint::Linear(Shade(fill, 1.35f), tip, Shade(fill, 0.8f), tail));
  // Laid out on the upright arrow, from near its point down the left slope, then turned with the
  // same transform as the shape so it stays on that edge.
  const Path shine = Stroke({{64 - 4, 24}, {30, 58}}, 6 * scale)
                         .Transformed(kCentre, kLaneAngles[Lane(lane)], scale);
  r.Fill(shine, Color{1, 1, 1, 0.55f});
}

Sprite ArrowSprite(const std::string& name, int lane, float scale, Color fill) {
  // The name has to differ for every mix of lane, scale and fill, since the cache does not look at
  // them.
  return Cached(name, kNoteSize, kNoteSize, kNotePixelsPerUnit, [lane, scale, fill] {
    Raster r(kNoteSize, kNoteSize);
    PaintArrow(r, lane, scale, fill);
    return r.Take();
  });
}

// An unpainted one-pixel picture, for states that must have a frame but show nothing, such as the
// idle of a hit burst.
Sprite Nothing() {
  return Cached("nothing", 1, 1, 1, [] { return Raster(1, 1).Take(); });
}

// A soft disc of light behind a confirmed receptor.
void PaintGlow(Raster& r, Color c, float radius, float alpha) {
  // Six discs, from the full radius down to a sixth of it, each with a sixth of the alpha. They
  // pile up towards the middle: the centre is covered six times and the outermost ring once, which
  // makes the soft fall-off.
  for (int i = 6; i >= 1; --i)
    r.Fill(Circle(kCentre, radius * i / 6), Color{c.r, c.g, c.b, alpha / 6});
}

}  // namespace

Color LaneColor(int lane) {
  static constexpr Color kColors[] = {Color::Rgb(0xc24b99), Color::Rgb(0x00ffff),
                                      Color::Rgb(0x12fa05), Color::Rgb(0xf9393f)};
  return kColors[Lane(lane)];
}

const char* LaneName(int lane) {
  static constexpr const char* kNames[] = {"left", "down", "up", "right"};
  return kNames[Lane(lane)];
}

Image32 AppIcon(int size) {
  if (size <= 0) throw std::invalid_argument("an icon needs a positive size");
  // Drawn in the 128 box, then scaled to the icon.
  const float k = size / 128.0f;
  // Outlines are made in the 128 box and scaled afterwards, so borders keep their proportion at
  // any icon size: at 256 pixels k is 2 and a 3-unit rim comes out 6 pixels wide.
  const auto toIcon = [k](const Path& p) { return p.Transformed({0, 0}, 0, k); };
  Raster r(size, size);
  r.VerticalGradient(Color::Rgb(0x3a2266), Color::Rgb(0x140b26));
  constexpr float kArrowScale = 0.34f, kReach = 27;
  for (int lane = 0; lane < 4; ++lane) {
    const float a = kLaneAngles[lane] * std::numbers::pi_v<float> / 180;
    // Pushes each arrow 27 units from the centre in the direction it points, so the four form a
    // cross. The up arrow moves by (0, -27) and is centred on (64, 37).
    const Vec2 at{kReach * std::sin(a), -kReach * std::cos(a)};
    const Path shape = ArrowShape().Transformed(kCentre, kLaneAngles[lane], kArrowScale, at);
    r.Fill(toIcon(Outline(shape, 3.0f)), kRim);
    r.Fill(toIcon(Outline(shape, 2.0f)), kInk);
    const Color fill = LaneColor(lane);
    // 18 units is about the length from an arrow's centre to its point at this scale (54 * 0.34 =
    // 18.4). The gradient's ends are in box units like the path, so they are scaled by k as well.
    const Vec2 tip = kCentre + at + Vec2{18 * std::sin(a), -18 * std::cos(a)};
    const Vec2 tail = kCentre + at - Vec2{18 * std::sin(a), -18 * std::cos(a)};
    r.Fill(toIcon(shape), Paint::Linear(Shade(fill, 1.35f), tip * k, Shade(fill, 0.8f), tail * k));
  }
  return r.Take();
}

Sprite Note(int lane) {
  return ArrowSprite(std::string("note ") + LaneName(lane), lane, 1, LaneColor(lane));
}

std::shared_ptr<const AnimatorController> Receptor(int lane) {
  // The states form two routes. A press or confirm clip plays once and returns to idle by itself;
  // while "motionT" is low, confirm goes to hold instead and stays there until the value rises
  // again.
  return CachedController(std::string("receptor ") + LaneName(lane), [lane] {
    auto c = std::make_shared<AnimatorController>();
    const std::string n = LaneName(lane);
    c->name = "receptor " + n;
    const Color lc = LaneColor(lane);
    std::vector<Sprite> press, confirm, hold;
    // The arrow dips to 0.84 and comes back through 0.88 towards the idle size of 0.95. The scale
    // is part of the name because the two frames differ in nothing else.
    for (float s : {0.84f, 0.88f})
      press.push_back(ArrowSprite("receptor " + n + " press " + std::to_string(s), lane, s,
                                  Mix(kReceptorGrey, lc, 0.35f)));
    // The flash dies down over four frames, a sixth of a second at 24 a second: the glow's radius
    // goes from 64 to 52 and its alpha from 0.9 to 0.36, while the arrow shrinks from 1.08 to
    // 0.99.
    for (int f = 0; f < 4; ++f)
      confirm.push_back(Cached("receptor " + n + " confirm " + std::to_string(f), kNoteSize,
                               kNoteSize, kNotePixelsPerUnit, [lane, lc, f] {
                                 Raster r(kNoteSize, kNoteSize);
                                 PaintGlow(r, Shade(lc, 1.3f), 64 - f * 4.0f, 0.9f - f * 0.18f);
                                 PaintArrow(r, lane, 1.08f - f * 0.03f,
                                            Shade(lc, 1.15f - f * 0.05f));
                                 return r.Take();
                               }));
    // Two looping frames make the held receptor pulse: just the glow changes, from radius 60 and
    // alpha 0.7 to 64 and 0.85, while the arrow keeps its size.
    for (int f = 0; f < 2; ++f)
      hold.push_back(Cached("receptor " + n + " hold " + std::to_string(f), kNoteSize, kNoteSize,
                            kNotePixelsPerUnit, [lane, lc, f] {
                              Raster r(kNoteSize, kNoteSize);
                              PaintGlow(r, Shade(lc, 1.4f), 60 + f * 4.0f, 0.7f + f * 0.15f);
                              PaintArrow(r, lane, 1.0f, Shade(lc, 1.25f));
                              return r.Take();
                            }));
    c->states = {Clip("idle", {ArrowSprite("receptor " + n, lane, 0.95f, kReceptorGrey)}, 12, true),
                 Clip(n + " press", press, 24, false, "idle"),
                 Clip(n + " confirm", confirm, 24, false, "idle"),
                 Clip(n + " hold", hold, 12, true)};
    c->defaultState = "idle";
    // "motionT" is 1 until a held note pins it to 0; the confirm flash then stays lit as the hold
    // look until the release puts it back to 1.
    using Cond = AnimatorTransition::Condition;
    // Has to start at or above 0.5: a lower value would send the confirm flash of a plain tap into
    // the hold look.
    c->floatDefaults["motionT"] = 1;
    // The two conditions split the range at 0.5 with no gap or overlap, so exactly 0.5 counts as
    // released.
    c->transitions = {{n + " confirm", n + " hold", "motionT", true, Cond::FloatBelow, 0.5f},
                      {n + " hold", "idle", "motionT", true, Cond::FloatAtLeast, 0.5f}};
    return c;
  });
}

std::string ReceptorStateFor(int lane, float motionT) {
  // Gives the state that Receptor's transitions settle in for this value. The 0.5 limit and the "
  // hold" suffix must match the ones there.
  return motionT < 0.5f ? std::string(LaneName(lane)) + " hold" : "idle";
}

std::shared_ptr<const AnimatorController> Juicy(int lane) {
  return CachedController(std::string("juicy ") + LaneName(lane), [lane] {
    auto c = std::make_shared<AnimatorController>();
    c->name = std::string("juicy ") + LaneName(lane);
    const Color lc = LaneColor(lane);
    std::vector<Sprite> burst;
    constexpr int kFrames = 5;
    for (int f = 0; f < kFrames; ++f)
      burst.push_back(Cached(
          c->name + " " + std::to_string(f), kNoteSize, kNoteSize, kNotePixelsPerUnit, [lc, f] {
            // The burst's progress t runs from 0.2 to 1 and is never 0, so the first frame already
            // shows sparks away from the centre.
            Raster r(kNoteSize, kNoteSize);
            const float t = (f + 1.0f) / kFrames;
            const float fade = 1 - t * 0.8f;
            // A ring of sparks thrown outwards, with a white-hot core that shrinks away.
            for (int k = 0; k < 8; ++k) {
              const float a = k * std::numbers::pi_v<float> / 4 + 0.2f;
              // The sparks fly out while they get shorter and thinner: the first frame has them
              // from 25.2 to 42 units out and 10.2 wide, the last from 54 to 58 and 3 wide. That
              // last reach still fits the 64 units from centre to edge.
              const float r0 = 18 + 36 * t, r1 = r0 + 16 * (1 - t) + 4;
              const Vec2 d{std::cos(a), std::sin(a)};
              r.Fill(Stroke({kCentre + d * r0, kCentre + d * r1}, 9 * (1 - t) + 3),
                     Color{lc.r, lc.g, lc.b, fade});
            }
            // The core shrinks from radius 28 to 4. It is drawn after the sparks so it lies over
            // their inner ends.
            r.Fill(Circle(kCentre, 30 * (1 - t) + 4), Color{1, 1, 1, fade * 0.8f});
            return r.Take();
          }));
    c->states = {Clip("idle", {Nothing()}, 12, true), Clip("JUICY", burst, 24, false, "idle")};
    c->defaultState = "idle";
    return c;
  });
}

std::shared_ptr<const AnimatorController> LaneButton(int lane) {
  return CachedController(std::string("lane button ") + LaneName(lane), [lane] {
    auto c = std::make_shared<AnimatorController>();
    c->name = std::string("lane button ") + LaneName(lane);
    const Color lc = LaneColor(lane);
    // Returns a painter for one of the two faces. The inner lambda copies the lane, colour and
    // flag, since it outlives this builder inside the cached sprite.
    auto face = [lane, lc](bool pressed) {
      return [lane, lc, pressed] {
        constexpr int kSize = 120;
        Raster r(kSize, kSize);
        r.Fill(Outline(RoundRect(4, 4, 112, 112, 22), 3), Color{1, 1, 1, pressed ? 0.9f : 0.35f});
        r.Fill(RoundRect(4, 4, 112, 112, 22),
               pressed ? Color{lc.r, lc.g, lc.b, 0.75f} : Color{1, 1, 1, 0.18f});
        // The arrow is built around (64, 64) but this picture is 120 pixels wide, so it is moved
        // by -4 each way to sit on the centre at (60, 60).
        const Path arrow = LaneArrow(lane, 0.55f).Transformed({}, 0, 1, {-4, -4});
        r.Fill(arrow, pressed ? Color::White() : Color{1, 1, 1, 0.6f});
        return r.Take();
      };
    };
    c->states = {
        Clip("idle", {Cached(c->name, 120, 120, 1, face(false))}, 12, true),
        Clip("pressed", {Cached(c->name + " pressed", 120, 120, 1, face(true))}, 12, true)};
    c->defaultState = "idle";
    // The pressed look follows the "IsPressed" flag both ways; neither clip names a next state, so
    // the button holds its look for as long as the flag does.
    c->transitions = {{"", "pressed", "IsPressed", true}, {"pressed", "idle", "IsPressed", false}};
    return c;
  });
}

std::shared_ptr<const AnimatorController> TopArrow(int lane) {
  return CachedController(std::string("top arrow ") + LaneName(lane), [lane] {
    auto c = std::make_shared<AnimatorController>();
    const std::string n = LaneName(lane);
    c->name = "top arrow " + n;
    // The confirmed state reuses the falling note's own cached sprite, so a lit arrow and a note
    // of that lane look the same. It stays lit until "IsConfirmed" is cleared, not for a set time.
    c->states = {Clip("idle", {ArrowSprite("top arrow " + n, lane, 0.9f, kReceptorGrey)}, 12, true),
                 Clip("confirmed", {Note(lane)}, 12, true)};
    c->defaultState = "idle";
    c->transitions = {{"", "confirmed", "IsConfirmed", true},
                      {"confirmed", "idle", "IsConfirmed", false}};
    return c;
  });
}

Sprite Judgement(std::string_view word) {
  struct Look {
    std::string_view word;
    uint32_t top, bottom;
  };
  static constexpr Look kLooks[] = {{"perfect", 0xfff7a0, 0xffb300},
                                    {"good", 0xc8ff8a, 0x3fbf1f},
                                    {"bad", 0xff9a9a, 0xb22222},
                                    {"miss", 0xd9d4f2, 0x6f5fa8}};
  // Points into the static table, so the painter can keep it after this call; the caller's `word`
  // may be gone by then, which is why the painter reads look->word.
  const Look* look = nullptr;
  for (const Look& l : kLooks)
    if (l.word == word) look = &l;
  // An unknown word is refused before the cache is touched. A new judgement needs a row in the
  // table here and a place in StagePictures' word list.
  if (!look) throw std::out_of_range("no judgement picture for '" + std::string(word) + "'");
  return Cached("judgement " + std::string(word), 240, 90, kJudgementPixelsPerUnit, [look] {
    constexpr float kWidth = 240, kHeight = 90;
    Raster r(static_cast<int>(kWidth), static_cast<int>(kHeight));
    // Letters are 54 high unless the word would be too wide, judged at 0.85 of the height per
    // letter with 24 pixels kept free. "perfect" gets 216 / 5.95, about 36; the four-letter words
    // would get 63 and stay at 54.
    const float h = std::min(54.0f, (kWidth - 24) / (look->word.size() * 0.85f));
    const float w = LetteringWidth(look->word, h);
    // Centred by the measured width, not by the estimate used to choose the height.
    const Vec2 origin{(kWidth - w) / 2, (kHeight - h) / 2};
    const float weight = h * 0.2f;
    const Path letters = Lettering(look->word, origin, h, weight);
    r.Fill(Outline(letters, 5), kInk);
    r.Fill(letters, Paint::Linear(Color::Rgb(look->top), origin, Color::Rgb(look->bottom),
                                  origin + Vec2{0, h}));
    return r.Take();
  });
}

Sprite NoteShade() {
  constexpr int kSize = 168;
  // Uses the note's pixels per unit with a larger picture, so the shade extends 20 pixels past the
  // note's picture on each side.
  return Cached("note shade", kSize, kSize, kNotePixelsPerUnit, [] {
    Raster r(kSize, kSize);
    const Vec2 c{kSize / 2.0f, kSize / 2.0f};
    // Solid under the arrow and a little past it, then a short soft edge.
    constexpr int kSteps = 6;
    // Radii go from 84, which just touches the picture's edge, down to 72 in steps of 2, while the
    // alpha climbs from 0.85 / 7 to 0.85. The bigger, fainter discs are what softens the edge.
    for (int i = kSteps; i >= 0; --i)
      r.Fill(Circle(c, 72 + 12.0f * i / kSteps), Color::Rgb(0x0b0916, 0.85f / (i + 1)));
    r.Fill(Circle(c, 72), Color::Rgb(0x0b0916, 0.6f));
    return r.Take();
  });
}

Sprite ReceptorGlow() {
  // Painted white and not in a lane's colour, so one picture serves all four lanes.
  return Cached("receptor glow", kNoteSize, kNoteSize, kNotePixelsPerUnit, [] {
    Raster r(kNoteSize, kNoteSize);
    PaintGlow(r, Color::White(), 64, 0.95f);
    r.Fill(Outline(Circle(kCentre, 50), 5), Color{1, 1, 1, 0.9f});
    return r.Take();
  });
}

TrailLook HoldTrail(int lane) {
  // Both trail colours are the lane's colour brightened by 1.2 and differ just in alpha, 0.95 and
  // 0.8.
  const Color lc = Shade(LaneColor(lane), 1.2f);
  return {Color{lc.r, lc.g, lc.b, 0.95f}, Color{lc.r, lc.g, lc.b, 0.8f}, 0.36f};
}

Color DroppedHold(Color c) {
  const Color grey = Mix(c, Color::Rgb(0x606070), 0.6f);
  // The alpha is scaled, not replaced, so a trail's two ends stay different after the drop: 0.95
  // becomes about 0.43 and 0.8 becomes 0.36.
  return {grey.r, grey.g, grey.b, c.a * 0.45f};
}

Sprite LaneColumn() {
  // At this scale the 16 pixels span 2.8 playfield units, a little wider than a 2.4-unit note, and
  // the 256 pixels of height span 44.8.
  return Cached("lane column", 16, 256, 16 / 2.8f, [] {
    // Darkest where the receptors sit, a little lighter towards the top of the fall.
    Raster r(16, 256);
    r.Fill(
        Polygon({{0, 0}, {16, 0}, {16, 256}, {0, 256}}),
        Paint::Linear(Color::Rgb(0x0b0916, 0.84f), {0, 0}, Color::Rgb(0x0b0916, 0.88f), {0, 256}));
    return r.Take();
  });
}

// UI skin: sliced pictures (see Image::Type::Sliced), so rims and corners keep their size on a
// widget of any size. The button face is grey, light at the top: a tint gives it its hue.
Sprite Panel() {
  // The lighter rounded square is painted first and the dark one 3 pixels inside it, with a corner
  // radius smaller by the same 3, so the rim is equally wide all the way round.
  return Cached(
      "panel", 64, 64, 1,
      [] {
        Raster r(64, 64);
        r.Fill(RoundRect(0, 0, 64, 64, 14), Color::Rgb(0xd8d0ff, 0.9f));
        r.Fill(RoundRect(3, 3, 58, 58, 11), Paint::Linear(Color::Rgb(0x2e2552, 0.94f), {0, 0},
                                                          Color::Rgb(0x1a1530, 0.94f), {0, 64}));
        return r.Take();
      },
      kPanelBorder);
}

Sprite ButtonFace() {
  return Cached(
      "button", 64, 64, 1,
      [] {
        Raster r(64, 64);
        r.Fill(RoundRect(0, 0, 64, 64, 16), kInk);
        // The face ends at y 59, which leaves 5 pixels of ink below it against 3 on the other
        // sides: a lip that makes the button look raised.
        r.Fill(RoundRect(3, 3, 58, 56, 13),
               Paint::Linear(Color::Rgb(0xffffff), {0, 3}, Color::Rgb(0xb4b4b4), {0, 59}));
        r.Fill(RoundRect(7, 6, 50, 16, 8), Color{1, 1, 1, 0.3f});
        return r.Take();
      },
      kButtonBorder);
}

Sprite DifficultyDial() {
  return Cached("difficulty dial", 256, 256, 1, [] {
    Raster r(256, 256);
    // The ink disc is 8 pixels larger than the face, which makes the dial's border. The face's
    // gradient runs from 12 to 244, its own top and bottom edges.
    r.Fill(Circle({128, 128}, 124), kInk);
    r.Fill(Circle({128, 128}, 116),
           Paint::Linear(Color::Rgb(0x4a3f78), {0, 12}, Color::Rgb(0x1e1836), {0, 244}));
    // One coloured wedge and letter per difficulty, where the pointer stops for it.
    struct Mark {
      float degrees;
      const char* letter;
      uint32_t colour;
    };
    for (const Mark& m : {Mark{kDialEasy, "E", 0x4cd964}, Mark{kDialNormal, "N", 0x5ac8fa},
                          Mark{kDialHard, "H", 0xff5a5a}}) {
      const float a = m.degrees * std::numbers::pi_v<float> / 180;
      // An angle of 90 gives (-1, 0), to the left of the hub. DialPointer has to be turned by the
      // same angles, counted the same way, to land on a mark.
      const Vec2 dir{-std::sin(a), -std::cos(a)};  // counter-clockwise from up, y down
      const Vec2 side{-dir.y, dir.x};
      const Vec2 inner = Vec2{128, 128} + dir * 60, outer = Vec2{128, 128} + dir * 100;
      // The wedge starts 60 pixels from the hub, 28 wide, and ends at 100, 52 wide. `side` is at
      // right angles to `dir`, so the same four corners work at any angle.
      r.Fill(Polygon({inner + side * 14, outer + side * 26, outer - side * 26, inner - side * 14}),
             Color::Rgb(m.colour, 0.85f));
      // The letter is centred on a point 84 pixels out and is not turned with its wedge, so it
      // reads upright.
      const Vec2 at = Vec2{128, 128} + dir * 84;
      const float size = 30;
      const Path p = Lettering(
          m.letter, {at.x - LetteringWidth(m.letter, size) / 2, at.y - size / 2}, size, 6);
      r.Fill(Outline(p, 3), kInk);
      r.Fill(p, Color::White());
    }
    // The hub is drawn last, over the finished face.
    r.Fill(Circle({128, 128}, 22), kInk);
    r.Fill(Circle({128, 128}, 16), Color::Rgb(0xe8e0ff));
    return r.Take();
  });
}

Sprite DialPointer() {
  return Cached("dial pointer", 32, 256, 1, [] {
    // The needle points up from the picture's centre, so it turns about the dial's hub.
    Raster r(32, 256);
    // The picture's centre is (16, 128): the point reaches 116 pixels above it, as far as the
    // dial's face, and the tail 12 below. Moving these points off that centre would make the
    // needle wobble as it turns.
    const Path needle = Polygon({{16, 12}, {28, 120}, {16, 140}, {4, 120}});
    r.Fill(Outline(needle, 3), kInk);
    r.Fill(needle, Paint::Linear(Color::Rgb(0xfff0a0), {0, 12}, Color::Rgb(0xffc21a), {0, 140}));
    return r.Take();
  });
}

std::shared_ptr<const AnimatorController> ButtonPress() {
  return CachedController("button press", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "button press";
    constexpr int kFrames = 6;
    std::vector<Sprite> frames;
    for (int f = 0; f < kFrames; ++f)
      frames.push_back(Cached(
          "button press " + std::to_string(f), 64, 64, 1,
          [f] {
            Raster r(64, 64);
            // A white flash that fades while the face sinks a little.
            const float flash = 0.6f * (1 - static_cast<float>(f) / (kFrames - 1));
            // The top edge drops by up to 2 pixels while the height shrinks by the same amount, so
            // the bottom edge stays at 59 as on ButtonFace.
            const float sink = 2.0f * f / (kFrames - 1);
            r.Fill(RoundRect(0, 0, 64, 64, 16), kInk);
            r.Fill(RoundRect(3, 3 + sink, 58, 56 - sink, 13),
                   Paint::Linear(Color::Rgb(0xe6e6e6), {0, 3}, Color::Rgb(0x9a9a9a), {0, 59}));
            r.Fill(RoundRect(3, 3, 58, 58, 13), Color{1, 1, 1, flash});
            return r.Take();
          },
          kButtonBorder));
    // Six frames at 12 a second take half a second, then the state "pressed" shows the ordinary
    // button face. The frames carry the same border as that face, so both slice alike on a widget
    // of any size.
    c->states = {Clip("press", frames, 12, false, "pressed"),
                 Clip("pressed", {ButtonFace()}, 1, true)};
    c->defaultState = "press";
    return c;
  });
}

Sprite BarBack() {
  return Cached("bar back", 64, 16, 1, [] {
    // Same size, light band and dark band as BarFill, so the shading lines up when one lies over
    // the other; a change to the bands belongs in both.
    Raster r(64, 16, Color::Rgb(0x66ff33));
    r.Fill(Polygon({{0, 0}, {64, 0}, {64, 5}, {0, 5}}), Color{1, 1, 1, 0.25f});
    r.Fill(Polygon({{0, 13}, {64, 13}, {64, 16}, {0, 16}}), Color{0, 0, 0, 0.2f});
    return r.Take();
  });
}

Sprite BarFill() {
  return Cached("bar fill", 64, 16, 1, [] {
    Raster r(64, 16, Color::Rgb(0xff0000));
    r.Fill(Polygon({{0, 0}, {64, 0}, {64, 5}, {0, 5}}), Color{1, 1, 1, 0.25f});
    r.Fill(Polygon({{0, 13}, {64, 13}, {64, 16}, {0, 16}}), Color{0, 0, 0, 0.2f});
    return r.Take();
  });
}

Sprite Icon(std::string_view name) {
  using Painter = void (*)(Raster&);
  // The lambdas capture nothing, so they fit in plain function pointers, and the keys are string
  // literals, which last as long as the map of views into them. Each painter draws in a 64-pixel
  // box.
  static const std::map<std::string_view, Painter> kIcons = {
      {"pause",
       [](Raster& r) {
         r.Fill(RoundRect(16, 12, 11, 40, 3), Color::White());
         r.Fill(RoundRect(37, 12, 11, 40, 3), Color::White());
       }},
      {"back",
       [](Raster& r) {
         r.Fill(Stroke({{40, 12}, {20, 32}, {40, 52}}, 10), Color::White());
       }},
      {"next",
       [](Raster& r) {
         r.Fill(Polygon({{20, 12}, {52, 32}, {20, 52}}), Color::White());
       }},
      {"lock",
       [](Raster& r) {
         // The shackle is stroked first and ends at y 30, so the body, which starts at 28, hides
         // its ends.
         r.Fill(Stroke({{20, 30}, {20, 20}, {26, 12}, {38, 12}, {44, 20}, {44, 30}}, 7),
                Color::Rgb(0xd0d0d8));
         r.Fill(RoundRect(12, 28, 40, 28, 5), Color::Rgb(0xffc83d));
         r.Fill(Circle({32, 40}, 4), kInk);
         r.Fill(Polygon({{30, 40}, {34, 40}, {35, 50}, {29, 50}}), kInk);
       }},
      {"coin",
       [](Raster& r) {
         r.Fill(Circle({32, 32}, 26), Color::Rgb(0xb8860b));
         // The face is 3 pixels smaller than the disc below it and sits 2 pixels higher, so the
         // dark edge is 1 pixel at the top and 5 at the bottom, like a coin's thickness.
         r.Fill(Circle({32, 30}, 23),
                Paint::Linear(Color::Rgb(0xfff3a0), {0, 8}, Color::Rgb(0xf0b000), {0, 54}));
         r.Fill(Lettering("C", {24, 18}, 24, 5), Color::Rgb(0xb8860b));
       }},
      {"replay",
       [](Raster& r) {
         std::vector<Vec2> arc;
         for (int i = 0; i <= 20; ++i) {
           // Runs from 40 to 320 degrees, clockwise on screen since y grows downwards, in 20 steps
           // of 14 degrees. The open 80 degrees face right, and the triangle sits on the arc's
           // last point near (46, 20).
           const float a = (40 + 280.0f * i / 20) * std::numbers::pi_v<float> / 180;
           arc.push_back({32 + 18 * std::cos(a), 32 + 18 * std::sin(a)});
         }
         r.Fill(Stroke(arc, 8), Color::White());
         r.Fill(Polygon({{46, 4}, {52, 24}, {32, 20}}), Color::White());
       }},
      {"home",
       [](Raster& r) {
         r.Fill(Polygon({{32, 8}, {58, 32}, {6, 32}}), Color::White());
         r.Fill(Polygon({{14, 30}, {50, 30}, {50, 56}, {14, 56}}), Color::White());
         r.Fill(RoundRect(27, 40, 10, 16, 2), kInk);
       }},
      {"ad",
       [](Raster& r) {
         r.Fill(RoundRect(4, 12, 56, 40, 8), Color::Rgb(0xffc83d));
         r.Fill(Polygon({{26, 20}, {44, 32}, {26, 44}}), kInk);
       }},
  };
  auto it = kIcons.find(name);
  // An unknown name throws before anything is cached, so a misspelt icon shows up at once and not
  // as an empty picture.
  if (it == kIcons.end()) throw std::out_of_range("no icon named '" + std::string(name) + "'");
  const Painter paint = it->second;
  return Cached("icon " + std::string(name), 64, 64, 1, [paint] {
    Raster r(64, 64);
    paint(r);
    return r.Take();
  });
}

std::shared_ptr<const AnimatorController> StartText() {
  return CachedController("start text", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "start text";
    const Sprite flash = Cached("start text flash", 320, 64, 1, [] {
      Raster r(320, 64);
      r.Fill(RoundRect(0, 0, 320, 64, 20), Color{1, 1, 1, 0.5f});
      return r.Take();
    });
    // A click blinks the flash on, off and on again in three frames at 12 a second. The clip does
    // not loop and names no next state.
    c->states = {Clip("idle", {Nothing()}, 12, true),
                 Clip("mainmenutextclick", {flash, Nothing(), flash}, 12, false)};
    c->defaultState = "idle";
    return c;
  });
}

std::shared_ptr<const AnimatorController> TransitionPanel() {
  return CachedController("transition panel", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "transition panel";
    const Sprite cover = Cached("transition cover", 64, 64, 1, [] {
      Raster r(64, 64);
      r.VerticalGradient(Color::Rgb(0x2e2552), Color::Rgb(0x0d0a18));
      return r.Take();
    });
    c->states = {Clip("cover", {cover}, 12, false)};
    c->defaultState = "cover";
    return c;
  });
}

std::shared_ptr<const AnimatorController> PressedControl() {
  return CachedController("pressed control", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "pressed control";
    // The same size, corner radius and border as ButtonFace, so the glow covers a button's outline
    // exactly when both are stretched to the same widget.
    const Sprite glow = Cached(
        "pressed control", 64, 64, 1,
        [] {
          Raster r(64, 64);
          r.Fill(RoundRect(0, 0, 64, 64, 16), Color::Rgb(0xffd23f, 0.55f));
          return r.Take();
        },
        kButtonBorder);
    c->states = {Clip("pressed", {glow}, 12, false)};
    c->defaultState = "pressed";
    return c;
  });
}

void RegisterArtResources() {
  Resources::RegisterLoader<SpriteAsset>(
      [](const std::string& path) -> std::shared_ptr<const SpriteAsset> {
        constexpr std::string_view kLogos = "Logos/";
        // rfind with position 0 tests just the start of the path, so "Logos/abc" asks SongLogo for
        // "abc". A path without the prefix gets a null pointer.
        if (path.rfind(kLogos, 0) == 0) return SongLogo(path.substr(kLogos.size()));
        return nullptr;
      });
}

std::vector<std::shared_ptr<const AnimatorController>> StagePictures(int week) {
  std::vector<std::shared_ptr<const AnimatorController>> lanes,
      characters = {Opponent(week), PlayerCharacter(), Companion()};
  // Twelve controllers, three for each lane; with the three characters and the list of first
  // frames, the result holds sixteen.
  for (int lane = 0; lane < 4; ++lane)
    lanes.insert(lanes.end(), {Receptor(lane), LaneButton(lane), Juicy(lane)});
  // One list a week, so a queue that has seen it once does not take it again.
  auto firstFrame = detail::CachedController("stage " + std::to_string(week), [&] {
    // These calls return the sprites already in the cache, so the list shares its pictures with
    // the animations and does not paint second copies.
    std::vector<Sprite> shown = {Backdrop(week), LaneColumn(), NoteShade(), ReceptorGlow()};
    for (int lane = 0; lane < 4; ++lane) shown.push_back(Note(lane));
    for (const auto* group : {&lanes, &characters})
      for (const auto& c : *group)
        if (!c->states.empty() && !c->states.front().frames.empty())
          shown.push_back(c->states.front().frames.front());
    // Judgement throws for a word without a picture, so these must stay spelt as in its table.
    for (const char* word : {"perfect", "good", "bad", "miss"}) shown.push_back(Judgement(word));
    auto c = std::make_shared<AnimatorController>();
    c->name = "stage pictures";
    c->states.push_back(detail::Clip("shown", std::move(shown), 1, false));
    return c;
  });
  // The first-frame list leads, so a caller that works through the result in order reaches what
  // the stage shows at once before the later frames of the lanes and characters.
  std::vector<std::shared_ptr<const AnimatorController>> all = {firstFrame};
  all.insert(all.end(), lanes.begin(), lanes.end());
  all.insert(all.end(), characters.begin(), characters.end());
  return all;
}

}  // namespace arrowsong::art
