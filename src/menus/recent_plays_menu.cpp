/*
 * Lists the newest stored replays and plays the one picked. Refresh reads the replays folder into
 * shown_, which keeps the same order as the rows, so Watch can use a row's index directly. The
 * pick reaches the gameplay scene through HandSongChoice, which is called before the scene is
 * loaded.
 */
#include "menus/recent_plays_menu.hpp"

#include <cctype>
#include <cstdio>

#include "content/player_songs.hpp"
#include "content/song_choice.hpp"
#include "menus/menu_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {
namespace {

std::string Upper(std::string s) {
  // toupper is undefined for a negative char, which a byte of UTF-8 text can be, hence the cast to
  // unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string RecentPlaysMenu::TitleLine(const Replay& r) {
  std::string line = r.title + "  \u00b7  " + Upper(DifficultyName(r.diff)) + "  \u00b7  " +
                     ReplayRateText(r.rate);
  if (r.mods.mirror) line += "  \u00b7  MIRROR";
  if (r.mods.shuffle) line += "  \u00b7  SHUFFLE";
  return line;
}

std::string RecentPlaysMenu::DetailLine(const Replay& r) {
  char accuracy[32];
  // Two decimals: 97.456 shows as 97.46%.
  std::snprintf(accuracy, sizeof accuracy, "%.2f%%", r.tally.accuracyPercent);
  std::string line = ReplayDate(r.playedAt) + "   " + std::to_string(r.tally.points) + "   " +
                     accuracy + "   " + (r.won ? "WON" : "LOST");
  if (r.practice) line += "   PRACTICE";
  return line;
}

void RecentPlaysMenu::Start() { Refresh(); }

void RecentPlaysMenu::Refresh() {
  shown_.clear();
  const std::filesystem::path dir = CurrentReplaysDir();
  std::vector<std::string> damaged;
  std::vector<ReplayListing> all;
  // An empty path means there is nowhere to keep plays; the folder is then not read and the
  // message says so.
  if (!dir.empty()) all = ListReplays(dir, &damaged);
  for (ReplayListing& l : all) {
    if (shown_.size() >= rows.size()) break;
    // Moves the replay out but leaves its entry in `all`, so `all.empty()` below still tells
    // whether there were plays.
    shown_.push_back(std::make_shared<const Replay>(std::move(l.replay)));
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    GameObject* o = row.button ? row.button->gameObject() : nullptr;
    if (!o) continue;
    // Rows beyond the plays are hidden: with 3 plays, row 3 onwards goes inactive.
    o->SetActive(i < shown_.size());
    if (i >= shown_.size()) continue;
    if (Text* t = row.title.get()) t->text = TitleLine(*shown_[i]);
    if (Text* t = row.detail.get()) t->text = DetailLine(*shown_[i]);
  }
  std::string text;
  if (dir.empty())
    text = kNoStore;
  else if (all.empty())
    text = kNoPlays;
  if (!damaged.empty()) {
    // The reasons go to the log; the screen gives only the count, after the notice above if there
    // is one.
    for (const std::string& why : damaged) Debug::LogWarning("replay skipped: " + why);
    text += (text.empty() ? "" : " ") + std::to_string(damaged.size()) +
            (damaged.size() == 1 ? " file could not be read." : " files could not be read.");
  }
  if (Text* m = message.get()) m->text = text;
}

void RecentPlaysMenu::Watch(int index) {
  // shown_ can be shorter than rows, so the index is checked against the plays, not the rows.
  if (index < 0 || static_cast<size_t>(index) >= shown_.size()) return;
  PlayClick(clickAudio);
  HandSongChoice(SongChoice::Watching(shown_[static_cast<size_t>(index)]));
  SceneManager::LoadScene(kGameplayScene);
}

void RecentPlaysMenu::Back() {
  PlayClick(clickAudio);
  SceneManager::LoadScene(kFreePlayModeScene);
}

}  // namespace arrowsong
