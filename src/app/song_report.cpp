#include "app/song_report.hpp"

#include "content/progress_store.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong {
namespace {

nlohmann::json& Reports() {
  static nlohmann::json songs = nlohmann::json::array();
  return songs;
}

void Record(GameManager& gm, bool won) {
  const bool freePlay = Prefs::GetString(keys::kGameMode) == modes::kFreePlay;
  const ArrowSpawner* spawner = gm.arrowSpawner.get();
  const auto* ui = dynamic_cast<const UiManager*>(gm.uiManager.get());
  nlohmann::json song = {
      {"mode", freePlay ? modes::kFreePlay : modes::kStoryMode},
      {"week", gm.actualWeekIndex},
      {"diff", Prefs::GetInt(keys::kDiff)},
      {"songIndex", freePlay ? Prefs::GetInt(keys::kFreePlaySong) : GameManager::actualSong},
      {"title", gm.title()},
      {"result", won ? "win" : "lose"},
      {"score", ui && ui->slider ? ui->slider->value : gm.score},
      {"totalArrows", gm.totalArrows},
      {"totalClicked", gm.totalClicked},
      {"totalMissed", gm.totalMissed},
      {"perfectShot", gm.perfectShot},
      {"goodShot", gm.goodShot},
      {"badShot", gm.badShot},
      // Notes that went by unstruck; totalMissed holds them and the presses that found no note.
      {"missedNotes", gm.missedNotes},
      {"maxCombo", gm.maxCombo},
      {"points", gm.points()},
      {"accuracy", gm.accuracyPercent()},
      {"grade", gm.grade()},
      {"holdsKept", gm.holdsKept},
      {"holdsDropped", gm.holdsDropped},
      {"notesCreated", spawner ? spawner->notesCreated : 0},
      {"cuesPlayed", spawner ? spawner->cuesPlayed : 0},
      {"songSeconds", gm.songSeconds()},
      // Judged presses and their errors against their notes' times.
      {"timedNotes", gm.timedNotes()},
      {"timingMeanAbsMs", gm.timingMeanAbsMs()},
      {"timingMaxAbsMs", gm.timingMaxAbsMs()},
      // Filled in by the results panel once it opens and when its claim pays.
      {"panel", "none"},
      {"coinsPaid", 0},
      {"claimed", false},
  };
  // Each judged press beside the figures above: its lane, its note's time and its error.
  nlohmann::json notes = nlohmann::json::array();
  for (const GameManager::JudgedNote& n : gm.judgedNotes)
    notes.push_back({{"lane", n.lane},
                     {"chartTime", n.chartTime},
                     {"errorMs", n.errorSeconds * 1000},
                     {"judgement", n.judgement}});
  song["notes"] = std::move(notes);
  Reports().push_back(std::move(song));
}

// A song that could not start is an end of its own: a run waiting for a song's end stops on it.
void RecordFailure(GameManager& gm, std::exception_ptr error) {
  std::string message = "unknown error";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {}
  const bool freePlay = Prefs::GetString(keys::kGameMode) == modes::kFreePlay;
  Reports().push_back({
      {"mode", freePlay ? modes::kFreePlay : modes::kStoryMode},
      {"week", freePlay ? gm.actualWeekIndex : Prefs::GetInt(keys::kWeek)},
      {"diff", Prefs::GetInt(keys::kDiff)},
      {"songIndex", freePlay ? Prefs::GetInt(keys::kFreePlaySong) : GameManager::actualSong},
      {"result", "error"},
      {"message", message},
  });
}

// The results panel belongs to the song decided last.
void RecordResult(const UiManager& ui) {
  if (Reports().empty()) return;
  nlohmann::json& song = Reports().back();
  song["panel"] = ui.resultPanel();
  song["coinsPaid"] = ui.coinsPaid();
  song["claimed"] = ui.claimDone();
}

}  // namespace

void InstallSongReport() {
  GameManager::songDecided = Record;
  GameManager::songFailedToStart = RecordFailure;
  UiManager::resultChanged = RecordResult;
}
nlohmann::json SongReports() { return Reports(); }
size_t SongReportCount() { return Reports().size(); }
size_t SongErrorCount() {
  size_t n = 0;
  for (const auto& song : Reports()) n += song.value("result", "") == "error";
  return n;
}
void ClearSongReports() { Reports() = nlohmann::json::array(); }

}  // namespace arrowsong
