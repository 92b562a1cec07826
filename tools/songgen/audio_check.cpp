/*
 * Decodes the game's songs and sounds, measures them and reports what breaks the limits in the
 * header. CheckAudio shares the songs out among worker threads, which sum the two tracks, run
 * MeasureMix on the whole mix and again on the instrumental alone, and store the outcome in a slot
 * per song. After the threads are joined, one thread prints the table, tests the limits and
 * correlates the spectra of songs from different weeks. It ends by calling CheckSoundSet and adds
 * that count to its own. A file that fails to decode becomes a fault in the report, and the run
 * goes on.
 */
#include "audio_check.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "chart_writer.hpp"
#include "filters.hpp"
#include "loudness.hpp"
#include "ogg_codec.hpp"
#include "sound_set.hpp"
#include "synth.hpp"

namespace songgen {
namespace fs = std::filesystem;
namespace {

constexpr double kPi = 3.14159265358979323846;
// Must stay a power of two, as Fft halves and doubles its way through the block. At 48000 Hz a bin
// is 48000 / 8192, about 5.86 Hz wide.
constexpr std::size_t kFftSize = 8192;
constexpr double kWindowSeconds = 2.0;
constexpr double kSilentLufs = -70.0;

// In-place radix-2 transform without scaling; the size must be a power of two. The first loop puts
// the input in bit-reversed order, where j counts up with its bits mirrored: for 8 values, index 1
// trades places with 4 and 3 with 6. Testing i < j makes each swap happen once, as a second swap
// would undo it.
void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Joins pairs of half-length transforms into longer ones, 2, 4, 8 and so on up to n. The factor
  // w turns by one step of wl per element, which saves a sine and cosine in the inner loop.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    double ang = -2.0 * kPi / static_cast<double>(len);
    std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t j = 0; j < len / 2; ++j) {
        std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Mean power per FFT bin over the whole song, both channels together.
std::vector<double> AveragePower(const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<double> window(kFftSize), power(kFftSize / 2 + 1, 0.0);
  // A Hann window fades both ends of a block to zero, so that cutting the song into blocks does
  // not smear strong tones across the spectrum.
  for (std::size_t i = 0; i < kFftSize; ++i)
    window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / kFftSize);
  std::vector<std::complex<double>> buf(kFftSize);
  std::size_t frames = 0;
  for (const std::vector<float>* ch : {&left, &right}) {
    // Blocks lie end to end, and a tail shorter than a full block is left out. A song shorter than
    // 8192 samples gives no blocks, and its power stays at zero.
    for (std::size_t at = 0; at + kFftSize <= ch->size(); at += kFftSize) {
      for (std::size_t i = 0; i < kFftSize; ++i) buf[i] = (*ch)[at + i] * window[i];
      Fft(buf);
      for (std::size_t b = 0; b < power.size(); ++b) power[b] += std::norm(buf[b]);
      ++frames;
    }
  }
  if (frames > 0)
    for (double& p : power) p /= static_cast<double>(frames);
  return power;
}

// The floor of 1e-20 turns silence into -200 dB, where the logarithm of zero would be minus
// infinity and spoil the correlation.
double DbOf(double power) { return 10.0 * std::log10(std::max(power, 1e-20)); }

std::vector<double> ThirdOctaves(const std::vector<double>& power, int rate) {
  const double binHz = static_cast<double>(rate) / kFftSize;
  std::vector<double> out;
  // The centres run from 1000 * 2^-5 = 31.25 Hz to 1000 * 2^4 = 16000 Hz, with edges a sixth of an
  // octave to either side so that neighbours meet. Low bands hold very few bins: at 48000 Hz the
  // first spans about 27.8 to 35.1 Hz and gets bin 5 alone, at 29.3 Hz.
  for (int k = -15; k <= 12; ++k) {
    double centre = 1000.0 * std::pow(2.0, k / 3.0);
    double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
    double band = 0;
    for (std::size_t b = 1; b < power.size(); ++b) {
      double hz = static_cast<double>(b) * binHz;
      if (hz >= lo && hz < hi) band += power[b];
    }
    out.push_back(DbOf(band));
  }
  return out;
}

// Filled in by one worker and read after the join. When error is not empty the measurements are
// incomplete and must not be used. The recipe pointer refers into the caller's catalogue.
struct SongResult {
  const SongRecipe* recipe = nullptr;
  MixMeasure m;
  MixMeasure band;  // the instrumental track alone
  double lufs = 0, truePeak = 0;
  std::string error;
};

// Calls fault once for each limit broken, so up to twice. The loudness limit works both ways: with
// a target of -16 and a tolerance of 1, -17.5 and -14.5 both fail, while -15.2 passes.
template <typename Fault>
void LoudnessFaults(const std::string& what, double lufs, double truePeak, Fault&& fault) {
  char line[512];
  if (std::abs(lufs - kTargetLufs) > kLoudnessToleranceLu) {
    std::snprintf(line, sizeof line, "%s measure %.2f LUFS, more than %.1f LU from %.1f",
                  what.c_str(), lufs, kLoudnessToleranceLu, kTargetLufs);
    fault(line);
  }
  if (truePeak > kMaxPeakDbfs) {
    std::snprintf(line, sizeof line, "%s reach %.2f dBFS true peak, above %.1f", what.c_str(),
                  truePeak, kMaxPeakDbfs);
    fault(line);
  }
}

}  // namespace

int CheckSoundSet(const std::string& assetDir, std::ostream& report) {
  int faults = 0;
  auto fault = [&](const std::string& text) {
    report << "FAULT " << text << "\n";
    ++faults;
  };
  char line[512];
  report << "sound                    seconds  LUFS    true peak  onset ms\n";
  for (const GameSound& s : SoundSetFiles()) {
    const fs::path file = fs::path(assetDir) / s.file;
    StereoTrack t;
    int rate = 0;
    try {
      if (s.kind == SoundKind::Effect) {
        t = ReadWav(file.string(), rate);
      } else {
        DecodedAudio a = DecodeOggFile(file.string());
        rate = a.sampleRate;
        // Summing a single track splits its interleaved samples into left and right, and copies a
        // mono track to both.
        SumTracks({&a}, t.left, t.right);
      }
    } catch (const std::exception& e) {
      fault(s.file + ": " + e.what());
      continue;
    }
    const double seconds = static_cast<double>(t.left.size()) / std::max(rate, 1);
    const double lufs = IntegratedLufs({&t.left, &t.right}, rate);
    const double peak = TruePeakDbfs({&t.left, &t.right});
    const double onset = OnsetMs(t, rate);
    std::snprintf(line, sizeof line, "%-24s %7.3f  %6.2f  %9.2f  %8.2f\n", s.file.c_str(), seconds,
                  lufs, peak, onset);
    report << line;
    // The table row is already written here, so a bad file still shows its figures. The remaining
    // limits are skipped for it.
    if (rate != kSampleRate || t.left.empty()) {
      fault(s.file + ": not " + std::to_string(kSampleRate) + " Hz stereo, or empty");
      continue;
    }
    if (seconds > s.maxSeconds + 1e-9) {
      std::snprintf(line, sizeof line, "%s: %.3f s long, over %.2f", s.file.c_str(), seconds,
                    s.maxSeconds);
      fault(line);
    }
    // Music is held to a loudness range and a peak; effects are held to the peak and to how soon
    // they sound.
    if (s.kind == SoundKind::Music) {
      LoudnessFaults(s.file, lufs, peak, fault);
      continue;
    }
    if (peak > kMaxPeakDbfs) {
      std::snprintf(line, sizeof line, "%s reaches %.2f dBFS true peak, above %.1f", s.file.c_str(),
                    peak, kMaxPeakDbfs);
      fault(line);
    }
    if (onset < 0 || onset > kMaxEffectOnsetMs) {
      std::snprintf(line, sizeof line, "%s: sounds %.2f ms after its start, later than %.1f",
                    s.file.c_str(), onset, kMaxEffectOnsetMs);
      fault(line);
    }
  }
  report << "checked " << SoundSetFiles().size() << " game sounds: " << faults << " faults\n";
  return faults;
}

// Replaces whatever left and right held. They get the length of the longest track, and shorter
// ones add nothing past their end. Sums are not clipped, so a mix that goes over full scale shows
// up in the peak.
void SumTracks(const std::vector<const DecodedAudio*>& tracks, std::vector<float>& left,
               std::vector<float>& right) {
  auto frames = [](const DecodedAudio& a) {
    // A track without channels counts as empty, which avoids a division by zero and keeps the loop
    // below from reading it.
    return a.channels > 0 ? a.interleaved.size() / static_cast<std::size_t>(a.channels) : 0;
  };
  std::size_t n = 0;
  for (const DecodedAudio* a : tracks) n = std::max(n, frames(*a));
  left.assign(n, 0.0f);
  right.assign(n, 0.0f);
  for (const DecodedAudio* a : tracks) {
    const std::size_t ch = static_cast<std::size_t>(a->channels);
    for (std::size_t i = 0; i < frames(*a); ++i) {
      left[i] += a->interleaved[i * ch];
      // The last channel of the frame goes right: for stereo that is sample 2i + 1, and for mono
      // it is the same sample that went left.
      right[i] += a->interleaved[i * ch + ch - 1];
    }
  }
}

MixMeasure MeasureMix(const std::vector<float>& left, const std::vector<float>& right, int rate,
                      const Composition& c) {
  MixMeasure m;
  const std::size_t n = std::min(left.size(), right.size());
  double peak = 0;
  for (std::size_t i = 0; i < n; ++i)
    peak = std::max(
        {peak, static_cast<double>(std::abs(left[i])), static_cast<double>(std::abs(right[i]))});
  // This is the peak of the samples themselves, with -150 standing for digital silence, which has
  // no logarithm.
  m.peakDbfs = peak > 0 ? 20.0 * std::log10(peak) : -150.0;

  // K-weighted squares, summed per sample over both channels.
  std::vector<double> weighted(n);
  {
    // The filters carry state from sample to sample, so each channel needs its own pair, run in
    // order from the first sample.
    std::vector<Biquad> kl = KWeighting(rate), kr = KWeighting(rate);
    for (std::size_t i = 0; i < n; ++i) {
      double l = kl[1].Run(kl[0].Run(left[i])), r = kr[1].Run(kr[0].Run(right[i]));
      weighted[i] = l * l + r * r;
    }
  }
  // Mean of the half-open range from..to, cut off at the end of the audio. A section that starts
  // past the end gives 0 and not a division by zero.
  auto meanOver = [&](std::size_t from, std::size_t to) {
    to = std::min(to, n);
    if (to <= from) return 0.0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += weighted[i];
    return sum / static_cast<double>(to - from);
  };
  double loudest = -1e9, quietest = 1e9;
  for (const Section& s : c.sections) {
    // Widened before multiplying, because milliseconds times the rate outgrows 32 bits: 180000 ms
    // * 48000 is 8.64 billion.
    auto from = static_cast<std::size_t>(static_cast<long long>(c.SectionStartMs(s)) * rate / 1000);
    auto to = static_cast<std::size_t>(static_cast<long long>(c.SectionEndMs(s)) * rate / 1000);
    double l = LufsOf(meanOver(from, to));
    m.sectionLoudness.push_back({s.kind, l});
    loudest = std::max(loudest, l);
    quietest = std::min(quietest, l);
  }
  // Without sections the two start values would still be in place and give a meaningless
  // difference.
  m.sectionRangeDb = c.sections.empty() ? 0.0 : loudest - quietest;

  std::vector<double> windows;
  const auto window = static_cast<std::size_t>(kWindowSeconds * rate);
  // Windows follow one another without overlap, and an incomplete last one is dropped. Near-silent
  // windows are left out so that pauses do not widen the spread.
  for (std::size_t at = 0; at + window <= n; at += window)
    if (double l = LufsOf(meanOver(at, at + window)); l > kSilentLufs) windows.push_back(l);
  if (windows.size() >= 2) {
    std::sort(windows.begin(), windows.end());
    auto pick = [&](double q) {
      // Picks the nearest rank without interpolating: of 60 sorted windows, 0.9 * 59 = 53.1 gives
      // index 53 and 0.1 * 59 = 5.9 gives index 6.
      return windows[static_cast<std::size_t>(std::lround(q * (windows.size() - 1)))];
    };
    m.windowSpreadDb = pick(0.9) - pick(0.1);
  }

  std::vector<double> power = AveragePower(left, right);
  const double binHz = static_cast<double>(rate) / kFftSize;
  double total = 0, presence = 0, low = 0;
  // Starts at bin 1 to keep a constant offset in the signal out of the total. The two shares are
  // parts of that total and leave out the range from 150 to 2000 Hz and everything from 6000 Hz
  // up.
  for (std::size_t b = 1; b < power.size(); ++b) {
    double hz = static_cast<double>(b) * binHz;
    total += power[b];
    if (hz >= 2000.0 && hz < 6000.0) presence += power[b];
    if (hz < 150.0) low += power[b];
  }
  m.presenceShare = total > 0 ? presence / total : 0.0;
  m.lowShare = total > 0 ? low / total : 0.0;
  m.spectrumDb = ThirdOctaves(power, rate);
  return m;
}

// Taking out the means makes this compare shape and not level: -10, -20, -30 and -16, -26, -36
// correlate at 1. Inputs with fewer than two common values, or a flat one, give 0.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0.0;
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

int CheckAudio(const Catalogue& cat, const std::string& assetDir, unsigned jobs,
               std::ostream& report) {
  // Sized before the threads start and not resized after, so workers can write to their own slots
  // without a lock.
  std::vector<SongResult> results(cat.songs.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // The atomic next++ hands each index to one worker. Whoever finishes early takes the next
    // song, so long songs do not hold up the others.
    for (std::size_t i = next++; i < results.size(); i = next++) {
      const SongRecipe& s = cat.songs[i];
      SongResult& r = results[i];
      // Set before anything can throw, because the report needs the name and week of a failed song
      // too.
      r.recipe = &s;
      try {
        DecodedAudio inst = DecodeOggFile((fs::path(assetDir) / (InstPath(s) + ".ogg")).string());
        DecodedAudio voices =
            DecodeOggFile((fs::path(assetDir) / (VoicesPath(s) + ".ogg")).string());
        if (inst.sampleRate != voices.sampleRate)
          throw std::runtime_error("the two tracks have different sample rates");
        std::vector<float> left, right;
        SumTracks({&inst, &voices}, left, right);
        r.m = MeasureMix(left, right, inst.sampleRate, Compose(s));
        r.lufs = IntegratedLufs({&left, &right}, inst.sampleRate);
        r.truePeak = TruePeakDbfs({&left, &right});
        // Reuses the same buffers for the instrumental, so every measure of the full mix has to be
        // taken above this line.
        SumTracks({&inst}, left, right);
        r.band = MeasureMix(left, right, inst.sampleRate, Compose(s));
      } catch (const std::exception& e) {
        r.error = e.what();
      }
    }
  };
  std::vector<std::thread> threads;
  // Zero jobs still gives one thread, and there are no more threads than songs.
  for (unsigned t = 0; t < std::clamp<unsigned>(jobs, 1, 64) && t < results.size(); ++t)
    threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();

  int faults = 0;
  auto fault = [&](const std::string& text) {
    report << "FAULT " << text << "\n";
    ++faults;
  };
  char line[512];
  report << "song                  week  LUFS    true peak  peak dBFS  sections LUFS (intro verse "
            "chorus breakdown "
            "ending)  range dB  band range dB  2 s spread dB  2-6 kHz  <150 Hz\n";
  for (const SongResult& r : results) {
    const SongRecipe& s = *r.recipe;
    if (!r.error.empty()) {
      fault(s.name + ": " + r.error);
      continue;
    }
    std::map<SectionKind, std::vector<double>> byKind;
    for (const auto& [kind, l] : r.m.sectionLoudness) byKind[kind].push_back(l);
    std::string sections;
    for (SectionKind k : {SectionKind::Intro, SectionKind::Verse, SectionKind::Chorus,
                          SectionKind::Breakdown, SectionKind::Ending}) {
      if (!byKind.count(k)) {
        sections += " -";
        continue;
      }
      double sum = 0;
      // Sections of one kind are averaged as power, not as decibels: -10 and -20 give (0.1 + 0.01)
      // / 2 = 0.055, which is -12.6 and not -15.
      for (double l : byKind[k]) sum += std::pow(10.0, l / 10.0);
      char v[32];
      std::snprintf(v, sizeof v, " %.1f", 10.0 * std::log10(sum / byKind[k].size()));
      sections += v;
    }
    std::snprintf(
        line, sizeof line,
        "%-21s %4d  %6.2f  %9.2f  %9.2f  %-47s  %8.1f  %13.1f  %13.1f  %6.1f%%  %6.1f%%\n",
        s.name.c_str(), s.week, r.lufs, r.truePeak, r.m.peakDbfs, sections.c_str(),
        r.m.sectionRangeDb, r.band.sectionRangeDb, r.m.windowSpreadDb, 100.0 * r.m.presenceShare,
        100.0 * r.m.lowShare);
    report << line;
    // Tests the sample peak; LoudnessFaults tests the true peak against the same limit, so one
    // song can bring a fault from each.
    if (r.m.peakDbfs > kMaxPeakDbfs) {
      std::snprintf(line, sizeof line, "%s: the summed tracks peak at %.2f dBFS, above %.1f",
                    s.name.c_str(), r.m.peakDbfs, kMaxPeakDbfs);
      fault(line);
    }
    LoudnessFaults(s.name + ": the summed tracks", r.lufs, r.truePeak, fault);
    if (byKind.size() < 5) fault(s.name + ": lacks one of intro, verse, chorus, breakdown, ending");
    if (r.m.sectionRangeDb < kMinSectionRangeDb) {
      std::snprintf(line, sizeof line, "%s: sections span only %.1f dB of loudness, under %.1f",
                    s.name.c_str(), r.m.sectionRangeDb, kMinSectionRangeDb);
      fault(line);
    }
    // The singers alone come and go between the intro and the verse; the shape must come from
    // the band as well.
    if (r.band.sectionRangeDb < kMinSectionRangeDb) {
      std::snprintf(line, sizeof line,
                    "%s: the band's sections span only %.1f dB of loudness, under %.1f",
                    s.name.c_str(), r.band.sectionRangeDb, kMinSectionRangeDb);
      fault(line);
    }
    if (r.m.presenceShare < kMinPresenceShare) {
      std::snprintf(line, sizeof line, "%s: 2-6 kHz holds %.2f%% of the energy, under %.1f%%",
                    s.name.c_str(), 100.0 * r.m.presenceShare, 100.0 * kMinPresenceShare);
      fault(line);
    }
  }

  // Every pair of songs from different weeks, on the whole mix as it is heard and on the band
  // alone: the singers must not be what tells the weeks apart, nor what makes them alike.
  struct Summary {
    // Correlations lie between -1 and 1, so lowest starts above that range and highest at its
    // bottom.
    double highest = -1, lowest = 2, sum = 0;
    int pairs = 0, over = 0;
    std::string highestPair;
  } mix, band;
  for (std::size_t i = 0; i < results.size(); ++i) {
    for (std::size_t j = i + 1; j < results.size(); ++j) {
      const SongResult &a = results[i], &b = results[j];
      // Songs of one week may sound alike, and a song that failed has no spectrum to compare.
      if (!a.error.empty() || !b.error.empty() || a.recipe->week == b.recipe->week) continue;
      for (Summary* sm : {&mix, &band}) {
        double r = sm == &band ? Correlation(a.band.spectrumDb, b.band.spectrumDb)
                               : Correlation(a.m.spectrumDb, b.m.spectrumDb);
        sm->sum += r;
        ++sm->pairs;
        sm->lowest = std::min(sm->lowest, r);
        sm->over += r > kMaxPaletteCorrelation;
        if (r > sm->highest) {
          sm->highest = r;
          sm->highestPair = a.recipe->name + " / " + b.recipe->name;
        }
        if (r > kMaxPaletteCorrelation) {
          std::snprintf(
              line, sizeof line, "%s (week %d) and %s (week %d): %s correlate at %.3f, above %.2f",
              a.recipe->name.c_str(), a.recipe->week, b.recipe->name.c_str(), b.recipe->week,
              sm == &band ? "band spectra" : "whole-mix spectra", r, kMaxPaletteCorrelation);
          fault(line);
        }
      }
    }
  }
  for (Summary* sm : {&mix, &band}) {
    // With no pairs the mean would divide by zero and the extremes would still be their start
    // values.
    if (sm->pairs == 0) continue;
    std::snprintf(line, sizeof line,
                  "%s: %d cross-week pairs, spectra correlate %.3f to %.3f (mean %.3f, %d over "
                  "%.2f); highest %s\n",
                  sm == &band ? "palette, band alone" : "palette, whole mix (band and singers)",
                  sm->pairs, sm->lowest, sm->highest, sm->sum / sm->pairs, sm->over,
                  kMaxPaletteCorrelation, sm->highestPair.c_str());
    report << line;
  }
  report << "checked the audio of " << results.size() << " songs: " << faults << " faults\n";
  // Added after the line above is written, so that line counts song faults alone while the return
  // value covers both.
  faults += CheckSoundSet(assetDir, report);
  return faults;
}

}  // namespace songgen
