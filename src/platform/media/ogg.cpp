/*
 * Decodes Ogg Vorbis from memory through libvorbisfile, either whole into samples or piece by
 * piece for a clip that stays encoded, and encodes a clip to a file. Both ways of reading open the
 * stream through the same in-memory callbacks and accept chained links only if they agree on
 * channels and rate. The page walk that detects a cut file comes first: whole decoding goes on and
 * reports the cut, while streaming declines such a file. Writing builds the complete file in
 * memory before touching the disk.
 */
#include "platform/media/ogg.hpp"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace arrowsong {
namespace {

// Borrows the bytes, which must outlive it. The read and seek callbacks keep `at` within 0..size,
// so the subtraction in MemRead cannot wrap.
struct MemoryStream {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

size_t MemRead(void* dst, size_t size, size_t count, void* source) {
  auto* s = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  // Counts whole items, as fread does: with 10 bytes left, size 4 and count 5 give 2 items and
  // move on 8 bytes. At the end the result is 0.
  const size_t n = std::min(count, (s->bytes.size() - s->at) / size);
  std::memcpy(dst, s->bytes.data() + s->at, n * size);
  s->at += n * size;
  return n;
}

// An offset from the start keeps base 0. Landing exactly on the end is allowed, since the library
// seeks there to find the length; a refused seek leaves the position as it was.
int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(source);
  const auto size = static_cast<ogg_int64_t>(s->bytes.size());
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(s->at);
  if (whence == SEEK_END) base = size;
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  s->at = static_cast<size_t>(target);
  return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->at); }

const char* VorbisError(long code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not an Ogg Vorbis stream";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "corrupt Vorbis header";
    case OV_EFAULT: return "internal decoder fault";
    case OV_EBADLINK: return "corrupt Ogg stream";
    case OV_EINVAL: return "invalid Vorbis stream";
    case OV_HOLE: return "gap in the stream";
    default: return "undecodable Ogg Vorbis data";
  }
}

// Owns the decoder state so every exit path clears it.
class VorbisFile {
 public:
  // The library keeps the address of `stream_`, so the object must stay where it was built;
  // callers construct it in place for that reason. There is no close callback because the bytes
  // are not owned here. When opening fails the library has already cleared its state, and the
  // destructor does not run.
  explicit VorbisFile(std::span<const uint8_t> bytes) : stream_{bytes} {
    const ov_callbacks callbacks{MemRead, MemSeek, nullptr, MemTell};
    const int rc = ov_open_callbacks(&stream_, &file_, nullptr, 0, callbacks);
    if (rc != 0) throw std::runtime_error(VorbisError(rc));
  }
  ~VorbisFile() { ov_clear(&file_); }
  VorbisFile(const VorbisFile&) = delete;
  VorbisFile& operator=(const VorbisFile&) = delete;
  OggVorbis_File* get() { return &file_; }

 private:
  MemoryStream stream_;
  OggVorbis_File file_{};
};

// Bounds the up-front reservation, since the total is read from the stream's own (untrusted) pages.
constexpr ogg_int64_t kMaxReserveFrames = ogg_int64_t{1} << 26;

}  // namespace

AudioClip DecodeOgg(std::span<const uint8_t> bytes, bool* truncated, const DecodeStopAsked& stop) {
  const bool cut = !ogg_detail::EndsWithFinalPage(bytes);
  std::optional<VorbisFile> opened;
  try {
    opened.emplace(bytes);
  } catch (const std::runtime_error& e) {
    // Opening a cut file often fails with a misleading reason, so the cut is named first. Inputs
    // under 4 bytes keep the plain reason.
    if (cut && bytes.size() >= 4)
      throw std::runtime_error(std::string("truncated Ogg file (") + e.what() + ")");
    throw;
  }
  VorbisFile& vf = *opened;
  const vorbis_info* info = ov_info(vf.get(), -1);
  if (!info) throw std::runtime_error("Vorbis stream without a header");
  AudioClip clip;
  clip.channels = info->channels;
  clip.sampleRate = static_cast<int>(info->rate);
  ogg_detail::CheckFormat(clip);
  // A chained file may switch format between links; one clip has one format.
  for (long link = 1; link < ov_streams(vf.get()); ++link) {
    const vorbis_info* other = ov_info(vf.get(), static_cast<int>(link));
    if (!other || other->channels != info->channels || other->rate != info->rate)
      throw std::runtime_error("chained streams change channels or rate");
  }

  // The length the pages announce is refused at once; a stream that lies is stopped as it decodes.
  const ogg_int64_t total = ov_pcm_total(vf.get(), -1);
  RequireClipLength(total, clip.sampleRate);
  // The cap is 67,108,864 frames, or 512 MiB of stereo floats; a longer clip still decodes,
  // growing as it goes. A negative total is an error code and reserves nothing.
  if (total > 0)
    clip.samples.reserve(static_cast<size_t>(std::min(total, kMaxReserveFrames) * clip.channels));
  int link = 0;
  for (;;) {
    float** pcm = nullptr;
    // Returns up to 4096 frames, often fewer, as one array per channel. The arrays belong to the
    // decoder and last only until its next call, so they are interleaved into the clip at once.
    const long n = ov_read_float(vf.get(), &pcm, 4096, &link);
    if (n == 0) break;
    if (n == OV_HOLE) continue;  // a lost page: the decoder resynchronises on the next one
    if (n < 0) throw std::runtime_error(VorbisError(n));
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < clip.channels; ++c) {
        // A damaged or odd stream can yield NaN or infinity, which would spread through later
        // arithmetic; silence replaces it.
        const float v = pcm[c][i];
        clip.samples.push_back(std::isfinite(v) ? v : 0.0f);
      }
    RequireClipLength(clip.frames(), clip.sampleRate);
    StopIfAsked(stop);
  }
  // A whole file that announces zero frames passes this and gives an empty clip.
  ogg_detail::CheckDecoded(clip, cut, total != 0, truncated);
  return clip;
}

namespace {

// Decodes on demand for one reader. Each instance has its own decoder state and position, while
// the encoded bytes are shared.
class VorbisStreamDecoder final : public StreamDecoder {
 public:
  VorbisStreamDecoder(std::shared_ptr<const std::vector<uint8_t>> bytes, int channels)
      : bytes_(std::move(bytes)), file_(*bytes_), channels_(channels) {}

  bool Seek(int64_t at) override { return ov_pcm_seek(file_.get(), at) == 0; }

  // Returns the frames written, fewer than asked at the end of the stream or on a decoding error.
  // A gap is skipped and does not end the read. If each call came back full, 10000 frames would
  // take requests of 4096, 4096 and 1808.
  int64_t Read(float* out, int64_t frames) override {
    int64_t done = 0;
    while (done < frames) {
      float** pcm = nullptr;
      int link = 0;
      const long want = static_cast<long>(std::min<int64_t>(frames - done, 4096));
      const long n = ov_read_float(file_.get(), &pcm, static_cast<int>(want), &link);
      if (n == OV_HOLE) continue;
      if (n <= 0) break;
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels_; ++c) {
          const float v = pcm[c][i];
          out[(done + i) * channels_ + c] = std::isfinite(v) ? v : 0.0f;
        }
      done += n;
    }
    return done;
  }

 private:
  // Must stay declared before `file_`, which is built from these bytes and reads them until it is
  // destroyed.
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  VorbisFile file_;
  int channels_;
};

}  // namespace

// The decoder opened here only inspects the stream and is dropped on return; each reader later
// opens its own from the kept bytes.
std::optional<AudioClip> StreamOgg(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                   double atLeastSeconds) {
  if (!bytes || !ogg_detail::EndsWithFinalPage(*bytes)) return std::nullopt;
  std::optional<VorbisFile> opened;
  try {
    opened.emplace(*bytes);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  OggVorbis_File* vf = opened->get();
  const vorbis_info* info = ov_info(vf, -1);
  // Without seeking there is neither a known total length nor a way for a reader to move to a
  // frame.
  if (!info || !ov_seekable(vf)) return std::nullopt;
  for (long link = 1; link < ov_streams(vf); ++link) {
    const vorbis_info* other = ov_info(vf, static_cast<int>(link));
    if (!other || other->channels != info->channels || other->rate != info->rate)
      return std::nullopt;
  }
  return ogg_detail::KeptClip<VorbisStreamDecoder>(std::move(bytes), info->channels,
                                                   static_cast<int>(info->rate),
                                                   ov_pcm_total(vf, -1), atLeastSeconds);
}

// Arguments are checked and the audio encoded before the path is opened, so a refused clip or
// quality leaves an existing file untouched. A failure while writing can leave a partial one.
void WriteOgg(const std::filesystem::path& path, const AudioClip& clip, float quality) {
  const std::string where = "cannot write " + path.string() + ": ";
  if (clip.channels != 1 && clip.channels != 2)
    throw std::runtime_error(where + std::to_string(clip.channels) + " channels");
  // Written as a negated range so that NaN is refused too.
  if (!(quality >= -0.1f && quality <= 1.0f))
    throw std::runtime_error(where + "Vorbis quality must be within -0.1..1");

  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, clip.channels, clip.sampleRate, quality) != 0) {
    vorbis_info_clear(&vi);
    throw std::runtime_error(where + "the Vorbis encoder does not accept " +
                             std::to_string(clip.channels) + " channels at " +
                             std::to_string(clip.sampleRate) + " Hz");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);

  std::string out;
  // The page points into the stream state's own buffers, which later calls reuse, so its bytes are
  // copied out straight away.
  auto putPage = [&](const ogg_page& og) {
    out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
    out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
  };

  ogg_packet header, comments, codebooks;
  // Vorbis requires these three packets first and in this order: identification, comments,
  // codebooks.
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page og;
  // The first audio page must start on a fresh page, so the headers are flushed out whole.
  while (ogg_stream_flush(&os, &og) != 0) putPage(og);

  constexpr int64_t kChunk = 1024;
  const int64_t frames = clip.frames();
  int64_t at = 0;
  bool finished = false;
  // Feeds up to 1024 frames a pass, then one empty write to mark the end: 2500 frames go in as
  // 1024, 1024, 452 and 0. An empty clip goes straight to the end mark.
  while (!finished) {
    const int64_t n = std::min(kChunk, frames - at);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < clip.channels; ++c)
          buffer[c][i] = clip.samples[static_cast<size_t>((at + i) * clip.channels + c)];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);  // end of stream
    }
    // The encoder looks ahead, so one chunk may yield no block or several; all that are ready are
    // drained before more is fed.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        // Hands out a page only once it is full or the stream has ended, so packets can wait here
        // across passes.
        while (ogg_stream_pageout(&os, &og) != 0) {
          putPage(og);
          if (ogg_page_eos(&og)) finished = true;
        }
      }
    }
    // After the end mark no more input comes, so whatever is still queued is forced out and the
    // loop ends even if no final page was seen.
    if (n <= 0 && !finished) {
      while (ogg_stream_flush(&os, &og) != 0) {
        putPage(og);
        if (ogg_page_eos(&og)) finished = true;
      }
      finished = true;
    }
  }

  // The block and analysis state refer to `vi`, so it is cleared last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error(where + std::strerror(errno));
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Closing flushes buffered data, so a full disk may show only now; the check has to follow it.
  file.close();
  if (!file) throw std::runtime_error(where + "write failed");
}

}  // namespace arrowsong
