// The page going to the background during a song, and a browser that will not store progress.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, openGame, tap, sceneIs, shot, waitFor,
         agreeAndOpenFreePlay, buyAndPlay, pageErrors } from './support.mjs';

const site = sharedSite();

const phone = kPhones[0];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('a song paused by the page going to the background resumes in step with its music', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    await buyAndPlay(page, 'Paper Comet');
    await waitFor(page, () => { const s = window.arrowsong.song(); return s && s.musicSeconds > 4; },
                  undefined, 'four seconds of the song', 20);
    const before = await page.evaluate(() => window.arrowsong.song());
    assert.equal(before.musicPlaying, true);
    // The music is heard: our mixer's buffers reach Web Audio with sound in them.
    await waitFor(page, () => window.arrowsong.audio().peak > 0.05, undefined, 'the song to be audible');

    // Another tab comes to the front: the page is hidden, as when a phone goes to its home screen.
    const other = await context.newPage();
    await other.bringToFront();
    await waitFor(page, () => document.visibilityState === 'hidden', undefined, 'the page to be hidden');
    const hidden = await page.evaluate(() => window.arrowsong.song());
    assert.equal(hidden.timeScale, 0, 'hiding the page pauses the song');
    await sleep(1500);
    await page.bringToFront();
    await waitFor(page, () => document.visibilityState === 'visible', undefined, 'the page to show again');
    const resume = await waitFor(page, () => window.arrowsong.control('Canvas/PausePanel/Card/ResumeButton'),
                                 undefined, 'the pause panel');
    const paused = await page.evaluate(() => window.arrowsong.song());
    assert.equal(paused.timeScale, 0, 'the song stays paused until the player resumes it');
    await waitFor(page, () => window.arrowsong.audio().peak === 0, undefined, 'silence while paused');
    await shot(page, phone, 'p1-paused');

    await tap(page, 'Canvas/PausePanel/Card/ResumeButton');
    await waitFor(page, () => window.arrowsong.control('Canvas/PausePanel/Card/ResumeButton') === null,
                  undefined, 'the pause panel to close');
    await sleep(1500);
    const after = await page.evaluate(() => window.arrowsong.song());
    assert.equal(after.timeScale, 1);
    assert.equal(after.musicPlaying, true);
    assert.ok(after.musicSeconds > before.musicSeconds);
    // Notes follow the chart clock; the chart clock and the music keep the distance they had.
    const drift = (after.chartSeconds - after.musicSeconds) - (before.chartSeconds - before.musicSeconds);
    assert.ok(Math.abs(drift) < 0.06, `the song and its music drifted ${(drift * 1000).toFixed(1)} ms apart`);
    console.log(JSON.stringify({ before, paused, after, driftMs: drift * 1000, resume }));
    await other.close();
  } finally {
    await context.close();
  }
});

test('a browser that refuses to store progress says so once and the game goes on in memory', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    // Storage that is full: every write is refused as a full quota would refuse it.
    await page.evaluateOnNewDocument(() => {
      Storage.prototype.setItem = function () {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    });
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    const notices = await page.evaluate(() => window.arrowsong.notices());
    assert.equal(notices.shown, 1);
    assert.match(notices.text, /not keeping your progress/);
    await shot(page, phone, 's1-storage-refused');
    // Buying still works, in memory, and says nothing more.
    const coins = (await page.evaluate(() => window.arrowsong.prefs())).coins;
    await tap(page, 'Canvas/List/Content/Paper Comet/Unlock');
    await waitFor(page, (p) => window.arrowsong.control(p), 'Canvas/List/Content/Paper Comet/Play',
                  'the bought song to offer Play');
    assert.ok((await page.evaluate(() => window.arrowsong.prefs())).coins < coins);
    assert.equal((await page.evaluate(() => window.arrowsong.notices())).shown, 1);
    // The one error is the refused store's, in the game's log.
    const errors = await pageErrors(page);
    assert.equal(errors.length, 1, JSON.stringify(errors));
    assert.match(errors[0], /^progress store .* cannot be used/);
  } finally {
    await context.close();
  }
});

test('progress written just before the tab closes is there when the game is opened again', async () => {
  const context = await site.browser.createBrowserContext();
  let page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    await tap(page, 'Canvas/List/Content/Paper Comet/Unlock');
    await waitFor(page, (p) => window.arrowsong.control(p), 'Canvas/List/Content/Paper Comet/Play',
                  'the bought song to offer Play');
    const bought = await page.evaluate(() => window.arrowsong.prefs());
    await page.close();  // at once: no unload handler is needed for the store to be whole
    page = await phonePage(context, phone);
    await openGame(page, site.server.url);
    assert.deepEqual(await page.evaluate(() => window.arrowsong.prefs()), bought);
  } finally {
    await context.close();
  }
});

test('a store that is not ours is set aside and the game starts afresh', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    const key = 'arrowsong:/arrowsong/progress.db';
    await page.evaluateOnNewDocument((k) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem(k, 'not a store at all');
        sessionStorage.setItem('seeded', '1');
      }
    }, key);
    await openGame(page, site.server.url);
    await sceneIs(page, 'Consent');
    const prefs = await page.evaluate(() => window.arrowsong.prefs());
    assert.equal(prefs.coins, undefined);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k + '.corrupt'), key), 'not a store at all');
    await tap(page, 'Canvas/GDPRPanel/Agree');
    await sceneIs(page, 'Main');
    assert.match(await page.evaluate((k) => localStorage.getItem(k), key), /^arrowsong-store 1\n/);
  } finally {
    await context.close();
  }
});
