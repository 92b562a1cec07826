// A player's first visit on a phone, in the real browser: consent, Agree, the title, free play, a
// song played by touch to its results panel; then a reload keeps the coins and the unlock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, openGame, tap, touch, sceneIs, shot,
         waitFor, pageErrors, allowWakeLock, engine, playByTouch, assertCanvasFills } from './support.mjs';

const site = sharedSite();

const kSong = 'Paper Comet';  // the first song a new player can buy with the starting coins
const kCard = `Canvas/List/Content/${kSong}`;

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
      // Filling the portrait screen, at the device's pixels or the share AUTO chose.
      const scaleAtConsent = await assertCanvasFills(page, phone, phone.deviceScaleFactor);
      // No song's audio is fetched before a song is played.
      assert.deepEqual(site.server.requests.slice(firstRequest).filter((r) => r.endsWith('.ogg')), []);
      const before = await page.evaluate(() => window.arrowsong.audio());
      // Nothing is played before the first gesture. Chromium holds the context back until then;
      // Firefox may open its output by itself a moment after the page makes the context (see
      // below), and the page sends it nothing until the tap.
      assert.equal(before.firstPullAt, -1, 'sound must wait for the first gesture');
      if (engine !== 'firefox') assert.notEqual(before.state, 'running', 'sound must wait for the first gesture');
      await shot(page, phone, '1-consent');
      // Firefox opens the sound output of a new window 1.5-2 s after the page makes its context,
      // whatever the page does (Chromium's is up at once, held until the tap). The page makes it
      // as it starts, so a player who reads the consent screen first hears the tap at once; the
      // test reads it too, until the output is open.
      let outputOpenMs = null;
      if (engine === 'firefox') {
        outputOpenMs = await waitFor(page, () => window.arrowsong.audio().state === 'running' &&
                                                 Math.round(performance.now()), undefined,
                                     'Firefox to open its sound output', 10);
      }

      await touch(page, agree.x, agree.y);
      await sceneIs(page, 'Main');
      // That first tap started the sound, once.
      const unlocked = await waitFor(page, () => {
        const a = window.arrowsong.audio();
        return a.state === 'running' && a.pulls > 2 && a;
      }, undefined, 'Web Audio to run after the first tap');
      assert.equal(unlocked.sampleRate, 48000);
      // Sound starts at once: from the tap's own time to the first block of sound asked for.
      const soundAfterTapMs = unlocked.firstPullAt - unlocked.gestureAt;
      assert.ok(soundAfterTapMs >= 0 && soundAfterTapMs < 300,
                `sound started ${soundAfterTapMs} ms after the first tap`);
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
      const scaleInSong = await assertCanvasFills(page, phone, phone.deviceScaleFactor);
      console.log(JSON.stringify({ phone: phone.name, taps, drawnOffMs, song }));
      assert.equal(song.mode, 'freeplay');
      assert.equal(song.title.toLowerCase(), kSong.toLowerCase());
      assert.ok(song.totalArrows > 0);
      // Touches on their notes' times are judged on those times, whatever the screen's shape:
      // every note struck, nearly all Perfect, the errors a few milliseconds (a touch's trip
      // into the page and a busy machine's poll).
      // (In Firefox, which draws the canvas on the main thread, that holds at three device pixels
      // to the CSS pixel only as AUTO draws fewer of them.)
      assert.equal(song.missedNotes, 0, `${song.missedNotes} notes went by with ${taps} taps`);
      assert.ok(song.perfectShot >= song.totalArrows * 0.9, `${song.perfectShot} perfect of ${song.totalArrows}`);
      assert.ok(song.timingMeanAbsMs < 20, `a mean error of ${song.timingMeanAbsMs} ms`);
      console.log(JSON.stringify({ engine, phone: phone.name, perfect: song.perfectShot, of: song.totalArrows,
                                   meanAbsMs: song.timingMeanAbsMs }));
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
      console.log(JSON.stringify({ engine, phone: phone.name, interactiveMs, soundAfterTapMs, outputOpenMs,
                                   scaleAtConsent, scaleInSong }));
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
    const scale = await assertCanvasFills(page, { width: 1280, height: 720 }, 2);
    console.log(JSON.stringify({ engine, landscape: '1280x720@2', scale }));
    await shot(page, { name: 'landscape-1280x720' }, '1-consent');
  } finally {
    await context.close();
  }
});
