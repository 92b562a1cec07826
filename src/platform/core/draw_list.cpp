/*
 * Turns the loaded objects into one frame of draw commands and sends those that show to a
 * DrawTarget. Emit gathers sprites, trails and root canvases, sorts them by sorting order, and
 * emits the world first and the canvases over it. The helpers add commands through Submit and ask
 * target_ for textures, so they work only while Emit has it set. Trail vertices collect in buffers
 * shared by the frame and are tied to their commands once all are in. Culling comes last, because
 * a later command can hide an earlier one.
 */
#include "platform/core/draw_list.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/draw_cull.hpp"
#include "platform/core/prewarm.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/time.hpp"

namespace arrowsong {
namespace {

// How much darker a held button is drawn.
constexpr float kPressedShade = 0.7f;
constexpr float kPi = 3.14159265f;

// Screen rectangles count from the bottom, the commands' from the top.
Rect FromTop(const Rect& r) { return {r.x, Screen::height - r.y - r.height, r.width, r.height}; }

// Width or height comes out zero or negative when the two do not overlap; EmitWidgets tests for
// that before using the cut.
PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  return {x, y, right - x, bottom - y};
}

// One switch for all draw lists. When off, CullHidden still runs and fills the stats, but its
// verdicts are ignored and the whole frame is drawn.
bool gCulling = true;

}  // namespace

void DrawList::SetCulling(bool on) { gCulling = on; }

void DrawList::Emit(DrawTarget& target) {
  target_ = &target;
  clips_.clear();
  frame_.clear();
  frameRibbons_.clear();
  frameCaps_.clear();
  trails_.clear();
  Camera* cam = Camera::main();
  DrawCommand clear;
  clear.kind = DrawCommand::Kind::Clear;
  clear.color = cam ? cam->backgroundColor : Color::Black();
  Submit(clear);

  world_.clear();
  canvases_.clear();
  SceneManager::ForEachLoadedObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    // The target is handed the whole controller, states not playing now included, and not just the
    // picture on show.
    if (auto* a = o.GetComponent<Animator>(); a && a->controller) target.Prewarm(a->controller);
    if (auto* ahead = o.GetComponent<PicturesAhead>())
      for (const auto& animation : ahead->animations) target.Prewarm(animation);
    for (SpriteRenderer* s : o.GetComponents<SpriteRenderer>())
      if (s->enabled() && s->sprite) world_.push_back({s->sortingOrder, s, nullptr});
    for (TrailRenderer* t : o.GetComponents<TrailRenderer>())
      if (t->enabled() && t->points().size() > 0) world_.push_back({t->sortingOrder, nullptr, t});
    // A nested canvas is drawn as part of its parent's widgets.
    const Transform* parent = o.transform.parent();
    if (auto* c = o.GetComponent<Canvas>();
        c && c->enabled() && !(parent && parent->gameObject()->GetComponentInParent<Canvas>()))
      canvases_.push_back(c);
  });
  // Without a main camera there is nothing to project the world with, so sprites and trails are
  // left out; the canvases are still drawn, over black.
  if (cam) {
    // Sprites and trails share one list, so a trail can lie between two sprites. The sort is
    // stable: items of equal order keep the order they were visited in and do not swap from frame
    // to frame.
    std::stable_sort(world_.begin(), world_.end(),
                     [](const WorldItem& a, const WorldItem& b) { return a.order < b.order; });
    for (const WorldItem& item : world_) {
      if (item.sprite)
        EmitSprite(*cam, *item.sprite);
      else
        EmitTrail(*cam, *item.trail);
    }
  }
  std::stable_sort(canvases_.begin(), canvases_.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  // EmitWidgets compares each object with marked_ to place the ring; null matches none, so a
  // hidden mark draws nothing.
  Button* focused = Focus::MarkShown() ? Focus::Current() : nullptr;
  marked_ = focused ? focused->gameObject() : nullptr;
  for (Canvas* c : canvases_) EmitWidgets(c->gameObject());
  marked_ = nullptr;

  // The views are set only now because the shared buffers may move their storage while later
  // trails are appended. It must happen before CullHidden, which drops a trail that has neither
  // ribbon nor cap.
  for (const TrailPoints& t : trails_) {
    frame_[t.command].ribbon = {frameRibbons_.data() + t.ribbon, t.ribbonCount};
    frame_[t.command].cap = {frameCaps_.data() + t.cap, t.capCount};
  }
  stats_ = CullHidden(frame_, Screen::width, Screen::height, keep_);
  // Clip commands are always kept by CullHidden, so pushes and pops still pair up among the
  // commands that are left.
  for (size_t i = 0; i < frame_.size(); ++i)
    if (keep_[i] || !gCulling) target.Draw(frame_[i]);
  target_ = nullptr;
}

void DrawList::EmitSprite(const Camera& cam, const SpriteRenderer& r) {
  const DrawTexture t = target_->TextureOf(*r.sprite);
  if (!t || r.sprite->invisible()) return;
  const Vec2 size = r.sprite->size();
  const Vec3 scale = r.transform().lossyScale();
  const float ppu = cam.PixelsPerUnit();
  // The size ignores the sign of the scale; a negative scale comes back below as a flip.
  const float w = size.x * std::abs(scale.x) * ppu, h = size.y * std::abs(scale.y) * ppu;
  const Vec3 c = cam.WorldToScreenPoint(r.transform().position());
  // The longer side is used on both axes so that a turned sprite is not dropped too early: its
  // corners lie at most about 0.71 of that side from the centre.
  const float reach = std::max(w, h);
  if (c.x + reach < 0 || c.x - reach > Screen::width || c.y + reach < 0 ||
      c.y - reach > Screen::height)
    return;
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Sprite;
  cmd.texture = t;
  cmd.color = r.color;
  // World points project to y from the bottom, commands count from the top: on a screen 960 high,
  // a sprite 100 high centred at y 240 starts at 960 - 240 - 50 = 670.
  cmd.rect = {c.x - w / 2, Screen::height - c.y - h / 2, w, h};
  cmd.pivot = {c.x, Screen::height - c.y};
  // A flip and a negative scale cancel each other, so the picture is mirrored when exactly one of
  // them holds.
  cmd.flipX = r.flipX != (scale.x < 0);
  cmd.flipY = scale.y < 0;
  // Our angles turn counter-clockwise with y up.
  cmd.angle = -r.transform().eulerAngles().z;
  // CullHidden may drop whatever lies wholly behind an opaque command, so a tint that lets
  // anything through must clear this.
  cmd.opaque = r.sprite->opaque() && r.color.a >= 1;
  Submit(cmd);
}

// A ribbon of quads along the recorded path: the newest point is the head (start width and
// colour), the oldest the tail, fading as it ages.
void DrawList::EmitTrail(const Camera& cam, const TrailRenderer& trail) {
  // Member buffers refilled for each trail; AddTailCap reads them too, so it has to run before the
  // next trail is emitted.
  std::vector<Vec3>& pts = trailPoints_;
  std::vector<double>& times = trailTimes_;
  pts.clear();
  times.clear();
  // Points closer than a pixel (frames in which the object did not move) would pinch the
  // ribbon into dark seams; the newer of two such points stands for both.
  const float minGap = 1 / std::max(cam.PixelsPerUnit(), 1e-6f);
  // The first point is never replaced: a near one is dropped while the list holds just that, which
  // keeps the tail in place. At 96 pixels per unit the gap is about 0.0104, so after x = 0 a point
  // at 0.005 is dropped and one at 0.02 is added.
  auto add = [&](const Vec3& p, double t) {
    if (!pts.empty() && std::hypot(p.x - pts.back().x, p.y - pts.back().y) < minGap) {
      if (pts.size() > 1) {
        pts.back() = p;
        times.back() = t;
      }
      return;
    }
    pts.push_back(p);
    times.push_back(t);
  };
  for (const auto& p : trail.points()) add(p.position, p.time);
  // The object's present position closes the list, so the ribbon reaches the object even when its
  // last recorded point lies behind it.
  add(trail.transform().position(), Time::time);
  // One point gives no direction for a ribbon, and the ages below divide by trail.time.
  if (pts.size() < 2 || trail.time <= 0) return;
  const float ppu = cam.PixelsPerUnit();
  ribbon_.clear();
  cap_.clear();
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  for (size_t i = 0; i < pts.size(); ++i) {
    // Age runs from 0 at the head to 1 at the end of the trail's life. With a time of 0.4, a point
    // recorded 0.1 ago has age 0.25 and is a quarter of the way from the start width and colour to
    // the end ones.
    const float age =
        std::clamp(static_cast<float>((Time::time - times[i]) / trail.time), 0.0f, 1.0f);
    const float width = lerp(trail.startWidth, trail.endWidth, age) * ppu;
    const Color col{lerp(trail.startColor.r, trail.endColor.r, age),
                    lerp(trail.startColor.g, trail.endColor.g, age),
                    lerp(trail.startColor.b, trail.endColor.b, age),
                    lerp(trail.startColor.a, trail.endColor.a, age)};
    const Vec3 s = cam.WorldToScreenPoint(pts[i]);
    // Each point looks towards the next. The last has none, so it looks back and the direction is
    // turned round below; otherwise its two corners would change sides and twist the last quad.
    const Vec3 other = cam.WorldToScreenPoint(i + 1 < pts.size() ? pts[i + 1] : pts[i - 1]);
    float dx = other.x - s.x, dy = other.y - s.y;
    if (i + 1 >= pts.size()) dx = -dx, dy = -dy;
    const float len = std::hypot(dx, dy);
    float nx = 0, ny = 0;
    // The direction turned a quarter, half the width long: for a path running right with width 10
    // this is (0, 5), one corner 5 above the point and one 5 below. Points that coincide on the
    // screen leave it zero.
    if (len > 0) nx = -dy / len * width / 2, ny = dx / len * width / 2;
    // Whole-pixel corners: a software rasteriser leaves seams between strips whose shared edge
    // falls between pixel centres.
    ribbon_.push_back({{std::round(s.x + nx), std::round(Screen::height - (s.y + ny))}, col});
    // Corners come in pairs, one from each side for every point, in path order from tail to head.
    ribbon_.push_back({{std::round(s.x - nx), std::round(Screen::height - (s.y - ny))}, col});
  }
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Trail;
  if (trail.numCapVertices > 0) AddTailCap(trail, cam);
  // The cap has one colour, that of the oldest point, so it matches the ribbon where they meet.
  // The ribbon carries its colours in its vertices.
  if (!cap_.empty()) {
    const float age =
        std::clamp(static_cast<float>((Time::time - times[0]) / trail.time), 0.0f, 1.0f);
    auto mix = [age](float a, float b) { return a + (b - a) * age; };
    const Color a = trail.startColor, b = trail.endColor;
    cmd.color = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
  }
  // Taken before the inserts and before Submit, so the sizes are the places where this trail's
  // data will start. After a first trail with 10 ribbon vertices and no cap, the second starts at
  // ribbon 10 and cap 0.
  trails_.push_back(
      {frame_.size(), frameRibbons_.size(), ribbon_.size(), frameCaps_.size(), cap_.size()});
  frameRibbons_.insert(frameRibbons_.end(), ribbon_.begin(), ribbon_.end());
  frameCaps_.insert(frameCaps_.end(), cap_.begin(), cap_.end());
  Submit(cmd);
}

// A half disc on the oldest point, bulging away from the ribbon, in the tail's width.
void DrawList::AddTailCap(const TrailRenderer& trail, const Camera& cam) {
  const std::vector<Vec3>& pts = trailPoints_;
  const Vec3 tail = cam.WorldToScreenPoint(pts[0]), next = cam.WorldToScreenPoint(pts[1]);
  // Points from the second oldest point to the oldest, which is outwards, away from the ribbon.
  float dx = tail.x - next.x, dy = tail.y - next.y;
  const float len = std::hypot(dx, dy);
  if (len <= 0) return;
  dx /= len, dy /= len;
  const float age =
      std::clamp(static_cast<float>((Time::time - trailTimes_[0]) / trail.time), 0.0f, 1.0f);
  const float radius =
      (trail.startWidth + (trail.endWidth - trail.startWidth) * age) * cam.PixelsPerUnit() / 2;
  // Rounded like the ribbon's corners, so the cap meets the ribbon without a seam.
  cap_.push_back({std::round(tail.x), std::round(Screen::height - tail.y)});
  // With 2 cap vertices there are 3 steps, at 0, 60, 120 and 180 degrees: the two ribbon corners
  // and 2 points between them, after the centre pushed above.
  const int n = trail.numCapVertices + 1;
  for (int k = 0; k <= n; ++k) {
    const float t = static_cast<float>(k) / n * kPi;
    // From one side of the ribbon, round the end, to the other side.
    const float vx = -dy * std::cos(t) + dx * std::sin(t), vy = dx * std::cos(t) + dy * std::sin(t);
    cap_.push_back(
        {std::round(tail.x + vx * radius), std::round(Screen::height - (tail.y + vy * radius))});
  }
}

// Draws a widget and then its children, so children lie over their parent and later siblings over
// earlier ones. An inactive object hides its whole subtree. The object's own graphics come before
// the clip is pushed, so a mask cuts its children and not itself.
void DrawList::EmitWidgets(GameObject* o) {
  if (!o->activeInHierarchy()) return;
  EmitWidget(*o);
  auto* slider = o->GetComponent<Slider>();
  // A mask cuts its children to its rectangle, inside any mask above it.
  auto* mask = o->GetComponent<RectMask>();
  auto* maskRect = o->GetComponent<RectTransform>();
  const bool masking = mask && mask->enabled() && maskRect;
  if (masking) {
    const Rect f = FromTop(maskRect->ScreenRect());
    PixelRect r{static_cast<int>(std::floor(f.x)), static_cast<int>(std::floor(f.y)),
                static_cast<int>(std::ceil(f.width)), static_cast<int>(std::ceil(f.height))};
    // Each entry of clips_ is already cut by those above it, so meeting the innermost one is
    // enough.
    if (!clips_.empty()) r = Intersect(r, clips_.back());
    // An empty cut would read as none; a one-pixel one off the screen hides all.
    if (r.width <= 0 || r.height <= 0) r = {-2, -2, 1, 1};
    clips_.push_back(r);
    DrawCommand push;
    push.kind = DrawCommand::Kind::PushClip;
    push.clip = r;
    push.clipped = true;
    Submit(push);
  }
  for (Transform* child : o->transform.children()) {
    // A slider's fill child is drawn by the slider, cut to its value.
    if (slider && child->gameObject()->name == "Fill") continue;
    EmitWidgets(child->gameObject());
  }
  // The focus mark rings the focused control, over its label, under whatever covers it.
  if (o == marked_)
    if (auto* rt = o->GetComponent<RectTransform>()) EmitFocusMark(rt->ScreenRect());
  if (masking) {
    clips_.pop_back();
    DrawCommand pop;
    pop.kind = DrawCommand::Kind::PopClip;
    // A pop carries the cut to go back to, the enclosing mask's rectangle or none at all, so
    // whoever reads the command needs no stack of its own.
    pop.clipped = !clips_.empty();
    if (pop.clipped) pop.clip = clips_.back();
    Submit(pop);
  }
}

void DrawList::EmitWidget(GameObject& o) {
  auto* rt = o.GetComponent<RectTransform>();
  if (!rt) return;
  const Rect rect = rt->ScreenRect();
  const Button* button = o.GetComponent<Button>();
  // A graphic directly under a button, such as its label, darkens and dims with it. The search
  // goes up one level only, so deeper descendants keep their own colour.
  if (!button)
    if (Transform* p = o.transform.parent()) button = p->gameObject()->GetComponent<Button>();
  const bool pressed = button && button->enabled() && button->pressed();
  const bool dimmed = button && !button->interactable;
  auto look = [&](Color c) {
    // Pressing darkens the colour and leaves alpha alone; dimming halves alpha, so an opaque
    // picture becomes a blended one. Both can apply at once.
    if (pressed) c = {c.r * kPressedShade, c.g * kPressedShade, c.b * kPressedShade, c.a};
    if (dimmed) c.a *= 0.5f;
    return c;
  };
  // EmitSlider draws the object's own image as the track, so going on to the loop would draw it a
  // second time.
  if (auto* slider = o.GetComponent<Slider>(); slider && slider->enabled()) {
    EmitSlider(o, *slider, rect);
    return;
  }
  for (Graphic* g : o.GetComponents<Graphic>()) {
    if (!g->enabled()) continue;
    if (auto* img = dynamic_cast<Image*>(g))
      EmitImage(*img, rect, look(img->color), 1);
    else if (auto* text = dynamic_cast<Text*>(g))
      EmitText(*text, rect, look(text->color));
  }
}

// Draws the track, then the fill cut to the slider's value. Button shading is not applied here.
void DrawList::EmitSlider(GameObject& o, const Slider& slider, const Rect& rect) {
  const float v = slider.normalizedValue();
  if (auto* back = o.GetComponent<Image>(); back && back->enabled())
    EmitImage(*back, rect, back->color, 1);
  else
    EmitFill(rect, Color::Rgb(0x303040));
  GameObject* fill = nullptr;
  // If several active children have this name the last one is used; EmitWidgets skips them all.
  for (Transform* c : o.transform.children())
    if (c->gameObject()->name == "Fill" && c->gameObject()->activeSelf()) fill = c->gameObject();
  // With no fill child a plain bar stands in, growing from the left: a track 200 wide at value
  // 0.25 gets a bar of 50.
  if (!fill) {
    EmitFill({rect.x, rect.y, rect.width * v, rect.height}, Color::Rgb(0xe0e0e0));
    return;
  }
  auto* frt = fill->GetComponent<RectTransform>();
  auto* img = fill->GetComponent<Image>();
  const Rect fr = frt ? frt->ScreenRect() : rect;
  // The value goes in as extra fill, so the picture is cut at that point and not squeezed.
  if (img && img->enabled()) EmitImage(*img, fr, img->color, v);
  // EmitWidgets passes over the fill child, so what hangs below it has to be emitted from here.
  for (Transform* c : fill->transform.children()) EmitWidgets(c->gameObject());
}

void DrawList::EmitFocusMark(const Rect& rect) {
  // Grows with the short side and never goes below 1: a 1080 x 1920 screen gives 2, so a gap of 6
  // and bars 8 thick.
  const float scale = std::max(1.0f, std::min(Screen::width, Screen::height) / 540.0f);
  const float gap = 3 * scale, w = 4 * scale;
  const Rect r{rect.x - gap - w, rect.y - gap - w, rect.width + 2 * (gap + w),
               rect.height + 2 * (gap + w)};
  const Color color = kFocusMarkColor;
  EmitFill({r.x, r.y, r.width, w}, color);
  EmitFill({r.x, r.y + r.height - w, r.width, w}, color);
  // The side bars stop short of the top and bottom ones, so the corners are not painted twice,
  // which would show with a translucent colour.
  EmitFill({r.x, r.y + w, w, r.height - 2 * w}, color);
  EmitFill({r.x + r.width - w, r.y + w, w, r.height - 2 * w}, color);
}

void DrawList::EmitFill(const Rect& rect, Color color) {
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Fill;
  cmd.rect = FromTop(rect);
  cmd.color = color;
  cmd.opaque = color.a >= 1;
  Submit(cmd);
}

void DrawList::EmitImage(const Image& img, Rect rect, Color color, float extraFill) {
  // The two fills multiply: an image at 0.5 inside a slider at 0.5 shows its left quarter.
  const float fill = std::clamp(img.fillAmount, 0.0f, 1.0f) * std::clamp(extraFill, 0.0f, 1.0f);
  if (fill <= 0 || color.a <= 0) return;
  const DrawTexture t = img.sprite ? target_->TextureOf(*img.sprite) : 0;
  // With no texture the image becomes a plain block of its colour. Aspect and turning are not
  // applied to it.
  if (!t) {
    EmitFill({rect.x, rect.y, rect.width * fill, rect.height}, color);
    return;
  }
  if (img.sprite->invisible()) return;
  if (img.preserveAspect && img.sprite->width > 0 && img.sprite->height > 0) {
    // A 200 x 100 sprite in a 100 x 100 rectangle has aspect 2, so it becomes 100 x 50 and moves
    // in by 25 at top and bottom.
    const float aspect = static_cast<float>(img.sprite->width) / img.sprite->height;
    const float w = std::min(rect.width, rect.height * aspect), h = w / aspect;
    rect = {rect.x + (rect.width - w) / 2, rect.y + (rect.height - h) / 2, w, h};
  }
  // Our angles turn counter-clockwise with y up.
  const float angle = -img.transform().eulerAngles().z;
  // The nine pieces are laid out upright and whole, so a turned or partly filled image is
  // stretched as one picture instead.
  if (img.type == Image::Type::Sliced && img.sprite->border > 0 && fill >= 1 && angle == 0) {
    EmitSliced(t, *img.sprite, FromTop(rect), std::abs(img.transform().lossyScale().x), color);
    return;
  }
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Image;
  cmd.texture = t;
  cmd.color = color;
  // Source and target are cut by the same share, so the picture is revealed from the left at its
  // usual scale: at 0.5, 32 of 64 source pixels go into half the rectangle. At least one source
  // column is kept.
  cmd.source = {0, 0, std::max(1, static_cast<int>(std::lround(img.sprite->width * fill))),
                img.sprite->height};
  cmd.rect = FromTop(rect);
  cmd.rect.width *= fill;
  cmd.angle = angle;
  // A turning picture turns about the centre of its whole rectangle.
  cmd.pivot = {rect.width / 2, rect.height / 2};
  cmd.opaque = img.sprite->opaque() && color.a >= 1;
  Submit(cmd);
}

// Nine pieces: the corners at the sprite's own size (times the canvas scale), the edges stretched
// along one axis, the middle along both. A rectangle smaller than two rims shrinks the rims.
void DrawList::EmitSliced(DrawTexture t, const SpriteAsset& sprite, const Rect& dst, float scale,
                          Color color) {
  const float b = sprite.border;
  // A border of 12 at scale 2 wants 24 pixels a side; in a rectangle 40 wide it gets 20, and the
  // two rims just meet.
  const float bx = std::min(b * scale, dst.width / 2), by = std::min(b * scale, dst.height / 2);
  // The picture's cuts on whole pixels, so the pieces tile it without gaps.
  const int sx[4] = {0, static_cast<int>(std::floor(b)),
                     static_cast<int>(std::floor(sprite.width - b)), sprite.width};
  // A sprite 64 high with a border of 12 is cut at 0, 12, 52 and 64.
  const int sy[4] = {0, static_cast<int>(std::floor(b)),
                     static_cast<int>(std::floor(sprite.height - b)), sprite.height};
  // And on whole pixels of the screen: pieces placed at fractions round apart and leave a seam
  // of the stage showing between them.
  const float dx[4] = {std::round(dst.x), std::round(dst.x + bx),
                       std::round(dst.x + dst.width - bx), std::round(dst.x + dst.width)};
  // Neighbouring pieces read the same rounded edge, so they meet exactly. From 10.4 with a height
  // of 100 and rims of 12, the edges are 10, 22, 98 and 110.
  const float dy[4] = {std::round(dst.y), std::round(dst.y + by),
                       std::round(dst.y + dst.height - by), std::round(dst.y + dst.height)};
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Image;
  cmd.texture = t;
  cmd.color = color;
  cmd.opaque = sprite.opaque() && color.a >= 1;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      cmd.source = {sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
      cmd.rect = {dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
      // When the rims meet, the middle row or column has no size and is skipped.
      if (cmd.source.width <= 0 || cmd.source.height <= 0 || cmd.rect.width <= 0 ||
          cmd.rect.height <= 0)
        continue;
      Submit(cmd);
    }
}

void DrawList::EmitText(const Text& text, const Rect& rect, Color color) {
  if (text.text.empty() || color.a <= 0) return;
  const float scale = std::abs(text.transform().lossyScale().y);
  DrawCommand cmd;
  cmd.kind = DrawCommand::Kind::Text;
  // Points at the component's own string, which must stay unchanged until the frame has been
  // drawn.
  cmd.text = &text.text;
  // The font size follows the canvas scale, so size 20 at scale 1.5 asks for 30 pixels; tiny
  // scales still ask for one.
  cmd.pixels = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
  cmd.bold = text.bold;
  cmd.align = text.alignment;
  cmd.rect = FromTop(rect);
  cmd.color = color;
  Submit(cmd);
}

}  // namespace arrowsong
