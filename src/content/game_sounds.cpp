/*
 * Finds each sound's path and report name in one table, loads its clip through a cache and starts
 * it on the engine's mixer. PlaySound goes from table to cache to mixer, then adds the voice,
 * frame and device time to a bounded log that PlayedSounds copies out. One mutex guards both the
 * cache and the log, and it is not held while a clip loads or a voice starts.
 */
#include "content/game_sounds.hpp"

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {
namespace {

struct SoundInfo {
  GameSound sound;
  const char* path;
  const char* name;
};

constexpr std::array<SoundInfo, 8> kSounds = {{
    {GameSound::Hit, "Sounds/Hit", "hit"},
    {GameSound::Miss, "Sounds/Miss", "miss"},
    {GameSound::Tick, "Sounds/Tick", "tick"},
    {GameSound::TickLast, "Sounds/TickLast", "tickLast"},
    {GameSound::Click, "Sounds/Click", "click"},
    {GameSound::Focus, "Sounds/Focus", "focus"},
    {GameSound::ResultsWin, "Sounds/ResultsWin", "resultsWin"},
    {GameSound::ResultsLose, "Sounds/ResultsLose", "resultsLose"},
}};
constexpr const char* kMenuThemePath = "Sounds/MenuTheme";

const SoundInfo& Info(GameSound sound) {
  for (const SoundInfo& s : kSounds)
    if (s.sound == sound) return s;
  // Reached only for a value outside the table, so a new GameSound needs its row in kSounds or
  // each lookup of it throws.
  throw std::out_of_range("no such game sound");
}

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::deque<PlayedSound>& Played() {
  static std::deque<PlayedSound> played;
  return played;
}

// Read once per asset root and path; a failure is remembered too, so a missing file costs one
// log line.
std::shared_ptr<const AudioClip> Clip(const std::string& path) {
  static std::map<std::string, std::shared_ptr<const AudioClip>> clips;
  // The root is part of the key, so after a change of asset root the same path is looked up
  // afresh, failures included.
  const std::string key = Resources::Root().string() + "\n" + path;
  {
    std::lock_guard lock(Lock());
    if (auto it = clips.find(key); it != clips.end()) return it->second;
  }
  std::shared_ptr<const AudioClip> clip;
  try {
    clip = Resources::Load<AudioClip>(path);
  } catch (const std::exception& e) {
    Debug::LogWarning("sound " + path + " is missing or unreadable (" + e.what() +
                      "); it stays silent");
  }
  std::lock_guard lock(Lock());
  // Two threads may both miss and load the same path; emplace keeps the first entry, so both
  // return that one clip.
  return clips.emplace(key, clip).first->second;
}

}  // namespace

std::string SoundPath(GameSound sound) { return Info(sound).path; }
const char* SoundName(GameSound sound) { return Info(sound).name; }

std::shared_ptr<const AudioClip> SoundClip(GameSound sound) { return Clip(SoundPath(sound)); }
std::shared_ptr<const AudioClip> MenuThemeClip() { return Clip(kMenuThemePath); }

VoiceId PlaySound(GameSound sound) {
  if (!Engine::Exists()) return 0;
  std::shared_ptr<const AudioClip> clip = SoundClip(sound);
  if (!clip) return 0;
  AudioDevice& device = Engine::Get().audio();
  const VoiceId voice = device.mixer().Play(std::move(clip), 1.0f, false,
                                            static_cast<int>(AudioGroup::Effects), true);
  std::lock_guard lock(Lock());
  Played().push_back({sound, voice, Time::frameCount, device.Now()});
  // The 257th sound pushes out the oldest entry.
  if (Played().size() > kPlayedSoundsKept) Played().pop_front();
  return voice;
}

std::vector<PlayedSound> PlayedSounds() {
  std::lock_guard lock(Lock());
  return {Played().begin(), Played().end()};
}

void ClearPlayedSounds() {
  std::lock_guard lock(Lock());
  Played().clear();
}

}  // namespace arrowsong
