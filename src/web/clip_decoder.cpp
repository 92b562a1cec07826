// The page's song decoder, a module of its own that runs in a Web Worker (web/clip_worker.js):
// the file's bytes in, the clip's interleaved samples out, through the game's own reader, so a
// song decoded here sounds exactly as one decoded in the game.

#include <emscripten.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/media/audio_clip.hpp"

namespace {

std::vector<uint8_t> input;
arrowsong::AudioClip decoded;
std::string failure;
bool truncated = false;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t* cd_input(int size) {
  input.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  return input.data();
}

// 1 when the bytes decoded; otherwise cd_error says why.
EMSCRIPTEN_KEEPALIVE int cd_decode() {
  try {
    decoded = arrowsong::AudioClip::Decode(input, {}, &truncated);
    failure.clear();
  } catch (const std::exception& e) {
    decoded = {};
    failure = e.what();
  }
  input = {};
  return failure.empty() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const float* cd_samples() { return decoded.samples.data(); }
EMSCRIPTEN_KEEPALIVE double cd_sample_count() {
  return static_cast<double>(decoded.samples.size());
}
EMSCRIPTEN_KEEPALIVE int cd_channels() { return decoded.channels; }
EMSCRIPTEN_KEEPALIVE int cd_rate() { return decoded.sampleRate; }
EMSCRIPTEN_KEEPALIVE int cd_truncated() { return truncated ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* cd_error() { return failure.c_str(); }
EMSCRIPTEN_KEEPALIVE void cd_release() { decoded = {}; }

}  // extern "C"
