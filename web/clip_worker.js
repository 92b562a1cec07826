// The song decoder's worker (linked in as --pre-js of clip_decoder.js): a message brings a song
// file's bytes, the answer carries its interleaved samples, or why they could not be had.
var clipDecoderReady = new Promise(function (resolve) { Module.onRuntimeInitialized = resolve; });
self.onmessage = function (e) {
  var job = e.data;
  clipDecoderReady.then(function () {
    var bytes = new Uint8Array(job.bytes);
    HEAPU8.set(bytes, _cd_input(bytes.length));
    if (!_cd_decode()) {
      self.postMessage({id: job.id, ok: false, error: UTF8ToString(_cd_error())});
      return;
    }
    var p = _cd_samples() >> 2;
    var samples = HEAPF32.slice(p, p + _cd_sample_count());
    var answer = {id: job.id, ok: true, channels: _cd_channels(), rate: _cd_rate(),
                  truncated: _cd_truncated() !== 0, samples: samples};
    _cd_release();
    self.postMessage(answer, [samples.buffer]);
  });
};
