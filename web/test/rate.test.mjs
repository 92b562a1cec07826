// A song at another rate in the real browser: picked with the card's rate controls, its music
// runs at that rate through our mixer and Web Audio, is heard, and the song clock keeps with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, openGame, tap, sceneIs, shot, waitFor,
         agreeAndOpenFreePlay, pageErrors } from './support.mjs';

const site = sharedSite();

const phone = kPhones[0];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kCard = 'Canvas/List/Content/Paper Comet';

test('a song picked at 1.5x on its card plays, is heard and keeps its clock at that rate', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    await tap(page, `${kCard}/Unlock`);
    for (let i = 0; i < 10; ++i) await tap(page, `${kCard}/Rate/Faster`);
    await shot(page, phone, 'r1-card-at-1.5x');
    await tap(page, `${kCard}/Play`);
    await sceneIs(page, 'Prototype_Protrait', 20);
    await waitFor(page, () => { const s = window.arrowsong.song(); return s && s.musicSeconds > 3; },
                  undefined, 'three seconds of the song', 20);
    const read = () => page.evaluate(() => ({ song: window.arrowsong.song(), at: performance.now() }));
    const a = await read();
    await sleep(3000);
    const b = await read();
    assert.equal(b.song.rate, 1.5);
    // The music runs one and a half seconds a second, and the clock reads the music's time.
    const ratio = (b.song.musicSeconds - a.song.musicSeconds) / ((b.at - a.at) / 1000);
    assert.ok(Math.abs(ratio - 1.5) < 0.1, `the music ran ${ratio} s a second`);
    assert.ok(Math.abs(b.song.chartSeconds - b.song.musicSeconds) < 0.15,
              `the clock at ${b.song.chartSeconds} s, the music at ${b.song.musicSeconds} s`);
    await waitFor(page, () => window.arrowsong.audio().peak > 0.05, undefined, 'the song to be audible');
    await shot(page, phone, 'r2-song-at-1.5x');
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
  }
});
