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

// The ring round the focused control, read from the canvas: the pixel just left of a control of
// `width` canvas pixels whose centre is at the page point `at`.
async function ringLeftOf(page, at, width) {
  return page.evaluate((p, w) => {
    const canvas = document.querySelector('canvas');
    const box = canvas.getBoundingClientRect();
    const x = Math.round((p.x - box.left) * canvas.width / box.width - w / 2 - 5);
    const y = Math.round((p.y - box.top) * canvas.height / box.height);
    const d = canvas.getContext('2d').getImageData(x, y, 1, 1).data;
    return [d[0], d[1], d[2]];
  }, at, width);
}

// The ad stand-in may put a house ad over a screen; a keyboard player waits for its close and
// presses Enter on it, which then has the focus.
async function closeAdByKey(page) {
  if (!(await page.evaluate(() => window.arrowsong.control('AdNetwork/AdCard')))) return;
  await waitFor(page, () => window.arrowsong.control('AdNetwork/AdCard/Close'), undefined, 'the ad\'s close', 20);
  await page.keyboard.press('Enter');
  await waitFor(page, () => !window.arrowsong.control('AdNetwork/AdCard'), undefined, 'the ad to close');
}

test('A keyboard alone works the menus: Enter, the arrows, Tab and Backspace, with the focus ring drawn', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await context.newPage();  // a desktop: no touch screen
  try {
    await page.setViewport({ width: 540, height: 960 });
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(String(e)));
    await openGame(page, site.server.url);
    await waitFor(page, () => window.arrowsong.scene() === 'Consent', undefined, 'the consent screen');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.arrowsong.scene() === 'Main', undefined, 'Enter to agree');
    await closeAdByKey(page);
    assert.equal(await page.evaluate(() => window.arrowsong.text('Canvas/StartButton/StartText')), 'PRESS ENTER');

    await page.keyboard.press('ArrowDown');
    const rate = await page.evaluate(() => window.arrowsong.control('Canvas/RateButton'));
    await new Promise((r) => setTimeout(r, 200));  // a few frames
    assert.deepEqual(await ringLeftOf(page, rate, 240), [255, 214, 26], 'the ring round RATE US');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.arrowsong.scene() === 'GameModes', undefined, 'Enter to start');
    await closeAdByKey(page);
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.arrowsong.scene() === 'StoryMode', undefined, 'Enter on STORY MODE');
    await closeAdByKey(page);
    await page.keyboard.press('Backspace');
    await waitFor(page, () => window.arrowsong.scene() === 'GameModes', undefined, 'Backspace to go back');
    await closeAdByKey(page);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.arrowsong.scene() === 'FreePlayMode', undefined, 'Tab to FREE PLAY and Enter');
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
  }
});
