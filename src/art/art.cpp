#include "art/art.hpp"

#include <map>
#include <stdexcept>

#include "platform/resources.hpp"

// First-pass look: flat shapes in the lane colours. Each picture is a real sprite with its own size,
// so layout and scaling behave as they will with the finished art.

namespace arrowsong::art {
namespace {

constexpr int kNoteSize = 128;
constexpr float kNotePixelsPerUnit = 1;  // notes are sized in world units by the layout

Sprite Flat(const std::string& name, int w, int h, float ppu, uint32_t argb) {
  return std::make_shared<SpriteAsset>(name, w, h, ppu, [w, h, argb] {
    Image32 img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<size_t>(w) * h, argb);
    return img;
  });
}

uint32_t ToArgb(Color c) {
  auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return b(c.a) << 24 | b(c.r) << 16 | b(c.g) << 8 | b(c.b);
}

template <class F>
std::shared_ptr<const AnimatorController> Cached(const std::string& key, F make) {
  static std::map<std::string, std::shared_ptr<const AnimatorController>> cache;
  auto& slot = cache[key];
  if (!slot) slot = make();
  return slot;
}

AnimationClip Still(const std::string& name, Sprite s, bool loop = true, std::string next = "") {
  AnimationClip c;
  c.name = name;
  c.frames = {std::move(s)};
  c.framesPerSecond = 12;
  c.loop = loop;
  c.next = std::move(next);
  return c;
}

}  // namespace

Color LaneColor(int lane) {
  static constexpr Color kColors[] = {Color::Rgb(0xc24b99), Color::Rgb(0x00ffff), Color::Rgb(0x12fa05),
                                      Color::Rgb(0xf9393f)};
  return kColors[lane & 3];
}

const char* LaneName(int lane) {
  static constexpr const char* kNames[] = {"left", "down", "up", "right"};
  return kNames[lane & 3];
}

Sprite Note(int lane) {
  static Sprite s[4];
  if (!s[lane & 3])
    s[lane & 3] = Flat(std::string("note ") + LaneName(lane), kNoteSize, kNoteSize, kNotePixelsPerUnit,
                       ToArgb(LaneColor(lane)));
  return s[lane & 3];
}

std::shared_ptr<const AnimatorController> Receptor(int lane) {
  return Cached(std::string("receptor ") + LaneName(lane), [lane] {
    auto c = std::make_shared<AnimatorController>();
    const std::string n = LaneName(lane);
    c->name = "receptor " + n;
    const Sprite idle = Flat("receptor " + n, kNoteSize, kNoteSize, kNotePixelsPerUnit, 0xff87a3ad);
    c->states = {Still("idle", idle),
                 Still(n + " press", Flat(n + " press", kNoteSize, kNoteSize, 1, 0xffb0c4cc), false, "idle"),
                 Still(n + " confirm", Note(lane), false, "idle")};
    c->defaultState = "idle";
    return c;
  });
}

std::shared_ptr<const AnimatorController> Juicy(int lane) {
  return Cached(std::string("juicy ") + LaneName(lane), [lane] {
    auto c = std::make_shared<AnimatorController>();
    c->name = std::string("juicy ") + LaneName(lane);
    c->states = {Still("idle", Flat("nothing", 1, 1, 1, 0)),
                 Still("JUICY", Flat("juicy", kNoteSize, kNoteSize, 1, ToArgb(LaneColor(lane))), false, "idle")};
    c->defaultState = "idle";
    return c;
  });
}

std::shared_ptr<const AnimatorController> LaneButton(int lane) {
  return Cached(std::string("lane button ") + LaneName(lane), [lane] {
    auto c = std::make_shared<AnimatorController>();
    c->name = std::string("lane button ") + LaneName(lane);
    c->states = {Still("idle", Flat("lane button", 120, 120, 1, 0x40ffffff)),
                 Still("pressed", Flat("lane button pressed", 120, 120, 1, ToArgb(LaneColor(lane))))};
    c->defaultState = "idle";
    c->transitions = {{"", "pressed", "IsPressed", true}, {"pressed", "idle", "IsPressed", false}};
    return c;
  });
}

std::shared_ptr<const AnimatorController> TopArrow(int lane) {
  return Cached(std::string("top arrow ") + LaneName(lane), [lane] {
    auto c = std::make_shared<AnimatorController>();
    c->name = std::string("top arrow ") + LaneName(lane);
    c->states = {Still("idle", Flat("top arrow", kNoteSize, kNoteSize, 1, 0xff87a3ad)),
                 Still("confirmed", Note(lane))};
    c->defaultState = "idle";
    c->transitions = {{"", "confirmed", "IsConfirmed", true}, {"confirmed", "idle", "IsConfirmed", false}};
    return c;
  });
}

Sprite Judgement(std::string_view word) {
  static std::map<std::string, Sprite, std::less<>> cache;
  auto it = cache.find(word);
  if (it != cache.end()) return it->second;
  const uint32_t color = word == "perfect" ? 0xffffd700 : word == "good" ? 0xff7cfc00 : 0xffb22222;
  return cache[std::string(word)] = Flat(std::string(word), 240, 90, 1, color);
}

namespace {

std::shared_ptr<AnimatorController> Character(const std::string& name, uint32_t color,
                                              const std::vector<std::string>& singStates) {
  auto c = std::make_shared<AnimatorController>();
  c->name = name;
  const Sprite idle = Flat(name, 300, 400, 1, color);
  c->states.push_back(Still("idle", idle));
  for (const std::string& s : singStates) c->states.push_back(Still(s, Flat(name + " " + s, 300, 400, 1, color), false, "idle"));
  c->defaultState = "idle";
  return c;
}

}  // namespace

std::shared_ptr<const AnimatorController> PlayerCharacter() {
  return Cached("player", [] {
    return Character("player", 0xff31b0d1,
                     {"BF NOTE LEFT", "BF NOTE DOWN", "BF NOTE UP", "BF NOTE RIGHT", "BF NOTE LEFT MISS",
                      "BF NOTE DOWN MISS", "BF NOTE UP MISS", "BF NOTE RIGHT MISS"});
  });
}

std::shared_ptr<const AnimatorController> Companion() {
  return Cached("companion", [] { return Character("companion", 0xffa5004d, {}); });
}

std::shared_ptr<const AnimatorController> Opponent(int week) {
  static constexpr uint32_t kColors[] = {0xffaf66ce, 0xffd57e00, 0xffb7d855, 0xff6b3fa0, 0xfff4a261, 0xff2a9d8f};
  return Cached("opponent " + std::to_string(week), [week] {
    return Character("opponent " + std::to_string(week), kColors[((week % 6) + 6) % 6],
                     {"LEFT", "DOWN", "UP", "RIGHT"});
  });
}

Sprite Backdrop(int week) {
  static constexpr uint32_t kColors[] = {0xff1d1b3a, 0xff2b1d0e, 0xff0e2b1d, 0xff2b0e26, 0xff0e1f2b, 0xff262b0e};
  return Flat("backdrop " + std::to_string(week), 540, 960, 1, kColors[((week % 6) + 6) % 6]);
}

Sprite WeekCircle(int week) { return Flat("circle " + std::to_string(week), 256, 256, 1, 0xffffffff); }

Sprite SongLogo(const std::string& name) { return Flat("logo " + name, 256, 256, 1, 0xfff0f0f0); }

Sprite Panel() { return Flat("panel", 64, 64, 1, 0xe0202030); }
Sprite ButtonFace() { return Flat("button", 64, 64, 1, 0xff3a6ea5); }
Sprite BarBack() { return Flat("bar back", 64, 16, 1, 0xff66ff33); }
Sprite BarFill() { return Flat("bar fill", 64, 16, 1, 0xffff0000); }
Sprite Icon(std::string_view name) { return Flat(std::string("icon ") + std::string(name), 64, 64, 1, 0xffffffff); }

std::shared_ptr<const AnimatorController> StartText() {
  return Cached("start text", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "start text";
    c->states = {Still("idle", Flat("start text", 320, 64, 1, 0x00000000)),
                 Still("mainmenutextclick", Flat("start text flash", 320, 64, 1, 0x80ffffff), false)};
    c->defaultState = "idle";
    return c;
  });
}

std::shared_ptr<const AnimatorController> TransitionPanel() {
  return Cached("transition panel", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "transition panel";
    c->states = {Still("cover", Flat("transition", 64, 64, 1, 0xff000000), false)};
    c->defaultState = "cover";
    return c;
  });
}

std::shared_ptr<const AnimatorController> PressedControl() {
  return Cached("pressed control", [] {
    auto c = std::make_shared<AnimatorController>();
    c->name = "pressed control";
    c->states = {Still("pressed", Flat("pressed control", 64, 64, 1, 0xffffd23f), false)};
    c->defaultState = "pressed";
    return c;
  });
}

void RegisterArtResources() {
  Resources::RegisterLoader<SpriteAsset>([](const std::string& path) -> std::shared_ptr<const SpriteAsset> {
    constexpr std::string_view kLogos = "Logos/";
    if (path.rfind(kLogos, 0) == 0) return SongLogo(path.substr(kLogos.size()));
    return nullptr;
  });
}

}  // namespace arrowsong::art
