#pragma once
// Decoded PCM audio: what a source plays and the mixer reads. Clips are immutable once shared, so
// the audio thread reads their samples without a lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace arrowsong {

// The longest track the game decodes. Every reader refuses a longer one as soon as it can tell,
// before it decodes the rest, so a small file that would unpack to hours of sound never fills the
// memory (a 10 MB Vorbis file of silence can hold two hours).
inline constexpr int kMaxClipMinutes = 20;
// Throws std::runtime_error once `frames` at `rate` pass kMaxClipMinutes.
void RequireClipLength(int64_t frames, int rate);

// Asked between chunks of a long decode; when it says yes the decode throws DecodeStopped.
using DecodeStopAsked = std::function<bool()>;
class DecodeStopped : public std::runtime_error {
 public:
  DecodeStopped() : std::runtime_error("decoding was stopped") {}
};
// Throws DecodeStopped when `stop` is set and says so.
void StopIfAsked(const DecodeStopAsked& stop);

// A track kept encoded, decoded as it plays. Each reader opens a decoder of its own, so any number
// of voices can play one stream at their own places.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Moves to frame `at` of the stream, exactly; false when the stream cannot go there.
  virtual bool Seek(int64_t at) = 0;
  // Up to `frames` frames from where it stands (interleaved, the stream's channels); fewer only at
  // the end of the stream or on damage, after which it gives 0.
  virtual int64_t Read(float* out, int64_t frames) = 0;
};
class EncodedStream {
 public:
  virtual ~EncodedStream() = default;
  // A decoder at the stream's first frame; throws std::runtime_error when it cannot open one.
  virtual std::unique_ptr<StreamDecoder> Open() const = 0;
  // What keeping the stream costs: its encoded bytes.
  virtual size_t EncodedBytes() const = 0;
};

// Tracks at least this long are kept encoded when their file allows it: a song's decoded float
// stereo runs to 30 MB, its Ogg file to half a megabyte. Shorter sounds (clicks, jingles) are
// decoded once, since many of them play at once and each would need a decoder of its own.
inline constexpr double kStreamFromSeconds = 10.0;

struct AudioClip {
  std::string name;
  int sampleRate = 48000;      // frames per second
  int channels = 2;            // 1 or 2
  std::vector<float> samples;  // interleaved, -1..1; empty for a streamed clip
  // A streamed clip: `samples` is empty, the stream holds `streamFrames` frames, played after
  // `leadFrames` frames of silence.
  std::shared_ptr<const EncodedStream> stream;
  int64_t streamFrames = 0;
  int64_t leadFrames = 0;

  int64_t frames() const;
  double length() const;  // seconds
  bool streamed() const { return stream != nullptr; }
  // Bytes this clip keeps in memory for its sound: decoded samples, or the encoded stream.
  size_t StoredBytes() const;
  // `count` frames from frame `from` (interleaved; past the end, silence), however the clip is
  // kept. Throws std::runtime_error when a stream's decoder cannot be opened.
  std::vector<float> ReadFrames(int64_t from, int64_t count) const;

  // Reads an Ogg Vorbis, WAV or MP3 file (recognised by its contents, not its extension). Throws
  // std::runtime_error naming the path and the reason when the file is missing, malformed or
  // longer than kMaxClipMinutes; DecodeStopped when `stop` asks.
  // A long Ogg file that ends properly is kept encoded (see kStreamFromSeconds); anything else is
  // decoded whole.
  static std::shared_ptr<AudioClip> LoadFile(const std::filesystem::path& path,
                                             const DecodeStopAsked& stop = {});
  // The same from bytes already read; errors carry the reason only (the caller names the file).
  // `truncated` tells an Ogg file cut short, of which the audio before the cut is kept.
  static AudioClip Decode(std::span<const uint8_t> bytes, const DecodeStopAsked& stop = {},
                          bool* truncated = nullptr);
  // Throws std::invalid_argument for a rate below 1, a channel count other than 1 or 2, or a
  // sample count that is not a whole number of frames.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, int sampleRate, int channels,
                                                std::vector<float> samples);
};

// Reads a clip's frames in order, as a voice plays it: frame by frame, mostly forwards. A clip in
// memory is read in place; a streamed one is decoded a block at a time into the reader's own
// buffer, and a jump (a loop, a seek) moves its decoder exactly to the frame asked for. Made on the
// main thread (it may allocate); Frame never allocates for a clip in memory and, once a stream's
// decoder is warm, seldom for a stream.
class ClipReader {
 public:
  static constexpr int64_t kBlockFrames = 4096;

  explicit ClipReader(const AudioClip& clip);
  ~ClipReader();
  ClipReader(ClipReader&&) noexcept;
  ClipReader& operator=(ClipReader&&) noexcept;

  // The `channels` samples of frame `at` (0 <= at < frames()), valid until the next call. A frame
  // a damaged stream cannot give reads as silence.
  const float* Frame(int64_t at);

 private:
  void Fill(int64_t at);

  const AudioClip* clip_;
  std::unique_ptr<StreamDecoder> decoder_;
  std::vector<float> block_;
  int64_t blockStart_ = 0;
  int64_t blockFrames_ = 0;
  int64_t decoderAt_ = 0;  // the stream frame the decoder reads next; -1 after a failure
  std::vector<float> silence_;
};

// 16-bit PCM WAV. Samples outside -1..1 are clipped. Throws std::runtime_error when the file cannot
// be written.
void WriteWav(const std::filesystem::path& path, const AudioClip& clip);
// Ogg Vorbis at a VBR quality from -0.1 (smallest) to 1.0 (best); the stream keeps the clip's exact
// length. Throws std::runtime_error when the encoder refuses the format or the file cannot be
// written.
void WriteOgg(const std::filesystem::path& path, const AudioClip& clip, float quality);

}  // namespace arrowsong
