// The settings screen's screen rows in the browser: fullscreen through the Fullscreen API (and
// what the player is told when the browser says no), vsync shown fixed on since the browser
// paces every frame, and the frame-rate readout over the game's corner, kept across a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, openGame, tap, touch, sceneIs, shot,
         waitFor, pageErrors } from './support.mjs';

const site = sharedSite();

const text = (page, path) => page.evaluate((p) => window.arrowsong.text(p), path);
const fullscreen = (page) => page.evaluate(() => !!document.fullscreenElement);

async function openSettings(page) {
  await sceneIs(page, 'Main');
  await tap(page, 'Canvas/SettingsButton');
  await sceneIs(page, 'Settings');
}

// Puppeteer's evaluate counts as a user gesture, which would let the page go fullscreen by
// itself; this one does not.
async function quiet(page, expression) {
  const r = await page.cdp.send('Runtime.evaluate', { expression, returnByValue: true, userGesture: false });
  return r.result.value;
}
async function quietWait(page, expression, what, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  while (!(await quiet(page, expression).catch(() => false))) {
    if (Date.now() > end) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Waits until a text on screen says `want`; fails saying what it says instead.
async function textIs(page, path, want, seconds = 5) {
  try {
    await waitFor(page, ([p, w]) => window.arrowsong.text(p) === w, [path, want],
                  `${path} to say "${want}"`, seconds);
  } catch (e) {
    throw new Error(`${e.message}; it says ${JSON.stringify(await text(page, path))}`);
  }
}

for (const phone of kPhones) {
  test(`on a ${phone.name} phone the screen settings do what they say`, async () => {
    const context = await site.browser.createBrowserContext();
    const page = await phonePage(context, phone);
    try {
      await openGame(page, site.server.url);
      await tap(page, 'Canvas/GDPRPanel/Agree');
      await openSettings(page);

      // Vsync: the browser always waits for the refresh, so the row says ON whatever is pressed.
      // (The rows are filled in on the screen's first frame.)
      await textIs(page, 'Canvas/VsyncToggle/Label', 'ON');
      await tap(page, 'Canvas/VsyncToggle');
      await textIs(page, 'Canvas/Message', "The browser always waits for the display's refresh.");
      assert.equal(await text(page, 'Canvas/VsyncToggle/Label'), 'ON');

      // Fullscreen from the tap on its row, and back.
      assert.equal(await fullscreen(page), false);
      await tap(page, 'Canvas/FullscreenToggle');
      await waitFor(page, () => !!document.fullscreenElement, undefined, 'the page to go fullscreen');
      assert.equal(await text(page, 'Canvas/FullscreenToggle/Label'), 'ON');
      await tap(page, 'Canvas/FullscreenToggle');
      await waitFor(page, () => !document.fullscreenElement, undefined, 'the page to leave fullscreen');
      await textIs(page, 'Canvas/FullscreenToggle/Label', 'OFF');

      // The frame-rate readout: a box in the game's top-left corner counting the frames drawn.
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('fps')).display), 'none');
      await tap(page, 'Canvas/ShowFpsToggle');
      await textIs(page, 'Canvas/ShowFpsToggle/Label', 'ON');
      const readout = await waitFor(page, () => {
        const el = document.getElementById('fps');
        const m = /^(\d+) FPS$/.exec(el.textContent);
        if (!m || getComputedStyle(el).display === 'none') return null;
        const r = el.getBoundingClientRect(), c = document.getElementById('screen').getBoundingClientRect();
        return { fps: Number(m[1]), left: r.left - c.left, top: r.top - c.top };
      }, undefined, 'the frame rate to be shown', 5);
      assert.ok(readout.fps > 5 && readout.fps < 250, `${readout.fps} FPS`);
      assert.ok(readout.left >= 0 && readout.left < 8 && readout.top >= 0 && readout.top < 8,
                `the readout sits at ${readout.left},${readout.top}`);
      await shot(page, phone, 's2-settings');

      // A reload keeps the readout on.
      await page.reload();
      await waitFor(page, () => window.arrowsong && window.arrowsong.ready(), undefined, 'the page after a reload', 15);
      await waitFor(page, () => /^(\d+|--) FPS$/.test(document.getElementById('fps').textContent) &&
                                getComputedStyle(document.getElementById('fps')).display !== 'none',
                    undefined, 'the readout after a reload');
      assert.deepEqual(await pageErrors(page), []);
    } finally {
      await context.close();
    }
  });
}

test('a browser that refuses fullscreen is named on the settings screen and the row goes off', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, kPhones[0]);
  try {
    await page.evaluateOnNewDocument(() => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('Permissions check failed'));
    });
    await openGame(page, site.server.url);
    await tap(page, 'Canvas/GDPRPanel/Agree');
    await openSettings(page);
    await tap(page, 'Canvas/FullscreenToggle');
    await textIs(page, 'Canvas/Message', 'This browser did not allow fullscreen.');
    assert.equal(await text(page, 'Canvas/FullscreenToggle/Label'), 'OFF');
    assert.equal((await page.evaluate(() => window.arrowsong.prefs()))['settings/fullscreen'], 0);
    await shot(page, kPhones[0], 's3-fullscreen-refused');
  } finally {
    await context.close();
  }
});

test('fullscreen stored on at an earlier visit waits for the first tap of the next one', async () => {
  const context = await site.browser.createBrowserContext();
  let page = await phonePage(context, kPhones[0]);
  try {
    await openGame(page, site.server.url);
    await tap(page, 'Canvas/GDPRPanel/Agree');
    await openSettings(page);
    await tap(page, 'Canvas/FullscreenToggle');
    await waitFor(page, () => !!document.fullscreenElement, undefined, 'the page to go fullscreen');
    // The next visit, in a tab of its own (a reload would inherit the tap's activation).
    await page.close();
    page = await phonePage(context, kPhones[0]);
    await page.goto(site.server.url);
    await quietWait(page, "window.arrowsong && window.arrowsong.scene() === 'Main'", 'the title', 15);
    // No gesture yet: the browser would refuse, so the page waits rather than fail.
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await quiet(page, '!!document.fullscreenElement'), false);
    assert.equal(await quiet(page, "window.arrowsong.prefs()['settings/fullscreen']"), 1);
    await touch(page, 20, 20);  // a tap on nothing in particular
    await quietWait(page, '!!document.fullscreenElement', 'fullscreen at the first tap');
  } finally {
    await context.close();
  }
});
