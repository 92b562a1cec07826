// Keys and gamepads in the browser: the keyboard's Escape and a standard pad's Start pause a song
// through the game's bindings, and a pad unplugged mid-song pauses it too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, openGame, tap, waitFor, agreeAndOpenFreePlay,
         buyAndPlay, pageErrors } from './support.mjs';

const site = sharedSite();

const kResume = 'Canvas/PausePanel/Card/ResumeButton';

// Chromium has no gamepads here, so the page is handed one through the Gamepad API's own shape.
function fakePads() {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = { id: 'Test Pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                buttons, axes: [0, 0, 0, 0], timestamp: 0 };
  let plugged = false;
  navigator.getGamepads = () => [plugged ? pad : null, null, null, null];
  const announce = (type) => {
    const e = new Event(type);
    e.gamepad = pad;
    window.dispatchEvent(e);
  };
  window.testPad = {
    plug() { plugged = true; pad.connected = true; announce('gamepadconnected'); },
    unplug() { plugged = false; pad.connected = false; announce('gamepaddisconnected'); },
    set(index, pressed) { buttons[index].pressed = pressed; buttons[index].value = pressed ? 1 : 0; },
  };
}

async function resume(page) {
  await tap(page, kResume);
  await waitFor(page, (p) => window.arrowsong.control(p) === null, kResume, 'the pause panel to close');
  await waitFor(page, () => window.arrowsong.song().timeScale === 1, undefined, 'the song to run again');
}

test('Escape on the keyboard, Start on a gamepad and unplugging the pad each pause a song', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, kPhones[0]);
  try {
    await page.evaluateOnNewDocument(fakePads);
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    await page.evaluate(() => window.testPad.plug());
    await buyAndPlay(page, 'Paper Comet');
    await waitFor(page, () => window.arrowsong.song().musicSeconds > 2, undefined, 'the song to be under way', 20);

    await page.keyboard.press('Escape');
    await waitFor(page, (p) => window.arrowsong.control(p), kResume, 'Escape to pause the song');
    assert.equal((await page.evaluate(() => window.arrowsong.song())).timeScale, 0);
    await resume(page);

    await page.evaluate(() => window.testPad.set(9, true));
    await waitFor(page, (p) => window.arrowsong.control(p), kResume, 'Start to pause the song');
    await page.evaluate(() => window.testPad.set(9, false));
    await resume(page);

    await page.evaluate(() => window.testPad.unplug());
    await waitFor(page, (p) => window.arrowsong.control(p), kResume, 'unplugging the pad to pause the song');
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
  }
});
