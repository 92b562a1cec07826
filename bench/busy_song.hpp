#pragma once
// The scene the drawing benchmarks measure: the busiest built-in song (the last week of the story,
// hard) played by the autoplay bot on the virtual clock, so every frame has its notes, holds,
// pop-ups, characters and header, and frames run back to back with nothing sleeping. Beside it, a
// fill-only floor: a frame that only clears the screen and fills it with one colour, through the
// same back end and the same present, so what a song's frame costs over the device's own cost of
// a full-screen frame shows.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/autoplay.hpp"
#include "app/harness.hpp"
#include "art/art.hpp"
#include "content/progress_store.hpp"
#include "content/song_choice.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong::bench {

inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// A harness drawing through `window` (an SDL back end) with the whole game installed and the
// busiest song started; nullptr (and `why`) when the song did not start.
inline std::unique_ptr<Harness> StartBusySong(std::unique_ptr<SdlBackend> window,
                                              std::string& why) {
  Debug::SetEcho(false);
  StoryPlace() = 0;
  HarnessOptions o;
  o.engine.renderer = std::move(window);
  // Vsync off: frames back to back, each as long as its work.
  o.prefs = {{keys::kGameMode, modes::kStoryMode},
             {keys::kWeek, "5"},
             {keys::kDiff, "2"},
             {"settings/vsync", "0"}};
  auto h = std::make_unique<Harness>(std::move(o));
  EnableAutoplay(true);
  h->engine().LoadSceneNow(kGameplaySceneName);
  auto started = [] { return GameManager::instance && GameManager::instance->flow().started; };
  if (!h->RunUntil(started, 10)) {
    why = "the busiest song did not start";
    EnableAutoplay(false);
    return nullptr;
  }
  return h;
}

// Whether the song of `h` is still playing (a benchmark stops timing at its end).
inline bool SongPlaying() {
  return GameManager::instance && GameManager::instance->flow().started &&
         !GameManager::instance->flow().stopped;
}

// A floor: one full-screen layer over the clear, made by `fill` on its stretched image.
template <class Fill>
std::unique_ptr<Harness> StartLayerFloor(std::unique_ptr<SdlBackend> window,
                                         const std::string& scene, Fill fill) {
  Debug::SetEcho(false);
  HarnessOptions o;
  o.installGame = false;
  o.adNetwork = false;
  o.engine.renderer = std::move(window);
  auto h = std::make_unique<Harness>(std::move(o));
  SceneManager::Register(scene, [fill](Scene& s) {
    s.CreateObject("Main Camera")->AddComponent<Camera>();
    GameObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>()->Stretch();
    GameObject* layer = s.CreateObject("Layer", &canvas->transform);
    layer->AddComponent<RectTransform>()->Stretch();
    fill(*layer->AddComponent<Image>());
  });
  h->engine().LoadSceneNow(scene);
  h->Frames(5);
  return h;
}

// The floor: one full-screen fill over the clear.
inline std::unique_ptr<Harness> StartFloor(std::unique_ptr<SdlBackend> window) {
  return StartLayerFloor(std::move(window), "Fill floor",
                         [](Image& image) { image.color = Color::Rgb(0x203040); });
}

// The least a song's frame can draw: its stage, one opaque picture stretched over the screen.
inline std::unique_ptr<Harness> StartPictureFloor(std::unique_ptr<SdlBackend> window) {
  return StartLayerFloor(std::move(window), "Picture floor",
                         [](Image& image) { image.sprite = art::Backdrop(5); });
}

// Wall time of each of `frames` frames (logic, drawing and the present), in milliseconds; stops
// early when `more` says so.
template <class More>
std::vector<double> TimeFrames(Harness& h, int frames, More more) {
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(frames));
  for (int i = 0; i < frames && more(); ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    h.Frames(1);
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return ms;
}

// An X server of our own when none is given (DISPLAY unset), big enough for a tall phone's
// window; stopped when this goes.
class OwnXServer {
 public:
  OwnXServer() {
    if (std::getenv("DISPLAY")) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1200x2400x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = 0, got = 0;
    while (got < static_cast<ssize_t>(sizeof buf - 1) &&
           (n = read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
      got += n;
      if (buf[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 0) {
      display_ = ":" + std::string(buf, std::strlen(buf) - (buf[got - 1] == '\n' ? 1 : 0));
      setenv("DISPLAY", display_.c_str(), 1);
    }
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      unsetenv("DISPLAY");
    }
  }
  bool ok() const { return std::getenv("DISPLAY") != nullptr; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace arrowsong::bench
