/*
 * Sets up a practice of one song: where to start, what to loop, how fast, and whether it can be
 * failed. `choice` must be filled before Start runs, because Start reads the chart it names and
 * clamps the cursor to that chart's length. ReadChart supplies songSeconds_ and bins_, which
 * scrubbing and drawing depend on. The handlers change `choice` and cursor_, then Refresh redraws
 * the labels and the picture from them. StartPractice hands the finished choice to the gameplay
 * scene, but only when the chart could be read.
 */
#include "menus/practice_menu.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "art/art.hpp"
#include "content/chart.hpp"
#include "content/content_assets.hpp"
#include "content/game_sounds.hpp"
#include "content/play_rate.hpp"
#include "content/player_songs.hpp"
#include "content/resource_paths.hpp"
#include "content/song_reader.hpp"
#include "menus/loading.hpp"
#include "menus/menu_manager.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

// The rate `steps` steps on from `rate`, held in the range; by whole percents, so steps never
// gather rounding.
double RateStepsOn(double rate, int steps) {
  const int percent = play_rate::NearestPercent(rate) + steps * play_rate::kStepPercent;
  return play_rate::FromPercent(
      std::clamp(percent, play_rate::kMinPercent, play_rate::kMaxPercent));
}

// Tenths of a second: what the screen shows and steps by.
double Tenths(double seconds) { return std::round(seconds * 10) / 10; }

}  // namespace

void PracticeMenu::Start() {
  PlayOptions& o = choice.options;
  o.practice = true;
  // Written as a negation so that NaN gets the default too, along with zero and negative values.
  if (!(o.leadInSeconds > 0)) o.leadInSeconds = kDefaultLeadIn;
  // Zero steps still rounds to a whole percent and clamps, so a rate handed in from elsewhere
  // starts within the range.
  o.rate = RateStepsOn(o.rate, 0);
  if (choice.playerSong()) {
    const PlayerSong song = ReadPlayerSong(PlayerSongsFolder() / choice.playerFolder);
    for (int d = 0; d < 3; ++d) has_[static_cast<size_t>(d)] = song.has(d);
    // Must come before ReadChart: ChartText throws for a difficulty the song lacks. A built-in
    // song skips this and keeps has_ all true.
    choice.diff = song.Nearest(choice.diff);
  }
  readable_ = ReadChart();
  // Needs the length that ReadChart has just set.
  cursor_ = std::clamp(o.SectionStart(), 0.0, songSeconds_);
  Refresh();
}

// Reads a player's song from its folder afresh on each call, so a chart removed or changed since
// the menu opened is noticed. Failures are thrown, and ReadChart turns them into the message on
// screen.
std::string PracticeMenu::ChartText() const {
  if (choice.playerSong()) {
    const PlayerSong song = ReadPlayerSong(PlayerSongsFolder() / choice.playerFolder);
    if (!song.has(choice.diff)) throw std::runtime_error("no chart at this difficulty");
    std::ifstream in(song.dir / song.charts.at(static_cast<size_t>(choice.diff)), std::ios::binary);
    if (!in) throw std::runtime_error("the chart cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const auto all = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
  return FreePlayChart(*all, choice.song, choice.week, choice.diff).get()->text;
}

// Collects the player's notes first and bins them afterwards, since a bin depends on the full
// length. Entries hold milliseconds: a last note at 12000 with a hold of 500 ends at 12.5 s, and
// the tail makes the song 13.5 s long. That note then falls in bin 85, from 12 / 13.5 * 96 = 85.3.
bool PracticeMenu::ReadChart() {
  bins_.assign(kDensityBins, 0);
  songSeconds_ = 0;
  std::vector<double> notes;
  try {
    // Qualified because the member of the same name hides the free function.
    const Root root = arrowsong::ReadChart(ChartText());
    RequirePlayable(root.song);
    if (title) title->text = ChartTitle(root.song);
    for (const ChartSection& section : ChartSections(root.song)) {
      if (!IsPlayerSection(section)) continue;
      for (const auto& e : SectionEntries(section)) {
        const double t = e.at(0) * 0.001, hold = std::max(0.0, e.at(2) * 0.001);
        notes.push_back(t);
        songSeconds_ = std::max(songSeconds_, t + hold);
      }
    }
  } catch (const std::exception& e) {
    Debug::LogWarning(std::string("the chart to practise cannot be read: ") + e.what());
    if (message) message->text = kUnreadable;
    return false;
  }
  songSeconds_ += kTailSeconds;
  for (double t : notes) {
    // The clamp puts a note with a negative time in the first bin, as casting a negative value to
    // size_t is undefined. The min below keeps a fraction of exactly 1 inside the last bin.
    const auto b = static_cast<size_t>(std::clamp(t / songSeconds_, 0.0, 1.0) * kDensityBins);
    ++bins_[std::min(b, bins_.size() - 1)];
  }
  if (message) message->text.clear();
  return true;
}

void PracticeMenu::Refresh() {
  const PlayOptions& o = choice.options;
  if (density) density->sprite = art::NoteDensity(bins_, songSeconds_, cursor_, o.loopA, o.loopB);
  // With a loop the play starts at A wherever the scrubber stands (it marks where B goes).
  if (startText)
    startText->text = o.looping()
                          ? "START AT A " + ClockText(o.loopA) + "  \u00b7  AT " +
                                ClockText(cursor_) + " / " + ClockText(songSeconds_)
                          : "START  " + ClockText(cursor_) + " / " + ClockText(songSeconds_);
  if (loopText)
    loopText->text = o.looping()
                         ? "LOOP  A " + ClockText(o.loopA) + "  \u2013  B " + ClockText(o.loopB)
                         : std::string(kNoLoopText);
  if (leadInText)
    leadInText->text = "LEAD-IN " + std::to_string(std::lround(o.leadInSeconds)) + " s";
  if (noFailText) noFailText->text = o.noFail ? "NO-FAIL ON" : "NO-FAIL OFF";
  if (rateText) rateText->text = play_rate::Label(o.rate);
  for (int d = 0; d < 3; ++d)
    if (Button* b = difficulties[static_cast<size_t>(d)].get()) {
      b->gameObject()->SetActive(has_[static_cast<size_t>(d)]);
      if (auto* face = b->GetComponent<Image>())
        face->color = d == choice.diff ? Color::Rgb(0x2e9d4f) : Color::Rgb(0x4a4670);
    }
}

// Follows the pointer only between ScrubPress and ScrubRelease. A pointer dragged past either edge
// gives a fraction outside 0..1, which ScrubTo clamps.
void PracticeMenu::Update() {
  if (!scrubbing_ || !scrubber) return;
  const Rect r = scrubber->GetComponent<RectTransform>()->ScreenRect();
  if (r.width <= 0) return;
  ScrubTo((Input::mousePosition().x - r.x) / r.width);
}

// Updates at once, so a press moves the start without waiting for the next frame.
void PracticeMenu::ScrubPress() {
  scrubbing_ = true;
  Update();
}

// Takes the last pointer position while scrubbing_ is still set; cleared first, Update would
// return early.
void PracticeMenu::ScrubRelease() {
  Update();
  scrubbing_ = false;
}

void PracticeMenu::ScrubTo(double fraction) {
  const double at = Tenths(std::clamp(fraction, 0.0, 1.0) * songSeconds_);
  // Positions are whole tenths, so a drag too small to change the tenth costs no redraw while
  // there is no loop.
  if (at == cursor_ && !choice.options.looping()) return;
  cursor_ = at;
  // A start picked outside the loop is a start of its own: the loop gives way.
  PlayOptions& o = choice.options;
  // A belongs to the loop and B does not: with A at 10 and B at 20, picking 19.9 keeps the loop
  // and picking 20 clears it. cursor_ is set beforehand because ClearLoop copies it into
  // startSeconds.
  if (o.looping() && (cursor_ < o.loopA || cursor_ >= o.loopB)) ClearLoop();
  o.startSeconds = cursor_;
  Refresh();
}

// Takes tenths of a second, so 10 moves one second on. Going through ScrubTo applies the same
// clamping and loop rules as a drag; the guard avoids dividing by zero.
void PracticeMenu::Nudge(int tenths) {
  if (songSeconds_ <= 0) return;
  ScrubTo((cursor_ + tenths / 10.0) / songSeconds_);
}

// With A set at 12, a B of 12.5 is dropped and a B of 13 stays.
void PracticeMenu::SetA() {
  PlayOptions& o = choice.options;
  o.loopA = cursor_;
  o.startSeconds = cursor_;
  // A B that no longer lies a loop's length after A is dropped: the next SET B gives one.
  if (o.loopB < o.loopA + kMinLoopSeconds) o.loopB = 0;
  Refresh();
}

void PracticeMenu::SetB() {
  PlayOptions& o = choice.options;
  if (cursor_ < o.loopA + kMinLoopSeconds) {
    if (message) message->text = "B must come at least 1 s after A";
    return;
  }
  o.loopB = cursor_;
  if (message) message->text.clear();
  // The practice starts at A; the scrubber shows it there.
  cursor_ = o.loopA;
  Refresh();
}

void PracticeMenu::ClearLoop() {
  PlayOptions& o = choice.options;
  o.loopA = o.loopB = 0;
  o.startSeconds = cursor_;
  Refresh();
}

// Goes 1, 2, 3, 4 and back to 1; a value not in the list also goes to 1. Comparing doubles exactly
// works because the offered values are whole numbers.
void PracticeMenu::NextLeadIn() {
  PlayOptions& o = choice.options;
  auto it = std::find(kLeadIns.begin(), kLeadIns.end(), o.leadInSeconds);
  o.leadInSeconds = it == kLeadIns.end() || it + 1 == kLeadIns.end() ? kLeadIns.front() : *(it + 1);
  Refresh();
}

void PracticeMenu::ToggleNoFail() {
  choice.options.noFail = !choice.options.noFail;
  Refresh();
}

void PracticeMenu::Slower() {
  choice.options.rate = RateStepsOn(choice.options.rate, -1);
  Refresh();
}

void PracticeMenu::Faster() {
  choice.options.rate = RateStepsOn(choice.options.rate, 1);
  Refresh();
}

void PracticeMenu::ChooseDifficulty(int diff) {
  // The range tests come first because they guard the has_ lookup.
  if (diff < 0 || diff > 2 || !has_[static_cast<size_t>(diff)] || diff == choice.diff) return;
  choice.diff = diff;
  // Another chart has other notes and may be shorter: the section is kept where it still fits.
  readable_ = ReadChart();
  PlayOptions& o = choice.options;
  // A loop that runs past the new end is dropped whole, not trimmed: 50 to 70 goes when the new
  // chart lasts 65 s.
  if (o.loopB > songSeconds_) o.loopA = o.loopB = 0;
  cursor_ = std::clamp(o.SectionStart(), 0.0, songSeconds_);
  o.startSeconds = std::min(o.startSeconds, songSeconds_);
  Refresh();
}

void PracticeMenu::StartPractice() {
  if (starting_ || !readable_) return;
  // Stays set for the rest of this menu's life, so a second press cannot queue another scene load.
  starting_ = true;
  PlaySound(GameSound::Click);
  if (GameObject* panel = loadingPnl.get()) panel->SetActive(true);
  PaintStageAhead(gameObject(), choice.week);
  StartRoutine(waitThenLoadScene());
}

Routine PracticeMenu::waitThenLoadScene() {
  co_await Wait::Seconds(kLoadDelaySeconds);
  // Handed over after the wait, so the choice is taken as it stands when the scene changes.
  HandSongChoice(choice);
  SceneManager::LoadScene(kGameplayScene);
}

void PracticeMenu::BackButton() { SceneManager::LoadScene(kFreePlayModeScene); }

}  // namespace arrowsong
