// The "My songs" end of the free-play list in the browser: the page has no songs folder, so the
// header says where a player's own songs play instead of an empty list that asks for folders.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, phonePage, kPhones, openGame, shot, waitFor, agreeAndOpenFreePlay } from './support.mjs';

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const kHeader = 'Canvas/List/Content/MySongs';

for (const phone of kPhones) {
  test(`on a ${phone.name} phone the end of free play says where a player's own songs play`, async () => {
    const context = await browser.createBrowserContext();
    const page = await phonePage(context, phone);
    try {
      await openGame(page, server.url);
      await agreeAndOpenFreePlay(page);
      assert.equal(await page.evaluate((p) => window.arrowsong.text(p), `${kHeader}/Hint`),
                   'Songs of your own play in the desktop game: there is no songs folder here');
      assert.equal(await page.evaluate((p) => window.arrowsong.text(p), `${kHeader}/Title`), 'MY SONGS');
      // Scrolled to the end of the list, as a player drags it: the header is the last item.
      const box = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { x: r.left + r.width / 2, top: r.top, bottom: r.bottom };
      });
      for (let i = 0; i < 12; i++) {
        const from = box.bottom - (box.bottom - box.top) * 0.25, to = box.top + (box.bottom - box.top) * 0.3;
        await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: box.x, y: from, id: 1 }] });
        for (let k = 1; k <= 6; k++)
          await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove',
            touchPoints: [{ x: box.x, y: from + (to - from) * k / 6, id: 1 }] });
        await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await new Promise((r) => setTimeout(r, 60));
      }
      await waitFor(page, (p) => {
        const at = window.arrowsong.control(p);
        const r = document.getElementById('screen').getBoundingClientRect();
        return at && at.y > r.top && at.y < r.bottom;
      }, `${kHeader}/Title`, 'the My songs header on screen');
      await new Promise((r) => setTimeout(r, 800));  // the list's glide comes to rest
      await shot(page, phone, 'm1-my-songs');
      assert.deepEqual(page.errors.filter((e) => !e.includes('404')), []);
    } finally {
      await context.close();
    }
  });
}
