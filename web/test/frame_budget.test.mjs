// Drawing on a high-DPI phone, measured by the page itself: the busiest built-in song (the last
// week of the story, hard, the autoplay bot playing it so every frame has its notes, holds,
// pop-ups and characters) at 412x915 CSS pixels and three device pixels to the CSS pixel keeps
// 60 frames a second with the main thread's work of a frame within 8 ms, at the render scale
// AUTO chose by measuring; and the render-scale row of the settings changes the canvas's pixels,
// touches still landing where they are aimed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, openGame, tap, sceneIs, waitFor, pageErrors, assertCanvasFills,
         engine } from './support.mjs';

const site = sharedSite();
const kPhone = { name: '412x915', width: 412, height: 915, deviceScaleFactor: 3 };
const kBudgetMs = 8;

// A new player's first visit, to the title.
async function toTitle(page) {
  await openGame(page, site.server.url);
  await sceneIs(page, 'Consent');
  await tap(page, 'Canvas/GDPRPanel/Agree');
  await sceneIs(page, 'Main');
}

const quantile = (xs, q) => {
  const sorted = xs.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const round = (x) => Math.round(x * 100) / 100;

test('the busiest song on a 412x915 phone at three device pixels keeps 60 fps within 8 ms of work a frame', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, kPhone);
  try {
    await toTitle(page);
    await page.evaluate(() => window.arrowsong.startStorySong(5, 2, true));
    await sceneIs(page, 'Prototype_Protrait', 20);
    await waitFor(page, () => { const s = window.arrowsong.song(); return s && s.musicPlaying && s.chartSeconds > 2; },
                  undefined, 'the song to play', 30);
    // AUTO measures the song's frames and draws fewer pixels while they are over the budget;
    // once it has kept one scale for three seconds the song's frames are timed.
    const settled = await waitFor(page, () => {
      const r = window.arrowsong.renderScale();
      const last = r.changes.length ? r.changes[r.changes.length - 1].at : 0;
      return performance.now() - last > 3000 && r.workMs !== null && r;
    }, undefined, 'AUTO to keep one render scale for three seconds', 30);
    const hitsBefore = (await page.evaluate(() => window.arrowsong.song())).hits;
    await page.evaluate(() => window.arrowsong.frameTimes());
    await new Promise((r) => setTimeout(r, 10000));
    const frames = await page.evaluate(() => window.arrowsong.frameTimes(false));
    const song = await page.evaluate(() => window.arrowsong.song());
    const scale = await assertCanvasFills(page, kPhone, kPhone.deviceScaleFactor);

    const work = frames.map((f) => f.workMs), intervals = frames.slice(1).map((f) => f.interval);
    const seconds = (frames.at(-1).at - frames[0].at) / 1000;
    const figures = { engine, frames: frames.length, fps: round((frames.length - 1) / seconds),
                      intervalMs: { p50: round(quantile(intervals, 0.5)), p95: round(quantile(intervals, 0.95)),
                                    max: round(Math.max(...intervals)) },
                      workMs: { p50: round(quantile(work, 0.5)), p90: round(quantile(work, 0.9)),
                                p95: round(quantile(work, 0.95)),
                                max: round(Math.max(...work)) },
                      callbackMs: { p50: round(quantile(frames.map((f) => f.callbackMs), 0.5)) },
                      scale: { percent: scale.percent, ratio: round(scale.ratio), changes: scale.changes } };
    console.log(JSON.stringify(figures));
    // The song played all the while, the bot striking its notes.
    assert.ok(song && song.musicPlaying && song.hits > hitsBefore + 10, JSON.stringify(song));
    // AUTO's choice is the one in use, and it held: no change while the frames were timed.
    assert.equal(scale.changes.length, settled.changes.length, JSON.stringify(scale.changes));
    // 60 frames a second, not one frame in twenty late by more than a quarter of a frame.
    assert.ok(figures.fps >= 58.5, JSON.stringify(figures));
    assert.ok(figures.intervalMs.p95 < 21, JSON.stringify(figures));
    // A frame's work on the main thread (its callback and the canvas's commit) within 8 ms: the
    // typical frame and nine in ten of them (a shared machine's other work lands in a few).
    assert.ok(figures.workMs.p50 <= kBudgetMs && figures.workMs.p90 <= kBudgetMs, JSON.stringify(figures));
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
  }
});

test('the render-scale row sets the canvas\'s pixels, and touches land on their controls at each', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, kPhone);
  try {
    await toTitle(page);
    await tap(page, 'Canvas/SettingsButton');
    await sceneIs(page, 'Settings');
    const row = 'Canvas/RenderScaleToggle';
    const label = `${row}/Label`;
    assert.match(await page.evaluate((p) => window.arrowsong.text(p), label), /^AUTO \d+%$/);
    // AUTO, then each choice in turn, and AUTO again; 33 % is one canvas pixel to the CSS pixel
    // here, the least any choice draws.
    for (const [shown, setting, percent] of [['100%', 100, 100], ['75%', 75, 75], ['50%', 50, 50]]) {
      await tap(page, row);
      // The choice first (under AUTO the canvas may already be at the size a choice draws at),
      // then the canvas it draws.
      await waitFor(page, ([l, s]) => window.arrowsong.text(l) === s, [label, shown], `the row to say ${shown}`);
      assert.equal((await page.evaluate(() => window.arrowsong.prefs()))['settings/renderScale'], setting);
      await waitFor(page, (p) => window.arrowsong.canvasSize().width === p, Math.round(kPhone.width * 3 * percent / 100),
                    `the canvas at ${shown}`);
      const scale = await assertCanvasFills(page, kPhone, kPhone.deviceScaleFactor);
      assert.equal(scale.percent, percent);
      // Where the page says a control is, a finger there presses it, at this scale too.
      for (const control of ['Canvas/BackButton', row, 'Canvas/KeysButton']) {
        const at = await page.evaluate((p) => window.arrowsong.control(p), control);
        assert.equal(await page.evaluate((p) => window.arrowsong.target(p.x, p.y), at), control);
      }
    }
    await tap(page, row);
    await waitFor(page, (p) => /^AUTO \d+%$/.test(window.arrowsong.text(p) || ''), label, 'AUTO again');
    assert.equal((await page.evaluate(() => window.arrowsong.prefs()))['settings/renderScale'], 0);
    // A fixed choice is kept: a new visit draws at it from the first frame.
    await tap(page, row);
    await waitFor(page, (p) => window.arrowsong.text(p) === '100%', label, '100% again');
    await page.reload();
    await waitFor(page, () => window.arrowsong && window.arrowsong.ready(), undefined, 'the page after a reload', 15);
    assert.equal((await assertCanvasFills(page, kPhone, kPhone.deviceScaleFactor)).percent, 100);
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
  }
});
