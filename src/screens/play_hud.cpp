#include "screens/play_hud.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "art/art.hpp"
#include "content/play_rate.hpp"
#include "content/settings.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/lane_receptor.hpp"
#include "gameplay/output_compliment.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/input.hpp"
#include "platform/core/time.hpp"
#include "screens/result_figures.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong {
namespace {

constexpr double kMsPerSecond = 1000;
// A burst is drawn bigger the better the hit.
constexpr float kBurstScale[] = {1.3f, 1.0f, 0.75f};

}  // namespace

JudgementStack JudgementStack::For(float receptorY, float spawnY, float noteSize,
                                   float wordHeight) {
  JudgementStack s{};
  // A note's centre reaches this high inside the kept share of its fall; its top edge half a note
  // higher.
  s.clearTop = receptorY + kClearShare * (spawnY - receptorY) + noteSize / 2;
  s.timingY = s.clearTop + kGap + kTimingHeight / 2;
  s.wordY = s.timingY + kTimingHeight / 2 + wordHeight / 2;
  s.comboY = s.wordY + wordHeight / 2 + kComboHeight / 2;
  return s;
}

float HitErrorScale::Place(double errorSeconds) {
  return static_cast<float>(std::clamp(errorSeconds * kMsPerSecond / kRangeMs, -1.0, 1.0));
}

void PlayHud::Start() {
  if (GameManager* gm = game.get(); gm && difficulty) {
    static constexpr const char* kWords[] = {"NORMAL", "EASY", "HARD"};
    static constexpr Color kColors[] = {Color::Rgb(0xffd84a), Color::Rgb(0x6cf06c),
                                        Color::Rgb(0xff6a6a)};
    const size_t d =
        gm->choice.diff >= 0 && gm->choice.diff < 3 ? static_cast<size_t>(gm->choice.diff) : 0;
    difficulty->text = kWords[d];
    if (gm->choice.options.rate != 1.0)
      difficulty->text += " " + play_rate::Label(gm->choice.options.rate);
    difficulty->color = kColors[d];
  }
  if (errorBar) errorBar->SetActive(settings::Get(settings::Id::HitErrorBar) != 0);
  ShowCapsules(Input::PlayingByTouch() || Input::way() == Input::Way::Mouse);
  PlaceJudgement();
}

void PlayHud::Update() {
  GameManager* gm = game.get();
  if (!gm) return;
  const Scorer& scorer = gm->scorer();
  const float dt = Time::deltaTime;

  // The score counts up to the points earned, from where it stood when they last changed, in a
  // fixed time; a frame never shows more than was earned.
  const int target = scorer.points();
  if (target != countTo_) {
    countFrom_ = shownScore_;
    countTo_ = target;
    countedFor_ = 0;
  }
  countedFor_ += dt;
  const double t = std::min(1.0f, countedFor_ / kScoreCatchUpSeconds);
  shownScoreExact_ = countFrom_ + (countTo_ - countFrom_) * t;
  shownScore_ = static_cast<int>(shownScoreExact_);
  if (score) score->text = ScoreText(shownScore_);
  // Nothing judged yet is nothing lost yet.
  const bool judgedAny = scorer.perfectShot + scorer.goodShot + scorer.badShot + scorer.totalMissed;
  if (accuracy) accuracy->text = FormatPercent(judgedAny ? scorer.accuracyPercent() : 100.0);

  if (progress) {
    const AudioSource* track = gm->clock().DecidingTrack();
    const double length = track && track->clip ? track->clip->length() : 0;
    const double t = gm->flow().started ? gm->clock().songTime() : 0;
    progress->fillAmount = length > 0 ? static_cast<float>(std::clamp(t / length, 0.0, 1.0)) : 0.0f;
  }

  // Every miss counted (a note let pass, or a press on an empty lane without ghost tapping).
  if (scorer.totalMissed > seenMisses_) ShowMiss();
  seenMisses_ = scorer.totalMissed;
  if (missLeft_ > 0 && (missLeft_ -= dt) <= 0 && miss) miss->SetActive(false);

  for (size_t lane = 0; lane < glows.size(); ++lane) {
    SpriteRenderer* glow = glows[lane].get();
    if (!glow) continue;
    glowLeft_[lane] = std::max(0.0f, glowLeft_[lane] - dt);
    glow->color.a = glowLeft_[lane] / kGlowSeconds;
    glow->SetEnabled(glowLeft_[lane] > 0);
  }

  const bool byTouch = Input::PlayingByTouch() || Input::way() == Input::Way::Mouse;
  if (byTouch != capsulesShown_) ShowCapsules(byTouch);
  PlaceJudgement();
  DrawErrorBar();
}

void PlayHud::Judged(const Judgement& j) {
  if (miss && miss->activeSelf()) miss->SetActive(false);
  missLeft_ = 0;
  if (j.lane >= 0 && j.lane < 4) {
    const size_t lane = static_cast<size_t>(j.lane);
    const Color c = art::JudgementColor(static_cast<int>(j.rank()));
    if (SpriteRenderer* glow = glows[lane].get()) {
      glow->color = c;
      glow->SetEnabled(true);
      glowLeft_[lane] = kGlowSeconds;
    }
    if (SpriteRenderer* burst = bursts[lane].get()) {
      // Lighter than the row's colour, so the sparks stay bright.
      burst->color = {0.5f + c.r / 2, 0.5f + c.g / 2, 0.5f + c.b / 2, 1};
      const float s = kBurstScale[std::min<size_t>(j.rank(), 2)];
      burst->transform().localScale = {s, s, 1};
    }
  }
  recent_.push_back(j);
  if (recent_.size() > static_cast<size_t>(HitErrorScale::kTicks)) recent_.erase(recent_.begin());
}

void PlayHud::ShowMiss() {
  if (!miss) return;
  // The miss takes the judgement's place: a word still showing goes.
  if (Transform* popups = miss->transform.parent())
    for (Transform* t : popups->children())
      if (t->gameObject()->activeSelf())
        if (auto* popup = t->gameObject()->GetComponent<OutputCompliment>())
          popup->HideCompliment();
  miss->SetActive(true);
  missLeft_ = kMissSeconds;
}

// The pop-ups are drawn on the stage; they stand where the screen layer's point is, at the lanes'
// scale.
void PlayHud::PlaceJudgement() {
  GameManager* gm = game.get();
  Camera* cam = Camera::main();
  if (!gm || !cam || !judgementPoint) return;
  const Vec3 p = cam->ScreenToWorldPoint(judgementPoint->transform.position());
  const LaneReceptor* receptor = gm->Receptor(0);
  const float scale = receptor ? std::abs(receptor->transform().lossyScale().x) : 1;
  for (GameObject* o : {gm->outputObj.get(), miss.get()}) {
    if (!o) continue;
    o->transform.SetPosition({p.x, p.y, o->transform.position().z});
    o->transform.localScale = {scale, scale, 1};
  }
}

void PlayHud::DrawErrorBar() {
  if (!errorBar || !errorBar->activeSelf()) return;
  const size_t n = recent_.size();
  for (size_t i = 0; i < ticks.size(); ++i) {
    Image* tick = ticks[i].get();
    if (!tick) continue;
    if (i >= n) {
      tick->gameObject()->SetActive(false);
      continue;
    }
    // The newest press is the last; older ones fade.
    const Judgement& j = recent_[n - 1 - i];
    auto* rt = tick->GetComponent<RectTransform>();
    rt->anchoredPosition.x = HitErrorScale::Place(j.errorSeconds) * errorBarHalfWidth;
    tick->transform().localPosition.x = rt->anchoredPosition.x;
    Color c = i == 0 ? Color::White() : art::JudgementColor(static_cast<int>(j.rank()));
    c.a = 1.0f - 0.8f * static_cast<float>(i) / HitErrorScale::kTicks;
    tick->color = c;
    tick->gameObject()->SetActive(true);
  }
}

void PlayHud::ShowCapsules(bool shown) {
  capsulesShown_ = shown;
  for (const Ref<Image>& capsule : capsules)
    if (Image* img = capsule.get()) img->color = shown ? capsuleColor : Color{1, 1, 1, 0};
}

}  // namespace arrowsong
