// The page's sound on the audio thread: our mixer runs on the page's main thread and posts its
// output here a little ahead of time, block by block; this processor plays the blocks in order,
// 128 frames at a time, and tells the page which mixer frame it played at which context frame,
// so the game's clock follows what is heard.
//
// Every output quantum is counted: played from the blocks, or silence because none was there
// (starved). A block that does not begin where the last one ended would be a skip (a gap) or a
// repeat (an overlap); those are counted too, and the block is played as it is.
'use strict';

class ArrowsongOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];     // {frame, samples (interleaved stereo)}
    this.offset = 0;      // frames of blocks[0] already played
    this.queued = 0;      // frames waiting in blocks
    this.next = -1;       // the mixer frame that should come next
    this.stats = {
      quanta: 0, playedFrames: 0, starvedQuanta: 0, starvedFrames: 0,
      // Starved quanta while the page said a song was playing.
      songStarvedQuanta: 0, gaps: 0, overlaps: 0, gapFrames: 0, overlapFrames: 0, droppedFrames: 0,
      peak: 0, lastFrame: -1,
    };
    this.starvedAt = [];
    this.song = false;
    this.reportEvery = 4;  // quanta between reports (about 11 ms at 48 kHz)
    this.sinceReport = 0;
    this.port.onmessage = (e) => this.take(e.data);
  }

  take(m) {
    if (m.type === 'block') {
      const frames = m.samples.length / 2;
      if (this.next >= 0 && m.frame !== this.next) {
        if (m.frame > this.next) {
          this.stats.gaps++;
          this.stats.gapFrames += m.frame - this.next;
        } else {
          this.stats.overlaps++;
          this.stats.overlapFrames += this.next - m.frame;
        }
      }
      this.next = m.frame + frames;
      this.blocks.push({ frame: m.frame, samples: m.samples });
      this.queued += frames;
    } else if (m.type === 'song') {
      this.song = !!m.playing;
    } else if (m.type === 'reset') {
      // The page starts over (its context was resumed after a stop): what waits is dropped,
      // and counted, as a skip would be.
      this.stats.droppedFrames += this.queued;
      this.blocks = [];
      this.offset = 0;
      this.queued = 0;
      this.next = -1;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const n = left.length;
    // The mixer frame of this quantum's first sample (-1: it starts in silence).
    let firstFrame = -1;
    let i = 0, peak = 0;
    while (i < n && this.blocks.length) {
      const b = this.blocks[0];
      const frames = b.samples.length / 2;
      if (i === 0) firstFrame = b.frame + this.offset;
      const take = Math.min(n - i, frames - this.offset);
      const s = b.samples;
      for (let k = 0, j = 2 * this.offset; k < take; k++, j += 2) {
        const l = s[j], r = s[j + 1];
        left[i + k] = l;
        right[i + k] = r;
        const a = l < 0 ? -l : l, c = r < 0 ? -r : r;
        if (a > peak) peak = a;
        if (c > peak) peak = c;
      }
      i += take;
      this.offset += take;
      this.queued -= take;
      this.stats.lastFrame = b.frame + this.offset;
      if (this.offset >= frames) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    this.stats.quanta++;
    this.stats.playedFrames += i;
    if (i < n) {
      for (let k = i; k < n; k++) left[k] = right[k] = 0;
      this.stats.starvedQuanta++;
      this.stats.starvedFrames += n - i;
      if (this.song) this.stats.songStarvedQuanta++;
      // Where the last few starved quanta fell, in context frames.
      if (this.starvedAt.length >= 64) this.starvedAt.shift();
      this.starvedAt.push(currentFrame);
    }
    this.stats.peak = peak;
    // A quantum that began with sound anchors the page's clock; one that was starved, even in
    // part, is reported at once so the page refills without waiting.
    if (++this.sinceReport >= this.reportEvery || i < n) {
      this.sinceReport = 0;
      this.port.postMessage({
        type: 'played',
        contextFrame: currentFrame,
        mixerFrame: i === n ? firstFrame : -1,
        queued: this.queued,
        stats: this.stats,
        starvedAt: i < n ? this.starvedAt : null,
      });
    }
    return true;
  }
}

registerProcessor('arrowsong-output', ArrowsongOutput);
