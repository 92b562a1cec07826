/*
 * Lists, shows and judges again the recorded plays, and connects these commands to the command
 * line. Show and verify find their file the same way and turn an unreadable replay into a printed
 * line and exit code 2. Verify then sets up the global asset root, content loaders and songs
 * folder, which must happen before the chart is loaded, and compares a fresh tally with the
 * recorded one. The commands are registered before parsing, and the returned function runs the
 * chosen one afterwards.
 */
#include "app/replay_commands.hpp"

#include <cmath>
#include <iostream>

#include "app/progress_commands.hpp"
#include "app/script.hpp"
#include "content/chart.hpp"
#include "content/content_assets.hpp"
#include "content/player_songs.hpp"
#include "content/replay.hpp"
#include "content/resource_paths.hpp"
#include "content/song_reader.hpp"
#include "gameplay/replay_judge.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong {
namespace fs = std::filesystem;
namespace {

// kDiffers also covers a chart that cannot be loaded, while kUnreadable is kept for the replay
// file itself.
constexpr int kDiffers = 1, kUnreadable = 2;

// Titles and error texts can come from files, so the line is escaped first and its ending newline
// added after.
void Say(std::ostream& out, const std::string& line) { out << EscapeBytes(line) << "\n"; }

// A path as given, or a name in the replays folder.
fs::path Locate(const fs::path& dataDir, const std::string& file) {
  const fs::path given(file);
  std::error_code ec;
  // An existing path wins over the replays folder, and a path with a directory part is kept even
  // when missing, so the error names what was typed. A bare `a` that is not in the working
  // directory becomes `a` in the replays folder.
  if (fs::exists(given, ec) || given.has_parent_path()) return given;
  return ReplaysDir(dataDir) / given;
}

// The replay, or nothing once what is wrong with the file has been said.
std::optional<Replay> ReadOrSay(const fs::path& path, std::ostream& out) {
  try {
    return ReadReplayFile(path);
  } catch (const ReplayError& e) {
    // Only ReplayError is handled here; any other exception passes on to the caller.
    Say(out, e.what());
    return std::nullopt;
  }
}

std::string ModeName(const Replay& r) {
  // Any mode other than story and free play is named "my songs".
  std::string mode = r.mode == Replay::Mode::Story      ? "story"
                     : r.mode == Replay::Mode::FreePlay ? "free play"
                                                        : "my songs";
  if (r.practice) mode += " (practice)";
  return mode;
}

std::string ModsText(const LaneMods& m) {
  std::string out;
  if (m.mirror) out = "mirror";
  // Mirror with shuffle seed 7 gives "mirror, shuffle (seed 7)", and neither gives "none". The
  // seed is shown only with shuffle on.
  if (m.shuffle)
    out += (out.empty() ? "" : ", ") + std::string("shuffle (seed ") +
           std::to_string(m.shuffleSeed) + ")";
  return out.empty() ? "none" : out;
}

std::string TallyText(const ReplayTally& t) {
  return "Perfect " + std::to_string(t.perfect) + ", Good " + std::to_string(t.good) + ", Bad " +
         std::to_string(t.bad) + ", Miss " + std::to_string(t.miss) + ", max combo " +
         std::to_string(t.maxCombo) + ", score " + std::to_string(t.points) + ", accuracy " +
         FormatPercent(t.accuracyPercent);
}

}  // namespace

// Each mode finds the chart by different fields: story by week, difficulty and song index, free
// play by card index, week and difficulty, player songs by folder and difficulty. Numbers out of
// range throw instead of indexing, since they come from the replay and the content may have
// changed.
std::shared_ptr<const Song> ReplayChart(const Replay& r) {
  std::shared_ptr<const TextAsset> chart;
  switch (r.mode) {
    case Replay::Mode::Story: {
      const auto week = Resources::Load<Week>(paths::WeekAsset(r.week));
      if (!week) throw std::runtime_error("week " + std::to_string(r.week) + " is not in the game");
      const std::vector<ChartAsset>& charts = WeekCharts(*week, r.diff);
      // With three charts, songs 0 to 2 pass. The sign is tested before the cast to the unsigned
      // size type.
      if (r.song < 0 || static_cast<size_t>(r.song) >= charts.size())
        throw std::runtime_error("week " + std::to_string(r.week) + " has no song " +
                                 std::to_string(r.song));
      chart = charts[static_cast<size_t>(r.song)].get();
      break;
    }
    case Replay::Mode::FreePlay: {
      const auto all = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
      if (!all || r.song < 0 || static_cast<size_t>(r.song) >= all->listSongData.size())
        throw std::runtime_error("free play has no card " + std::to_string(r.song));
      chart = FreePlayChart(*all, r.song, r.week, r.diff).get();
      break;
    }
    case Replay::Mode::PlayerSong:
      chart = LoadPlayerSongForPlay(r.playerFolder, r.diff).chart;
      break;
  }
  // One test serves all the modes: whichever branch ran, a null chart ends here before its text is
  // read.
  if (!chart) throw std::runtime_error("the song's chart is missing");
  Root root = ReadChart(chart->text);
  // The song is moved out of the parsed root, so the result does not depend on the local root or
  // on the text asset.
  return std::make_shared<const Song>(std::move(root.song));
}

int ReplayListCommand(const fs::path& dataDir, std::ostream& out) {
  std::vector<std::string> damaged;
  const std::vector<ReplayListing> all = ListReplays(ReplaysDir(dataDir), &damaged);
  for (const ReplayListing& l : all) {
    const Replay& r = l.replay;
    Say(out, l.file.filename().string() + "  " + r.title + "  " + DifficultyName(r.diff) + "  " +
                 ReplayRateText(r.rate) + "  " + ReplayDate(r.playedAt) + "  " +
                 std::to_string(r.tally.points));
  }
  // A folder with nothing but damaged files does not count as empty; their lines follow instead.
  // Damaged files do not change the exit code.
  if (all.empty() && damaged.empty()) Say(out, "no replays in " + ReplaysDir(dataDir).string());
  for (const std::string& why : damaged) Say(out, "unreadable: " + why);
  return 0;
}

int ReplayShowCommand(const fs::path& dataDir, const std::string& file, std::ostream& out) {
  const fs::path path = Locate(dataDir, file);
  const std::optional<Replay> read = ReadOrSay(path, out);
  if (!read) return kUnreadable;
  const Replay& r = *read;
  int presses = 0;
  // The comparison adds 1 for a press and 0 otherwise. Everything else is reported as a release
  // below, so 10 events with 6 presses show 4 releases.
  for (const ReplayEvent& e : r.events) presses += e.kind == ReplayEvent::Kind::Press;
  std::error_code ec;
  // A failed size lookup does not fail the command; the size is then printed as 0.
  const auto bytes = fs::file_size(path, ec);
  Say(out, "file: " + path.string());
  Say(out, "song: " + r.title + (r.playerFolder.empty() ? "" : " (songs/" + r.playerFolder + ")"));
  Say(out, "mode: " + ModeName(r) + ", week " + std::to_string(r.week) + ", song " +
               std::to_string(r.song));
  Say(out, "difficulty: " + std::string(DifficultyName(r.diff)));
  Say(out, "rate: " + ReplayRateText(r.rate));
  Say(out, "played: " + ReplayDate(r.playedAt) + " UTC");
  Say(out, "result: " + std::string(r.won ? "won" : "lost"));
  Say(out, "judged: " + TallyText(r.tally));
  Say(out, "offsets: audio " + std::to_string(r.audioOffsetMs) + " ms, visual " +
               std::to_string(r.visualOffsetMs) + " ms, song " + std::to_string(r.songOffsetMs) +
               " ms");
  Say(out, "ghost tapping: " + std::string(r.ghostTapping ? "on" : "off"));
  Say(out, "mods: " + ModsText(r.mods));
  char hash[32];
  // Zero padding keeps the hash at 16 digits, so 0x2a prints as 000000000000002a and hashes line
  // up when compared by eye.
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(r.chartHash));
  Say(out, "chart: " + std::string(hash));
  Say(out, "presses: " + std::to_string(presses) + ", releases " +
               std::to_string(r.events.size() - static_cast<size_t>(presses)) + ", " +
               std::to_string(ec ? 0 : bytes) + " bytes");
  return 0;
}

int ReplayVerifyCommand(const fs::path& dataDir, const fs::path& assets, const std::string& file,
                        std::ostream& out) {
  const fs::path path = Locate(dataDir, file);
  const std::optional<Replay> read = ReadOrSay(path, out);
  if (!read) return kUnreadable;
  const Replay& r = *read;
  // These three calls change global state that ReplayChart relies on, so they stay ahead of it. An
  // empty asset path means the default root is searched for.
  Resources::SetRoot(assets.empty() ? Resources::FindDefaultRoot() : assets);
  RegisterContentLoaders();
  SetPlayerSongsFolder(PlayerSongsFolderIn(dataDir));
  ReplayTally again;
  try {
    // The temporary shared pointer lives until the whole expression ends, so the song stays valid
    // through both calls. Any standard exception on the way, such as a missing week, counts as a
    // difference and gives 1.
    again = Rejudge(PlayedNotes(*ReplayChart(r), r), r);
  } catch (const std::exception& e) {
    Say(out, path.string() + ": " + e.what());
    return kDiffers;
  }
  if (again == r.tally) {
    Say(out, path.string() + ": ok: " + TallyText(again));
    return 0;
  }
  Say(out, path.string() + ": judged again, the play comes out differently");
  Say(out, "  recorded:     " + TallyText(r.tally));
  Say(out, "  judged again: " + TallyText(again));
  return kDiffers;
}

std::function<std::optional<int>()> AddReplayCommands(CLI::App& app, const fs::path& runDataDir,
                                                      const fs::path& runAssets) {
  struct Chosen {
    fs::path dataDir, assets;
    std::string file;
    CLI::App *list = nullptr, *show = nullptr, *verify = nullptr;
  };
  // CLI11 keeps references to these fields and writes to them while parsing. The returned function
  // shares ownership, so the caller must hold on to it until parsing is done.
  auto c = std::make_shared<Chosen>();
  auto* cmd = app.add_subcommand("replay", "The plays kept to be watched and judged again");
  // Exactly one of the three must follow `replay`; a bare `replay` is a parse error.
  cmd->require_subcommand(1);
  c->list = cmd->add_subcommand("list", "One line per replay, newest first");
  c->show = cmd->add_subcommand("show", "What a replay holds");
  c->verify = cmd->add_subcommand(
      "verify", "Judge a replay again; exit 1 on any difference or a chart changed since");
  // Both commands can share one file field because only one of them can be chosen in a run.
  for (CLI::App* sub : {c->show, c->verify})
    sub->add_option("FILE", c->file, "A replay file, or its name in the replays folder")
        ->required();
  AddDataDirOption({c->list, c->show, c->verify}, c->dataDir);
  c->verify->add_option("--assets", c->assets, "Asset root")->check(CLI::ExistingDirectory);
  // The run-wide paths are captured by reference, so values parsed after this point are seen when
  // the function is called. They must outlive it.
  return [c, &runDataDir, &runAssets]() -> std::optional<int> {
    const fs::path dir = CommandDataDir(c->dataDir, runDataDir);
    // A CLI11 subcommand tests true once it has been parsed.
    if (*c->list) return ReplayListCommand(dir, std::cout);
    if (*c->show) return ReplayShowCommand(dir, c->file, std::cout);
    if (*c->verify)
      return ReplayVerifyCommand(dir, c->assets.empty() ? runAssets : c->assets, c->file,
                                 std::cout);
    // No value tells the caller that no replay command was given, which differs from a command
    // that returned 0.
    return std::nullopt;
  };
}

}  // namespace arrowsong
