#include "content/settings.hpp"

#include <array>
#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong::settings {
namespace {

constexpr std::array<Info, 9> kAll = {{
    {Id::MusicVolume, "music-volume", "settings/musicVolume", 0, 100, 100, "music volume, percent"},
    {Id::EffectsVolume, "effects-volume", "settings/effectsVolume", 0, 100, 100,
     "effects volume, percent"},
    {Id::AudioOffsetMs, "audio-offset", "settings/audioOffsetMs", -500, 500, 0,
     "audio offset in ms (positive: the sound is heard late)"},
    {Id::VisualOffsetMs, "visual-offset", "settings/visualOffsetMs", -500, 500, 0,
     "visual offset in ms (positive: the display shows late)"},
    {Id::ScrollSpeed, "scroll-speed", "settings/scrollSpeed", 5, 40, 10,
     "fall speed in tenths of the base speed (10 = 1.0x)"},
    {Id::GhostTapping, "ghost-tapping", "settings/ghostTapping", 0, 1, 0,
     "1: a press on an empty lane is not a miss"},
    {Id::Fullscreen, "fullscreen", "settings/fullscreen", 0, 1, 0, "1: start in fullscreen"},
    {Id::Vsync, "vsync", "settings/vsync", 0, 1, 1, "1: wait for the display's refresh"},
    {Id::ShowFps, "show-fps", "settings/showFps", 0, 1, 0, "1: show the frame rate"},
}};

void WarnOnce(const Info& info, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string_view> warned;
  std::lock_guard lock(mutex);
  if (!warned.insert(info.key).second) return;
  Debug::LogWarning("setting " + std::string(info.name) + ": " + why + "; using the default " +
                    std::to_string(info.def));
}

}  // namespace

std::span<const Info> All() { return kAll; }

const Info& Of(Id id) { return kAll.at(static_cast<size_t>(id)); }

const Info* Find(std::string_view name) {
  for (const Info& info : kAll)
    if (info.name == name) return &info;
  return nullptr;
}

int Get(Id id) {
  const Info& info = Of(id);
  const std::optional<PrefValue> stored = Prefs::Find(std::string(info.key));
  if (!stored) return info.def;
  const int* v = std::get_if<int>(&*stored);
  if (!v) {
    WarnOnce(info, "the stored value is not a whole number");
    return info.def;
  }
  if (*v < info.min || *v > info.max) {
    WarnOnce(info, "the stored value " + std::to_string(*v) + " is out of range");
    return info.def;
  }
  return *v;
}

void Set(Id id, int value) {
  const Info& info = Of(id);
  if (value < info.min || value > info.max)
    throw std::out_of_range(std::string(info.name) + " must be from " + std::to_string(info.min) +
                            " to " + std::to_string(info.max));
  Prefs::SetInt(std::string(info.key), value);
}

void ResetAll() {
  for (const Info& info : kAll) Prefs::DeleteKey(std::string(info.key));
}

}  // namespace arrowsong::settings
