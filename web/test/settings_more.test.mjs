// The settings rows a phone's page adds: a haptic tick on each hit (off until chosen), every song
// kept on the device for play with no network, and About with every licence.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { sharedSite, phonePage, kPhones, openGame, tap, sceneIs, waitFor, agreeAndOpenFreePlay,
         buyAndPlay, pageErrors, playByTouch, shot, siteDir } from './support.mjs';

const site = sharedSite();
const phone = kPhones[1];
// Play on until a few notes are struck.
const kSomeHits = () => ((window.arrowsong.song() || {}).hits || 0) >= 6;
const text = (page, path) => page.evaluate((p) => window.arrowsong.text(p), path);

async function textIs(page, path, want, seconds = 5) {
  try {
    await waitFor(page, ([p, w]) => window.arrowsong.text(p) === w, [path, want],
                  `${path} to say "${want}"`, seconds);
  } catch (e) {
    throw new Error(`${e.message}; it says ${JSON.stringify(await text(page, path))}`);
  }
}

async function settingsFromTitle(page) {
  await sceneIs(page, 'Main');
  await tap(page, 'Canvas/SettingsButton');
  await sceneIs(page, 'Settings');
}

// From a song back to the title through the pause panel.
async function leaveSong(page) {
  await tap(page, 'Canvas/GamePlayPanel/PauseButton');
  await tap(page, 'Canvas/PausePanel/Card/TitleButton');
  await sceneIs(page, 'Main', 20);
}

test('a hit buzzes the phone only once Haptics is turned on', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    // The phone's vibration, as the page calls it: each call kept.
    await page.evaluateOnNewDocument(() => {
      window.vibrateCalls = [];
      Object.defineProperty(Navigator.prototype, 'vibrate', {
        configurable: true, value(pattern) { window.vibrateCalls.push(pattern); return true; } });
    });
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    await buyAndPlay(page, 'Paper Comet');
    const off = await playByTouch(page, 60, { until: kSomeHits });
    const hitsOff = (await page.evaluate(() => window.arrowsong.song())).hits;
    assert.ok(hitsOff >= 3, `only ${hitsOff} hits of ${off.taps} taps`);
    assert.deepEqual(await page.evaluate(() => window.vibrateCalls), [], 'off until the player turns it on');
    await leaveSong(page);

    await tap(page, 'Canvas/SettingsButton');
    await sceneIs(page, 'Settings');
    await textIs(page, 'Canvas/HapticsToggle/Label', 'OFF');
    await tap(page, 'Canvas/HapticsToggle');
    await textIs(page, 'Canvas/HapticsToggle/Label', 'ON');
    assert.equal((await page.evaluate(() => window.arrowsong.prefs()))['settings/haptics'], 1);
    await tap(page, 'Canvas/BackButton');
    await sceneIs(page, 'Main');
    await tap(page, 'Canvas/StartButton');
    await sceneIs(page, 'GameModes');
    await tap(page, 'Canvas/FreePlay');
    await sceneIs(page, 'FreePlayMode');
    await tap(page, 'Canvas/List/Content/Paper Comet/Play');
    await sceneIs(page, 'Prototype_Protrait', 20);
    await waitFor(page, () => window.arrowsong.song(), undefined, 'the song to start', 20);
    await playByTouch(page, 60, { until: kSomeHits });
    const { hits } = await page.evaluate(() => window.arrowsong.song());
    const calls = await page.evaluate(() => window.vibrateCalls);
    assert.ok(hits >= 3, `only ${hits} hits`);
    // One short tick a hit, nothing else (a miss does not buzz).
    assert.deepEqual(calls, new Array(hits).fill(15));
    assert.deepEqual(await pageErrors(page), []);
    console.log(JSON.stringify({ hitsOff, hits, calls: calls.length }));
  } finally {
    await context.close();
  }
});

test('a browser that cannot vibrate shows Haptics off and says why', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await page.evaluateOnNewDocument(() => { delete Navigator.prototype.vibrate; });
    await openGame(page, site.server.url);
    await tap(page, 'Canvas/GDPRPanel/Agree');
    await settingsFromTitle(page);
    await tap(page, 'Canvas/HapticsToggle');
    await textIs(page, 'Canvas/Message', 'Nothing here can buzz: this needs a phone, or a pad that rumbles.');
    assert.equal(await text(page, 'Canvas/HapticsToggle/Label'), 'OFF');
  } finally {
    await context.close();
  }
});

test('"download all" keeps every song, and one never played plays with the network off', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  const audioList = await (await fetch(`${site.server.url}audio.json`)).json();
  try {
    const asked = site.server.requests.length;
    await openGame(page, site.server.url);
    await waitFor(page, () => window.arrowsong.offline().controlled, undefined,
                  'the offline worker to take the page', 30);
    await tap(page, 'Canvas/GDPRPanel/Agree');
    await settingsFromTitle(page);
    await textIs(page, 'Canvas/DownloadToggle/Label', 'DOWNLOAD ALL');
    await tap(page, 'Canvas/DownloadToggle');
    // The row counts the songs as they come, then says they are all on the device.
    const progress = await waitFor(page, () => /^\d+ \/ \d+$/.test(window.arrowsong.text('Canvas/DownloadToggle/Label')) &&
                                                window.arrowsong.text('Canvas/DownloadToggle/Label'),
                                   undefined, 'the download to show its progress');
    await textIs(page, 'Canvas/DownloadToggle/Label', 'ALL ON DEVICE', 60);
    await textIs(page, 'Canvas/Message', 'Every song is on this device: they all play with no network.');
    const kept = await page.evaluate(() => window.arrowsong.cachedSongs());
    assert.deepEqual(kept.songs.slice().sort(), audioList.map((p) => p.slice(1)).sort(), 'every song is kept');
    // Each song fetched once in all, the menu's music by the page, the rest by the download.
    const oggs = site.server.requests.slice(asked).filter((r) => r.endsWith('.ogg'));
    assert.equal(oggs.length, new Set(oggs).size, 'no song fetched twice');
    const state = await page.evaluate(() => window.arrowsong.download());
    assert.deepEqual(state, { done: audioList.length, total: audioList.length, running: false, error: '' });

    // No network, and a reload: a song never played, bought and played, is heard.
    await page.cdp.send('Network.enable');
    await page.cdp.send('Network.emulateNetworkConditions',
                        { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    site.server.dark = true;
    await page.reload();
    await waitFor(page, () => window.arrowsong && window.arrowsong.ready(), undefined, 'the first frame offline', 20);
    // Every song is kept, yet the page starts holding only the sounds the menus open at once:
    // a song's tracks are read from the offline copy when it is played.
    const memory = await page.evaluate(() => window.arrowsong.memory());
    memory.buffers = (await page.cdp.send('Runtime.getHeapUsage')).backingStorageSize;
    const atOnce = audioList.filter((p) => !p.startsWith('/assets/Songs/'))
      .reduce((n, p) => n + fs.statSync(path.join(siteDir, p)).size, 0);
    assert.equal(memory.builtInFileBytes, atOnce, JSON.stringify(memory));
    await sceneIs(page, 'Main');
    await tap(page, 'Canvas/StartButton');
    await sceneIs(page, 'GameModes');
    await tap(page, 'Canvas/FreePlay');
    await sceneIs(page, 'FreePlayMode');
    await buyAndPlay(page, 'Paper Comet');
    await waitFor(page, () => { const s = window.arrowsong.song(); return s && s.musicPlaying && s.musicSeconds > 2; },
                  undefined, 'the song to play offline', 20);
    await waitFor(page, () => window.arrowsong.audio().peak > 0.05, undefined, 'the song to be heard');
    assert.deepEqual(await page.evaluate(() => window.arrowsong.fetchedAudio()), [], 'nothing fetched: all was kept');
    assert.deepEqual(site.server.refused.filter((p) => p !== '/sw.js'), [], 'the page asked the network for nothing');
    assert.deepEqual(await pageErrors(page), []);
    console.log(JSON.stringify({ progress, songs: kept.songs.length, memoryAtStart: memory,
                                 memoryPlaying: await page.evaluate(() => window.arrowsong.memory()),
                                 readFromCopy: await page.evaluate(() => window.arrowsong.keptAudio()) }));
  } finally {
    site.server.dark = false;
    await context.close();
  }
});

test('"download all" with the network gone says so and offers to try again', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    await waitFor(page, () => window.arrowsong.offline().controlled, undefined,
                  'the offline worker to take the page', 30);
    await tap(page, 'Canvas/GDPRPanel/Agree');
    await settingsFromTitle(page);
    site.server.dark = true;
    await tap(page, 'Canvas/DownloadToggle');
    await textIs(page, 'Canvas/DownloadToggle/Label', 'RETRY', 30);
    await textIs(page, 'Canvas/Message', 'Not every song was fetched: the network is not there');
    site.server.dark = false;
    await tap(page, 'Canvas/DownloadToggle');
    await textIs(page, 'Canvas/DownloadToggle/Label', 'ALL ON DEVICE', 60);
  } finally {
    site.server.dark = false;
    await context.close();
  }
});

test('About shows the licences from the page, and the page ships them as files', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    await tap(page, 'Canvas/GDPRPanel/Agree');
    await settingsFromTitle(page);
    await tap(page, 'Canvas/AboutToggle');
    await textIs(page, 'Canvas/AboutPanel/Text/Line0', 'THIRD-PARTY NOTICES');
    // A finger drags the text up: later lines come into view.
    const at = await page.evaluate(() => window.arrowsong.control('Canvas/AboutPanel/Text'));
    await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart',
                                                      touchPoints: [{ x: at.x, y: at.y + 150, id: 1 }] });
    for (let dy = 150; dy >= -150; dy -= 30)
      await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: at.x, y: at.y + dy, id: 1 }] });
    await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await waitFor(page, () => window.arrowsong.text('Canvas/AboutPanel/Text/Line0') !== 'THIRD-PARTY NOTICES',
                  undefined, 'the text to scroll');
    await shot(page, phone, 'about');
    await tap(page, 'Canvas/AboutPanel/CloseButton');
    await waitFor(page, () => window.arrowsong.control('Canvas/AboutPanel/CloseButton') === null, undefined,
                  'the panel to close');
    for (const file of ['LICENSE.txt', 'THIRD_PARTY_NOTICES.txt']) {
      const body = await (await fetch(site.server.url + file)).text();
      assert.match(body, /GNU General Public License/, file);
    }
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
  }
});
