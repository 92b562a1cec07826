/*
 * Renders the game's short effects and its menu and results music from MIDI events played through
 * a SoundFont, and turns stereo audio into 16-bit WAV bytes and back. A table ties each file name
 * to a function that fills a Part with notes and has it rendered. Effects are then trimmed, faded
 * and set to a peak, while music is brought to a loudness, the looping theme after its tail has
 * been folded over its start. The list of files and the rendered set both walk that table, so
 * their order agrees.
 */
#include "sound_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "loudness.hpp"
#include "synth.hpp"

namespace songgen {
namespace {

// General MIDI programs and drum keys the set uses.
enum Program {
  // Numbered from 0 as MIDI sends them; printed General MIDI lists count from 1, so the celesta is
  // 9 there.
  kCelesta = 8,
  kVibraphone = 11,
  kMarimba = 12,
  kXylophone = 13,
  kNylonGuitar = 24,
  kAcousticBass = 32,
  kStrings = 48,
  kFlute = 73
};
// On the drum channel the key picks an instrument, not a pitch.
enum DrumKey {
  kKick = 36,
  kBrushSnare = 38,
  kLowFloorTom = 41,
  kClosedHat = 42,
  kClaves = 75,
  kHighWoodBlock = 76,
  kLowWoodBlock = 77
};
constexpr int kBrushKit = 40;
constexpr int kStandardKit = 0;

// The levels the set is made to, against songs at -16 LUFS.
constexpr double kMusicLufs = -16.0;
constexpr double kMusicCeilingDbfs = -2.0;  // true peak before the encoder's ripple
constexpr double kTailSeconds = 3.0;

// Collects notes in whatever order they are added. The second field of an event ranks those that
// share a sample: note-offs 0, channel set-up 1, note-ons 2.
class Part {
 public:
  // Sends the program change, then controllers 7 (volume), 10 (pan, 64 is the centre) and 91
  // (reverb send). Their rank puts them ahead of notes that start at sample 0.
  void Program(int channel, int program, int volume = 110, int pan = 64, int reverb = 40) {
    events_.push_back({0, 1, 0xC0, program, 0, channel});
    events_.push_back({0, 1, 0xB0, 7, volume, channel});
    events_.push_back({0, 1, 0xB0, 10, pan, channel});
    events_.push_back({0, 1, 0xB0, 91, reverb, channel});
  }
  // When a key is struck again at the very sample where its last note ends, the off is sorted
  // before the on; the other way round it would silence the new note.
  void Note(int channel, int key, int velocity, double from, double to) {
    events_.push_back({Sample(from), 2, 0x90, key, velocity, channel});
    events_.push_back({Sample(to), 0, 0x80, key, 0, channel});
  }
  void Hit(int key, int velocity, double at) { Note(kDrumChannel, key, velocity, at, at + 0.1); }
  // Sorts in place and returns a copy. The stable sort keeps equal events in the order they were
  // added, so the result is repeatable.
  std::vector<MidiEvent> Events() {
    std::stable_sort(events_.begin(), events_.end(), [](const MidiEvent& a, const MidiEvent& b) {
      return a.sample != b.sample ? a.sample < b.sample : a.order < b.order;
    });
    return events_;
  }

 private:
  static long long Sample(double seconds) { return std::llround(seconds * kSampleRate); }
  std::vector<MidiEvent> events_;
};

double PeakOf(const StereoTrack& t) {
  double peak = 0;
  for (const auto* c : {&t.left, &t.right})
    for (float x : *c) peak = std::max(peak, static_cast<double>(std::abs(x)));
  return peak;
}

void Scale(StereoTrack& t, double gain) {
  for (auto* c : {&t.left, &t.right})
    for (float& x : *c) x = static_cast<float>(x * gain);
}

// An effect rendered `seconds` long starts on its first frame that sounds, ends where it has died
// away, and fades out over its last 30 ms so the cut never clicks; then its true peak is set to
// `peakDbfs`.
StereoTrack Effect(Part part, double seconds, double peakDbfs, const std::string& soundFont) {
  StereoTrack t =
      RenderEvents(part.Events(), static_cast<std::size_t>(seconds * kSampleRate), soundFont);
  const double peak = PeakOf(t);
  // Silence has to stop here: its true peak counts as -150 dBFS, and the last step would turn that
  // into an enormous gain.
  if (peak <= 0) throw std::runtime_error("an effect rendered silent");
  const std::size_t n = t.left.size();
  auto loud = [&](std::size_t i, double share) {
    return std::max(std::abs(t.left[i]), std::abs(t.right[i])) >= share * peak;
  };
  // The start needs 1 % of the peak (-40 dB), so faint lead-in is dropped, but the end only 0.1 %
  // (-60 dB), so the decay is kept.
  std::size_t first = 0;
  while (first < n && !loud(first, 0.01)) ++first;
  std::size_t last = n;
  while (last > first && !loud(last - 1, 0.001)) --last;
  t.left.assign(t.left.begin() + first, t.left.begin() + last);
  t.right.assign(t.right.begin() + first, t.right.begin() + last);
  const std::size_t fade = std::min<std::size_t>(t.left.size(), kSampleRate * 3 / 100);
  for (std::size_t i = 0; i < fade; ++i) {
    // i counts back from the last frame: with a fade of 4 the gains from the end are 0, 1/16, 4/16
    // and 9/16.
    const float g = static_cast<float>(i * i) / static_cast<float>(fade * fade);
    t.left[t.left.size() - 1 - i] *= g;
    t.right[t.right.size() - 1 - i] *= g;
  }
  // Measured after the cut and the fade, as both can change the peak. From -15 to a wanted -9 dBFS
  // is 6 dB, a factor of 2.
  Scale(t, std::pow(10.0, (peakDbfs - TruePeakDbfs({&t.left, &t.right})) / 20.0));
  return t;
}

// Music the length of `loopSeconds` that repeats without a seam: whatever still rings past the
// end (the reverb, the pad's release) is laid over the start, where the repeat would play it.
StereoTrack Loop(Part part, double loopSeconds, const std::string& soundFont) {
  const auto frames = static_cast<std::size_t>(std::llround(loopSeconds * kSampleRate));
  StereoTrack t = RenderEvents(
      part.Events(), frames + static_cast<std::size_t>(kTailSeconds * kSampleRate), soundFont);
  for (auto* c : {&t.left, &t.right}) {
    // The remainder lets a tail longer than the loop wrap more than once: in a 2 s loop, sound at
    // 4.5 s lands at 0.5 s.
    for (std::size_t i = frames; i < c->size(); ++i) (*c)[(i - frames) % frames] += (*c)[i];
    c->resize(frames);
  }
  return t;
}

// Both sides get the same gain in each frame, so the stereo balance does not shift when the
// limiter acts.
void Level(StereoTrack& t) {
  std::vector<float> gain =
      LevellingGain(t.left, t.right, kSampleRate, kMusicLufs, kMusicCeilingDbfs);
  for (std::size_t i = 0; i < gain.size(); ++i) {
    t.left[i] *= gain[i];
    t.right[i] *= gain[i];
  }
}

// The menus' theme: eight bars in D major at 96 beats a minute, nylon guitar picking over strings
// and an upright bass, brushes, and a flute and celesta taking the tune in turns.
StereoTrack MenuTheme(const std::string& soundFont) {
  // A beat lasts 0.625 s and a bar 2.5 s, so the eight bars make 20 s.
  constexpr double kBeat = 60.0 / 96.0, kBar = 4 * kBeat;
  constexpr int kBars = 8;
  // Chord roots and their thirds' quality: D, B minor, G, A, D, F# minor, G, A.
  static constexpr int kRoots[kBars] = {62, 59, 55, 57, 62, 54, 55, 57};
  static constexpr bool kMinor[kBars] = {false, true, false, false, false, true, false, false};
  // The tune, a note per beat in scale steps above D (-1 rests): two four-bar phrases.
  static constexpr int kScale[] = {62, 64, 66, 67, 69, 71, 73, 74, 76, 78, 79};
  static constexpr int kTune[kBars][4] = {{4, -1, 2, 4},   {5, 4, 2, -1},  {3, 2, 1, 3},
                                          {4, -1, -1, -1}, {7, -1, 5, 4},  {5, 4, 2, 1},
                                          {3, 4, 5, 3},    {1, -1, -1, -1}};
  Part p;
  p.Program(0, kNylonGuitar, 100, 44, 50);
  p.Program(1, kStrings, 70, 84, 70);
  p.Program(2, kAcousticBass, 105, 64, 20);
  p.Program(3, kFlute, 92, 70, 60);
  p.Program(4, kCelesta, 88, 54, 60);
  p.Program(kDrumChannel, kBrushKit, 80, 64, 30);
  for (int bar = 0; bar < kBars; ++bar) {
    const double at = bar * kBar;
    const int root = kRoots[bar];
    const int chord[3] = {root, root + (kMinor[bar] ? 3 : 4), root + 7};
    // Strings hold the chord; the bass walks root and fifth.
    for (int k : chord) p.Note(1, k - 12, 60, at, at + kBar);
    p.Note(2, root - 24, 90, at, at + 2 * kBeat - 0.05);
    p.Note(2, root - 17, 80, at + 2 * kBeat, at + kBar - 0.05);
    static constexpr int kPick[8] = {0, 2, 1, 2, 0, 2, 1, 2};
    // The first pick drops an octave and picks on the beat are louder. Each rings for 1.5 beats
    // but not past the bar, where the chord changes: the last starts at beat 3.5 and is cut at 4.
    for (int e = 0; e < 8; ++e)
      p.Note(0, chord[kPick[e]] - (e == 0 ? 12 : 0), e % 2 == 0 ? 80 : 62, at + e * kBeat / 2,
             at + std::min(kBar, e * kBeat / 2 + 1.5 * kBeat));
    for (int b = 0; b < 4; ++b) {
      p.Hit(b % 2 == 0 ? kKick : kBrushSnare, b % 2 == 0 ? 70 : 55, at + b * kBeat);
      p.Hit(kClosedHat, 40, at + (b + 0.5) * kBeat);
      // A -1 starts no note but lengthens the one before it, within the bar: {4, -1, 2, 4} holds
      // its first note for two beats.
      if (const int step = kTune[bar][b]; step >= 0) {
        int len = 1;
        while (b + len < 4 && kTune[bar][b + len] < 0) ++len;
        // The flute has bars 0 to 3 and the celesta, an octave higher, the rest.
        p.Note(bar < 4 ? 3 : 4, kScale[step] + (bar < 4 ? 0 : 12), 84, at + b * kBeat,
               at + (b + len) * kBeat - 0.06);
      }
    }
  }
  StereoTrack t = Loop(std::move(p), kBars * kBar, soundFont);
  Level(t);
  return t;
}

// The results jingles: up a major arpeggio to a held chord for a win, down to a minor one for a
// loss.
StereoTrack Jingle(bool win, const std::string& soundFont) {
  Part p;
  p.Program(0, kVibraphone, 110, 50, 60);
  p.Program(1, kStrings, 90, 78, 70);
  p.Program(2, kMarimba, 100, 64, 40);
  const int notes[4] = {win ? 60 : 67, win ? 64 : 63, win ? 67 : 62, win ? 72 : 60};
  const double step = 0.13;
  for (int i = 0; i < 4; ++i) {
    // All four notes end together at 1.42 s, so the arpeggio piles up into the chord.
    p.Note(0, notes[i] + 12, 100, i * step, 4 * step + 0.9);
    p.Note(2, notes[i], 90, i * step, i * step + 0.2);
  }
  const int third = win ? 64 : 63;
  // Only the third differs between major (64) and minor (63); the strings enter with the
  // arpeggio's last note.
  for (int k : {48, 55, third, 67}) p.Note(1, k, 80, 3 * step, 4 * step + 0.9);
  StereoTrack t = RenderEvents(p.Events(), static_cast<std::size_t>(2.4 * kSampleRate), soundFont);
  Level(t);
  return t;
}

Part Drum(int key, int velocity) {
  Part p;
  p.Program(kDrumChannel, kStandardKit, 120, 64, 10);
  p.Hit(key, velocity, 0.0);
  return p;
}

Part Tone(int program, int key, int velocity, double seconds) {
  Part p;
  p.Program(0, program, 120, 64, 10);
  p.Note(0, key, velocity, 0.0, seconds);
  return p;
}

struct Recipe {
  const char* file;
  SoundKind kind;
  double maxSeconds;
  // A plain function pointer, so the lambdas in the table may not capture anything.
  StereoTrack (*render)(const std::string& soundFont);
};

// Effects peak well under the songs' -1 dBFS: they sit in the mix rather than top it.
constexpr Recipe kRecipes[] = {
    {"Sounds/Hit.wav", SoundKind::Effect, 0.25,
     [](const std::string& sf) { return Effect(Drum(kClaves, 100), 0.25, -9.0, sf); }},
    {"Sounds/Miss.wav", SoundKind::Effect, 0.35,
     [](const std::string& sf) { return Effect(Drum(kLowFloorTom, 70), 0.35, -12.0, sf); }},
    {"Sounds/Tick.wav", SoundKind::Effect, 0.25,
     [](const std::string& sf) { return Effect(Drum(kHighWoodBlock, 100), 0.25, -8.0, sf); }},
    {"Sounds/TickLast.wav", SoundKind::Effect, 0.35,
     [](const std::string& sf) { return Effect(Drum(kLowWoodBlock, 120), 0.35, -6.0, sf); }},
    {"Sounds/Click.wav", SoundKind::Effect, 0.25,
     [](const std::string& sf) {
       return Effect(Tone(kXylophone, 84, 100, 0.08), 0.25, -12.0, sf);
     }},
    {"Sounds/Focus.wav", SoundKind::Effect, 0.2,
     [](const std::string& sf) { return Effect(Tone(kXylophone, 91, 70, 0.05), 0.2, -18.0, sf); }},
    {"Sounds/ResultsWin.ogg", SoundKind::Music, 2.4,
     [](const std::string& sf) { return Jingle(true, sf); }},
    {"Sounds/ResultsLose.ogg", SoundKind::Music, 2.4,
     [](const std::string& sf) { return Jingle(false, sf); }},
    {"Sounds/MenuTheme.ogg", SoundKind::Music, 30.0, MenuTheme},
};

}  // namespace

// Lists the set without rendering, so audio stays empty and no SoundFont is needed.
std::vector<GameSound> SoundSetFiles() {
  std::vector<GameSound> set;
  for (const Recipe& r : kRecipes) set.push_back({r.file, r.kind, r.maxSeconds, {}});
  return set;
}

std::vector<GameSound> RenderSoundSet(const std::string& soundFont) {
  std::vector<GameSound> set;
  for (const Recipe& r : kRecipes)
    set.push_back({r.file, r.kind, r.maxSeconds, r.render(soundFont)});
  return set;
}

// Time of the first frame to reach 10 % of the peak, or -1 for silence: frame 480 at 48000 Hz
// gives 10 ms.
double OnsetMs(const StereoTrack& audio, int rate) {
  const double peak = PeakOf(audio);
  if (peak <= 0) return -1;
  for (std::size_t i = 0; i < audio.left.size(); ++i)
    if (std::max(std::abs(audio.left[i]), std::abs(audio.right[i])) >= 0.1 * peak)
      return 1000.0 * static_cast<double>(i) / rate;
  return -1;
}

std::vector<unsigned char> WavBytes(const StereoTrack& audio, int rate) {
  const std::size_t frames = std::min(audio.left.size(), audio.right.size());
  const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
  std::vector<unsigned char> out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(t[i]));
  };
  tag("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(2);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * 4);
  u16(4);
  u16(16);
  tag("data");
  u32(dataBytes);
  // Clamping comes before the conversion to 16 bits, where a louder sample would wrap round; full
  // scale becomes 32767 or -32767.
  for (std::size_t i = 0; i < frames; ++i)
    for (float x : {audio.left[i], audio.right[i]})
      u16(static_cast<std::uint16_t>(
          static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f))));
  return out;
}

StereoTrack ReadWav(const std::string& path, int& rate) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open");
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](std::size_t at) {
    // The top byte is widened to unsigned first, as shifting it as an int could reach the sign
    // bit.
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                      static_cast<std::uint32_t>(b[at + 3]) << 24);
  };
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); };
  // The size test comes first so that the header reads stay in range. The data chunk must begin at
  // byte 36, so a WAV with other chunks before it is refused.
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE" || u16(20) != 1 || u16(22) != 2 ||
      u16(34) != 16 || std::string(b.begin() + 36, b.begin() + 40) != "data")
    throw std::runtime_error(path + ": not a 16-bit stereo PCM WAV as songgen writes them");
  rate = static_cast<int>(u32(24));
  // Trusts the header's size only as far as bytes are present; a frame cut short at the end is
  // dropped.
  const std::size_t frames = std::min<std::size_t>(u32(40), b.size() - 44) / 4;
  StereoTrack t{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::size_t i = 0; i < frames; ++i) {
    // The cast to int16_t restores the sign (0xFFFF becomes -1), and dividing by 32767 mirrors the
    // scale WavBytes uses.
    t.left[i] = static_cast<std::int16_t>(u16(44 + 4 * i)) / 32767.0f;
    t.right[i] = static_cast<std::int16_t>(u16(46 + 4 * i)) / 32767.0f;
  }
  return t;
}

}  // namespace songgen
