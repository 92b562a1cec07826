// songgen: writes the built-in song catalogue (music, charts, week and free-play assets) from the
// recipe catalogue, or checks generated songs against their audio.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_check.hpp"
#include "band.hpp"
#include "chart_writer.hpp"
#include "composer.hpp"
#include "loudness.hpp"
#include "ogg_codec.hpp"
#include "onset_check.hpp"
#include "recipe.hpp"
#include "sound_set.hpp"
#include "synth.hpp"

namespace fs = std::filesystem;
using namespace songgen;

namespace {

constexpr float kInstQuality = 0.1f;
constexpr float kVoicesQuality = 0.1f;
// Caps only the default taken from the core count; a number given with --jobs may go up to 64.
constexpr unsigned kMaxJobs = 8;
// Both tracks summed aim this far under full scale before encoding; the encoder's ripple may add
// a little, and a song whose decoded sum still passes kMaxPeakDbfs is encoded again, quieter.
constexpr double kPeakAimDbfs = -1.8;
constexpr int kEncodeTries = 4;
// The level every song and the menus' music are made to, and the limiter's ceiling before
// encoding (the encoder's ripple adds a few tenths of a decibel).
constexpr double kCeilingDbtp = -2.0;
constexpr float kMusicQuality = 0.3f;

#ifndef SONGGEN_SOUNDFONT
#define SONGGEN_SOUNDFONT "/usr/share/sounds/sf2/TimGM6mb.sf2"
#endif

const char* kUsage =
    "usage: songgen --catalogue FILE --out DIR [--only SLUG] [--jobs N] [--soundfont SF2]\n"
    "       songgen --check-onsets DIR\n"
    "       songgen --catalogue FILE --check-audio DIR [--jobs N]\n"
    "       songgen --loudness FILE...\n"
    "  --catalogue FILE   the song recipes\n"
    "  --out DIR          the asset folder to write into\n"
    "  --only SLUG        write only this song's folder (e.g. paper-comet)\n"
    "  --jobs N           songs rendered at once (default: one per core, at most 8)\n"
    "  --soundfont SF2    the General MIDI SoundFont the band plays (default " SONGGEN_SOUNDFONT
    ")\n"
    "  --check-onsets DIR check every chart under DIR/Songs against its vocal track\n"
    "  --check-audio DIR  measure the catalogue's songs under DIR (peak, sections, spectrum)\n"
    "                     and check their charts' onsets; exit 1 on any fault\n"
    "  --loudness FILE... integrated loudness (LUFS), true and sample peak (dBFS) of the\n"
    "                     files (Ogg, or 16-bit stereo WAV)"
    " summed as the mixer sums them\n";

// Written beside the target and renamed over it, so an interrupted run leaves no half file.
void WriteFile(const fs::path& path, const void* data, std::size_t size) {
  fs::create_directories(path.parent_path());
  // The temporary file lies in the target's own folder, so the rename need not cross file systems.
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error(tmp.string() + ": cannot write");
  }
  fs::rename(tmp, path);
}
void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, text.data(), text.size());
}

// Gives a song's two tracks different stream serials that depend only on the seed and track, so a
// rerun repeats them. The result keeps the low 32 bits: seed 1, track 1 gives 0x9E3779B1 ^
// 0x9E3779B9 = 8.
std::uint32_t Serial(const SongRecipe& s, std::uint32_t track) {
  return static_cast<std::uint32_t>((s.seed * 2654435761u) ^ (track * 0x9E3779B9u));
}

// Pools the samples of all channels into one average. The end is held to the buffer, and a stretch
// that is empty or starts past the end gives 0.
double MeanSquare(const std::vector<float>& x, std::size_t channels, long long fromMs,
                  long long toMs) {
  auto from = static_cast<std::size_t>(MsToSample(fromMs)) * channels;
  auto to = std::min(static_cast<std::size_t>(MsToSample(toMs)) * channels, x.size());
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return to > from ? sum / static_cast<double>(to - from) : 0.0;
}

// Peak of the band and the singers summed as the mixer sums them.
double SummedPeak(const std::vector<float>& band, const std::vector<float>& voices) {
  double peak = 0;
  // The mono voice goes onto both sides at full strength; stopping at the shorter track keeps both
  // reads in range.
  for (std::size_t i = 0; i < voices.size() && 2 * i + 1 < band.size(); ++i)
    for (int ch = 0; ch < 2; ++ch)
      peak = std::max(peak, std::abs(static_cast<double>(band[2 * i + ch]) + voices[i]));
  return peak;
}

// Sets the band against the singers by the loudness of its choruses and of the sung notes, then
// both together so that their sum peaks at `peakWanted`.
void StageGains(const Composition& c, int week, std::vector<float>& band,
                std::vector<float>& voices, double peakWanted) {
  // Each mean square is weighted by its length in milliseconds, so dividing by the summed time
  // gives an average in which long notes count for more.
  double sung = 0, chorus = 0;
  long long sungMs = 0, chorusMs = 0;
  for (const VocalNote& n : c.notes) {
    sung += MeanSquare(voices, 1, n.onsetMs, n.onsetMs + n.sungMs) * n.sungMs;
    sungMs += n.sungMs;
  }
  for (const Section& s : c.sections) {
    if (s.kind != SectionKind::Chorus) continue;
    long long from = c.SectionStartMs(s), to = c.SectionEndMs(s);
    chorus += MeanSquare(band, 2, from, to) * static_cast<double>(to - from);
    chorusMs += to - from;
  }
  // Without sung notes or a chorus that sounds, the divisions below would be by zero; the band
  // then gets only the common gain.
  if (sungMs > 0 && chorusMs > 0 && chorus > 0) {
    // The 20 turns decibels into an amplitude ratio: a value of 6 would put the choruses' RMS at
    // 10^(-6/20) = 0.50 of the sung notes' RMS.
    double want = std::sqrt(sung / sungMs) * std::pow(10.0, -BandUnderVoicesDb(week) / 20.0);
    float g = static_cast<float>(want / std::sqrt(chorus / chorusMs));
    for (float& x : band) x *= g;
  }
  // Measured after the band was rescaled, since that changes the sum. One gain for both tracks
  // then keeps the balance just set.
  double peak = SummedPeak(band, voices);
  if (peak <= 0) return;
  float g = static_cast<float>(peakWanted / peak);
  for (float& x : band) x *= g;
  for (float& x : voices) x *= g;
}

// Band and singers to the catalogue's loudness as the mixer sums them, under the true-peak
// ceiling: one gain per frame, worked out on the sum and applied to both tracks.
void LevelSong(std::vector<float>& band, std::vector<float>& voices) {
  std::vector<float> left(voices.size()), right(voices.size());
  for (std::size_t i = 0; i < voices.size() && 2 * i + 1 < band.size(); ++i) {
    left[i] = band[2 * i] + voices[i];
    right[i] = band[2 * i + 1] + voices[i];
  }
  std::vector<float> gain = LevellingGain(left, right, kSampleRate, kTargetLufs, kCeilingDbtp);
  // Scaling both tracks by one gain scales their sum by it too: (b + v) * g = b * g + v * g.
  // Different gains would miss the loudness target and could break the ceiling.
  for (std::size_t i = 0; i < gain.size(); ++i) {
    voices[i] *= gain[i];
    if (2 * i + 1 < band.size()) band[2 * i] *= gain[i], band[2 * i + 1] *= gain[i];
  }
}

void WriteSounds(const fs::path& out, const std::string& soundFont) {
  for (GameSound& s : RenderSoundSet(soundFont)) {
    if (s.kind == SoundKind::Effect) {
      std::vector<unsigned char> wav = WavBytes(s.audio, kSampleRate);
      WriteFile(out / s.file, wav.data(), wav.size());
      continue;
    }
    std::vector<float> interleaved(2 * s.audio.left.size());
    for (std::size_t i = 0; i < s.audio.left.size(); ++i) {
      interleaved[2 * i] = s.audio.left[i];
      interleaved[2 * i + 1] = s.audio.right[i];
    }
    std::vector<unsigned char> ogg =
        EncodeOgg(interleaved, 2, kSampleRate, kMusicQuality, 0x50554E44u, s.file);
    WriteFile(out / s.file, ogg.data(), ogg.size());
  }
}

// Measures the files as one mix, not one by one, so a song's band and voices are given together.
int PrintLoudness(const std::vector<std::string>& files) {
  std::vector<DecodedAudio> tracks;
  for (const std::string& f : files) {
    // The extension alone decides, and case matters: whatever does not end in .wav goes to the Ogg
    // decoder.
    if (fs::path(f).extension() != ".wav") {
      tracks.push_back(DecodeOggFile(f));
      continue;
    }
    DecodedAudio a;
    StereoTrack t = ReadWav(f, a.sampleRate);
    a.channels = 2;
    for (std::size_t i = 0; i < t.left.size(); ++i)
      a.interleaved.insert(a.interleaved.end(), {t.left[i], t.right[i]});
    tracks.push_back(std::move(a));
  }
  // The pointers are taken only once tracks has stopped growing, as a later push_back could move
  // its elements.
  std::vector<const DecodedAudio*> all;
  for (const DecodedAudio& t : tracks) all.push_back(&t);
  std::vector<float> left, right;
  SumTracks(all, left, right);
  double sample = 0;
  for (const auto* c : {&left, &right})
    for (float x : *c) sample = std::max(sample, static_cast<double>(std::abs(x)));
  std::printf("%.2f LUFS integrated, %.2f dBFS true peak, %.2f dBFS sample peak\n",
              IntegratedLufs({&left, &right}, tracks.at(0).sampleRate),
              TruePeakDbfs({&left, &right}), sample > 0 ? 20.0 * std::log10(sample) : -150.0);
  return 0;
}

void WriteSong(const SongRecipe& s, const fs::path& out, const std::string& soundFont) {
  Composition c = Compose(s);
  // Charts first: a song that cannot give playable charts is refused before any of it is written.
  std::vector<std::string> charts;
  for (Difficulty d : kDifficulties) charts.push_back(ChartJson(c, s, d));
  std::vector<float> band = RenderBand(c, s, soundFont);
  std::vector<float> voices = RenderVocals(c, s);
  // StageGains comes first because it settles the balance, which LevelSong's common gain then
  // keeps. The peak passed here is an amplitude, 10^(-1.8/20) = 0.81.
  StageGains(c, s.week, band, voices, std::pow(10.0, kPeakAimDbfs / 20.0));
  LevelSong(band, voices);
  const fs::path instFile = out / (InstPath(s) + ".ogg"),
                 voicesFile = out / (VoicesPath(s) + ".ogg");
  // Lossy encoding changes the waveform, so the peak is judged on what the two written files
  // decode to, and both are encoded again if it is too high.
  for (int attempt = 1;; ++attempt) {
    std::vector<unsigned char> instOgg =
        EncodeOgg(band, 2, kSampleRate, kInstQuality, Serial(s, 1), s.name);
    std::vector<unsigned char> voicesOgg =
        EncodeOgg(voices, 1, kSampleRate, kVoicesQuality, Serial(s, 2), s.name + " (vocals)");
    WriteFile(instFile, instOgg.data(), instOgg.size());
    WriteFile(voicesFile, voicesOgg.data(), voicesOgg.size());
    DecodedAudio inst = DecodeOggFile(instFile.string()), sung = DecodeOggFile(voicesFile.string());
    std::vector<float> left, right;
    SumTracks({&inst, &sung}, left, right);
    // Takes the higher of sample peak and true peak. The floor of 1e-9 puts a silent sum at -180
    // dB instead of minus infinity.
    double peakDb =
        std::max(20.0 * std::log10(std::max(SummedPeak(inst.interleaved, sung.mono), 1e-9)),
                 TruePeakDbfs({&left, &right}));
    if (peakDb <= kMaxPeakDbfs - 0.05) break;
    if (attempt == kEncodeTries)
      throw std::runtime_error("the summed tracks still peak at " + std::to_string(peakDb) +
                               " dBFS after " + std::to_string(attempt) + " encodings");
    // Aims 0.2 dB under the limit while the test above accepts 0.05, which leaves the next
    // encoding 0.15 dB of room. A sum 0.5 dB over gets -0.7 dB, a factor of 0.92. Scaling the
    // unencoded tracks keeps coding losses from adding up.
    float g = static_cast<float>(std::pow(10.0, (kMaxPeakDbfs - 0.2 - peakDb) / 20.0));
    for (float& x : band) x *= g;
    for (float& x : voices) x *= g;
  }
  // Reached only once the audio has passed; charts was filled in the order of kDifficulties, so
  // one index serves both.
  for (std::size_t i = 0; i < charts.size(); ++i)
    WriteText(out / (ChartPath(s, kDifficulties[i]) + ".json"), charts[i]);
}

// Returns 0 when all is written, 1 when a song failed and 2 when none matches. A failed song does
// not stop the others.
int Generate(const std::string& cataloguePath, const fs::path& out, const std::string& only,
             unsigned jobs, const std::string& soundFont) {
  Catalogue cat = LoadCatalogue(cataloguePath);
  std::vector<const SongRecipe*> todo;
  for (const SongRecipe& s : cat.songs)
    if (only.empty() || s.slug == only || s.dirName == only) todo.push_back(&s);
  if (todo.empty()) {
    std::cerr << "songgen: no song \"" << only << "\" in " << cataloguePath << "\n";
    return 2;
  }
  // Deals out the songs: next++ hands each index to a single worker, and a worker ends when it
  // draws one past the list.
  std::atomic<std::size_t> next{0};
  std::mutex errorsLock;
  std::vector<std::string> errors;
  auto worker = [&] {
    for (std::size_t i = next++; i < todo.size(); i = next++) {
      // An exception leaving a thread's function would end the program through std::terminate, so
      // it becomes a message here.
      try {
        WriteSong(*todo[i], out, soundFont);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(errorsLock);
        errors.push_back(todo[i]->name + ": " + e.what());
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::min<std::size_t>(jobs, todo.size()); ++t)
    threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  // The workers are joined, so errors needs no lock now. Returning here leaves the shared files
  // below unwritten when any song failed.
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << "songgen: " << e << "\n";
    return 1;
  }
  if (only.empty()) {
    WriteSounds(out, soundFont);
    for (int w = 0; w < kWeekCount; ++w)
      WriteText(out / ("Weeks/Week" + std::to_string(w) + ".json"), WeekJson(cat, w));
    // Free-play cards are numbered from 1 in catalogue order, while the week files above start at
    // 0.
    for (std::size_t i = 0; i < cat.songs.size(); ++i)
      WriteText(out / ("Freeplay/" + std::to_string(i + 1) + ".json"),
                FreePlayCardJson(cat.songs[i]));
    WriteText(out / "Freeplay/AllFreePlaySongs.json", AllFreePlaySongsJson(cat));
    WriteText(out / "Menus/StoryWeeks.json", StoryWeeksJson(cat));
  }
  return 0;
}

}  // namespace

// Exits with 0 for success or help, 1 for faults or an exception, and 2 for wrong usage.
int main(int argc, char** argv) {
  std::string catalogue, out, only, check, checkAudio, soundFont = SONGGEN_SOUNDFONT;
  std::vector<std::string> loudness;
  // hardware_concurrency may return 0 when it cannot tell; the clamp makes that 1, and 16 cores 8.
  unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Holds i by reference, so taking a value also moves the loop past it and it is not read as an
    // option next.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "songgen: " << arg << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--catalogue")
      catalogue = value();
    else if (arg == "--out")
      out = value();
    else if (arg == "--only")
      only = value();
    else if (arg == "--check-onsets")
      check = value();
    else if (arg == "--soundfont")
      soundFont = value();
    else if (arg == "--check-audio")
      checkAudio = value();
    else if (arg == "--loudness") {
      while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) loudness.push_back(argv[++i]);
      if (loudness.empty()) {
        std::cerr << "songgen: --loudness needs a file\n" << kUsage;
        return 2;
      }
    } else if (arg == "--jobs") {
      std::string v = value();
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      // *end catches trailing text such as 8x. An empty value parses as 0 and a huge one as the
      // limit of long, so the range test refuses both.
      if (*end != '\0' || n < 1 || n > 64) {
        std::cerr << "songgen: --jobs needs a number from 1 to 64, got \"" << v << "\"\n";
        return 2;
      }
      jobs = static_cast<unsigned>(n);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "songgen: unknown option \"" << arg << "\"\n" << kUsage;
      return 2;
    }
  }
  try {
    // The modes are tried in a fixed order and the first one asked for wins; generation comes
    // last.
    if (!loudness.empty()) return PrintLoudness(loudness);
    // The fault count becomes 0 or 1 because a POSIX exit status keeps only 8 bits: 256 faults
    // would read as success.
    if (!check.empty()) return CheckOnsets(check, std::cout) == 0 ? 0 : 1;
    if (!checkAudio.empty()) {
      if (catalogue.empty()) {
        std::cerr << "songgen: --check-audio needs --catalogue\n" << kUsage;
        return 2;
      }
      int faults = CheckAudio(LoadCatalogue(catalogue), checkAudio, jobs, std::cout);
      faults += CheckOnsets(checkAudio, std::cout);
      return faults == 0 ? 0 : 1;
    }
    if (catalogue.empty() || out.empty()) {
      std::cerr << kUsage;
      return 2;
    }
    // Runs once on the main thread, before Generate starts its workers.
    PrepareSynth();
    return Generate(catalogue, out, only, jobs, soundFont);
  } catch (const std::exception& e) {
    std::cerr << "songgen: " << e.what() << "\n";
    return 1;
  }
}
