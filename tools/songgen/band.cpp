#include "band.hpp"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include "filters.hpp"
#include "rng.hpp"
#include "synth.hpp"

namespace songgen {
namespace {

// How the chord instrument plays a bar.
enum class Comp { Block, Picked, Offbeat, Chug, OomPah };

// Each week has its own band, so its songs sound like they belong together and unlike the others.
struct Palette {
  int kit;  // drum kit preset in bank 128
  int bass, comp, pad, lead, colour;
  Comp compStyle;
  int bassCentre, compCentre, leadCentre, colourCentre;
  int snare;        // 38 acoustic, 40 electric
  int hat;          // 42 closed hi-hat, 51 ride
  int reverb;       // send, 0..127
  bool colourRuns;  // sixteenth runs rather than eighths
  // The week's mix: channel volumes of drums, bass, chords, pad, lead and colour.
  std::array<int, 6> volume;
  int shaker;            // a hand percussion key shaken on the sixteenths, 0 for none
  double introLead = 0;  // the lead's level in the intro, 0 to leave it out there
};

constexpr Palette kPalettes[kWeekCount] = {
    // Harbour Lights: a harbour band of nylon guitar, upright bass, strings, flute and celesta on
    // brushes; warm and round.
    {0,
     32,
     25,
     49,
     73,
     10,
     Comp::Picked,
     45,
     64,
     79,
     84,
     38,
     42,
     70,
     false,
     {100, 84, 120, 84, 100, 110},
     69},
    // Static Coast: thin and bright synth-pop of electric piano, a high synth bass, a square lead
    // and vibraphone runs.
    {24,
     38,
     5,
     89,
     80,
     11,
     Comp::Offbeat,
     50,
     67,
     79,
     84,
     40,
     42,
     50,
     true,
     {100, 78, 115, 70, 112, 100},
     0},
    // Copper Hollow: an organ trio with brass, a fingered bass and marimba, on a jazz kit's ride.
    {32,
     33,
     17,
     61,
     65,
     12,
     Comp::Block,
     38,
     55,
     72,
     79,
     38,
     51,
     45,
     false,
     {112, 110, 96, 92, 100, 90},
     0},
    // Carnival Rust: a fairground of accordion, tuba, calliope and glockenspiel.
    {8,
     58,
     21,
     23,
     82,
     9,
     Comp::OomPah,
     36,
     64,
     81,
     91,
     38,
     42,
     55,
     true,
     {90, 124, 92, 40, 118, 124},
     0,
     0.5},
    // Neon Heights: an 808 under saw waves, poly synth and crystal bells, deep and glassy.
    {25,
     39,
     90,
     95,
     81,
     98,
     Comp::Offbeat,
     33,
     64,
     76,
     88,
     40,
     42,
     60,
     true,
     {118, 120, 90, 80, 96, 100},
     0},
    // Storm Crown: a rock band of distorted guitars, picked bass, choir and tubular bells.
    {16,
     34,
     30,
     52,
     29,
     14,
     Comp::Chug,
     40,
     50,
     71,
     76,
     38,
     42,
     40,
     false,
     {110, 108, 124, 80, 110, 80},
     0},
};

// The week's desk: shelves on the whole band, and where it sits against the singers.
struct Tone {
  double lowShelfDb;   // at 120 Hz
  double highShelfDb;  // at 4 kHz
  double underVoicesDb;
};
constexpr Tone kTones[kWeekCount] = {
    {0, 0, 0}, {2, 3, 0}, {2, 2, 0}, {2, 0, 0}, {0, 0, 0}, {-3, 5, 2},
};

enum Channel { kBass = 0, kComp = 1, kPad = 2, kLead = 3, kColour = 4, kDrums = kDrumChannel };

// General MIDI drum keys.
enum Drum {
  kKick = 36,
  kClap = 39,
  kTomLow = 45,
  kTomMid = 47,
  kOpenHat = 46,
  kCrash = 49,
  kTomHigh = 50,
  kTambourine = 54
};

int NearestVoicing(int pitchClass, int centre) {
  int best = pitchClass;
  for (int m = pitchClass - 120; m <= pitchClass + 120; m += 12)
    if (std::abs(m - centre) < std::abs(best - centre)) best = m;
  return best;
}

// How hard each part plays in each section, 0 for silent.
struct Dynamics {
  double drums, bass, comp, pad, lead, colour;
};

Dynamics DynamicsOf(SectionKind kind) {
  switch (kind) {
    case SectionKind::Intro: return {0.0, 0.5, 0.6, 0.75, 0.0, 0.7};
    case SectionKind::Verse: return {0.75, 0.85, 0.75, 0.5, 0.0, 0.45};
    case SectionKind::Chorus: return {1.0, 1.0, 0.95, 0.8, 0.9, 0.75};
    case SectionKind::Breakdown: return {0.0, 0.55, 0.0, 0.75, 0.0, 0.5};
    case SectionKind::Ending: return {0.9, 0.9, 0.85, 0.8, 0.0, 0.0};
  }
  return {};
}

class Score {
 public:
  Score(const Composition& c, const SongRecipe& r)
      : c_(c), r_(r), p_(kPalettes[r.week % kWeekCount]), rng_(r.seed ^ 0x5851F42D4C957F2Dull) {}

  std::vector<MidiEvent> Write() {
    Setup();
    for (int bar = 0; bar < c_.totalBars; ++bar) {
      SectionKind kind = c_.KindOfBar(bar);
      const bool last = bar == c_.totalBars - 1;
      Dynamics d = DynamicsOf(kind);
      if (kind == SectionKind::Intro) d.lead = p_.introLead;
      if (last) {
        FinalChord(bar);
        continue;
      }
      bool fill = false, roll = false;
      if (bar + 1 < c_.totalBars) {
        SectionKind nextKind = c_.KindOfBar(bar + 1);
        fill = nextKind != kind || (bar - c_.introBars + 1) % 8 == 0;
        roll = kind == SectionKind::Breakdown && nextKind != kind;
      }
      if (d.drums > 0) Drums(bar, d.drums, fill, kind == SectionKind::Chorus);
      if (roll) SnareRoll(bar);
      if (kind == SectionKind::Intro && bar + 1 == c_.introBars) HatsIn(bar);
      if (d.bass > 0)
        Bass(bar, d.bass, kind == SectionKind::Breakdown || kind == SectionKind::Intro);
      if (d.comp > 0) CompBar(bar, d.comp, kind);
      if (d.pad > 0) Pad(bar, d.pad);
      if (d.lead > 0) Lead(bar, d.lead);
      if (d.colour > 0) Colour(bar, d.colour, kind);
    }
    std::stable_sort(events_.begin(), events_.end(), [](const MidiEvent& a, const MidiEvent& b) {
      return a.sample != b.sample ? a.sample < b.sample : a.order < b.order;
    });
    return std::move(events_);
  }

 private:
  long long At(int bar, double step) const {
    long long base = static_cast<long long>(bar) * kStepsPerBar;
    double whole = std::floor(step);
    long long a = MsToSample(c_.StepMs(base + static_cast<long long>(whole)));
    long long b = MsToSample(c_.StepMs(base + static_cast<long long>(whole) + 1));
    return a + static_cast<long long>(std::llround((b - a) * (step - whole)));
  }

  int Velocity(double level, double accent = 1.0) {
    double v = 118.0 * level * accent + rng_.Signed() * 5.0;
    return std::clamp(static_cast<int>(std::lround(v)), 1, 127);
  }

  void Control(long long at, int channel, int cc, int value) {
    events_.push_back({at, 1, 0xB0, cc, value, channel});
  }

  // A key struck again while it still sounds is let go first, or the earlier note's release
  // would cut the new one short.
  void Note(int channel, int key, int velocity, long long from, long long to) {
    if (key < 0 || key > 127 || to <= from) return;
    const int slot = channel * 128 + key;
    if (auto it = lastOn_.find(slot); it != lastOn_.end()) {
      const MidiEvent& on = events_[it->second];
      MidiEvent& off = events_[it->second + 1];
      if (on.sample < from && off.sample > from) off.sample = from;
    }
    lastOn_[slot] = events_.size();
    events_.push_back({from, 2, 0x90, key, velocity, channel});
    events_.push_back({to, 0, 0x80, key, 0, channel});
  }

  void Hit(int key, int velocity, long long at) {
    Note(kDrums, key, velocity, at, at + kSampleRate / 10);
  }

  void Setup() {
    const int programs[] = {p_.bass, p_.comp, p_.pad, p_.lead, p_.colour};
    for (int ch = 0; ch < 5; ++ch) {
      events_.push_back({0, 1, 0xC0, programs[ch], 0, ch});
      Control(0, ch, 91, p_.reverb);
      Control(0, ch, 93, 0);
      Control(0, ch, 7, p_.volume[static_cast<std::size_t>(ch) + 1]);
    }
    events_.push_back({0, 1, 0xC0, p_.kit, 0, kDrums});
    Control(0, kDrums, 91, p_.reverb / 2);
    Control(0, kDrums, 7, p_.volume[0]);
    // Pads and the chord instrument sit a little apart from the centre.
    Control(0, kComp, 10, 44);
    Control(0, kPad, 10, 84);
    Control(0, kLead, 10, 70);
    Control(0, kColour, 10, 30);
  }

  std::array<int, 3> Chord(int bar) const {
    std::array<int, 3> tones;
    for (int i = 0; i < 3; ++i) tones[i] = (c_.keyRoot + c_.barChords[bar][i]) % 12;
    return tones;
  }

  void Drums(int bar, double level, bool fill, bool chorus) {
    // Kick, snare and hat per sixteenth for each drum style.
    static constexpr std::array<const char*, 4> kKicks = {"x.......x.x.....", "x...x...x...x...",
                                                          "x......x..x.....", "x.....x...x....."};
    static constexpr std::array<const char*, 4> kSnares = {"....x.......x...", "....x.......x...",
                                                           "........x.......", "....x..g....x..g"};
    const int style = static_cast<int>(r_.style);
    const std::string kicks = kKicks[style], snares = kSnares[style];
    const bool halfTime = r_.style == DrumStyle::HalfTime;
    if (chorus && (bar == 0 || c_.KindOfBar(bar - 1) != SectionKind::Chorus))
      Hit(kCrash, Velocity(level), At(bar, 0));
    for (int s = 0; s < 16; ++s) {
      long long at = At(bar, s);
      if (fill && s >= 8) {
        // A fill down the toms into the next section.
        const int kToms[8] = {kTomHigh, kTomHigh, kTomMid,  kTomMid,
                              kTomLow,  kTomLow,  p_.snare, p_.snare};
        if (s % (halfTime ? 2 : 1) == 0)
          Hit(kToms[s - 8], Velocity(level, 0.75 + 0.03 * (s - 8)), at);
        if (s == 8) Hit(kKick, Velocity(level), at);
        continue;
      }
      if (kicks[s] == 'x') Hit(kKick, Velocity(level, s == 0 ? 1.0 : 0.9), at);
      if (snares[s] == 'x') Hit(p_.snare, Velocity(level, 0.95), at);
      if (snares[s] == 'g') Hit(p_.snare, Velocity(level, 0.35), at);
      if (chorus && r_.week % 2 == 1 && snares[s] == 'x') Hit(kClap, Velocity(level, 0.6), at);
      // Hats on the eighths, accented on the beat; choruses open them on the off-beats.
      bool eighth = s % 2 == 0;
      bool sixteenth = !eighth && (halfTime || r_.style == DrumStyle::Breakbeat);
      if (eighth || sixteenth) {
        double accent = s % 4 == 0 ? 0.8 : eighth ? 0.6 : 0.4;
        int key = p_.hat;
        if (chorus && s % 4 == 2 && r_.style == DrumStyle::FourOnFloor) key = kOpenHat;
        Hit(key, Velocity(level, accent), at);
      }
      if (chorus && r_.week == 3 && s % 4 == 2) Hit(kTambourine, Velocity(level, 0.5), at);
      if (p_.shaker) Hit(p_.shaker, Velocity(level, s % 4 == 2 ? 0.85 : 0.6), at);
    }
  }

  // The breakdown's last bar builds back up with a crescendo of snare sixteenths.
  void SnareRoll(int bar) {
    for (int s = 0; s < 16; ++s) Hit(p_.snare, Velocity(0.3 + 0.045 * s), At(bar, s));
  }

  // The intro's last bar lets the hats count the band in.
  void HatsIn(int bar) {
    for (int s = 0; s < 16; s += 2) Hit(p_.hat, Velocity(0.35 + 0.02 * s), At(bar, s));
  }

  void Bass(int bar, double level, bool sustained) {
    static constexpr int kSteps[][6] = {
        {0, 3, 6, 8, 11, 14}, {0, 2, 6, 8, 10, 14}, {0, 3, 7, 10, 12, 14}, {0, 4, 6, 10, 12, 15}};
    const int root = NearestVoicing(Chord(bar)[0], p_.bassCentre);
    if (sustained) {
      Note(kBass, root, Velocity(level), At(bar, 0), At(bar, 15.5));
      return;
    }
    const int* steps = kSteps[static_cast<int>(r_.style)];
    const int fifth = NearestVoicing(Chord(bar)[2], root + 7);
    for (int i = 0; i < 6; ++i) {
      int next = i + 1 < 6 ? steps[i + 1] : 16;
      int key = root;
      if (i == 2 || i == 5) key = root + 12;
      if (i == 4 && p_.compStyle == Comp::OomPah) key = fifth;
      Note(kBass, key, Velocity(level, i == 0 ? 1.0 : 0.85), At(bar, steps[i]),
           At(bar, next - 0.3));
    }
  }

  void CompBar(int bar, double level, SectionKind kind) {
    std::array<int, 3> tones = Chord(bar);
    std::array<int, 3> keys;
    for (int i = 0; i < 3; ++i) keys[i] = NearestVoicing(tones[i], p_.compCentre + 3 * (i - 1));
    std::sort(keys.begin(), keys.end());
    auto chord = [&](double from, double to, double accent) {
      int v = Velocity(level, accent);
      for (int k : keys) Note(kComp, k, v, At(bar, from), At(bar, to));
    };
    switch (p_.compStyle) {
      case Comp::Block:
        chord(0, 7.5, 1.0);
        chord(8, 15.5, 0.85);
        if (kind == SectionKind::Chorus) chord(14, 15.8, 0.7);
        break;
      case Comp::Picked: {
        static constexpr int kOrder[8] = {0, 2, 1, 2, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e) {
          int key = keys[kOrder[e]] + (e == 4 ? 12 : 0);
          Note(kComp, key, Velocity(level, e % 2 == 0 ? 0.9 : 0.7), At(bar, e * 2),
               At(bar, std::min(16.0, e * 2 + 3.5)));
        }
        break;
      }
      case Comp::Offbeat:
        for (int s = 2; s < 16; s += 4) chord(s, s + 1.2, s == 2 || s == 10 ? 0.9 : 0.8);
        if (kind == SectionKind::Chorus) chord(0, 1.5, 1.0);
        break;
      case Comp::Chug: {
        // Power chords: root, fifth and octave, muted eighths in the verse, ringing in the chorus.
        int root = NearestVoicing(tones[0], p_.compCentre);
        auto power = [&](double from, double to, double accent) {
          int v = Velocity(level, accent);
          for (int k : {root, root + 7, root + 12}) Note(kComp, k, v, At(bar, from), At(bar, to));
        };
        if (kind == SectionKind::Chorus || kind == SectionKind::Ending) {
          power(0, 7.8, 1.0);
          power(8, 15.8, 0.92);
        } else {
          for (int e = 0; e < 8; ++e) power(e * 2, e * 2 + 1.0, e % 4 == 0 ? 0.95 : 0.75);
        }
        break;
      }
      case Comp::OomPah:
        chord(4, 6, 0.85);
        chord(12, 14, 0.85);
        if (kind == SectionKind::Chorus) {
          chord(6, 7.5, 0.6);
          chord(14, 15.5, 0.6);
        }
        break;
    }
  }

  void Pad(int bar, double level) {
    std::array<int, 3> tones = Chord(bar);
    int v = Velocity(level, 0.8);
    for (int i = 0; i < 3; ++i)
      Note(kPad, NearestVoicing(tones[i], 60 + 4 * i), v, At(bar, 0), At(bar, 15.9));
  }

  // A counter-line above the singers: two long chord tones a bar, moving by the nearest step.
  void Lead(int bar, double level) {
    std::array<int, 3> tones = Chord(bar);
    for (int half = 0; half < 2; ++half) {
      int want = leadKey_ == 0 ? p_.leadCentre : leadKey_ + (rng_.Chance(0.5) ? 2 : -2);
      want = std::clamp(want, p_.leadCentre - 5, p_.leadCentre + 7);
      int best = -1;
      for (int t : tones) {
        int k = NearestVoicing(t, want);
        if (best < 0 || std::abs(k - want) < std::abs(best - want)) best = k;
      }
      leadKey_ = best;
      Note(kLead, best, Velocity(level, half == 0 ? 0.95 : 0.85), At(bar, half * 8),
           At(bar, half * 8 + 7.6));
    }
  }

  void Colour(int bar, double level, SectionKind kind) {
    std::array<int, 3> tones = Chord(bar);
    std::array<int, 4> keys;
    for (int i = 0; i < 3; ++i) keys[i] = NearestVoicing(tones[i], p_.colourCentre + 3 * (i - 1));
    std::sort(keys.begin(), keys.begin() + 3);
    keys[3] = keys[0] + 12;
    const int stride = kind == SectionKind::Breakdown                 ? 4
                       : kind == SectionKind::Intro || !p_.colourRuns ? 2
                                                                      : 1;
    static constexpr int kPattern[16] = {0, 1, 2, 3, 2, 1, 0, 2, 1, 3, 2, 0, 3, 2, 1, 2};
    for (int s = 0; s < 16; s += stride) {
      double accent = s % 4 == 0 ? 0.9 : 0.65;
      Note(kColour, keys[kPattern[(s + bar) % 16]], Velocity(level, accent), At(bar, s),
           At(bar, s + std::max(stride, 2) - 0.2));
    }
  }

  // The last bar: the whole band on the tonic, left to ring.
  void FinalChord(int bar) {
    long long from = At(bar, 0);
    long long to = MsToSample(c_.lengthMs) - kSampleRate * 3 / 4;
    Hit(kCrash, Velocity(0.9), from);
    Hit(kKick, Velocity(0.9), from);
    std::array<int, 3> tones = Chord(bar);
    Note(kBass, NearestVoicing(tones[0], p_.bassCentre), Velocity(0.85), from, to);
    for (int i = 0; i < 3; ++i) {
      Note(kPad, NearestVoicing(tones[i], 60 + 4 * i), Velocity(0.7), from, to);
      Note(kComp, NearestVoicing(tones[i], p_.compCentre + 3 * (i - 1)), Velocity(0.75), from, to);
    }
  }

  const Composition& c_;
  const SongRecipe& r_;
  const Palette& p_;
  Rng rng_;
  std::vector<MidiEvent> events_;
  std::map<int, std::size_t> lastOn_;  // channel * 128 + key -> its latest note-on event
  int leadKey_ = 0;
};

struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};

}  // namespace

double BandUnderVoicesDb(int week) { return kTones[week % kWeekCount].underVoicesDb; }

void PrepareSynth() {
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
  // The first synth a process makes builds FluidSynth's shared tables, and the library marks them
  // built before it has filled them: a worker starting its synth at that moment would render with
  // half-made tables. One synth made and dropped here, before any worker runs, builds them once.
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  if (!synth) throw std::runtime_error("FluidSynth would not start");
}

StereoTrack RenderEvents(const std::vector<MidiEvent>& events, std::size_t frames,
                         const std::string& soundFont) {
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  fluid_settings_t* st = settings.get();
  fluid_settings_setnum(st, "synth.sample-rate", kSampleRate);
  // One thread and no audio driver: rendering is a pure function of the events.
  fluid_settings_setint(st, "synth.cpu-cores", 1);
  fluid_settings_setint(st, "synth.threadsafe-api", 0);
  fluid_settings_setint(st, "synth.reverb.active", 1);
  fluid_settings_setint(st, "synth.chorus.active", 0);
  fluid_settings_setint(st, "synth.polyphony", 192);
  fluid_settings_setnum(st, "synth.gain", 0.4);
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(st));
  if (!synth) throw std::runtime_error("FluidSynth would not start");
  fluid_synth_t* fs = synth.get();
  int font = fluid_synth_sfload(fs, soundFont.c_str(), 1);
  if (font == FLUID_FAILED) throw std::runtime_error(soundFont + ": cannot load the SoundFont");
  fluid_synth_set_reverb_group_roomsize(fs, -1, 0.55);
  fluid_synth_set_reverb_group_damp(fs, -1, 0.4);
  fluid_synth_set_reverb_group_width(fs, -1, 0.9);
  fluid_synth_set_reverb_group_level(fs, -1, 0.6);

  StereoTrack out{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
  std::size_t done = 0;
  auto renderTo = [&](std::size_t until) {
    until = std::min(until, frames);
    while (done < until) {
      int n = static_cast<int>(std::min<std::size_t>(until - done, 4096));
      fluid_synth_write_float(fs, n, out.left.data(), static_cast<int>(done), 1, out.right.data(),
                              static_cast<int>(done), 1);
      done += static_cast<std::size_t>(n);
    }
  };
  for (const MidiEvent& e : events) {
    renderTo(static_cast<std::size_t>(std::max(0LL, e.sample)));
    switch (e.status) {
      case 0x90: fluid_synth_noteon(fs, e.channel, e.data1, e.data2); break;
      case 0x80: fluid_synth_noteoff(fs, e.channel, e.data1); break;
      case 0xB0: fluid_synth_cc(fs, e.channel, e.data1, e.data2); break;
      case 0xC0:
        fluid_synth_program_select(fs, e.channel, font, e.channel == kDrumChannel ? 128 : 0,
                                   e.data1);
        break;
    }
  }
  renderTo(frames);
  return out;
}

std::vector<float> RenderBand(const Composition& c, const SongRecipe& recipe,
                              const std::string& soundFont) {
  const std::size_t frames = static_cast<std::size_t>(MsToSample(c.lengthMs));
  StereoTrack track = RenderEvents(Score(c, recipe).Write(), frames, soundFont);
  std::vector<float>& left = track.left;
  std::vector<float>& right = track.right;

  const Tone& tone = kTones[recipe.week % kWeekCount];
  for (std::vector<float>* side : {&left, &right}) {
    Biquad low, high;
    low.LowShelf(120, tone.lowShelfDb, kSampleRate);
    high.HighShelf(4000, tone.highShelfDb, kSampleRate);
    for (float& x : *side) x = static_cast<float>(high.Run(low.Run(x)));
  }

  // The reverb is still ringing at the song's end; a short fade keeps the cut from clicking.
  const std::size_t fade = std::min<std::size_t>(frames, kSampleRate / 2);
  std::vector<float> interleaved(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    float g = 1.0f;
    if (i + fade >= frames) {
      double t = static_cast<double>(frames - i) / static_cast<double>(fade);
      g = static_cast<float>(t * t);
    }
    interleaved[2 * i] = left[i] * g;
    interleaved[2 * i + 1] = right[i] * g;
  }
  return interleaved;
}

}  // namespace songgen
