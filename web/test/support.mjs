// What the browser tests share: a static server for build/web, the system Chromium at a phone's
// size with touch, real touch events through the DevTools protocol, and waits with deadlines.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { before, after } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const siteDir = path.resolve(process.env.ARROWSONG_WEB_DIR || path.join(here, '../../build/web'));
export const shotsDir = process.env.ARROWSONG_WEB_SHOTS || path.join(siteDir, 'shots');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json', '.ogg': 'audio/ogg',
  '.ttf': 'font/ttf', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves the built page on 127.0.0.1 and records every path asked for. Once `site.dark` is set
// it answers nothing (the connection drops, as with no network) and records what was asked in
// `site.refused`; `site.root` is the folder served, which a test may point at another build.
export async function startServer() {
  const requests = [];
  const refused = [];
  let site = null;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const rel = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
    if (site.dark) {
      refused.push(rel);
      req.socket.destroy();
      return;
    }
    requests.push(rel);
    const file = path.join(site.root, rel);
    if (!file.startsWith(site.root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  site = { url: `http://127.0.0.1:${server.address().port}/`, requests, refused, dark: false, root: siteDir,
           close: () => new Promise((resolve) => {
             server.closeAllConnections();
             server.close(resolve);
           }) };
  return site;
}

export async function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // A phone's browser holds sound back until a gesture; headless Chromium would not by itself.
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--mute-audio', '--autoplay-policy=user-gesture-required'],
  });
}

// Phones: a 540×960 screen at one device pixel per CSS pixel, and a 1080×2340 screen at three
// (360×780 CSS pixels), as a high-DPI phone reports it.
export const kPhones = [
  { name: '540x960', width: 540, height: 960, deviceScaleFactor: 1 },
  { name: '1080x2340', width: 360, height: 780, deviceScaleFactor: 3 },
];

export async function phonePage(browser, phone) {
  const page = await browser.newPage();
  await page.setViewport({ width: phone.width, height: phone.height,
                           deviceScaleFactor: phone.deviceScaleFactor, isMobile: true, hasTouch: true });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const consoleLines = [];
  page.on('console', (m) => {
    consoleLines.push(m.text());
    if (m.type() === 'error') errors.push(m.text());
  });
  page.errors = errors;
  page.consoleLines = consoleLines;
  page.cdp = await page.createCDPSession();
  return page;
}

// Lets a browser context's page keep the screen on, as a phone's browser allows a page in front.
export async function allowWakeLock(context, page, url) {
  await page.cdp.send('Browser.setPermission', {
    permission: { name: 'screen-wake-lock' }, setting: 'granted',
    origin: new URL(url).origin, browserContextId: context.id,
  });
}

// What went wrong on the page: its uncaught errors, console errors other than a 404, and the
// error lines of the game's log (the game keeps its log off the console).
export async function pageErrors(page) {
  const logged = await page.evaluate(() => window.arrowsong.log()
      .filter((l) => l.level === 'error').map((l) => l.text));
  return page.errors.filter((e) => !e.includes('404')).concat(logged);
}

// Polls `fn` in the page until it returns something truthy; fails naming what it waited for.
export async function waitFor(page, fn, arg, what, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await page.evaluate(fn, arg).catch(() => undefined);
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function openGame(page, url) {
  await page.goto(url);
  await waitFor(page, () => window.arrowsong && window.arrowsong.ready(), undefined, 'the first frame', 15);
}

// One finger down and up at a point in CSS pixels, as the phone's screen sends it.
export async function touch(page, x, y, id = 1) {
  const point = { x, y, id, radiusX: 4, radiusY: 4, force: 1 };
  await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// Taps a control by its object path, waiting until it is on screen.
export async function tap(page, control, seconds = 10) {
  const at = await waitFor(page, (p) => window.arrowsong.control(p), control, control, seconds);
  await touch(page, at.x, at.y);
  return at;
}

export async function sceneIs(page, name, seconds = 10) {
  await waitFor(page, (n) => window.arrowsong.scene() === n, name, `the scene "${name}"`, seconds);
}

export async function shot(page, phone, name) {
  fs.mkdirSync(shotsDir, { recursive: true });
  const file = path.join(shotsDir, `${phone.name}-${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

// The ad stand-in may put a house ad over any screen; a player closes it.
export async function closeAdIfShown(page) {
  const close = await page.evaluate(() => window.arrowsong.control('AdNetwork/AdCard/Close'));
  if (close) await touch(page, close.x, close.y);
  return !!close;
}

// From the consent screen to the free-play list, as a new player gets there.
export async function agreeAndOpenFreePlay(page) {
  await sceneIs(page, 'Consent');
  await tap(page, 'Canvas/GDPRPanel/Agree');
  await sceneIs(page, 'Main');
  await tap(page, 'Canvas/StartButton');
  await sceneIs(page, 'GameModes');
  await tap(page, 'Canvas/FreePlay');
  await sceneIs(page, 'FreePlayMode');
}

// Buys a free-play song with coins and starts it; resolves once its notes are scheduled.
export async function buyAndPlay(page, song) {
  const card = `Canvas/List/Content/${song}`;
  await tap(page, `${card}/Unlock`);
  await tap(page, `${card}/Play`);
  await sceneIs(page, 'Prototype_Protrait', 20);
  await waitFor(page, () => window.arrowsong.song(), undefined, 'the song to start', 20);
}

// The local server and the browser that one test file's tests share: started before the first,
// closed after the last. The tests read `site.server` and `site.browser`.
export function sharedSite() {
  const site = { server: null, browser: null };
  before(async () => {
    site.server = await startServer();
    site.browser = await launch();
  });
  after(async () => {
    await site.browser?.close();
    await site.server?.close();
  });
  return site;
}
