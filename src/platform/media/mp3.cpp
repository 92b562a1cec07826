/*
 * Recognises MPEG audio from its first bytes and turns a whole stream held in memory into
 * interleaved float samples at the stream's own rate. The decoder gets all the input in one feed,
 * then is drained block by block, with the length limit and the stop request checked after each
 * block that brought audio. Failures surface as exceptions, and the handle's owner releases the
 * decoder on the way out.
 */
#include "platform/media/mp3.hpp"

// A build without libmpg123 (the browser's) still knows MP3 by its bytes, and says it cannot read
// it.
#if __has_include(<mpg123.h>)
#include <mpg123.h>
#define ARROWSONG_HAS_MPG123 1
#endif

#include <memory>
#include <stdexcept>
#include <string>

namespace arrowsong {
namespace {

#ifdef ARROWSONG_HAS_MPG123
struct HandleCloser {
  void operator()(mpg123_handle* h) const {
    mpg123_close(h);
    mpg123_delete(h);
  }
};
using Handle = std::unique_ptr<mpg123_handle, HandleCloser>;

#endif

// The sync bits alone match too much arbitrary data, so the values the MPEG header reserves or
// forbids are refused too. The bytes FF FB 90 00 give version 3, layer 1, bitrate 9 and rate 0,
// and pass; FF FF FF FF fails on bitrate 15.
bool FrameHeaderAt(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const int version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
  const int bitrate = b[2] >> 4, rate = (b[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

#ifdef ARROWSONG_HAS_MPG123
// The message is copied into the exception, so it outlives the handle that unwinding then deletes.
std::runtime_error Mp3Error(mpg123_handle* h, const char* what) {
  return std::runtime_error(std::string(what) + ": " + mpg123_strerror(h));
}
#endif

}  // namespace

bool LooksLikeMp3(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') return true;
  return FrameHeaderAt(bytes);
}

AudioClip DecodeMp3(std::span<const uint8_t> bytes, const DecodeStopAsked& stop) {
#ifndef ARROWSONG_HAS_MPG123
  (void)bytes;
  (void)stop;
  throw std::runtime_error("this build reads no MP3 (it has no libmpg123)");
#else
  int err = MPG123_OK;
  Handle h(mpg123_new(nullptr, &err));
  if (!h) throw std::runtime_error(std::string("MP3 decoder: ") + mpg123_plain_strerror(err));
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Float output at whatever rate the stream has, so nothing is resampled here.
  mpg123_format_none(h.get());
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open_feed(h.get()) != MPG123_OK) throw Mp3Error(h.get(), "MP3 decoder");
  if (mpg123_feed(h.get(), bytes.data(), bytes.size()) != MPG123_OK)
    throw Mp3Error(h.get(), "MP3 data");

  AudioClip clip;
  long rate = 0;
  int channels = 0, encoding = 0;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(h.get(), buffer.data(), buffer.size(), &done);
    if (r == MPG123_NEW_FORMAT) {
      // A rate other than 0 means a format was already taken; samples of two formats cannot share
      // one clip.
      if (rate != 0) throw std::runtime_error("the MP3 stream changes its format midway");
      mpg123_getformat(h.get(), &rate, &channels, &encoding);
    }
    if (done > 0) {
      const auto* f = reinterpret_cast<const float*>(buffer.data());
      clip.samples.insert(clip.samples.end(), f, f + done / sizeof(float));
      if (channels > 0)
        RequireClipLength(static_cast<int64_t>(clip.samples.size()) / channels,
                          static_cast<int>(rate));
      StopIfAsked(stop);
    }
    if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
    // All input was fed before the loop, so a request for more means the stream is used up.
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
    throw Mp3Error(h.get(), "undecodable MP3 data");
  }
  if (rate == 0 || clip.samples.empty()) throw std::runtime_error("no MPEG audio frames");
  if (channels != 1 && channels != 2)
    throw std::runtime_error(std::to_string(channels) + " channels (only mono and stereo)");
  clip.sampleRate = static_cast<int>(rate);
  clip.channels = channels;
  // Drops a trailing partial frame: 7 stereo samples become 6.
  clip.samples.resize(clip.samples.size() - clip.samples.size() % static_cast<size_t>(channels));
  return clip;
#endif
}

}  // namespace arrowsong
