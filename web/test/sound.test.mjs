// The page's sound, measured in the real browser: the worklet's own count of what it played and
// of what it had to fill with silence, the song clock against what is heard, touches on their
// notes' times judged on those times, and the page's long tasks around a song, at a phone's sizes,
// at a device pixel ratio of 3 and with the processor slowed down twice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, openGame, agreeAndOpenFreePlay, tap, sceneIs, waitFor,
         pageErrors, watchLongTasks } from './support.mjs';

const site = sharedSite();
const kSong = 'Paper Comet';
const kCard = `Canvas/List/Content/${kSong}`;

// In the page, at one moment: the music's position as heard, worked out here from the worklet's
// last word (which mixer frame it played at which context frame) and the context's output
// timestamp alone, beside the song time a touch stamped now is judged at.
function heardAndJudged() {
  const a = window.arrowsong.audioAnchor();
  const s = window.arrowsong.song();
  if (!s || !s.musicPlaying || s.paused || a.mixerFrame < 0 || !a.stamp || a.stamp.contextTime <= 0) return null;
  let ear = a.stamp.contextTime + (a.now - a.stamp.performanceTime) / 1000;
  if (a.latencyMissing) ear -= a.outputLatency;
  const heardFrame = a.mixerFrame + (ear * a.sampleRate - a.contextFrame);
  return { heard: s.musicMixedSeconds - (s.mixerFrames - heardFrame) / a.sampleRate, judged: s.songTimeNow };
}

// Plays the song by touch on its notes' times: the page says how far each lane's next note is
// from the song time a touch stamped now would be judged at; the nearest one within reach is
// waited for here, to the millisecond, and tapped (with any other lane's note due with it). A
// few times a second `look` is awaited. Returns, once the results panel is open, each tap with
// how late this side sent it (a busy machine wakes a test late; the game is right to judge such a
// tap late).
async function playOnTime(page, seconds, look) {
  // The page's clock against this one, from the quickest of a few round trips.
  let best = Infinity, pageAhead = 0;
  for (let i = 0; i < 20; i++) {
    const t0 = performance.now();
    const p = await page.evaluate(() => performance.now());
    const t1 = performance.now();
    if (t1 - t0 < best) {
      best = t1 - t0;
      pageAhead = p - (t0 + t1) / 2;
    }
  }
  const end = Date.now() + seconds * 1000;
  const struck = [-1, -1, -1, -1];
  const taps = [];
  let lastLook = 0;
  const sleep = (ms) => new Promise((r) => setTimeout(r, Math.max(0, ms)));
  for (;;) {
    if (Date.now() > end) throw new Error(`the song did not reach its results within ${seconds} s`);
    if (Date.now() - lastLook > 250) {
      lastLook = Date.now();
      await look();
      const songs = (await page.evaluate(() => window.arrowsong.report())).songs || [];
      if (songs.length > 0 && songs[0].panel !== 'none') return taps;
    }
    const state = await page.evaluate(() => {
      const s = window.arrowsong.song();
      return s && { now: s.songTimeNow, at: performance.now(), lanes: window.arrowsong.lanePoints() };
    });
    // When the page read its song clock, on this side's clock.
    const at = state ? state.at - pageAhead : 0;
    const due = [];
    if (state) state.lanes.forEach((l, i) => {
      if (l.next !== null && l.x !== undefined && l.next !== struck[i] && l.next - state.now < 0.06)
        due.push({ i, l, inMs: (l.next - state.now) * 1000 });
    });
    if (!due.length) {
      await sleep(10);
      continue;
    }
    const first = Math.min(...due.map((d) => d.inMs));
    const now = due.filter((d) => d.inMs - first < 3);
    await sleep(at + first - kTouchTripMs - performance.now());
    const fingers = now.map((d) => ({ x: d.l.x, y: d.l.y, id: d.i + 1, radiusX: 4, radiusY: 4, force: 1 }));
    const sent = performance.now() + kTouchTripMs;
    now.forEach((d) => taps.push({ lane: d.i, chartTime: d.l.next, lateMs: sent - (at + d.inMs) }));
    await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers });
    await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    now.forEach((d) => { struck[d.i] = d.l.next; });
  }
}
// A touch takes about a millisecond to travel from the test into the page.
const kTouchTripMs = 1;

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const sd = (xs) => { const m = mean(xs); return Math.sqrt(mean(xs.map((x) => (x - m) ** 2))); };
// The change of `ys` over the span of `xs`: the median of the slopes between every two points
// (Theil-Sen). A least-squares line is pulled by a single look at the clock that a busy machine
// held up (one 100 ms outlier near a song's end reads as 2.5 ms of drift); the median slope is
// what the points as a whole do.
function driftOver(xs, ys) {
  const slopes = [];
  for (let i = 0; i < xs.length; i++)
    for (let j = i + 1; j < xs.length; j++)
      if (xs[j] !== xs[i]) slopes.push((ys[j] - ys[i]) / (xs[j] - xs[i]));
  if (!slopes.length) return 0;
  slopes.sort((a, b) => a - b);
  const m = slopes.length >> 1;
  const slope = slopes.length % 2 ? slopes[m] : (slopes[m - 1] + slopes[m]) / 2;
  return slope * (Math.max(...xs) - Math.min(...xs));
}
const round = (x) => Math.round(x * 100) / 100;

const kCases = [
  { phone: kPhones[0], throttle: 1 },
  { phone: kPhones[1], throttle: 1 },
  { phone: kPhones[1], throttle: 2 },
];

for (const { phone, throttle } of kCases) {
  const slowed = throttle > 1 ? `, the processor slowed ${throttle}x` : '';
  test(`a song on a ${phone.name} phone${slowed} plays every block once, in time with its judging`, async () => {
    const context = await site.browser.createBrowserContext();
    const page = await phonePage(context, phone);
    try {
      await watchLongTasks(page);
      await openGame(page, site.server.url);
      await agreeAndOpenFreePlay(page);
      await waitFor(page, () => window.arrowsong.audio().stats, undefined, 'the worklet to play');
      assert.equal((await page.evaluate(() => window.arrowsong.audio())).mode, 'worklet');
      await tap(page, `${kCard}/Unlock`);
      await waitFor(page, (p) => window.arrowsong.control(p), `${kCard}/Play`, 'the bought song to offer Play');
      if (throttle > 1) await page.cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
      const before = await page.evaluate(() => window.arrowsong.audio());
      await tap(page, `${kCard}/Play`);
      await sceneIs(page, 'Prototype_Protrait', 20);
      await waitFor(page, () => window.arrowsong.song(), undefined, 'the song to start', 30);

      const samples = [];
      const taps = await playOnTime(page, 240, async () => {
        const s = await page.evaluate(heardAndJudged);
        if (s) samples.push(s);
      });
      const after = await page.evaluate(() => window.arrowsong.audio());
      if (throttle > 1) await page.cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      const song = (await page.evaluate(() => window.arrowsong.report())).songs[0];
      const longTasks = await page.evaluate(() => window.longTasks);
      const starvedAtMs = (await page.evaluate(() => window.arrowsong.audioAnchor())).starvedAtMs;

      // The worklet's counters: from the tap on Play to the song's start, and from its start to
      // its end.
      const starts = after.songChanges.filter((c) => c.playing);
      const ends = after.songChanges.filter((c) => !c.playing);
      const songStart = starts.pop(), songEnd = ends.pop();
      const d = (k, a, b) => b.stats[k] - a.stats[k];
      const blocks = { starting: d('starvedQuanta', before, songStart), starved: d('starvedQuanta', songStart, songEnd),
                       gaps: d('gaps', before, songEnd), overlaps: d('overlaps', before, songEnd),
                       dropped: d('droppedFrames', before, songEnd),
                       playedSeconds: d('playedFrames', songStart, songEnd) / 48000 };
      // The song time a touch is judged at, against the music as heard: the same moment.
      const offsets = samples.map((s) => (s.judged - s.heard) * 1000);
      const sorted = offsets.slice().sort((a, b) => a - b);
      const median = sorted[Math.floor(sorted.length / 2)];
      const spread = offsets.map((o) => Math.abs(o - median)).sort((a, b) => a - b);
      const clock = { n: samples.length, medianMs: round(median), sdMs: round(sd(offsets)),
                      p90SpreadMs: round(spread[Math.floor(0.9 * (spread.length - 1))]),
                      driftMs: round(driftOver(samples.map((s) => s.heard), offsets)) };
      // Each judged note's error, less how late the test itself sent its tap.
      const sentLate = new Map(taps.map((t) => [`${t.lane}@${t.chartTime}`, t.lateMs]));
      const notes = song.notes.filter((n) => sentLate.has(`${n.lane}@${n.chartTime}`));
      const errors = notes.map((n) => n.errorMs - sentLate.get(`${n.lane}@${n.chartTime}`));
      const judged = { n: errors.length, meanMs: round(mean(errors)), sdMs: round(sd(errors)),
                       driftMs: round(driftOver(notes.map((n) => n.chartTime), errors)),
                       rawSdMs: round(sd(song.notes.map((n) => n.errorMs))),
                       sentLateSdMs: round(sd(taps.map((t) => t.lateMs))) };
      const around = longTasks.filter((t) => t.start + t.ms > songStart.at - 1000 && t.start < songEnd.at);
      const scale = await page.evaluate(() => window.arrowsong.renderScale());
      console.log(JSON.stringify({ phone: phone.name, throttle, taps: taps.length, blocks, clock, judged,
                                   renderScale: { percent: scale.percent, changes: scale.changes },
                                   queue: after.sentBlocks - before.sentBlocks,
                                   latency: { output: after.outputLatency, base: after.baseLatency,
                                              missing: after.latencyMissing },
                                   longTasks: around, songSeconds: song.songSeconds,
                                   starvedSinceStartMs: starvedAtMs.map((t) => Math.round(t - songStart.at))
                                       .filter((t) => t > -3000) }));

      // Not one quantum of silence, skip or repeat from the tap on Play to the song's end, and
      // the sound played for as long as the song took.
      assert.deepEqual({ starting: blocks.starting, starved: blocks.starved, gaps: blocks.gaps,
                         overlaps: blocks.overlaps, dropped: blocks.dropped },
                       { starting: 0, starved: 0, gaps: 0, overlaps: 0, dropped: 0 }, JSON.stringify(blocks));
      // (The song's start and end are as the page's frames saw them, a frame or a busy task late.)
      assert.ok(Math.abs(blocks.playedSeconds - (songEnd.at - songStart.at) / 1000) < 0.3,
                JSON.stringify({ blocks, songMs: songEnd.at - songStart.at }));
      // What a touch is judged at is what is heard at that moment, all through the song (the
      // spread is that of the context's own stamps, read here raw, on a busy machine).
      assert.ok(clock.n > 100, `only ${clock.n} looks at the clock`);
      assert.ok(Math.abs(clock.medianMs) < 3 && clock.p90SpreadMs < 6 && Math.abs(clock.driftMs) < 2,
                `the judging clock against the sound: ${JSON.stringify(clock)}`);
      if (throttle === 1) {
        assert.equal(song.missedNotes, 0, `${song.missedNotes} notes went by with ${taps.length} taps`);
        assert.equal(judged.n, song.totalArrows, 'every note was judged against a tap of the test');
        // Touches on their notes' times: judged with a spread of a few milliseconds (the
        // touch's trip into the page), and no drift from the first note to the last.
        assert.ok(judged.sdMs <= 4, `judged errors: ${JSON.stringify(judged)}`);
        assert.ok(Math.abs(judged.driftMs) <= 3, `judged errors drift: ${JSON.stringify(judged)}`);
      }
      if (throttle === 1 && phone.deviceScaleFactor === 1) {
        // Nothing holds the page up for 50 ms in the second before the song or while it plays
        // (the characters' frames are made a few a frame, not all in the frame they first show).
        assert.deepEqual(around.filter((t) => t.ms > 50), [],
                         'long tasks in the second before the song or while it plays');
      }
      assert.deepEqual(await pageErrors(page), []);
    } finally {
      await context.close();
    }
  });
}

test('PLAY on a slow link shows the loading box while the song comes, and the page keeps drawing', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, kPhones[0]);
  try {
    await watchLongTasks(page);
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    await tap(page, `${kCard}/Unlock`);
    await waitFor(page, (p) => window.arrowsong.control(p), `${kCard}/Play`, 'the bought song to offer Play');
    // A phone's slow link: 1.6 Mbit/s with 150 ms round trips.
    // (Past the offline worker, whose own fetches the page's link does not slow.)
    await page.cdp.send('Network.enable');
    await page.cdp.send('Network.setBypassServiceWorker', { bypass: true });
    await page.cdp.send('Network.emulateNetworkConditions',
                        { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 100000 });
    await tap(page, `${kCard}/Play`);
    const shown = await waitFor(page, () => {
      const l = window.arrowsong.loading();
      return l.visible && { ...l, at: performance.now(), frames: window.arrowsong.framesDrawn() };
    }, undefined, 'the loading box', 20);
    assert.match(shown.text, /LOADING SONG/);
    const hidden = await waitFor(page, () => {
      const l = window.arrowsong.loading();
      return !l.visible && l.open === 0 && { ...l, at: l.hiddenAt, frames: window.arrowsong.framesDrawn() };
    }, undefined, 'the song to come in', 60);
    const seconds = (hidden.at - shown.at) / 1000;
    const fps = (hidden.frames - shown.frames) / seconds;
    const longTasks = (await page.evaluate(() => window.longTasks))
      .filter((t) => t.start + t.ms > shown.at && t.start < hidden.at);
    console.log(JSON.stringify({ loadingSeconds: seconds, fps, longTasks, decoded: hidden.decodedInWorker }));
    // The song's file took a while on that link, and the page drew on all the while.
    assert.ok(seconds > 1, `the song came in ${seconds} s`);
    assert.ok(fps > 30, `${fps} frames a second while the song came in`);
    assert.deepEqual(longTasks.filter((t) => t.ms > 50), [], 'long tasks while the song came in');
    // Its music and its vocals, each decoded in the worker.
    assert.equal(hidden.decodedInWorker, 2, 'the song was decoded in the worker');
    assert.ok((await page.evaluate(() => window.arrowsong.fetchedAudio())).some((p) => p.includes('PaperComet')));
    await waitFor(page, () => { const s = window.arrowsong.song(); return s && s.musicPlaying && s.musicSeconds > 1; },
                  undefined, 'the song to play', 20);
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
  }
});
