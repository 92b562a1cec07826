#include "menus/song_preview.hpp"

#include <algorithm>
#include <chrono>

#include "menus/audio_control.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace arrowsong {
namespace {

bool Ready(const std::shared_future<std::shared_ptr<AudioClip>>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Decodes still running when their menu goes: kept here until they finish, so leaving the menu
// never waits for one.
std::vector<std::shared_future<std::shared_ptr<AudioClip>>>& Leftovers() {
  static std::vector<std::shared_future<std::shared_ptr<AudioClip>>> left;
  return left;
}

}  // namespace

std::shared_ptr<AudioClip> PreviewExcerpt(const AudioClip& clip, double from, double seconds,
                                          double fade) {
  const int64_t total = clip.frames();
  const int64_t length = std::min<int64_t>(total, static_cast<int64_t>(seconds * clip.sampleRate));
  const int64_t start =
      std::clamp<int64_t>(static_cast<int64_t>(from * clip.sampleRate), 0, total - length);
  const int64_t fadeFrames =
      std::min<int64_t>(length / 2, static_cast<int64_t>(fade * clip.sampleRate));
  // Only the stretch is read: a streamed song is decoded from `start` for `length` frames.
  std::vector<float> samples = clip.ReadFrames(start, length);
  for (int64_t f = 0; f < length; ++f) {
    float gain = 1;
    if (fadeFrames > 0) {
      if (f < fadeFrames) gain = static_cast<float>(f) / fadeFrames;
      if (length - 1 - f < fadeFrames) gain = static_cast<float>(length - 1 - f) / fadeFrames;
    }
    for (int c = 0; c < clip.channels; ++c)
      samples[static_cast<size_t>(f * clip.channels + c)] *= gain;
  }
  return AudioClip::FromSamples(clip.name + " preview", clip.sampleRate, clip.channels,
                                std::move(samples));
}

void SongPreview::Play(const std::filesystem::path& file) {
  if (file == wanted_) return;
  Stop();
  wanted_ = file;
#ifdef __EMSCRIPTEN__
  // The browser build has no threads to decode on, and a song decoded on the main thread would
  // stall the menu: it goes without previews.
  return;
#endif
  if (file.empty()) return;
  decoding_ = std::async(std::launch::async, [file] { return AudioClip::LoadFile(file); }).share();
}

void SongPreview::Stop() {
  if (decoding_.valid() && !Ready(decoding_)) Leftovers().push_back(decoding_);
  decoding_ = {};
  wanted_.clear();
  started_ = false;
  if (source) source->Stop();
  HoldMenuMusic(false);
}

void SongPreview::Update() {
  std::erase_if(Leftovers(), [](const auto& f) { return Ready(f); });
  if (started_) {
    // Once the stretch has played out, the menu music comes back.
    if (!playing()) HoldMenuMusic(false);
    return;
  }
  // On the virtual clock a frame takes no time, so when the preview starts would depend on the
  // machine: there the decode is joined at once.
  if (decoding_.valid() && Engine::Get().audio().IsVirtual()) decoding_.wait();
  if (!Ready(decoding_) || !source) return;
  started_ = true;
  try {
    const std::shared_ptr<AudioClip> song = decoding_.get();
    if (!song || song->frames() == 0) return;
    source->clip = PreviewExcerpt(*song, song->length() * kStartShare, kSeconds, kFadeSeconds);
    source->Play();
    HoldMenuMusic(true);
  } catch (const std::exception& e) {
    Debug::LogWarning("no preview of " + wanted_.string() + ": " + e.what());
  }
}

void SongPreview::OnDestroy() { Stop(); }

void SongPreview::HoldMenuMusic(bool hold) {
  if (hold == holding_) return;
  AudioControl* keeper = AudioControl::instance.get();
  AudioSource* music = keeper ? keeper->GetComponent<AudioSource>() : nullptr;
  if (!music) return;
  holding_ = hold;
  if (hold) menuMusicVolume_ = music->volume;
  music->SetVolume(hold ? 0 : menuMusicVolume_);
}

}  // namespace arrowsong
