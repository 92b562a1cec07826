// The game as a web page: boots the same harness as the desktop window on the web back end, runs
// one frame per animation frame, and exports what the page needs (input events, the audio
// callback lives with the device) and a small hook for the browser tests: the run report (the
// same JSON as --report), the active scene, where a control is, the lanes, the song's clocks and
// the stored progress.

#include <emscripten.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "app/harness.hpp"
#include "app/report.hpp"
#include "app/run.hpp"
#include "app/songs_commands.hpp"
#include "content/import_song.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/song_choice.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/lane_receptor.hpp"
#include "menus/menu_manager.hpp"
#include "menus/my_songs_menu.hpp"
#include "menus/settings_menu.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/haptics.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_source.hpp"
#include "platform/media/sdl_audio_clock.hpp"
#include "platform/web/web_backend.hpp"
#include "scenes/all_scenes.hpp"
#include "scenes/gameplay_scene.hpp"
#include "screens/ui_manager.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {

// Where the store lives: one local-storage item named after this path.
constexpr const char* kWebDataDir = "/arrowsong";

struct Page {
  std::unique_ptr<Harness> harness;
  double wallStart = 0;
  double frameStamp = 0;  // the audio device's clock as the last frame began
  std::string scene;      // the active scene as the last frame ended
  std::string answer;     // the last hook answer, valid until the next call
  bool songPlaying = false;
};
Page& ThePage() {
  static Page page;
  return page;
}

}  // namespace

// The page keeps the screen awake while a song plays (web/arrowsong_web.js).
EM_JS(void, aw_song_playing, (int on), { ArrowsongWeb.songPlaying(on); });
// The page times each frame for the render scale's AUTO, which may draw finer again only as a new
// scene comes in.
EM_JS(void, aw_frame_begin, (), { ArrowsongWeb.frameBegin(); });
EM_JS(void, aw_frame_end, (int sceneChanged), { ArrowsongWeb.frameEnd(sceneChanged); });

namespace {

// A song plays while its music runs and the game is not paused; it stops at its end, on the pause
// panel and when the player leaves it.
bool SongPlaying() {
  GameManager* gm = GameManager::instance.get();
  if (!gm || !gm->flow().started || Time::timeScale <= 0 || AudioListener::pause()) return false;
  AudioSource* music = gm->instMusic.get();
  return music && music->isPlaying();
}

void Frame() {
  Page& page = ThePage();
  if (!page.harness) return;
  aw_frame_begin();
  page.frameStamp = page.harness->engine().audio().Now();
  page.harness->engine().Frame();
  const bool playing = SongPlaying();
  if (playing != page.songPlaying) {
    page.songPlaying = playing;
    aw_song_playing(playing ? 1 : 0);
  }
  std::string scene = page.harness->ActiveScene();
  const bool sceneChanged = scene != page.scene;
  if (sceneChanged) page.scene = std::move(scene);
  aw_frame_end(sceneChanged ? 1 : 0);
}

const char* Answer(std::string text) {
  ThePage().answer = std::move(text);
  return ThePage().answer.c_str();
}

}  // namespace

// A hit's haptic tick: the phone's vibration, where the browser has one.
EM_JS(int, aw_can_vibrate, (), { return ArrowsongWeb.canVibrate() ? 1 : 0; });
EM_JS(void, aw_vibrate, (int ms), { ArrowsongWeb.vibrate(ms); });
// Every built-in song's audio kept by the offline copy (web/arrowsong_web.js, web/sw.js).
EM_JS(void, aw_download_songs, (), { ArrowsongWeb.downloadSongs(); });
// Done, total and running into `out`; the last failure's reason, malloc'd, or null.
EM_JS(void, aw_download_state, (int* out), { ArrowsongWeb.downloadState(out); });
EM_JS(char*, aw_download_error, (), { return ArrowsongWeb.downloadError(); });

// The page's songs folder (web/arrowsong_web.js): whether IndexedDB keeps it, and the picker.
EM_JS(int, aw_songs_folder_kept, (), { return ArrowsongWeb.songsFolderKept(); });
EM_JS(void, aw_pick_song_files, (), { ArrowsongWeb.pickSongFiles(); });

}  // namespace arrowsong

using namespace arrowsong;

extern "C" {

// Input from the page, in canvas pixels from the top-left corner.
// Event stamps are the page's event times in seconds, on the audio device's clock
// (performance.now); a negative one means none.
double Stamp(double seconds) { return seconds >= 0 ? seconds : kNoStamp; }

// Pointer 0 is the mouse; every finger has an id of its own.
EMSCRIPTEN_KEEPALIVE void aw_pointer(int down, float x, float y, double pointer, double stamp) {
  Input::QueuePointer(down != 0, {x, Screen::height - y}, static_cast<int64_t>(pointer),
                      Stamp(stamp));
}
EMSCRIPTEN_KEEPALIVE void aw_pointer_move(float x, float y, double pointer, int held) {
  const auto id = static_cast<int64_t>(pointer);
  if (id == Input::kMouse) Input::MovePointer({x, Screen::height - y});
  if (held) Input::QueuePointerMove(id, {x, Screen::height - y});
}
EMSCRIPTEN_KEEPALIVE void aw_scroll(float amount) { Input::QueueScroll(amount); }
EMSCRIPTEN_KEEPALIVE void aw_touch_screen(int present) { Input::SetTouchScreen(present != 0); }
// A key or pad button by the name a player reads on it ("Left", "D", "Pad A", "Joy 3"); the
// bindings make lanes of them.
EMSCRIPTEN_KEEPALIVE void aw_control(const char* name, int down, double stamp) {
  Input::QueueControl(name, down != 0, Stamp(stamp));
}
EMSCRIPTEN_KEEPALIVE void aw_pad(int id, int connected, int known, const char* name) {
  if (connected)
    Input::PadConnected({id, name, known != 0});
  else
    Input::PadRemoved(id);
}
EMSCRIPTEN_KEEPALIVE void aw_visibility(int visible) {
  if (WebBackend::onVisibilityChanged)
    Engine::Guard(nullptr, "visibility", [&] { WebBackend::onVisibilityChanged(visible != 0); });
}

// The files a player picked, copied by the page into `dir`: imported into the songs folder as
// `songs import` would, then the folder is dropped. The free-play list, when open, is read again
// and says how it went.
EMSCRIPTEN_KEEPALIVE void aw_import_picked(const char* dir) {
  const std::filesystem::path picked = dir;
  std::string said;
  Engine::Guard(nullptr, "import", [&] {
    ImportOptions options;
    options.builtInTitles = BuiltInSongNames(Resources::Root());
    // Picked files come without a folder of their own: a song in the game's format without a
    // song.json takes its title from its chart rather than from the page's scratch folder.
    std::error_code ec;
    if (!std::filesystem::exists(picked / kManifestName, ec))
      for (const char* chart : {"normal.json", "easy.json", "hard.json"})
        if (std::filesystem::exists(picked / chart, ec)) {
          try {
            options.title = ReadOwnChart(picked / chart).title;
          } catch (const std::exception&) {}  // the import itself says what is wrong
          break;
        }
    int done = 0;
    std::string failure, added;
    for (const std::filesystem::path& source : ImportSources(picked)) {
      try {
        const ImportResult result = ImportSong(source, PlayerSongsFolder(), options);
        Debug::Log(result.summary);
        added = result.folder;
        ++done;
      } catch (const std::exception& e) {
        if (failure.empty()) failure = e.what();
      }
    }
    // The page's scratch folder means nothing to the player who picked the files.
    const std::string scratch = picked.filename().string() + ": ";
    if (failure.rfind(scratch, 0) == 0) failure.erase(0, scratch.size());
    said = !failure.empty() ? "Not added: " + failure
           : done == 1      ? "Added: " + added
                            : std::to_string(done) + " songs added";
  });
  std::error_code ignored;
  std::filesystem::remove_all(picked, ignored);
  MySongsMenu::importNotice = said.empty() ? "Not added: the files could not be read" : said;
  if (ThePage().harness && ThePage().harness->ActiveScene() == kFreePlayModeScene)
    SceneManager::LoadScene(kFreePlayModeScene);
}

// The test hook.
EMSCRIPTEN_KEEPALIVE const char* aw_report() {
  if (!ThePage().harness) return Answer("{}");
  const double wall = emscripten_get_now() / 1000.0 - ThePage().wallStart;
  return Answer(
      Report::Build(ThePage().harness->engine().frameCount(), Time::realtimeSinceStartup, wall)
          .dump());
}

// The game's log, oldest line first: [{level, text}]. The page keeps it rather than print it to
// the browser's console, which is the player's; `window.arrowsong.log()` reads it.
EMSCRIPTEN_KEEPALIVE const char* aw_log() {
  nlohmann::json lines = nlohmann::json::array();
  for (const LogEntry& e : Debug::Records())
    lines.push_back({{"level", e.level == LogLevel::Error     ? "error"
                               : e.level == LogLevel::Warning ? "warning"
                                                              : "info"},
                     {"text", e.text}});
  return Answer(lines.dump());
}

// A line of the page's own (a storage or fullscreen refusal) joins the game's log.
EMSCRIPTEN_KEEPALIVE void aw_log_warning(const char* text) { Debug::LogWarning(text); }

EMSCRIPTEN_KEEPALIVE const char* aw_scene() {
  return Answer(ThePage().harness ? ThePage().harness->ActiveScene() : "");
}

// The centre of a control in canvas pixels from the top-left, or null when it cannot be pressed.
EMSCRIPTEN_KEEPALIVE const char* aw_control_point(const char* path) {
  nlohmann::json out = nullptr;
  try {
    if (ThePage().harness) {
      const Vec2 p = ThePage().harness->ScreenPointOf(path);
      out = {{"x", p.x}, {"y", Screen::height - p.y}};
    }
  } catch (const std::exception&) {}
  return Answer(out.dump());
}

// What a text object says (JSON: a string, or null when there is no such text).
EMSCRIPTEN_KEEPALIVE const char* aw_text_of(const char* path) {
  nlohmann::json out = nullptr;
  if (ThePage().harness)
    if (GameObject* o = ThePage().harness->Find(path))
      if (const Text* t = o->GetComponent<Text>()) out = t->text;
  return Answer(out.dump());
}

// The object a finger at this canvas point would press, by its path ("" for none).
EMSCRIPTEN_KEEPALIVE const char* aw_target(float x, float y) {
  std::string path;
  if (ThePage().harness)
    for (GameObject* o = ThePage().harness->engine().PointerTarget({x, Screen::height - y}); o;
         o = o->transform.parent() ? o->transform.parent()->gameObject() : nullptr)
      path = path.empty() ? o->name : o->name + "/" + path;
  return Answer(path);
}

// Each lane's button centre, whether a note is over its receptor now, and the next falling note
// of the lane: its chart time, how far the song clock is from it now and was when the last frame
// was drawn, and when it meets its receptor as drawn in that frame.
EMSCRIPTEN_KEEPALIVE const char* aw_lanes() {
  nlohmann::json lanes = nlohmann::json::array();
  GameManager* gm = GameManager::instance.get();
  ArrowSpawner* spawner = gm ? gm->arrowSpawner.get() : nullptr;
  GameObject* notes = spawner ? spawner->arrowsParent.get() : nullptr;
  for (int i = 0; i < 4; ++i) {
    nlohmann::json lane = {{"due", false},
                           {"next", nullptr},
                           {"until", nullptr},
                           {"frameUntil", nullptr},
                           {"seen", nullptr}};
    const FallingNote* next = nullptr;
    if (notes)
      for (Transform* t : notes->transform.children()) {
        const GameObject* o = t->gameObject();
        const FallingNote* arrow = o->activeSelf() ? o->GetComponent<FallingNote>() : nullptr;
        if (!arrow || arrow->lane != i) continue;
        if (!next || arrow->chartTime < next->chartTime) next = arrow;
      }
    LaneReceptor* receptor = gm ? gm->Receptor(i) : nullptr;
    if (next) {
      lane["next"] = next->chartTime;
      if (gm) {
        lane["until"] = next->chartTime - gm->clock().songTime();
        lane["frameUntil"] = next->chartTime - gm->clock().SongTimeAt(ThePage().frameStamp);
      }
      // When the note, as drawn, reaches its receptor's centre: what a player's eye goes by.
      if (receptor && next->fallSpeed > 0)
        lane["seen"] =
            (next->transform().position().y - receptor->transform().position().y) / next->fallSpeed;
    }
    try {
      const Vec2 p = ThePage().harness->ScreenPointOf(kLaneButtonPaths.at(i));
      lane["x"] = p.x;
      lane["y"] = Screen::height - p.y;
    } catch (const std::exception&) {}
    if (receptor) lane["due"] = receptor->collided;
    lanes.push_back(lane);
  }
  return Answer(lanes.dump());
}

// The song's clock (chart seconds) beside its music.
EMSCRIPTEN_KEEPALIVE const char* aw_song() {
  nlohmann::json out = nullptr;
  if (GameManager* gm = GameManager::instance.get(); gm && gm->flow().started) {
    AudioSource* music = gm->instMusic.get();
    out = {{"chartSeconds", gm->clock().songTime()},
           {"musicSeconds", music ? music->HeardTime(Engine::Get().audio().Now()) : -1.0},
           {"rate", gm->clock().rate()},
           {"musicPlaying", music && music->isPlaying()},
           {"paused", AudioListener::pause()},
           {"hits", gm->scorer().totalClicked},
           {"timeScale", Time::timeScale},
           // The music as heard now (above) and as mixed so far, the mixer's frames mixed so
           // far, and the song time a press stamped now would be judged at.
           {"musicMixedSeconds", music ? music->time() : -1.0},
           {"mixerFrames", Engine::Get().audio().mixer().FramesRendered()},
           {"songTimeNow", gm->clock().SongTimeAt(Engine::Get().audio().Now())}};
  }
  return Answer(out.dump());
}

// A story week's song at a difficulty, started at once (no menus), played by the autoplay bot when
// `autoplay` is set: what the drawing's timing tests measure, as the benchmarks do natively.
EMSCRIPTEN_KEEPALIVE void aw_start_story_song(int week, int diff, int autoplay) {
  if (!ThePage().harness) return;
  StoryPlace() = 0;
  SetPrefFromText(keys::kGameMode, modes::kStoryMode);
  SetPrefFromText(keys::kWeek, std::to_string(week));
  SetPrefFromText(keys::kDiff, std::to_string(diff));
  EnableAutoplay(autoplay != 0);
  SceneManager::LoadScene(kGameplaySceneName);
}

EMSCRIPTEN_KEEPALIVE const char* aw_prefs() {
  nlohmann::json out = nlohmann::json::object();
  for (const PrefEntry& e : Prefs::All()) {
    if (e.IsString())
      out[e.key] = std::get<std::string>(e.value);
    else
      out[e.key] = std::get<int>(e.value);
  }
  return Answer(out.dump());
}

}  // extern "C"

int main() {
  // Developers read the log through the page's test hook; the console stays the browser's.
  Debug::SetEcho(false);
  Page& page = ThePage();
  page.wallStart = emscripten_get_now() / 1000.0;
  InstallGameplayAutomation();
  HarnessOptions boot;
  boot.engine.audio = std::make_unique<WebAudioDevice>();
  boot.engine.clock = std::make_unique<AudioFollowingClock>(*boot.engine.audio);
  boot.engine.renderer = CreateWebBackend();
  boot.assets = "/assets";
  boot.dataDir = kWebDataDir;
  boot.seed = static_cast<uint64_t>(emscripten_get_now() * 1000.0);
  page.harness = std::make_unique<Harness>(std::move(boot));
  // The songs folder is kept in IndexedDB and the player adds songs through a file picker;
  // where the browser keeps no such folder the free-play list says where own songs play.
  if (aw_songs_folder_kept()) {
    MySongsMenu::pickFiles = [] { aw_pick_song_files(); };
  } else {
    SetPlayerSongsFolder({});
  }
  Haptics::SetBuzzer({[] { return aw_can_vibrate() != 0; }, [](int ms) { aw_vibrate(ms); }});
  // Songs are fetched as they are first played; settings offers to keep them all on the device.
  SettingsMenu::startSongDownload = [] { aw_download_songs(); };
  SettingsMenu::songDownload = [] {
    int v[3] = {0, 0, 0};
    aw_download_state(v);
    SettingsMenu::SongDownload d{v[0], v[1], v[2] != 0, ""};
    if (char* why = aw_download_error()) {
      d.error = why;
      free(why);
    }
    return d;
  };
  WebBackend::onVisibilityChanged = [](bool visible) {
    if (!visible) PauseForBackground();
  };
  // The privacy policy and the rate prompt open their addresses in a new tab.
  UrlOpener::SetMode(UrlOpener::Mode::Launch);
  RunOptions run;
  for (auto& hook : RunHooks::onStart()) hook(run);
  page.harness->engine().LoadSceneNow(FirstScene());
  emscripten_set_main_loop(Frame, 0, false);
  return 0;
}
