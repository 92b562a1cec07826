// A player's first visit on a phone, in the real browser: consent, Agree, the title, free play, a
// song played by touch to its results panel; then a reload keeps the coins and the unlock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, openGame, tap, touch, sceneIs, shot,
         waitFor, pageErrors, allowWakeLock } from './support.mjs';

const site = sharedSite();

const kSong = 'Paper Comet';  // the first song a new player can buy with the starting coins
const kCard = `Canvas/List/Content/${kSong}`;

// Plays the song by touch, as a player in time with the music would: as a note's chart time comes
// by the page's own song clock, a finger of its own (one per lane) goes down on that lane and is
// lifted again. Also keeps the widest gap seen between where a note is drawn and where its time
// puts it (when it meets its receptor as drawn, against its time on the clock of that frame).
// Returns once the song's results panel is open.
async function playByTouch(page, seconds) {
  const end = Date.now() + seconds * 1000;
  const struck = [-1, -1, -1, -1];  // the chart time of the note each lane last tapped for
  let taps = 0, lastPoll = Date.now(), lastReport = 0;
  const drawnOffMs = [];
  for (;;) {
    const now = Date.now();
    // The report is built in full each time it is read, so it is looked at a few times a second.
    if (now - lastReport > 250) {
      lastReport = now;
      const songs = (await page.evaluate(() => window.arrowsong.report())).songs || [];
      if (songs.length > 0 && songs[0].panel !== 'none') {
        drawnOffMs.sort((a, b) => a - b);
        const at = (q) => drawnOffMs[Math.floor(q * (drawnOffMs.length - 1))];
        return { taps, drawnOffMs: { median: at(0.5), p95: at(0.95), max: at(1), n: drawnOffMs.length } };
      }
    }
    if (now > end) throw new Error(`the song did not reach its results within ${seconds} s`);
    const lanes = await page.evaluate(() => window.arrowsong.lanePoints());
    // A slow poll (a busy machine) would see a note late: aim half a poll early.
    const lead = kTouchLeadSeconds + Math.min(0.05, (Date.now() - lastPoll) / 2000);
    lastPoll = Date.now();
    const fingers = [];
    lanes.forEach((lane, i) => {
      if (lane.until === null || lane.x === undefined || lane.next === struck[i]) return;
      // Only notes on their way in and well on screen: one that has just been struck may still
      // be drawn for a frame.
      if (lane.frameUntil > 0 && lane.frameUntil < 1)
        drawnOffMs.push(Math.abs(lane.seen - lane.frameUntil) * 1000);
      if (lane.until <= lead) {
        fingers.push({ x: lane.x, y: lane.y, id: i + 1, radiusX: 4, radiusY: 4, force: 1 });
        struck[i] = lane.next;
      }
    });
    if (fingers.length) {
      await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers });
      await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      taps += fingers.length;
    }
    await new Promise((r) => setTimeout(r, 4));
  }
}

// A touch takes a few milliseconds to travel from the test into the page.
const kTouchLeadSeconds = 0.004;

for (const phone of kPhones) {
  test(`on a ${phone.name} phone a new player agrees, buys a song, plays it by touch and keeps it after a reload`, async () => {
    const context = await site.browser.createBrowserContext();
    const page = await phonePage(context, phone);
    try {
      await allowWakeLock(context, page, site.server.url);
      const firstRequest = site.server.requests.length;
      const started = Date.now();
      await openGame(page, site.server.url);
      const interactiveMs = Date.now() - started;
      await sceneIs(page, 'Consent');
      const agree = await waitFor(page, () => window.arrowsong.control('Canvas/GDPRPanel/Agree'),
                                  undefined, 'the Agree button');
      assert.ok(interactiveMs < 3000, `the consent screen took ${interactiveMs} ms`);
      // Drawn at the device's pixel ratio, filling the portrait screen.
      assert.deepEqual(await page.evaluate(() => window.arrowsong.canvasSize()),
                       { width: phone.width * phone.deviceScaleFactor,
                         height: phone.height * phone.deviceScaleFactor });
      // No song's audio is fetched before a song is played.
      assert.deepEqual(site.server.requests.slice(firstRequest).filter((r) => r.endsWith('.ogg')), []);
      const before = await page.evaluate(() => window.arrowsong.audio());
      assert.notEqual(before.state, 'running', 'sound must wait for the first gesture');
      await shot(page, phone, '1-consent');

      await touch(page, agree.x, agree.y);
      await sceneIs(page, 'Main');
      // That first tap started the sound, once.
      const unlocked = await waitFor(page, () => {
        const a = window.arrowsong.audio();
        return a.state === 'running' && a.pulls > 2 && a;
      }, undefined, 'Web Audio to run after the first tap');
      assert.equal(unlocked.sampleRate, 48000);
      await new Promise((r) => setTimeout(r, 500));
      await shot(page, phone, '2-title');

      await tap(page, 'Canvas/StartButton');
      await sceneIs(page, 'GameModes');
      await shot(page, phone, '3-modes');
      await tap(page, 'Canvas/FreePlay');
      await sceneIs(page, 'FreePlayMode');
      const coins = (await page.evaluate(() => window.arrowsong.prefs())).coins;
      await tap(page, `${kCard}/Unlock`);
      await waitFor(page, (p) => window.arrowsong.control(p), `${kCard}/Play`, 'the bought song to offer Play');
      const bought = await page.evaluate(() => window.arrowsong.prefs());
      assert.ok(bought.coins < coins, `buying the song cost nothing (${coins} -> ${bought.coins})`);
      await shot(page, phone, '4-free-play');

      await tap(page, `${kCard}/Play`);
      await sceneIs(page, 'Prototype_Protrait', 20);
      await waitFor(page, () => window.arrowsong.song(), undefined, 'the song to start', 20);
      assert.ok((await page.evaluate(() => window.arrowsong.fetchedAudio())).some((p) => p.includes('PaperComet')),
                'the song\'s audio is fetched when it is played');
      await new Promise((r) => setTimeout(r, 4000));
      await shot(page, phone, '5-song');
      const { taps, drawnOffMs } = await playByTouch(page, 150);
      const report = await page.evaluate(() => window.arrowsong.report());
      const song = report.songs[0];
      console.log(JSON.stringify({ phone: phone.name, taps, drawnOffMs, song }));
      assert.equal(song.mode, 'freeplay');
      assert.equal(song.title.toLowerCase(), kSong.toLowerCase());
      assert.ok(song.totalArrows > 0);
      // Touches on their notes' times are judged on those times, whatever the screen's shape:
      // every note struck, nearly all Perfect, the errors a few milliseconds (a touch's trip
      // into the page and a busy machine's poll).
      assert.equal(song.missedNotes, 0, `${song.missedNotes} notes went by with ${taps} taps`);
      assert.ok(song.perfectShot >= song.totalArrows * 0.9,
                `${song.perfectShot} perfect of ${song.totalArrows}`);
      assert.ok(song.timingMeanAbsMs < 20, `a mean error of ${song.timingMeanAbsMs} ms`);
      // And a note is drawn where its time puts it: it meets its receptor on its time. (A
      // frame that stalls on a busy machine may show one a little off; a fault of the layout
      // shows in every frame.)
      assert.ok(drawnOffMs.n > 100, `only ${drawnOffMs.n} looks at falling notes`);
      assert.ok(drawnOffMs.median < 3 && drawnOffMs.p95 < 20,
                `notes drawn off their times: ${JSON.stringify(drawnOffMs)} ms`);
      assert.equal(song.result, 'win');
      // The screen was kept on while the song played, and may sleep again at its end.
      const wake = await waitFor(page, () => { const w = window.arrowsong.wakeLock(); return !w.held && w; },
                                 undefined, 'the wake lock to go at the song\'s end');
      assert.equal(wake.taken, 1, 'the screen was kept awake while the song played');
      assert.equal(wake.released, 1);
      // The panel's own opening animation, before the stand-in's interstitial may cover it.
      await new Promise((r) => setTimeout(r, 400));
      await shot(page, phone, '6-results');
      // The stand-in's interstitial over the results is closed as a player closes it.
      const close = await waitFor(page, () => window.arrowsong.control('AdNetwork/AdCard/Close') ||
                                               (window.arrowsong.control('AdNetwork/AdCard') === null && 'none'),
                                  undefined, 'the interstitial to offer its close control', 20);
      if (close !== 'none') await touch(page, close.x, close.y);
      await waitFor(page, () => window.arrowsong.control('AdNetwork/AdCard') === null, undefined,
                    'the interstitial to close');
      await new Promise((r) => setTimeout(r, 600));
      await shot(page, phone, '6b-results-after-ad');
      assert.deepEqual(await pageErrors(page), []);

      // A reload is a new visit: progress comes back from the browser's storage.
      const kept = await page.evaluate(() => window.arrowsong.prefs());
      await page.reload();
      await waitFor(page, () => window.arrowsong && window.arrowsong.ready(), undefined, 'the page after a reload', 15);
      assert.deepEqual(await page.evaluate(() => window.arrowsong.prefs()), kept);
      await sceneIs(page, 'Main');  // consent was given already
      await tap(page, 'Canvas/StartButton');
      await sceneIs(page, 'GameModes');
      await tap(page, 'Canvas/FreePlay');
      await sceneIs(page, 'FreePlayMode');
      await waitFor(page, (p) => window.arrowsong.control(p), `${kCard}/Play`, 'the song to stay bought');
      assert.equal(await page.evaluate((p) => window.arrowsong.control(p), `${kCard}/Unlock`), null);
      await shot(page, phone, '7-after-reload');
      console.log(JSON.stringify({ phone: phone.name, interactiveMs }));
    } finally {
      await context.close();
    }
  });
}

test('on a landscape screen the game fills the window', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.setViewport({ width: 1280, height: 720, deviceScaleFactor: 2 });
    await openGame(page, site.server.url);
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height,
               pixels: window.arrowsong.canvasSize() };
    });
    assert.deepEqual(box, { left: 0, top: 0, width: 1280, height: 720,
                            pixels: { width: 2560, height: 1440 } });
    await shot(page, { name: 'landscape-1280x720' }, '1-consent');
  } finally {
    await context.close();
  }
});
