// A phone's habits: the screen stays on while a song plays, the page neither zooms nor bounces
// nor selects, a hidden page is silent, and a phone held sideways is asked to turn upright.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, openGame, tap, touch, sceneIs, waitFor,
         agreeAndOpenFreePlay, buyAndPlay, pageErrors, allowWakeLock } from './support.mjs';

const site = sharedSite();
const phone = kPhones[1];
const kResume = 'Canvas/PausePanel/Card/ResumeButton';

test('the screen stays awake while a song plays, and sleeps again on pause and on leaving', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await allowWakeLock(context, page, site.server.url);
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    assert.equal((await page.evaluate(() => window.arrowsong.wakeLock())).held, false,
                 'menus let the screen sleep');
    await buyAndPlay(page, 'Paper Comet');
    const playing = await waitFor(page, () => { const w = window.arrowsong.wakeLock(); return w.held && w; },
                                  undefined, 'the wake lock while the song plays');
    assert.equal(playing.taken, 1);

    await tap(page, 'Canvas/GamePlayPanel/PauseButton');
    await waitFor(page, (p) => window.arrowsong.control(p), kResume, 'the pause panel');
    const paused = await waitFor(page, () => { const w = window.arrowsong.wakeLock(); return !w.held && w; },
                                 undefined, 'the wake lock to go on pause');
    assert.equal(paused.released, 1);
    await tap(page, kResume);
    const resumed = await waitFor(page, () => { const w = window.arrowsong.wakeLock(); return w.held && w; },
                                  undefined, 'the wake lock again as the song resumes');
    assert.equal(resumed.taken, 2);

    // Leaving the song (the pause panel's TITLE) lets the screen sleep again.
    await tap(page, 'Canvas/GamePlayPanel/PauseButton');
    await waitFor(page, (p) => window.arrowsong.control(p), kResume, 'the pause panel again');
    await tap(page, 'Canvas/PausePanel/Card/TitleButton');
    await waitFor(page, () => window.arrowsong.scene() !== 'Prototype_Protrait', undefined, 'the song to close', 20);
    const left = await page.evaluate(() => window.arrowsong.wakeLock());
    assert.equal(left.held, false);
    assert.equal(left.wanted, false);
    assert.deepEqual(await pageErrors(page), []);
    console.log(JSON.stringify({ playing, paused, resumed, left }));
  } finally {
    await context.close();
  }
});

test('no pinch zoom, bounce, long-press menu or selection on the game', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    const rules = await page.evaluate(() => {
      const css = (el) => {
        const s = getComputedStyle(el);
        return { touchAction: s.touchAction, overscrollX: s.overscrollBehaviorX,
                 overscrollY: s.overscrollBehaviorY, userSelect: s.userSelect };
      };
      return { viewport: document.querySelector('meta[name=viewport]').content,
               html: css(document.documentElement), body: css(document.body),
               canvas: css(document.getElementById('screen')) };
    });
    assert.match(rules.viewport, /user-scalable=no/);
    assert.match(rules.viewport, /maximum-scale=1(\D|$)/);
    for (const el of ['html', 'body', 'canvas'])
      assert.deepEqual(rules[el], { touchAction: 'none', overscrollX: 'none', overscrollY: 'none',
                                    userSelect: 'none' }, el);
    // Chromium drops the callout rule from the page's style, so it is read from the page's source.
    const source = await (await fetch(site.server.url)).text();
    assert.match(source, /-webkit-touch-callout:\s*none/);

    // Two fingers spread on the game: the page stays at its own scale.
    const before = await page.evaluate(() => window.visualViewport.scale);
    await page.cdp.send('Input.synthesizePinchGesture', { x: phone.width / 2, y: phone.height / 2,
                                                          scaleFactor: 2.5, gestureSourceType: 'touch' });
    // A double tap, which would zoom a page made for reading.
    await touch(page, phone.width / 2, phone.height / 3);
    await touch(page, phone.width / 2, phone.height / 3);
    await new Promise((r) => setTimeout(r, 500));
    const after = await page.evaluate(() => ({ scale: window.visualViewport.scale,
                                               scrollY: window.scrollY,
                                               selected: String(window.getSelection()) }));
    assert.equal(before, 1);
    assert.deepEqual(after, { scale: 1, scrollY: 0, selected: '' });
    console.log(JSON.stringify({ rules, after }));
  } finally {
    await context.close();
  }
});

test('a hidden page is silent on the menus too, and sounds again when shown', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    await sceneIs(page, 'Consent');
    await tap(page, 'Canvas/GDPRPanel/Agree');
    await sceneIs(page, 'Main');
    await waitFor(page, () => window.arrowsong.audio().state === 'running', undefined, 'sound after the tap');
    const other = await context.newPage();
    await other.bringToFront();
    await waitFor(page, () => document.visibilityState === 'hidden', undefined, 'the page to be hidden');
    const hidden = await waitFor(page, () => { const a = window.arrowsong.audio(); return a.state === 'suspended' && a; },
                                 undefined, 'the menus to fall silent');
    const pullsHidden = hidden.pulls;
    await new Promise((r) => setTimeout(r, 500));
    assert.equal((await page.evaluate(() => window.arrowsong.audio())).pulls, pullsHidden,
                 'no sound is made while hidden');
    await page.bringToFront();
    await waitFor(page, () => window.arrowsong.audio().state === 'running', undefined, 'sound when shown again');
    await waitFor(page, (n) => window.arrowsong.audio().pulls > n, pullsHidden, 'the menus to sound again');
    await other.close();
  } finally {
    await context.close();
  }
});

test('a phone held sideways is asked to turn upright; upright, the game shows', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await openGame(page, site.server.url);
    const prompt = () => {
      const el = document.getElementById('turn');
      return { shown: getComputedStyle(el).display !== 'none', text: el.textContent };
    };
    assert.equal((await page.evaluate(prompt)).shown, false);
    await page.setViewport({ width: phone.height, height: phone.width, deviceScaleFactor: phone.deviceScaleFactor,
                             isMobile: true, hasTouch: true, isLandscape: true });
    const sideways = await waitFor(page, () => {
      const el = document.getElementById('turn');
      return getComputedStyle(el).display !== 'none' && el.textContent;
    }, undefined, 'the turn prompt');
    assert.match(sideways, /Turn your phone upright/);
    // A desktop's wide window keeps its portrait frame and no prompt.
    await page.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1, isMobile: false, hasTouch: false });
    await page.cdp.send('Emulation.setTouchEmulationEnabled', { enabled: false });
    await page.cdp.send('Emulation.setEmitTouchEventsForMouse', { enabled: false });
    assert.equal((await page.evaluate(prompt)).shown, false, 'no prompt on a desktop');
    await page.setViewport({ width: phone.width, height: phone.height, deviceScaleFactor: phone.deviceScaleFactor,
                             isMobile: true, hasTouch: true });
    assert.equal((await page.evaluate(prompt)).shown, false, 'upright again, the prompt goes');
  } finally {
    await context.close();
  }
});
