#pragma once
// A short listen to a song while its card has the focus or is pressed: a stretch from the middle
// of the song's own music, faded in and out, played in the music group while the menu music is
// held quiet. The music is decoded on another thread; the menu never waits for it (the browser
// build, which has no threads, plays no previews).

#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

class SongPreview : public Component {
 public:
  // Where the stretch starts, as a share of the song, how long it plays and its fades.
  static constexpr double kStartShare = 0.35, kSeconds = 12, kFadeSeconds = 0.8;

  // Plays in the music group; the scene hands it over.
  Ref<AudioSource> source;

  // Starts the preview of the music in `file` (nothing for an empty path); asked again for the
  // song already previewed, it goes on as it is.
  void Play(const std::filesystem::path& file);
  void Stop();
  const std::filesystem::path& wanted() const { return wanted_; }
  bool playing() const { return source && source->isPlaying(); }

  void Update() override;
  void OnDestroy() override;

 private:
  void HoldMenuMusic(bool hold);

  std::filesystem::path wanted_;
  std::shared_future<std::shared_ptr<AudioClip>> decoding_;
  bool started_ = false;
  bool holding_ = false;
  float menuMusicVolume_ = 1;
};

// `seconds` of `clip` from `from` (clamped into the clip), faded in and out over `fade`.
std::shared_ptr<AudioClip> PreviewExcerpt(const AudioClip& clip, double from, double seconds,
                                          double fade);

}  // namespace arrowsong
