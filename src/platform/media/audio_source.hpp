#pragma once
// The components that make sound: sources playing clips through the engine's mixer, and the global
// listener volume and pause.

#include <memory>

#include "platform/core/object.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/mixer.hpp"

namespace arrowsong {

// The volume group a source plays in; the player sets each group's volume.
enum class AudioGroup { Effects = 0, Music = 1 };

class AudioSource : public Component {
 public:
  AudioSource() = default;
  // A clone plays nothing until asked; it never shares its original's voice.
  AudioSource(const AudioSource& other)
      : Component(other),
        clip(other.clip),
        volume(other.volume),
        loop(other.loop),
        group(other.group),
        playOnAwake(other.playOnAwake),
        maxDistance(other.maxDistance),
        speed(other.speed) {}

  std::shared_ptr<const AudioClip> clip;
  float volume = 1;
  bool loop = false;
  AudioGroup group = AudioGroup::Effects;
  bool playOnAwake = false;
  // The distance beyond which a spatial source is no longer heard. Kept for diagnostics: the mixer
  // is not spatial.
  float maxDistance = 500;
  // How fast the clip plays from the next Play on, its pitch kept (see Mixer::Play); its time and
  // heard time stay in the clip's own seconds.
  double speed = 1;

  // Restarts the clip from its start.
  void Play();
  // Moves playback to `seconds` into the clip; nothing when nothing plays.
  void Seek(double seconds);
  void Stop();
  bool isPlaying() const;
  double time() const;  // seconds into the clip
  // Seconds into the clip that the listener hears at `at` on the audio device's clock (see
  // Mixer::HeardPosition); 0 when nothing plays.
  double HeardTime(double at) const;
  void SetVolume(float v);

  void OnEnable() override;
  void OnDisable() override { Stop(); }

 private:
  VoiceId voice_ = 0;
};

class AudioListener {
 public:
  static void SetVolume(float volume);
  static float volume();
  // The player's volume of a group, applied to what plays now and later.
  static void SetGroupVolume(AudioGroup group, float volume);
  static float groupVolume(AudioGroup group);
  static void SetPause(bool paused);
  static bool pause();
};

}  // namespace arrowsong
