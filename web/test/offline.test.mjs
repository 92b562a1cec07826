// The page as a phone keeps it on its home screen: installable from its manifest and icons, and
// after one visit it loads and plays a song with the network off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sharedSite, phonePage, kPhones, openGame, tap, sceneIs, waitFor, agreeAndOpenFreePlay,
         buyAndPlay, pageErrors, siteDir } from './support.mjs';

const site = sharedSite();
const phone = kPhones[1];
const kSong = 'Paper Comet';

async function manifestOf(page) {
  const { errors, data } = await page.cdp.send('Page.getAppManifest');
  assert.deepEqual(errors, [], 'the manifest parses without complaint');
  return JSON.parse(data);
}

test('the page is installable: its manifest, its drawn icons and an offline worker', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    const manifest = await manifestOf(page);
    assert.equal(manifest.name, 'Arrowsong');
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.orientation, 'portrait');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    // The icons decode at the sizes the manifest gives them, and are opaque (a launcher masks
    // them, and a transparent corner would show the launcher's own colour).
    const icons = await page.evaluate(async (list) => Promise.all(list.map(async (icon) => {
      const bitmap = await createImageBitmap(await (await fetch(icon.src)).blob());
      const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      c.drawImage(bitmap, 0, 0);
      const corner = c.getImageData(0, 0, 1, 1).data[3];
      const centre = c.getImageData(bitmap.width / 2, bitmap.height / 2, 1, 1).data;
      return { size: `${bitmap.width}x${bitmap.height}`, corner, centre: Array.from(centre) };
    })), manifest.icons);
    assert.deepEqual(icons.map((i) => i.size), ['192x192', '512x512']);
    for (const icon of icons) assert.equal(icon.corner, 255, `${icon.size} has an opaque corner`);
    await waitFor(page, () => window.arrowsong.offline().controlled, undefined,
                  'the offline worker to take the page', 30);
    const { installabilityErrors } = await page.cdp.send('Page.getInstallabilityErrors');
    // A test's browser context is a private window, which Chromium never installs from.
    const errors = installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'in-incognito');
    assert.deepEqual(errors, [], 'Chromium finds nothing that keeps the page from installing');
    const worker = await page.evaluate(() => window.arrowsong.offline());
    assert.equal(worker.error, '');
    console.log(JSON.stringify({ manifest, icons, installabilityErrors }));
  } finally {
    await context.close();
  }
});

test('after one visit the page reloads and plays a song with the network off', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    await waitFor(page, () => window.arrowsong.offline().controlled, undefined,
                  'the offline worker to take the page', 30);
    await agreeAndOpenFreePlay(page);
    await buyAndPlay(page, kSong);
    await waitFor(page, () => { const s = window.arrowsong.song(); return s && s.musicSeconds > 1; },
                  undefined, 'a second of the song', 20);
    const played = (await page.evaluate(() => window.arrowsong.fetchedAudio())).map((p) => p.slice(1));
    assert.ok(played.length > 0, 'the song fetched its audio');
    // The page hands what it fetched to the worker, which keeps it a moment later.
    const cached = await waitFor(page, async (want) => {
      const kept = await window.arrowsong.cachedSongs();
      return want.every((p) => kept.songs.includes(p)) && kept;
    }, played, 'the played song to be kept for offline play');
    assert.ok(cached.songs.length < (await (await fetch(`${site.server.url}audio.json`)).json()).length,
              'only songs played are kept, not every song');

    await page.cdp.send('Network.enable');
    await page.cdp.send('Network.emulateNetworkConditions',
                        { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    // And the server answers nothing more, so not even the browser's own fetches get through.
    site.server.dark = true;
    await page.reload();
    await waitFor(page, () => window.arrowsong && window.arrowsong.ready(), undefined,
                  'the first frame offline', 20);
    await sceneIs(page, 'Main');
    await tap(page, 'Canvas/StartButton');
    await sceneIs(page, 'GameModes');
    await tap(page, 'Canvas/FreePlay');
    await sceneIs(page, 'FreePlayMode');
    await tap(page, `Canvas/List/Content/${kSong}/Play`);
    await sceneIs(page, 'Prototype_Protrait', 20);
    const song = await waitFor(page, () => {
      const s = window.arrowsong.song();
      return s && s.musicPlaying && s.musicSeconds > 2 && s;
    }, undefined, 'the song to play offline', 20);
    // The menu's music as the page started, the song's tracks as it was played.
    assert.deepEqual((await page.evaluate(() => window.arrowsong.keptAudio())).map((p) => p.slice(1)).sort(),
                     cached.songs.slice().sort(), 'the kept songs were read back from the offline copy');
    await waitFor(page, () => window.arrowsong.audio().peak > 0.05, undefined, 'the song to be heard');
    // All the page asked for came from its offline copy; only the browser's check for a newer
    // worker went to the (silent) server.
    assert.deepEqual(site.server.refused.filter((p) => p !== '/sw.js'), [],
                     'the page asked the network for nothing');
    assert.deepEqual(await pageErrors(page), []);
    console.log(JSON.stringify({ played, cached, song, refused: site.server.refused }));
  } finally {
    site.server.dark = false;
    await context.close();
  }
});

// The next build: the same page with one changed file, its worker and compressed copies written
// by the build's own steps.
function nextBuild() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'arrowsong-next-'));
  fs.cpSync(siteDir, dir, { recursive: true, filter: (src) => !src.includes(`${path.sep}shots`) });
  const index = path.join(dir, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8')
    .replace('<title>', '<meta name="build-note" content="next">\n<title>'));
  const here = path.dirname(fileURLToPath(import.meta.url));
  execFileSync(process.execPath, [path.join(here, '../ship_offline.mjs'), dir]);
  execFileSync(process.execPath, [path.join(here, '../ship_compress.mjs'), dir]);
  return dir;
}

const pageState = () => navigator.serviceWorker.getRegistration().then(async (reg) => ({
  next: !!document.querySelector('meta[name=build-note]'),
  waiting: !!(reg && reg.waiting),
  caches: (await caches.keys()).filter((k) => k.startsWith('arrowsong-')).sort(),
  kept: await window.arrowsong.cachedSongs(),
}));

test('a new build is fetched whole beside the old one and replaces it once the old page is closed', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  const next = nextBuild();
  try {
    await openGame(page, site.server.url);
    await waitFor(page, () => window.arrowsong.offline().controlled, undefined,
                  'the offline worker to take the page', 30);
    await agreeAndOpenFreePlay(page);
    await buyAndPlay(page, kSong);
    const played = await waitFor(page, async () => {
      const kept = await window.arrowsong.cachedSongs();
      return kept.songs.length > 0 && kept;
    }, undefined, 'the played song to be kept');

    // The server now has the next build. This visit still runs the old one throughout, while
    // the new one is fetched into a cache of its own.
    site.server.root = next;
    await page.reload();
    await waitFor(page, () => window.arrowsong && window.arrowsong.ready(), undefined, 'the first frame', 20);
    const during = await waitFor(page, async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return reg && reg.waiting && true;
    }, undefined, 'the next build to be fetched', 30) && await page.evaluate(pageState);
    assert.equal(during.next, false, 'the visit that found the new build still runs the old one');
    assert.equal(during.kept.build, played.build);
    assert.equal(during.caches.length, 2, 'the new build waits in a cache of its own');

    // Once the old page is closed the next visit is the new build's: the new page, its cache
    // alone, and the song played with the old build carried over (its audio is the same file)
    // without a fetch.
    const oggsBefore = site.server.requests.filter((r) => r.endsWith('.ogg')).length;
    await page.close();
    const reopened = await phonePage(context, phone);
    await openGame(reopened, site.server.url);
    const after = await waitFor(reopened, async (old) => {
      const state = await navigator.serviceWorker.getRegistration().then(async (reg) => ({
        next: !!document.querySelector('meta[name=build-note]'),
        caches: (await caches.keys()).filter((k) => k.startsWith('arrowsong-')).sort(),
        kept: await window.arrowsong.cachedSongs(),
      }));
      return state.kept && state.kept.build !== old && state;
    }, played.build, 'the next build to take over', 30);
    assert.equal(after.next, true, 'the page is the new build\'s');
    assert.deepEqual(after.caches, [`arrowsong-${after.kept.build}`], 'the old build\'s cache is gone');
    assert.deepEqual(after.kept.songs, played.songs, 'songs played before are kept');
    assert.equal(site.server.requests.filter((r) => r.endsWith('.ogg')).length, oggsBefore,
                 'no song was fetched again');
    assert.deepEqual(await pageErrors(reopened), []);
    console.log(JSON.stringify({ played, during, after }));
  } finally {
    site.server.root = siteDir;
    await context.close();
    fs.rmSync(next, { recursive: true, force: true });
  }
});
