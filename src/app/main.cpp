// arrowsong: the game, its headless runner and the tools for players and modders.

#include <CLI/CLI.hpp>
#include <cstdio>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/ad_script.hpp"
#include "app/autoplay.hpp"
#include "app/chart_commands.hpp"
#include "app/content_commands.hpp"
#include "app/harness.hpp"
#include "app/progress_commands.hpp"
#include "app/replay_commands.hpp"
#include "app/run.hpp"
#include "app/settings_commands.hpp"
#include "app/songs_commands.hpp"
#include "app/store_notice.hpp"
#include "app/window_run.hpp"
#include "content/play_rate.hpp"
#include "content/replay.hpp"
#include "content/song_choice.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "scenes/gameplay_scene.hpp"
#include "screens/ui_manager.hpp"

namespace {

constexpr const char* kVersion = ARROWSONG_VERSION;

// Splits at the first '=', so "name=a=b" stores "a=b" under "name", and "name=" stores an empty
// value. An empty key or a missing '=' throws a CLI11 parse error, which is why main calls this
// inside its try block.
std::pair<std::string, std::string> SplitSet(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw CLI::ValidationError("--set", "expected KEY=VALUE, got \"" + text + "\"");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

}  // namespace

// Declares the options and subcommands, parses the command line, then runs at most one tool
// command and returns its status. Only when no subcommand was given does it go on to set up and
// start the game. Status 2 means the command line or the replay to watch was refused, which keeps
// it apart from the 1 a chart command gives for a bad chart.
int main(int argc, char** argv) {
  using namespace arrowsong;
  // A file-size limit must end in a reported write error, not a silent death.
  std::signal(SIGXFSZ, SIG_IGN);
  InstallStopSignals();
  CLI::App app{
      "Arrowsong: a four-lane rhythm game.\n"
      "Without a subcommand it plays the game (in a window, or --headless)."};
  app.set_version_flag("--version", std::string("arrowsong ") + kVersion);
  // None or one: a bare call plays the game.
  app.require_subcommand(0, 1);

  RunOptions run;
  std::vector<std::string> sets;
  // A negative number stands for "not given" here and in `frames`. Only zero or more is copied
  // into `run` after parsing, so otherwise its own defaults hold.
  double seconds = -1;
  long frames = -1;
  app.add_flag("--headless", run.headless,
               "Run without a window or sound card, on a virtual clock");
  app.add_option("--data-dir", run.dataDir,
                 "Where saved progress lives (default $XDG_DATA_HOME/arrowsong)")
      ->check(CheckDataDirOption);
  app.add_option("--assets", run.assets, "Asset root (default: next to the binary)")
      ->check(CLI::ExistingDirectory);
  // Kept apart from run.seed, and copied only when the option was really typed, so that `--seed 0`
  // differs from no seed at all.
  uint64_t seed = 0;
  auto* seedOption =
      app.add_option("--seed", seed, "Seed of the random numbers (headless default 1)");
  app.add_option("--set", sets,
                 "Store KEY=VALUE before the first scene (whole numbers as integers)");
  app.add_option("--start-scene", run.startScene, "Scene to start in");
  // Checked as text: CLI11 would take "nan" and cut a long count to fit.
  app.add_option("--seconds", seconds, "Stop after this many seconds")->check(CheckRunSeconds);
  app.add_option("--frames", frames, "Stop after this many frames")->check(CheckRunFrames);
  app.add_option("--script", run.script, "Drive the run from a script file")
      ->check(CLI::ExistingFile);
  app.add_option("--report", run.report, "Write a JSON summary of the run");
  std::string watchFile;
  app.add_option(
      "--watch", watchFile,
      "Watch a replay (a file, or its name in the replays folder) in the gameplay scene");
  std::string rate;
  // CLI11 takes an empty string from a check as acceptance and other text as the error message.
  // This check is what allows the parsed rate to be dereferenced without a test further down.
  app.add_option("--rate", rate,
                 "Play every song at this rate, 0.5 to 2.0 in steps of 0.05 (the pitch kept)")
      ->check([](const std::string& text) {
        return play_rate::Parse(text) ? std::string()
                                      : play_rate::RangeMessage() + ", got \"" + text + "\"";
      });
  bool autoplay = false;
  app.add_flag("--autoplay", autoplay, "A bot plays every song through the lane buttons");
  WindowRunOptions window;
  std::string windowSize;
  app.add_option("--screenshot", window.screenshot,
                 "Window: write a PNG of the frame at --at seconds, then quit");
  app.add_option("--at", window.screenshotAt, "Window: when to take --screenshot")
      ->check(CheckRunSeconds);
  app.add_flag("--fullscreen", window.window.fullscreen, "Window: start fullscreen (F11 toggles)");
  app.add_flag("--software", window.window.software, "Window: draw with the software renderer");
  // The size is stored by the validator itself; windowSize only receives the text. The fourth
  // conversion is there to catch a tail: "540x960" fills three fields and passes, "540x960px"
  // fills four and "540x" only two, so both are refused.
  app.add_option("--size", windowSize,
                 "Window: its size in pixels, WIDTHxHEIGHT (540x960 unless given)")
      ->check(CLI::Validator(
          [&window](std::string& text) -> std::string {
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' ||
                w < 64 || h < 64 || w > 16384 || h > 16384)
              return "takes WIDTHxHEIGHT, each 64 to 16384";
            window.window.width = w;
            window.window.height = h;
            return {};
          },
          "WIDTHxHEIGHT"));
  bool noSound = false;
  app.add_flag("--no-sound", noSound, "Window: play silently");
  std::string ads;
  // Parsed here only to refuse bad settings early, with the result thrown away; the text itself
  // travels on in run.extra.
  app.add_option("--ads", ads, "Ad stand-in settings, e.g. fill=0.9,init=0.5,length=5")
      ->check([](const std::string& v) {
        try {
          ParseAdSettings(v);
          return std::string();
        } catch (const std::exception& e) {
          std::string why = e.what();
          // CLI11 puts the option's name before a check's message, so a message that already
          // starts with it would show it twice. The 7 is the length of "--ads: ".
          if (why.rfind("--ads: ", 0) == 0) why = why.substr(7);
          return why;
        }
      });

  // progress show | reset
  auto* progress = app.add_subcommand("progress", "Show or reset saved progress");
  // Exactly one nested command is required, here and in the chart, content and songs groups, so a
  // bare `arrowsong progress` is a usage error rather than a start of the game.
  progress->require_subcommand(1);
  std::filesystem::path progressDir;
  bool yes = false;
  auto* show = progress->add_subcommand("show", "List every stored key and value");
  auto* reset = progress->add_subcommand("reset", "Clear all saved progress");
  // Both commands can share one variable because only one of them can be chosen in a call.
  AddDataDirOption({show, reset}, progressDir);
  reset->add_flag("--yes", yes, "Really clear it");

  // chart check FILE... | chart info FILE [--json]
  auto* chart = app.add_subcommand("chart", "Check or describe chart files");
  chart->require_subcommand(1);
  std::vector<std::string> chartFiles;
  std::string chartFile;
  bool chartJson = false;
  auto* check =
      chart->add_subcommand("check", "Read charts as the game would; exit 1 if any is unplayable");
  check->add_option("FILE", chartFiles, "Chart files")->required();
  auto* info =
      chart->add_subcommand("info", "Sections, entries per lane, holds, first and last time");
  info->add_option("FILE", chartFile, "Chart file")->required();
  info->add_flag("--json", chartJson, "Print JSON");

  // content check [--assets DIR]
  auto* content = app.add_subcommand("content", "Check the content catalogue");
  content->require_subcommand(1);
  std::filesystem::path contentAssets;
  auto* contentCheck =
      content->add_subcommand("check", "Check weeks, free-play cards and song names");
  contentCheck->add_option("--assets", contentAssets, "Asset root")->check(CLI::ExistingDirectory);

  // songs path | list | check | import FILE|FOLDER... | remove NAME
  auto* songs = app.add_subcommand("songs", "The player's own songs folder");
  songs->require_subcommand(1);
  std::filesystem::path songsDir;
  auto* songsPath = songs->add_subcommand("path", "Print where the songs folder is");
  auto* songsList =
      songs->add_subcommand("list", "Title, difficulties, note counts and problems of each song");
  auto* songsCheck =
      songs->add_subcommand("check", "Read every song as the game would; exit 1 if any is broken");
  auto* songsImport = songs->add_subcommand(
      "import", "Import StepMania .sm/.ssc, osu!mania .osu/.osz or the game's own charts");
  std::vector<std::string> importSources;
  ImportOptions importOptions;
  songsImport->add_option("SOURCE", importSources, "Files or folders")->required();
  songsImport->add_flag("--replace", importOptions.replace,
                        "Replace a song of the same name instead of refusing");
  songsImport->add_option("--title", importOptions.title, "Title to use instead of the source's");
  auto* songsRemove = songs->add_subcommand("remove", "Remove a song by its folder or title");
  std::string removeName;
  songsRemove->add_option("NAME", removeName, "Folder name or title")->required();
  AddDataDirOption({songsPath, songsList, songsCheck, songsImport, songsRemove}, songsDir);
  // This and the next line return a function to call once parsing is done. It gives an exit status
  // when one of its commands was chosen, and nothing otherwise.
  auto settingsCommand = AddSettingsCommands(app, run.dataDir);
  auto replayCommand = AddReplayCommands(app, run.dataDir, run.assets);

  try {
    app.parse(argc, argv);
    // Done inside the try block so that a malformed --set is reported and exits just as other bad
    // options do.
    for (const std::string& s : sets) run.sets.push_back(SplitSet(s));
  } catch (const CLI::ParseError& e) {
    // CLI11 also uses the exception for --help and --version, and exit() returns 0 for those after
    // printing. Its various error codes are folded into 2.
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (seedOption->count()) run.seed = seed;
  if (!rate.empty()) play_rate::RunRate() = *play_rate::Parse(rate);
  // Options meant for the gameplay and ad services travel as text in run.extra, where the hooks
  // registered further down can look for them.
  if (autoplay) run.extra.push_back("--autoplay");
  if (!ads.empty()) run.extra.push_back("--ads=" + ads);
  if (seconds >= 0) run.seconds = seconds;
  if (frames >= 0) run.frames = frames;

  // A CLI11 subcommand converts to true when it was given on the command line. These tools return
  // here, before the game's hooks are registered.
  if (*contentCheck)
    return ContentCheckCommand(contentAssets.empty() ? Resources::FindDefaultRoot() : contentAssets,
                               std::cout);
  if (*check) return ChartCheckCommand(chartFiles, std::cout);
  if (*info) return ChartInfoCommand(chartFile, chartJson, std::cout);
  const std::filesystem::path songsData = CommandDataDir(songsDir, run.dataDir);
  if (*songsPath) return SongsPathCommand(songsData, std::cout);
  if (*songsList) return SongsListCommand(songsData, std::cout);
  if (*songsCheck) return SongsCheckCommand(songsData, std::cout);
  if (*songsImport) {
    // The built-in song names are looked up only for an import, and from the asset root the user
    // chose if there is one.
    importOptions.builtInTitles =
        BuiltInSongNames(run.assets.empty() ? Resources::FindDefaultRoot() : run.assets);
    return SongsImportCommand(songsData, importSources, importOptions, std::cout);
  }
  if (*songsRemove) return SongsRemoveCommand(songsData, removeName, std::cout);
  if (std::optional<int> code = settingsCommand()) return *code;
  if (std::optional<int> code = replayCommand()) return *code;
  if (*show) return ProgressShowCommand(CommandDataDir(progressDir, run.dataDir), std::cout);
  if (*reset) return ProgressResetCommand(CommandDataDir(progressDir, run.dataDir), yes, std::cout);

  if (!watchFile.empty()) {
    // Read before the run, so a damaged file is refused before any window opens.
    std::filesystem::path file = watchFile;
    // A bare name is tried in the current directory first and then in the replays folder. With a
    // directory in it, as in "old/run", the path is used as given, and reading it reports the
    // failure if it is not there.
    if (!std::filesystem::exists(file) && !file.has_parent_path())
      file = ReplaysDir(CommandDataDir(run.dataDir, {})) / file;
    try {
      // Handed over before the run starts, so that the choice is already waiting when the gameplay
      // scene loads.
      HandSongChoice(SongChoice::Watching(std::make_shared<const Replay>(ReadReplayFile(file))));
    } catch (const ReplayError& e) {
      std::cerr << "arrowsong: --watch: " << e.what() << "\n";
      return 2;
    }
    // A scene named with --start-scene is kept even when a replay is to be watched.
    if (run.startScene.empty()) run.startScene = kGameplaySceneName;
  }
  // These hooks must be in place before either kind of run begins, since the run's script and
  // options may use what they register.
  RegisterAdCommands();
  RegisterWindowCommands();
  RegisterStoreNotice();
  InstallGameplayAutomation();
  if (run.headless) {
    // Refused outright, because a headless run would otherwise end without the picture that was
    // asked for.
    if (!window.screenshot.empty()) {
      std::cerr << "arrowsong: --screenshot needs a window; without a display use "
                   "SDL_VIDEODRIVER=offscreen and --software instead of --headless\n";
      return 2;
    }
    return RunHeadless(run);
  }
  // Copied last, once the options, the extras and the start scene are settled; a later change to
  // `run` would not reach the window.
  window.run = run;
  window.sound = !noSound;
  // Losing focus pauses the game, but gaining it back does nothing here, so play does not resume
  // through this callback.
  window.focusChanged = [](bool focused) {
    if (!focused) PauseForBackground();
  };
  return RunWindowed(window);
}
