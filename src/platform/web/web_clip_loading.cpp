// The browser's background decode: the page fetches the file (web/arrowsong_web.js, showing a
// loading box while it comes) and a worker of its own decodes it with the same reader the game
// links (src/web/clip_decoder.cpp), so the main thread only copies the samples in. Without
// workers the page hands the bytes over and they are decoded here, at once.

#include <emscripten.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/core/log.hpp"
#include "platform/media/clip_loading.hpp"

EM_JS(void, aw_clip_load, (int id, const char* path),
      { ArrowsongWeb.loadClip(id, UTF8ToString(path)); });

namespace arrowsong {
namespace {

struct Loading {
  std::filesystem::path file;
  std::promise<std::shared_ptr<AudioClip>> promise;
  AudioClip clip;
  std::vector<uint8_t> bytes;
};
std::map<int, Loading>& Loadings() {
  static std::map<int, Loading> loadings;
  return loadings;
}
int nextLoading = 1;

Loading* Find(int id) {
  auto it = Loadings().find(id);
  return it == Loadings().end() ? nullptr : &it->second;
}

void Fail(int id, const std::string& reason) {
  Loading* l = Find(id);
  if (!l) return;
  l->promise.set_exception(std::make_exception_ptr(AudioClip::LoadError(l->file, reason)));
  Loadings().erase(id);
}

void Finish(int id, bool truncated) {
  Loading* l = Find(id);
  if (!l) return;
  l->promise.set_value(AudioClip::Loaded(l->file, std::move(l->clip), truncated));
  Loadings().erase(id);
}

}  // namespace

std::shared_future<std::shared_ptr<AudioClip>> LoadClipInBackground(
    const std::filesystem::path& file) {
  const int id = nextLoading++;
  Loading& l = Loadings()[id];
  l.file = file;
  auto future = l.promise.get_future().share();
  aw_clip_load(id, file.c_str());
  return future;
}

}  // namespace arrowsong

using arrowsong::Fail;
using arrowsong::Find;

extern "C" {

// The decoded clip's format and room for its interleaved samples, which the page copies in;
// null (the load failed, said here) for a format the game does not play.
EMSCRIPTEN_KEEPALIVE float* aw_clip_samples(int id, int channels, int rate, double samples) {
  arrowsong::Loading* l = Find(id);
  if (!l) return nullptr;
  try {
    l->clip.channels = channels;
    l->clip.sampleRate = rate;
    arrowsong::RequireClipLength(static_cast<int64_t>(samples) / std::max(channels, 1), rate);
    auto checked = arrowsong::AudioClip::FromSamples(
        "", rate, channels, std::vector<float>(static_cast<size_t>(samples)));
    l->clip.samples = std::move(checked->samples);
  } catch (const std::exception& e) {
    Fail(id, e.what());
    return nullptr;
  }
  return l->clip.samples.data();
}

EMSCRIPTEN_KEEPALIVE void aw_clip_done(int id, int truncated) {
  arrowsong::Finish(id, truncated != 0);
}

EMSCRIPTEN_KEEPALIVE void aw_clip_failed(int id, const char* reason) { Fail(id, reason); }

// Without a worker: room for the file's bytes, then the decode, here.
EMSCRIPTEN_KEEPALIVE uint8_t* aw_clip_bytes(int id, int size) {
  arrowsong::Loading* l = Find(id);
  if (!l || size < 0) return nullptr;
  l->bytes.assign(static_cast<size_t>(size), 0);
  return l->bytes.data();
}

EMSCRIPTEN_KEEPALIVE void aw_clip_decode_here(int id) {
  arrowsong::Loading* l = Find(id);
  if (!l) return;
  bool truncated = false;
  try {
    l->clip = arrowsong::AudioClip::Decode(l->bytes, {}, &truncated);
  } catch (const std::exception& e) {
    Fail(id, e.what());
    return;
  }
  l->bytes = {};
  arrowsong::Finish(id, truncated);
}

}  // extern "C"
