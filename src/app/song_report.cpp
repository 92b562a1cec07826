#include "app/song_report.hpp"

#include <cctype>
#include <string>

#include "content/progress_store.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong {
namespace {

// A judgement as the report has always written it: its word in capitals.
std::string UpperWord(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

nlohmann::json& Reports() {
  static nlohmann::json songs = nlohmann::json::array();
  return songs;
}

void Record(GameManager& gm, bool won) {
  const bool freePlay = gm.choice.freePlay();
  const ArrowSpawner* spawner = gm.arrowSpawner.get();
  const auto* ui = dynamic_cast<const UiManager*>(gm.uiManager.get());
  const Scorer& score = gm.scorer();
  nlohmann::json song = {
      {"mode", freePlay ? modes::kFreePlay : modes::kStoryMode},
      {"week", gm.actualWeekIndex},
      {"diff", gm.choice.diff},
      {"songIndex", gm.choice.song},
      {"title", gm.title()},
      {"rate", gm.choice.options.rate},
      {"result", won ? "win" : "lose"},
      {"score", ui && ui->slider ? ui->slider->value : score.bar},
      {"totalArrows", score.totalArrows},
      {"totalClicked", score.totalClicked},
      {"totalMissed", score.totalMissed},
      {"perfectShot", score.perfectShot},
      {"goodShot", score.goodShot},
      {"badShot", score.badShot},
      // Notes that went by unstruck; totalMissed holds them and the presses that found no note.
      {"missedNotes", score.missedNotes},
      {"maxCombo", score.maxCombo},
      {"points", score.points()},
      {"accuracy", score.accuracyPercent()},
      {"grade", score.grade()},
      {"holdsKept", score.holdsKept},
      {"holdsDropped", score.holdsDropped},
      {"notesCreated", spawner ? spawner->notesCreated : 0},
      {"cuesPlayed", spawner ? spawner->cuesPlayed : 0},
      {"songSeconds", gm.flow().seconds()},
      // Judged presses and their errors against their notes' times.
      {"timedNotes", score.timedNotes()},
      {"timingMeanAbsMs", score.timingMeanAbsMs()},
      {"timingMaxAbsMs", score.timingMaxAbsMs()},
      // Filled in by the results panel once it opens and when its claim pays.
      {"panel", "none"},
      {"coinsPaid", 0},
      {"claimed", false},
      // The play's replay in the replays folder ("" when none was stored), or the one watched.
      {"replay", gm.lastReplayFile().filename().string()},
      {"watching", gm.watching()},
  };
  // Each judged press beside the figures above: its lane, its note's time and its error.
  nlohmann::json notes = nlohmann::json::array();
  for (const Judgement& n : score.judgedNotes)
    notes.push_back({{"lane", n.lane},
                     {"chartTime", n.noteTime},
                     {"errorMs", n.errorSeconds * 1000},
                     {"judgement", UpperWord(n.row->word)}});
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
  const bool freePlay = gm.choice.freePlay();
  Reports().push_back({
      {"mode", freePlay ? modes::kFreePlay : modes::kStoryMode},
      {"week", freePlay ? gm.actualWeekIndex : gm.choice.week},
      {"diff", gm.choice.diff},
      {"songIndex", gm.choice.song},
      {"rate", gm.choice.options.rate},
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
