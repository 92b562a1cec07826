#include "scenes/gameplay_scene.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "art/art.hpp"
#include "content/content_assets.hpp"
#include "content/progress_store.hpp"
#include "content/settings.hpp"
#include "content/song_choice.hpp"
#include "content/song_reader.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/arrow_controller.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/lane_receptor.hpp"
#include "gameplay/output_compliment.hpp"
#include "gameplay/player2.hpp"
#include "gameplay/screen_size.hpp"
#include "menus/story_week_texts.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/physics.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_source.hpp"
#include "scenes/stage_templates.hpp"
#include "screens/card_stack.hpp"
#include "screens/play_hud.hpp"
#include "screens/practice_lead_in.hpp"
#include "screens/quick_retry.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong {
namespace {

// The geometry. The view is 1600 world units tall, so a note falling 700 units a second for 1.96 s
// crosses most of the screen: the spawn row sits 1372 units above the receptors, just above the top
// edge, and the receptors near the bottom.
constexpr float kCameraHalfHeight = 800;
constexpr float kReferenceHeight = 960;
constexpr float kPixelsPerUnit = kReferenceHeight / (2 * kCameraHalfHeight);
constexpr float kFallDistance = FallingNote::kFallSpeed * ArrowSpawner::kNoteLeadSeconds;  // 1372
constexpr float kReceptorRowY = 150;                                                       // pixels
constexpr float kSpawnRowY = kReceptorRowY + kFallDistance * kPixelsPerUnit;
constexpr float kLaneX[4] = {135, 225, 315, 405};
// The playfield is a portrait column of the reference width, centred on any screen; the lanes
// stand this far from its middle.
constexpr float kColumnWidth = 540;
constexpr float LaneOffset(int lane) { return kLaneX[lane] - kColumnWidth / 2; }
// The spawn row sits at least this far above the safe area's top edge, just out of sight (under
// the header on a portrait screen).
constexpr float kSpawnAboveTop = kSpawnRowY - kReferenceHeight;
constexpr const char* kLaneNames[4] = {"Left", "Down", "Up", "Right"};

// Lane objects are sized for a playfield 20 units wide and scaled by the layout: at 900 units wide
// one local unit is 45 world units. A note is 2.4 local units tall. Notes are placed and judged by
// time, so the receptor's trigger only marks the window's reach (0.2 s of fall either side).
constexpr float kDefaultLayoutScale = 900.0f / ArrowSpawner::kLayoutReferenceWidth;
constexpr float kNoteSize = 2.4f;
constexpr float kWindowLeadWorld = FallingNote::kFallSpeed * kHitWindowHalfSeconds;
constexpr float kReceptorTriggerHalfHeight = kWindowLeadWorld / kDefaultLayoutScale - kNoteSize / 2;
constexpr float kReceptorTriggerWidth = 2.0f;

constexpr float kPopupY = -350;
// Reference units of the screen layer per lane unit at the reference layout, and the judgement
// picture's height in lane units.
constexpr float kScreenUnitsPerLaneUnit = kDefaultLayoutScale * kPixelsPerUnit;
constexpr float kJudgementWordHeight = 2.25f;
constexpr float kCharactersY = 250;

// Drawing order of the world: backdrop (-100), characters (-50), then the lane columns, the hold
// bodies under their heads, notes and receptors (0), hit effects (5) and pop-ups (20).
constexpr int kStagePreviewOrder = -101;
constexpr int kLaneColumnOrder = -40;
constexpr int kHoldBodyOrder = -2;
constexpr int kNoteShadeOrder = -3;
// A lane column reaches from just under its receptor to past the spawn row, in lane units.
constexpr float kColumnBottom = -2.2f;
constexpr float kColumnTop = kFallDistance / kDefaultLayoutScale + kNoteSize * 2;
// The controls' face is grey; this tint gives the song screens their blue.
constexpr Color kControlTint = Color::Rgb(0x5a92d8);
// The plate behind the score, the bar and the title, reaching past the screen's top and sides.
constexpr float kHeaderPlateHeight = 130, kHeaderPlateOverhang = 16;
// Rows of the header, down from the screen's top.
constexpr float kScoreRowY = -30, kBarRowY = -62, kTitleRowY = -88, kProgressRowY = -107;
constexpr float kBarWidth = 380;
// The hit error bar, under the receptors: its half width spans the whole window.
constexpr float kErrorBarY = 84, kErrorBarHalfWidth = 120;
// Points in a hold body's round end.
constexpr int kHoldCapVertices = 8;

// A hold note's body: as wide as the note's scale makes it, in its lane's colour, greyed once the
// player lets go (or never takes the hold) while it sits on its receptor.
class HoldBodyLook : public Component {
 public:
  int lane = 0;
  Ref<const Scorer> scorer;
  void Update() override {
    auto* trail = GetComponent<TrailRenderer>();
    Transform* parent = transform().parent();
    FallingNote* arrow = parent ? parent->gameObject()->GetComponent<FallingNote>() : nullptr;
    if (!trail || !arrow) return;
    const art::TrailLook look = art::HoldTrail(lane);
    trail->startWidth = trail->endWidth =
        kNoteSize * look.widthOfNote * std::abs(transform().lossyScale().x);
    if (arrow->frozen && !dropped_) {
      frozenFor_ += Time::deltaTime;
      const LaneReceptor* receptor = scorer ? scorer->Receptor(lane) : nullptr;
      const bool holding = receptor && receptor->isUserHolding;
      held_ = held_ || holding;
      dropped_ = (held_ && !holding) || (!held_ && frozenFor_ > 2 * kHitWindowHalfSeconds);
    }
    trail->startColor = dropped_ ? art::DroppedHold(look.startColor) : look.startColor;
    trail->endColor = dropped_ ? art::DroppedHold(look.endColor) : look.endColor;
  }

 private:
  float frozenFor_ = 0;
  bool held_ = false, dropped_ = false;
};

// On a results panel: once the song is decided the falling notes and pop-ups leave the stage, so
// nothing moves over the panel.
class ClearStageWhenShown : public Component {
 public:
  std::vector<Ref<GameObject>> hide;
  void OnEnable() override {
    for (const Ref<GameObject>& o : hide)
      if (o && o->activeSelf()) o->SetActive(false);
  }
  void RemapReferences(const CloneMap& map) override {
    for (Ref<GameObject>& o : hide) map.Remap(o);
  }
};

// The week's backdrop drawn from the first frame, until the stage's own backdrop is set up under
// the same object a moment later: the song never opens on a black screen.
class StagePreview : public Component {
 public:
  void Update() override {
    if (transform().childCount() == 0) return;
    if (auto* sr = GetComponent<SpriteRenderer>(); sr && sr->enabled()) sr->SetEnabled(false);
  }
};

RectTransform* Widget(GameObject& o) { return o.AddComponent<RectTransform>(); }

// The song screen arranged for the window's shape. The lanes are a portrait column in the middle,
// the fall from the spawn row to the receptors as long as on the reference screen (so notes move
// at one speed, in lane widths, on every shape), the receptors near the safe area's foot. On a
// screen taller than the reference the column moves up with the top edge, its spawn row just out
// of sight under the header, and the spare height is left under the receptors, where the thumbs
// are: no lane shows above the header. Where the room beside the column is wide
// enough (a landscape window) the header moves into the room on its left, scaled down if it must,
// and the pause control to the top right corner; otherwise the header's plate spans the top edge.
class PlayScreenShape : public Component, public CanvasShapeListener {
 public:
  struct Part {
    Ref<RectTransform> widget;
    Vec2 at;  // where it sits on a portrait screen, from the top's middle
  };
  std::vector<Part> header;
  Ref<RectTransform> plate, pause, timing, point, combo, errorBar;
  // Moved up and down with the receptor row: the spawn row, the receptor row and the lanes.
  std::vector<Ref<RectTransform>> spawnRow, receptorRow;
  // The smallest scale of the header beside the column; narrower room keeps it on top.
  static constexpr float kSmallestBeside = 0.75f;
  static constexpr float kMargin = 8;

  bool beside() const { return beside_; }

  void OnCanvasShape(Vec2, Vec2 safe) override {
    constexpr float kFall = kSpawnRowY - kReceptorRowY;
    const float receptorY = std::max(kReceptorRowY, safe.y + kSpawnAboveTop - kFall);
    const float spawnY = receptorY + kFall;
    for (const Ref<RectTransform>& r : spawnRow)
      if (r) r->anchoredPosition.y = spawnY;
    for (const Ref<RectTransform>& r : receptorRow)
      if (r) r->anchoredPosition.y = receptorY;
    if (errorBar) errorBar->anchoredPosition.y = receptorY - kReceptorRowY + kErrorBarY;
    const JudgementStack stack =
        JudgementStack::For(receptorY, spawnY, kNoteSize * kScreenUnitsPerLaneUnit,
                            kJudgementWordHeight * kScreenUnitsPerLaneUnit);
    if (timing) timing->anchoredPosition.y = stack.timingY;
    if (point) point->anchoredPosition.y = stack.wordY;
    if (combo) combo->anchoredPosition.y = stack.comboY;

    const float room = (safe.x - kColumnWidth) / 2;
    const float plateWidth = kColumnWidth + 2 * kHeaderPlateOverhang;
    const float k = std::min(1.0f, (room - 2 * kMargin) / plateWidth);
    beside_ = k >= kSmallestBeside;
    // The header's place: the top's middle, or the middle of the room left of the column, a
    // margin down so the whole plate shows.
    const Vec2 origin =
        beside_ ? Vec2{-(safe.x - room) / 2, -(kHeaderPlateOverhang + kMargin)} : Vec2{0, 0};
    const float scale = beside_ ? k : 1;
    for (const Part& part : header)
      if (RectTransform* w = part.widget.get()) {
        w->anchoredPosition = {origin.x + part.at.x * scale, origin.y + part.at.y * scale};
        w->transform().localScale = {scale, scale, 1};
      }
    if (RectTransform* p = plate.get()) {
      const Vec2 at{0, -kHeaderPlateHeight / 2 + kHeaderPlateOverhang};
      if (beside_) {
        p->At({0.5f, 1}, {origin.x + at.x * scale, origin.y + at.y * scale},
              {plateWidth, kHeaderPlateHeight});
        p->transform().localScale = {scale, scale, 1};
        p->bleed = false;
      } else {
        // Across the whole top, under a notch too.
        p->anchorMin = {0, 1};
        p->anchorMax = {1, 1};
        p->sizeDelta = {2 * kHeaderPlateOverhang, kHeaderPlateHeight};
        p->anchoredPosition = at;
        p->transform().localScale = {1, 1, 1};
        p->bleed = true;
      }
    }
    if (pause) pause->anchoredPosition = beside_ ? Vec2{-44, -44} : Vec2{-44, -124};
  }

 private:
  bool beside_ = false;
};

// The stage for the window's shape: the backdrop grows to cover a view wider than it is painted
// for, and where the view has room beside the lanes the opponent and the player stand in it, a
// little larger; on a portrait screen they stand either side behind the lanes.
class StageShape : public Component {
 public:
  Ref<GameObject> backdrop, opponent, player;
  static constexpr float kPortraitX = 250, kSmallestRoom = 330, kRoomPerScale = 420;
  static constexpr float kLargest = 1.5f;

  void Start() override { Arrange(); }
  void Update() override { Arrange(); }

 private:
  void Arrange() {
    Camera* cam = Camera::main();
    if (!cam) return;
    const float viewW = ScreenSize::GetScreenToWorldWidth();
    const float viewH = 2 * cam->orthographicSize;
    if (viewW == lastViewW_ && viewH == lastViewH_) return;
    lastViewW_ = viewW;
    lastViewH_ = viewH;
    if (GameObject* b = backdrop.get()) {
      // A little over the view, so no edge rounds to a bare row of pixels.
      constexpr float kOver = 1.004f;
      const Vec2 painted = art::Backdrop(0)->size();
      const float k = kOver * std::max({1.0f, viewW / painted.x, viewH / painted.y});
      b->transform.localScale = {k, k, 1};
    }
    const float room = (viewW - PlayfieldWorldWidth()) / 2;
    const bool beside = room >= kSmallestRoom;
    const float x = beside ? PlayfieldWorldWidth() / 2 + room / 2 : kPortraitX;
    const float k = beside ? std::clamp(room / kRoomPerScale, 1.0f, kLargest) : 1;
    for (auto [who, side] : {std::pair{opponent.get(), -1.0f}, std::pair{player.get(), 1.0f}})
      if (who) {
        who->transform.localPosition.x = side * x;
        who->transform.localScale = {k, k, 1};
      }
  }
  float lastViewW_ = 0, lastViewH_ = 0;
};

Text* Label(Scene& s, Transform* parent, const std::string& name, const std::string& text,
            Vec2 anchor, Vec2 position, Vec2 size, int fontSize) {
  GameObject* o = s.CreateObject(name, parent);
  Widget(*o)->At(anchor, position, size);
  Text* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  return t;
}

GameObject* Picture(Scene& s, Transform* parent, const std::string& name, Sprite sprite,
                    Vec2 anchor, Vec2 position, Vec2 size) {
  GameObject* o = s.CreateObject(name, parent);
  Widget(*o)->At(anchor, position, size);
  o->AddComponent<Image>()->sprite = std::move(sprite);
  return o;
}

// A control with the button face, an optional icon on its left and a label "Text".
Button* Control(Scene& s, Transform* parent, const std::string& name, const std::string& label,
                Vec2 position, Vec2 size, std::string_view icon = {}) {
  GameObject* o = Picture(s, parent, name, art::ButtonFace(), {0.5f, 0.5f}, position, size);
  auto* face = o->GetComponent<Image>();
  face->type = Image::Type::Sliced;
  face->color = kControlTint;
  const float iconSize = size.y - 16;
  if (!icon.empty())
    Picture(s, &o->transform, "Icon", art::Icon(icon), {0, 0.5f}, {size.y / 2, 0},
            {iconSize, iconSize});
  // With an icon the label is centred on the space right of it.
  const float shift = icon.empty() ? 0 : iconSize / 2 + 4;
  Label(s, &o->transform, "Text", label, {0.5f, 0.5f}, {shift, 0}, {size.x - 2 * shift, size.y}, 24)
      ->bold = true;
  return o->AddComponent<Button>();
}

// A pause-panel control: it passes its own press animation, which starts switched off.
Button* AnimatedControl(Scene& s, Transform* parent, const std::string& name,
                        const std::string& label, Vec2 position, UiManager* ui,
                        void (UiManager::*method)(Animator*)) {
  Button* b = Control(s, parent, name, label, position, {260, 64});
  auto* anim = b->gameObject()->AddComponent<Animator>();
  anim->controller = art::ButtonPress();
  anim->SetEnabled(false);
  b->onClick.Add(Binding(ui, [method, ref = Ref<Animator>(anim)](Component& c) {
    (static_cast<UiManager&>(c).*method)(ref.get());
  }));
  return b;
}

// Labels of one results panel.
struct ResultLabels {
  Text *coins, *perfect, *good, *bad, *miss, *accuracy, *grade;
  UiManager::ResultDetails details;
};

// The results card's layout, down from its top (reference units; the card is 500 wide).
constexpr float kResultsCardWidth = 500, kResultsCardTop = 24;
constexpr float kResultsCardMaxHeight = 760;  // every control shown
constexpr float kResultsCountsY = 320, kResultsTimingY = 364;
constexpr float kResultsColumn = 114;  // a column of the counts' rows
constexpr Color kNewBestColor = Color::Rgb(0xffd166);
constexpr Color kResultsMutedColor = Color::Rgb(0xc8c0e8);
constexpr Color kPracticeColor = Color::Rgb(0x7fd4ff);

// A results panel: the song and its difficulty, the grade, score and accuracy, the counts and the
// timing charts, then the coins won and the claim, next, replay and title controls, stacked so a
// hidden control leaves no gap.
ResultLabels ResultsPanel(Scene& s, GameObject& panel, UiManager* ui, bool win, bool freePlay) {
  Widget(panel)->Stretch();
  panel.AddComponent<Image>()->color =
      Color{0, 0, 0, 0.6f};  // dims the stage and takes its touches
  GameObject* cardObj = Picture(s, &panel.transform, "Card", art::ResultsPanel(win), {0.5f, 1},
                                {0, -kResultsCardTop}, {kResultsCardWidth, kResultsCardMaxHeight});
  cardObj->GetComponent<Image>()->type = Image::Type::Sliced;
  Transform* card = &cardObj->transform;
  ResultLabels l{};
  UiManager::ResultDetails& d = l.details;
  const auto row = [&](const char* name, const std::string& text, float x, float y, float w,
                       int size) {
    Text* t = Label(s, card, name, text, {0.5f, 1}, {x, -y}, {w, 26}, size);
    return t;
  };

  // The song and how it was played.
  d.title = Ref<Text>(Label(s, card, "SongTitle", "", {0.5f, 1}, {0, -124}, {440, 34}, 26));
  d.title->bold = true;
  d.difficulty = Ref<Text>(Label(s, card, "Difficulty", "", {0.5f, 1}, {0, -154}, {440, 24}, 17));
  d.difficulty->color = kResultsMutedColor;

  // The grade's medallion on the left, the score and its figures on the right. The grade's own
  // label stays for what reads it; the medallion shows it.
  l.grade = Label(s, card, "Grade", "", {0.5f, 1}, {-150, -230}, {110, 110}, 72);
  l.grade->bold = true;
  l.grade->color = Color::Clear();
  d.gradeBadge = Ref<Image>(
      Picture(s, &l.grade->transform(), "Badge", nullptr, {0.5f, 0.5f}, {0, 0}, {110, 110})
          ->GetComponent<Image>());
  d.score = Ref<Text>(Label(s, card, "Score", "0", {0.5f, 1}, {60, -198}, {300, 46}, 40));
  d.score->bold = true;
  GameObject* best =
      Label(s, card, "NewBest", "NEW BEST", {0.5f, 1}, {60, -232}, {300, 22}, 18)->gameObject();
  best->GetComponent<Text>()->bold = true;
  best->GetComponent<Text>()->color = kNewBestColor;
  best->SetActive(false);
  d.newBest = Ref<GameObject>(best);
  // In NEW BEST's place, which a practice never earns.
  Text* mark = Label(s, card, "PracticeMark", UiManager::kPracticeWord, {0.5f, 1}, {60, -232},
                     {300, 22}, 18);
  mark->bold = true;
  mark->color = kPracticeColor;
  mark->gameObject()->SetActive(false);
  d.practiceMark = Ref<GameObject>(mark->gameObject());
  l.accuracy = Label(s, card, "Accuracy", "", {0.5f, 1}, {60, -258}, {300, 26}, 20);
  d.maxCombo = Ref<Text>(row("MaxCombo", UiManager::kMaxComboPrefix, 60, 284, 300, 18));

  // The four counts, then early, late and the error's mean and spread.
  const float y1 = kResultsCountsY, y2 = kResultsCountsY + 28;
  const float xs[4] = {-1.5f * kResultsColumn, -0.5f * kResultsColumn, 0.5f * kResultsColumn,
                       1.5f * kResultsColumn};
  l.perfect = row("Perfect", UiManager::kPerfectPrefix, xs[0], y1, kResultsColumn, 17);
  l.good = row("Good", UiManager::kGoodPrefix, xs[1], y1, kResultsColumn, 17);
  l.bad = row("Bad", UiManager::kBadPrefix, xs[2], y1, kResultsColumn, 17);
  l.miss = row("Miss", UiManager::kMissPrefix, xs[3], y1, kResultsColumn, 17);
  for (int rank = 0; rank < 3; ++rank)
    (rank == 0 ? l.perfect : rank == 1 ? l.good : l.bad)->color = art::JudgementColor(rank);
  d.early = Ref<Text>(row("Early", UiManager::kEarlyPrefix, xs[0], y2, kResultsColumn, 16));
  d.late = Ref<Text>(row("Late", UiManager::kLatePrefix, xs[1], y2, kResultsColumn, 16));
  d.meanError =
      Ref<Text>(row("MeanError", UiManager::kMeanErrorPrefix, xs[2], y2, kResultsColumn, 16));
  d.errorSpread =
      Ref<Text>(row("ErrorSpread", UiManager::kErrorSpreadPrefix, xs[3], y2, kResultsColumn, 16));

  // Each press's error over the song, and beside it how the errors spread.
  constexpr float kChartsGap = 8;
  const float chartsWidth = art::kTimingGraphWidth + kChartsGap + art::kHistogramWidth;
  const float graphX = -chartsWidth / 2 + art::kTimingGraphWidth / 2.0f;
  const float histogramX = chartsWidth / 2 - art::kHistogramWidth / 2.0f;
  const float chartsY = kResultsTimingY + art::kTimingGraphHeight / 2.0f;
  d.timingGraph = Ref<Image>(Picture(s, card, "TimingGraph", nullptr, {0.5f, 1}, {graphX, -chartsY},
                                     {art::kTimingGraphWidth, art::kTimingGraphHeight})
                                 ->GetComponent<Image>());
  d.histogram =
      Ref<Image>(Picture(s, card, "ErrorHistogram", nullptr, {0.5f, 1}, {histogramX, -chartsY},
                         {art::kHistogramWidth, art::kTimingGraphHeight})
                     ->GetComponent<Image>());
  for (Image* chart : {d.timingGraph.get(), d.histogram.get()}) chart->raycastTarget = false;

  // The coins, then the controls, one row each.
  GameObject* coinIcon =
      Picture(s, card, "CoinIcon", art::Icon("coin"), {0.5f, 1}, {-90, 0}, {48, 48});
  l.coins = Label(s, card, "Coins", "0", {0.5f, 1}, {20, 0}, {160, 56}, 44);
  l.coins->bold = true;
  Button* claim = Control(s, card, "ClaimButton", "CLAIM x5", {0, 0}, {300, 60}, "ad");
  claim->onClick.Add(Binding(ui, &UiManager::Claim, claim->gameObject()));
  Button* next = Control(s, card, "NextButton", "NEXT", {0, 0}, {300, 60});
  next->onClick.Add(Binding(ui, &UiManager::NextLevel));
  // The free-play look of the next control: going on costs an ad.
  GameObject* nextObj = next->gameObject();
  Picture(s, &nextObj->transform, "img", art::Icon("ad"), {0, 0.5f}, {32, 0}, {48, 48})
      ->SetActive(false);
  Text* adText =
      Label(s, &nextObj->transform, "TextFR", "NEXT SONG", {0.5f, 0.5f}, {16, 0}, {240, 60}, 24);
  adText->bold = true;
  adText->gameObject()->SetActive(false);
  if (win) {
    ui->nextButton = Ref<GameObject>(nextObj);
  } else if (freePlay) {
    // Going on from a lost free-play song costs an ad as well: the lose panel says so from the
    // start.
    nextObj->transform.Find("img")->gameObject()->SetActive(true);
    adText->gameObject()->SetActive(true);
    nextObj->transform.Find("Text")->gameObject()->SetActive(false);
  }
  // A practice's way back to its set-up, in the next song's row.
  Button* setup = Control(s, card, "PracticeSetupButton", "CHANGE SECTION", {0, 0}, {300, 60});
  setup->onClick.Add(Binding(ui, &UiManager::PracticeSetup));
  setup->gameObject()->SetActive(false);
  // Replay, title and watch share a row, three across (replay and title side by side as ever).
  Button* replay = Control(s, card, "ReplayButton", "REPLAY", {-152, 0}, {144, 56}, "replay");
  replay->onClick.Add(Binding(ui, &UiManager::ReplayLevel));
  // A win goes on to the next song, a loss tries again.
  panel.AddComponent<FocusScope>()->MainIsFirstOf(
      win ? std::vector{Ref<Button>(next), Ref<Button>(replay)} : std::vector{Ref<Button>(replay)});
  Button* title = Control(s, card, "TitleButton", "TITLE", {0, 0}, {144, 56}, "home");
  title->onClick.Add(Binding(ui, static_cast<void (UiManager::*)()>(&UiManager::MainMenu)));
  // The play again, as it was played; and beside the coins, the song's own offset the play's
  // timing suggests.
  Button* watch = Control(s, card, "WatchReplayButton", "WATCH REPLAY", {152, 0}, {144, 56});
  watch->onClick.Add(Binding(ui, &UiManager::WatchReplay));
  Button* offset = Control(s, card, "SongOffsetButton", "", {178, 0}, {136, 48});
  offset->onClick.Add(Binding(ui, &UiManager::AcceptSongOffset));
  for (Button* b : {watch, offset})
    b->gameObject()->transform.Find("Text")->gameObject()->GetComponent<Text>()->fontSize = 17;
  UiManager::ReplayControls& rc = win ? ui->winReplay : ui->loseReplay;
  rc.watch = Ref<GameObject>(watch->gameObject());
  rc.offset = Ref<GameObject>(offset->gameObject());
  rc.claim = Ref<GameObject>(claim->gameObject());
  rc.next = Ref<GameObject>(nextObj);
  rc.coins = {Ref<GameObject>(coinIcon), Ref<GameObject>(l.coins->gameObject())};

  auto* stack = cardObj->AddComponent<CardStack>();
  stack->cardTop = kResultsCardTop;
  stack->top = kResultsTimingY + art::kTimingGraphHeight + 10;
  stack->rows = {{Ref<GameObject>(coinIcon), Ref<GameObject>(l.coins->gameObject()),
                  Ref<GameObject>(offset->gameObject())},
                 {Ref<GameObject>(claim->gameObject())},
                 {Ref<GameObject>(nextObj)},
                 {Ref<GameObject>(setup->gameObject())},
                 {Ref<GameObject>(replay->gameObject()), Ref<GameObject>(title->gameObject()),
                  Ref<GameObject>(watch->gameObject())}};
  d.coinIcon = Ref<GameObject>(coinIcon);
  d.coins = Ref<GameObject>(l.coins->gameObject());
  d.claim = Ref<GameObject>(claim->gameObject());
  d.next = Ref<GameObject>(nextObj);
  d.practiceSetup = Ref<GameObject>(setup->gameObject());
  stack->Restack();
  panel.SetActive(false);
  return l;
}

void BuildScreens(Scene& s, GameObject& canvas, UiManager* ui, const SongChoice& choice) {
  Transform* root = &canvas.transform;
  GameObject* playPanel = ui->gamePlayPanel.get();
  Button* pauseControl =
      Control(s, &playPanel->transform, "PauseButton", "", {0, 0}, {64, 64}, "pause");
  pauseControl->onClick.Add(Binding(ui, &UiManager::PauseGame));
  pauseControl->gameObject()->GetComponent<RectTransform>()->At({1, 1}, {-44, -124}, {64, 64});

  // The start panel: the song starts by itself a moment after the scene opens, so it is kept for a
  // control that starts it at once.
  GameObject* start = s.CreateObject("MainPanel", root);
  Widget(*start)->Stretch();
  start->AddComponent<Image>()->color = Color{0, 0, 0, 0.5f};
  Control(s, &start->transform, "StartButton", "START", {0, 0}, {260, 72})
      ->onClick.Add(Binding(ui, &UiManager::StartGame));
  start->AddComponent<FocusScope>();
  start->SetActive(false);
  ui->mainPanel = Ref<GameObject>(start);

  GameObject* win = s.CreateObject("WinPanel", root);
  const ResultLabels w = ResultsPanel(s, *win, ui, true, choice.freePlay());
  ui->winPanel = Ref<GameObject>(win);
  ui->coinsTxt_win = Ref<Text>(w.coins);
  ui->perfect_txt_Win = Ref<Text>(w.perfect);
  ui->good_txt_Win = Ref<Text>(w.good);
  ui->bad_txt_Win = Ref<Text>(w.bad);
  ui->miss_txt_Win = Ref<Text>(w.miss);
  ui->accuracy_txt_Win = Ref<Text>(w.accuracy);
  ui->grade_txt_Win = Ref<Text>(w.grade);
  ui->winDetails = w.details;
  // The next free-play song, under the win card.
  GameObject* box =
      Picture(s, &win->transform, "NextSongPanel", art::Panel(), {0.5f, 0}, {0, 80}, {480, 110});
  box->GetComponent<Image>()->type = Image::Type::Sliced;
  ui->songLogo =
      Ref<Image>(Picture(s, &box->transform, "Logo", nullptr, {0, 0.5f}, {60, 0}, {90, 90})
                     ->GetComponent<Image>());
  // Name and week centred on the space right of the logo; a long name takes a second line (and is
  // cut short past that) rather than shrink.
  ui->nextSongName =
      Ref<Text>(Label(s, &box->transform, "Name", "", {0.5f, 0.5f}, {55, 14}, {340, 56}, 22));
  ui->weekInNextSong =
      Ref<Text>(Label(s, &box->transform, "Week", "", {0.5f, 0.5f}, {55, -34}, {340, 24}, 18));
  ui->weekInNextSong->color = kResultsMutedColor;
  box->SetActive(false);
  ui->nextSongPanel = Ref<GameObject>(box);

  GameObject* lose = s.CreateObject("LosePanel", root);
  const ResultLabels l = ResultsPanel(s, *lose, ui, false, choice.freePlay());
  ui->losePanel = Ref<GameObject>(lose);

  ui->coinsTxt_lose = Ref<Text>(l.coins);
  ui->perfect_txt_lose = Ref<Text>(l.perfect);
  ui->good_txt_lose = Ref<Text>(l.good);
  ui->bad_txt_lose = Ref<Text>(l.bad);
  ui->miss_txt_lose = Ref<Text>(l.miss);
  ui->accuracy_txt_lose = Ref<Text>(l.accuracy);
  ui->grade_txt_lose = Ref<Text>(l.grade);
  ui->loseDetails = l.details;

  GameObject* pause = s.CreateObject("PausePanel", root);
  Widget(*pause)->Stretch();
  pause->AddComponent<Image>()->color = Color{0, 0, 0, 0.6f};
  GameObject* pauseCard =
      Picture(s, &pause->transform, "Card", art::PausePanel(), {0.5f, 0.5f}, {0, 0}, {420, 520});
  auto* pauseAnim = pauseCard->AddComponent<Animator>();
  pauseAnim->controller = art::PausePanelClose();
  pauseAnim->SetEnabled(false);
  Button* resume = AnimatedControl(s, &pauseCard->transform, "ResumeButton", "RESUME", {0, 60}, ui,
                                   &UiManager::ResumeGame);
  // Esc, Backspace, pad B and pad Start resume, with the count-in, as RESUME does.
  auto* pauseFocus = pause->AddComponent<FocusScope>();
  pauseFocus->MainIsFirstOf({Ref<Button>(resume)});
  pauseFocus->BackIsClickOf(resume);
  pauseFocus->startGoesBack = true;
  // A practice's panel has one more way out: its results, the section's figures so far.
  const bool practice = choice.options.practice;
  const float step = practice ? 76 : 90, top = practice ? 70 : 60;
  if (practice) resume->gameObject()->GetComponent<RectTransform>()->anchoredPosition = {0, top};
  AnimatedControl(s, &pauseCard->transform, "ReplayButton", "REPLAY", {0, top - step}, ui,
                  &UiManager::ReplayGame);
  if (practice)
    AnimatedControl(s, &pauseCard->transform, "EndPracticeButton", "END PRACTICE",
                    {0, top - 2 * step}, ui, &UiManager::EndPractice);
  AnimatedControl(s, &pauseCard->transform, "TitleButton", "TITLE",
                  {0, top - (practice ? 3 : 2) * step}, ui,
                  static_cast<void (UiManager::*)(Animator*)>(&UiManager::MainMenu));
  pause->SetActive(false);
  ui->pausePanel = Ref<GameObject>(pause);

  // After a resume the song goes on only once this has counted in, with the lanes in view, on a
  // plate of its own so the digits read over the notes.
  GameObject* countInObj = s.CreateObject("CountIn", &playPanel->transform);
  Widget(*countInObj)->At({0.5f, 0.5f}, {0, 60}, {170, 170});
  auto* plate = countInObj->AddComponent<Image>();
  plate->sprite = art::Panel();
  plate->type = Image::Type::Sliced;
  plate->raycastTarget = false;
  Text* countIn = countInObj->AddComponent<Text>();
  countIn->fontSize = 120;
  countIn->bold = true;
  countIn->gameObject()->SetActive(false);
  ui->countInText = Ref<Text>(countIn);

  // A practice counts in before its section, on a label of its own: a resume's count-in may
  // follow a pause taken during it.
  if (choice.options.practice) {
    GameObject* leadInObj = s.CreateObject("LeadIn", &playPanel->transform);
    Widget(*leadInObj)->At({0.5f, 0.5f}, {0, 60}, {170, 170});
    Text* leadIn = leadInObj->AddComponent<Text>();
    leadIn->fontSize = 120;
    leadIn->bold = true;
    leadIn->color = kPracticeColor;
    leadInObj->SetActive(false);
    auto* counter = playPanel->AddComponent<PracticeLeadIn>();
    counter->game = ui->game;
    counter->label = Ref<Text>(leadIn);
    GameObject* infoObj = s.CreateObject("PracticeInfo", &playPanel->transform);
    Widget(*infoObj)->At({0.5f, 1}, {-40, -134}, {380, 24});
    Text* info = infoObj->AddComponent<Text>();
    info->fontSize = 16;
    info->bold = true;
    info->color = kPracticeColor;
    counter->info = Ref<Text>(info);
  }
}

// The header: the score and the accuracy, the bar with whose side is whose, the song and its
// difficulty, and how far the song has got.
void BuildHeader(Scene& s, GameObject& panel, UiManager* ui, PlayHud* hud, PlayScreenShape* shape) {
  Transform* p = &panel.transform;
  Text* score = Label(s, p, "Score", "0", {0.5f, 1}, {-130, kScoreRowY}, {250, 36}, 30);
  score->bold = true;
  score->alignment = TextAlign::Left;
  hud->score = Ref<Text>(score);
  Text* accuracy = Label(s, p, "Accuracy", "100.00%", {0.5f, 1}, {130, kScoreRowY}, {250, 36}, 26);
  accuracy->bold = true;
  accuracy->alignment = TextAlign::Right;
  hud->accuracy = Ref<Text>(accuracy);

  // The bar fills from the rival's side as the song slips away; the player's side is green.
  GameObject* bar = s.CreateObject("ScoreBar", p);
  Widget(*bar)->At({0.5f, 1}, {0, kBarRowY}, {kBarWidth, 20});
  bar->AddComponent<Image>()->sprite = art::BarBack();
  GameObject* fill = s.CreateObject("Fill", &bar->transform);
  Widget(*fill)->Stretch();
  fill->AddComponent<Image>()->sprite = art::BarFill();
  auto* slider = bar->AddComponent<Slider>();
  slider->minValue = 0;
  slider->maxValue = 1;
  slider->value = GameManager::kStartScore;
  ui->slider = Ref<Slider>(slider);
  constexpr float kSideX = kBarWidth / 2 + 36;
  Text* rival = Label(s, p, "RivalSide", "RIVAL", {0.5f, 1}, {-kSideX, kBarRowY}, {68, 24}, 15);
  rival->bold = true;
  rival->color = Color::Rgb(0xff8a80);
  Text* you = Label(s, p, "PlayerSide", "YOU", {0.5f, 1}, {kSideX, kBarRowY}, {68, 24}, 15);
  you->bold = true;
  you->color = Color::Rgb(0x9dff7a);

  GameObject* title = s.CreateObject("SongName", p);
  Widget(*title)->At({0.5f, 1}, {0, kTitleRowY}, {300, 30});
  auto* titleText = title->AddComponent<Text>();
  titleText->fontSize = 22;
  titleText->bold = true;
  ui->songName = Ref<Text>(titleText);
  Text* difficulty = Label(s, p, "Difficulty", "", {0.5f, 1}, {-208, kTitleRowY}, {100, 26}, 16);
  difficulty->bold = true;
  difficulty->alignment = TextAlign::Left;
  hud->difficulty = Ref<Text>(difficulty);

  // The song's progress: a thin track that fills as the music plays.
  GameObject* track = s.CreateObject("Progress", p);
  Widget(*track)->At({0.5f, 1}, {0, kProgressRowY}, {kBarWidth, 6});
  track->AddComponent<Image>()->color = Color{1, 1, 1, 0.18f};
  GameObject* done = s.CreateObject("Done", &track->transform);
  Widget(*done)->Stretch();
  auto* doneImage = done->AddComponent<Image>();
  doneImage->color = Color::Rgb(0xffd84a);
  doneImage->fillAmount = 0;
  hud->progress = Ref<Image>(doneImage);

  for (GameObject* part : {score->gameObject(), accuracy->gameObject(), bar, rival->gameObject(),
                           you->gameObject(), title, difficulty->gameObject(), track}) {
    auto* rt = part->GetComponent<RectTransform>();
    shape->header.push_back({Ref<RectTransform>(rt), rt->anchoredPosition});
  }
}

// The judgement's early/late figure, the word (drawn on the stage, over this point) and the
// combo, stacked above the part of the fall the player must see.
void BuildJudgementReadouts(Scene& s, GameObject& panel, UiManager* ui, PlayHud* hud,
                            PlayScreenShape* shape) {
  Transform* p = &panel.transform;
  const float lanesX = (LaneOffset(0) + LaneOffset(3)) / 2;
  const JudgementStack stack =
      JudgementStack::For(kReceptorRowY, kSpawnRowY, kNoteSize * kScreenUnitsPerLaneUnit,
                          kJudgementWordHeight * kScreenUnitsPerLaneUnit);
  Text* timing = Label(s, p, "JudgementTiming", "", {0.5f, 0}, {lanesX, stack.timingY},
                       {300, JudgementStack::kTimingHeight}, 20);
  timing->bold = true;
  timing->gameObject()->SetActive(false);
  ui->judgementTiming = Ref<Text>(timing);
  GameObject* point = s.CreateObject("JudgementPoint", p);
  Widget(*point)->At({0.5f, 0}, {lanesX, stack.wordY}, {10, 10});
  hud->judgementPoint = Ref<GameObject>(point);
  Text* combo = Label(s, p, "Combo", "", {0.5f, 0}, {lanesX, stack.comboY},
                      {300, JudgementStack::kComboHeight}, 30);
  combo->bold = true;
  ui->comboCounter = Ref<Text>(combo);
  shape->timing = Ref<RectTransform>(timing->GetComponent<RectTransform>());
  shape->point = Ref<RectTransform>(point->GetComponent<RectTransform>());
  shape->combo = Ref<RectTransform>(combo->GetComponent<RectTransform>());
}

// Ticks of the last presses on a scale of the hit window, over the judgement rows' bands.
void BuildErrorBar(Scene& s, GameObject& panel, PlayHud* hud) {
  GameObject* bar = s.CreateObject("HitErrorBar", &panel.transform);
  Widget(*bar)->At({0.5f, 0}, {0, kErrorBarY}, {2 * kErrorBarHalfWidth + 16, 22});
  auto* back = bar->AddComponent<Image>();
  back->color = Color{0.04f, 0.03f, 0.09f, 0.6f};
  back->raycastTarget = false;
  // Widest first, so the narrower bands lie over it.
  for (size_t row = kJudgements.size(); row-- > 0;) {
    const float half = static_cast<float>(HitErrorScale::Place(kJudgements[row].maxErrorSeconds)) *
                       kErrorBarHalfWidth;
    GameObject* band = s.CreateObject(std::string(kJudgements[row].word) + "Band", &bar->transform);
    Widget(*band)->At({0.5f, 0.5f}, {0, 0}, {2 * half, 8});
    Color c = art::JudgementColor(static_cast<int>(row));
    c.a = 0.55f;
    band->AddComponent<Image>()->color = c;
  }
  GameObject* centre = s.CreateObject("Centre", &bar->transform);
  Widget(*centre)->At({0.5f, 0.5f}, {0, 0}, {2, 22});
  centre->AddComponent<Image>()->color = Color::White();
  for (int i = 0; i < HitErrorScale::kTicks; ++i) {
    GameObject* tick = s.CreateObject("Tick" + std::to_string(i), &bar->transform);
    Widget(*tick)->At({0.5f, 0.5f}, {0, 0}, {3, 18});
    hud->ticks.push_back(Ref<Image>(tick->AddComponent<Image>()));
    tick->SetActive(false);
  }
  hud->errorBar = Ref<GameObject>(bar);
  hud->errorBarHalfWidth = kErrorBarHalfWidth;
}

GameObject* UiPoint(Scene& s, Transform* parent, const std::string& name, Vec2 anchor, float x,
                    float y) {
  GameObject* o = s.CreateObject(name, parent);
  Widget(*o)->At(anchor, {x, y}, {80, 80});
  return o;
}

GameObject* NoteTemplate(Scene& s, Transform* parent, int lane, const Scorer& scorer) {
  GameObject* note = s.CreateObject(kLaneNames[lane], parent);
  note->tag = "arrowTop";
  // No trigger body: a note is placed and judged by its time, so physics never needs to see it.
  note->AddComponent<SpriteRenderer>()->sprite = art::Note(lane);
  GameObject* trail = s.CreateObject("Trail", &note->transform);
  auto* t = trail->AddComponent<TrailRenderer>();
  const art::TrailLook look = art::HoldTrail(lane);
  t->startColor = look.startColor;
  t->endColor = look.endColor;
  t->startWidth = t->endWidth = kNoteSize * look.widthOfNote;
  t->numCapVertices = kHoldCapVertices;
  t->sortingOrder = kHoldBodyOrder;
  auto* body = trail->AddComponent<HoldBodyLook>();
  body->lane = lane;
  body->scorer = Ref<const Scorer>(&scorer);
  trail->SetActive(false);
  // The lane columns let the stage show through; the note carries its own dark ground (after the
  // trail, which the spawner finds as the first child).
  GameObject* shade = s.CreateObject("Shade", &note->transform);
  auto* shadeSprite = shade->AddComponent<SpriteRenderer>();
  shadeSprite->sprite = art::NoteShade();
  shadeSprite->sortingOrder = kNoteShadeOrder;
  note->SetActive(false);
  return note;
}

LaneReceptor* ReceptorObject(Scene& s, Transform* parent, int lane, GameManager& gm) {
  GameObject* r = s.CreateObject(kLaneNames[lane], parent);
  r->AddComponent<SpriteRenderer>();
  auto* anim = r->AddComponent<Animator>();
  anim->controller = art::Receptor(lane);
  auto* trigger = r->AddComponent<Collider>();
  trigger->isTrigger = true;
  trigger->size = {kReceptorTriggerWidth, 2 * kReceptorTriggerHalfHeight};
  auto* receptor = r->AddComponent<LaneReceptor>();
  receptor->animC = Ref<Animator>(anim);
  receptor->clock = Ref<const SongClock>(&gm.clock());
  receptor->scorer = Ref<Scorer>(&gm.scorer());
  gm.scorer().SetReceptor(lane, receptor);

  // The dark column the lane's notes fall down, so they read over any stage and character.
  GameObject* column = s.CreateObject("Column", &r->transform);
  auto* columnSprite = column->AddComponent<SpriteRenderer>();
  columnSprite->sprite = art::LaneColumn();
  columnSprite->sortingOrder = kLaneColumnOrder;
  // The stage shows through as far as the player's lane cover lets it.
  columnSprite->color = Color{1, 1, 1, settings::Get(settings::Id::LaneCover) / 100.0f};
  column->transform.localPosition = {0, (kColumnBottom + kColumnTop) / 2, 0};
  column->transform.localScale = {1, (kColumnTop - kColumnBottom) / art::LaneColumn()->size().y, 1};

  // Lit in the judgement's colour behind the receptor for a moment after a hit.
  GameObject* glow = s.CreateObject("Glow", &r->transform);
  auto* glowSprite = glow->AddComponent<SpriteRenderer>();
  glowSprite->sprite = art::ReceptorGlow();
  glowSprite->sortingOrder = -1;
  glowSprite->SetEnabled(false);

  GameObject* juicy = s.CreateObject("Juicy", &r->transform);
  juicy->AddComponent<SpriteRenderer>()->sortingOrder = 5;
  auto* juicyAnim = juicy->AddComponent<Animator>();
  juicyAnim->controller = art::Juicy(lane);
  receptor->animC_juicy = Ref<Animator>(juicyAnim);

  return receptor;
}

void BuildGameplay(Scene& s) {
  GameObject* camObj = s.CreateObject("Main Camera");
  camObj->transform.localPosition = {0, 0, -10};
  camObj->AddComponent<Camera>()->orthographicSize = kCameraHalfHeight;

  // Controllers.
  GameObject* gmObj = s.CreateObject("GameManager");
  auto* gm = gmObj->AddComponent<GameManager>();
  // What to play: handed over by whoever loaded the scene; opened straight (from the command line
  // or a script), the stored choice.
  gm->choice = TakeHandedSongChoice().value_or(SongChoice::FromStore(StoryPlace()));
  auto* spawner = gmObj->AddComponent<ArrowSpawner>();
  auto* reader = s.CreateObject("SongReader")->AddComponent<SongReader>();
  gm->songReader = Ref<SongReader>(reader);
  GameObject* audio = s.CreateObject("Audio");
  for (const char* name : {"Inst", "Voices"}) {
    auto* src = s.CreateObject(name, &audio->transform)->AddComponent<AudioSource>();
    src->loop = false;
    src->playOnAwake = false;
    src->group = AudioGroup::Music;
    (std::string(name) == "Inst" ? gm->instMusic : gm->voices) = Ref<AudioSource>(src);
  }
  auto* input = s.CreateObject("Input")->AddComponent<ArrowButtonController>();
  input->scorer = Ref<Scorer>(&gm->scorer());
  input->flow = Ref<const SongFlow>(&gm->flow());
  input->hitSound = settings::Get(settings::Id::HitSound) != 0;
  input->haptics = settings::Get(settings::Id::Haptics) != 0;

  // Stage: backdrop and characters are instantiated under these at set-up.
  GameObject* stage = s.CreateObject("Stage");
  GameObject* backgrounds = s.CreateObject("Backgrounds", &stage->transform);
  gm->backgroundsParent = Ref<GameObject>(backgrounds);
  auto* preview = backgrounds->AddComponent<SpriteRenderer>();
  preview->sprite = art::Backdrop(gm->choice.week);
  preview->sortingOrder = kStagePreviewOrder;
  backgrounds->AddComponent<StagePreview>();
  auto* stageShape = stage->AddComponent<StageShape>();
  stageShape->backdrop = Ref<GameObject>(backgrounds);
  GameObject* opponent = s.CreateObject("Opponent", &stage->transform);
  opponent->transform.localPosition = {-250, kCharactersY, 0};
  gm->playerParent = Ref<GameObject>(opponent);
  gm->player2 = Ref<Player2>(opponent->AddComponent<Player2>());
  GameObject* gf = s.CreateObject("Gf", &stage->transform);
  gf->transform.localPosition = {0, kCharactersY + 100, 0};
  gm->gfParent = Ref<GameObject>(gf);
  GameObject* bf = s.CreateObject("Bf", &stage->transform);
  bf->transform.localPosition = {250, kCharactersY, 0};
  gm->bfParent = Ref<GameObject>(bf);
  stageShape->opponent = Ref<GameObject>(opponent);
  stageShape->player = Ref<GameObject>(bf);

  // Lanes.
  GameObject* notes = s.CreateObject("Notes");
  spawner->arrowsParent = Ref<GameObject>(notes);
  GameObject* templates = s.CreateObject("NoteTemplates");
  spawner->arrowTemplateParent = Ref<GameObject>(templates);
  GameObject* receptorRow = s.CreateObject("Receptors");
  for (int lane = 0; lane < 4; ++lane) {
    spawner->noteTemplates[lane] =
        Ref<GameObject>(NoteTemplate(s, &templates->transform, lane, gm->scorer()));
    LaneReceptor* r = ReceptorObject(s, &receptorRow->transform, lane, *gm);
    // Where the layout puts it on a portrait screen of the reference size, so the playfield shows
    // from the first frame; the layout places it for the real screen when the song is set up.
    r->transform().localPosition = {LaneOffset(lane) / kPixelsPerUnit,
                                    (kReceptorRowY - kReferenceHeight / 2) / kPixelsPerUnit, 0};
    r->transform().localScale = {kDefaultLayoutScale, kDefaultLayoutScale, kDefaultLayoutScale};
    spawner->receptorObjects[lane] = Ref<GameObject>(r->gameObject());
  }
  GameObject* removal = s.CreateObject("ArrowsLastPos");
  gm->arrowsLastPos = Ref<GameObject>(removal);

  // Judgement pop-up template.
  GameObject* popups = s.CreateObject("Popups");
  GameObject* popup = s.CreateObject("Compliment", &popups->transform);
  popup->transform.localPosition = {0, kPopupY, 0};
  popup->transform.localScale = {kDefaultLayoutScale, kDefaultLayoutScale, 1};
  auto* popupSprite = popup->AddComponent<SpriteRenderer>();
  popupSprite->sortingOrder = 20;
  auto* oc = popup->AddComponent<OutputCompliment>();
  oc->perfect = art::Judgement("perfect");
  oc->good = art::Judgement("good");
  oc->bad = art::Judgement("bad");
  popup->AddComponent<ComplimentPresentation>();
  popup->SetActive(false);
  gm->outputObj = Ref<GameObject>(popup);
  gm->outputSpriteRenderer = Ref<SpriteRenderer>(popupSprite);
  gm->oc = Ref<OutputCompliment>(oc);
  // A miss shows in the judgement's place.
  GameObject* miss = s.CreateObject("Miss", &popups->transform);
  miss->transform.localPosition = popup->transform.localPosition;
  miss->transform.localScale = popup->transform.localScale;
  auto* missSprite = miss->AddComponent<SpriteRenderer>();
  missSprite->sprite = art::Judgement("miss");
  missSprite->sortingOrder = 20;
  miss->SetActive(false);

  // Screen layer.
  GameObject* canvasObj = s.CreateObject("Canvas");
  canvasObj->AddComponent<RectTransform>();
  canvasObj->AddComponent<Canvas>();
  auto* ui = canvasObj->AddComponent<UiManager>();
  gm->uiManager = Ref<SongScreens>(ui);
  ui->game = Ref<GameManager>(gm);
  // The weeks' names for the results; content without the story's texts shows week numbers.
  if (Resources::Resolve(kStoryWeekTextsPath, {".json"}))
    ui->weekNames = Resources::Load<StoryWeekTexts>(kStoryWeekTextsPath)->weeksNames;
  canvasObj->AddComponent<QuickRetry>()->ui = Ref<UiManager>(ui);

  GameObject* panel = s.CreateObject("GamePlayPanel", &canvasObj->transform);
  Widget(*panel)->Stretch();
  ui->gamePlayPanel = Ref<GameObject>(panel);
  auto* shape = panel->AddComponent<PlayScreenShape>();

  // A plate under the bar and the title: notes come out from under it instead of crossing them.
  // The shape gives it its place.
  GameObject* plate = Picture(s, &panel->transform, "HeaderPlate", art::Panel(), {0.5f, 1}, {0, 0},
                              {kColumnWidth, kHeaderPlateHeight});
  plate->GetComponent<Image>()->type = Image::Type::Sliced;
  plate->GetComponent<Image>()->raycastTarget = false;
  shape->plate = Ref<RectTransform>(plate->GetComponent<RectTransform>());

  auto* hud = panel->AddComponent<PlayHud>();
  hud->game = Ref<GameManager>(gm);
  ui->hud = Ref<PlayHud>(hud);
  BuildHeader(s, *panel, ui, hud, shape);

  GameObject* failed = s.CreateObject("LoadFailed", &panel->transform);
  Widget(*failed)->At({0.5f, 0.5f}, {0, 0}, {500, 80});
  failed->AddComponent<Text>()->text = UiManager::kLoadFailedText;
  failed->SetActive(false);
  ui->loadFailedPanel = Ref<GameObject>(failed);

  BuildJudgementReadouts(s, *panel, ui, hud, shape);
  BuildErrorBar(s, *panel, hud);
  shape->errorBar = Ref<RectTransform>(hud->errorBar->GetComponent<RectTransform>());

  // Lane buttons: press runs the lane's press handler and then the receptor's hold check, release
  // the release handler.
  GameObject* buttons = s.CreateObject("LaneButtons", &panel->transform);
  Widget(*buttons)->Stretch();
  for (int lane = 0; lane < 4; ++lane) {
    GameObject* b = s.CreateObject(kLaneNames[lane], &buttons->transform);
    shape->receptorRow.push_back(Ref<RectTransform>(
        Widget(*b)->At({0.5f, 0}, {LaneOffset(lane), kReceptorRowY}, {88, 300})));
    auto* img = b->AddComponent<Image>();
    img->color = hud->capsuleColor;
    hud->capsules[lane] = Ref<Image>(img);
    b->AddComponent<Animator>()->controller = art::LaneButton(lane);
    b->AddComponent<ArrowController>();
    auto* button = b->AddComponent<Button>();
    button->releaseOnExit = true;
    button->focusable = false;  // a lane, not a control
    button->onPress.Add(Binding(input, &ArrowButtonController::PressLane, lane));
    button->onPress.Add(Binding(gm->Receptor(lane), &LaneReceptor::CheckIfNeedToHold));
    button->onRelease.Add(Binding(input, &ArrowButtonController::ReleaseLane, lane));
  }

  // Where the lanes go: the spawn row above the top edge, the receptor row near the bottom.
  GameObject* points = s.CreateObject("UiArrows", &canvasObj->transform);
  Widget(*points)->Stretch();
  for (int lane = 0; lane < 4; ++lane) {
    ui->spawnPoints[lane] =
        Ref<GameObject>(UiPoint(s, &points->transform, std::string(kLaneNames[lane]) + "Spawn",
                                {0.5f, 0}, LaneOffset(lane), kSpawnRowY));
    ui->receptorPoints[lane] =
        Ref<GameObject>(UiPoint(s, &points->transform, std::string(kLaneNames[lane]) + "Receptor",
                                {0.5f, 0}, LaneOffset(lane), kReceptorRowY));
    shape->spawnRow.push_back(
        Ref<RectTransform>(ui->spawnPoints[lane]->GetComponent<RectTransform>()));
    shape->receptorRow.push_back(
        Ref<RectTransform>(ui->receptorPoints[lane]->GetComponent<RectTransform>()));
  }

  BuildScreens(s, *canvasObj, ui, gm->choice);
  shape->pause = Ref<RectTransform>(
      panel->transform.Find("PauseButton")->gameObject()->GetComponent<RectTransform>());
  hud->miss = Ref<GameObject>(miss);
  for (int lane = 0; lane < 4; ++lane) {
    Transform& r = gm->Receptor(lane)->transform();
    hud->glows[lane] =
        Ref<SpriteRenderer>(r.Find("Glow")->gameObject()->GetComponent<SpriteRenderer>());
    hud->bursts[lane] =
        Ref<SpriteRenderer>(r.Find("Juicy")->gameObject()->GetComponent<SpriteRenderer>());
  }
  for (GameObject* panel : {ui->winPanel.get(), ui->losePanel.get()}) {
    auto* clear = panel->AddComponent<ClearStageWhenShown>();
    clear->hide = {Ref<GameObject>(notes), Ref<GameObject>(popups)};
  }
}

}  // namespace

void RegisterGameplay() {
  RegisterContentLoaders();
  RegisterStoryWeekTexts();
  RegisterStageTemplates();
  SceneManager::Register(kGameplaySceneName, BuildGameplay);
}

}  // namespace arrowsong
