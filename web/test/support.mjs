// What the browser tests share: a static server for build/web, the system browser at a phone's
// size with touch, real touch events (through the DevTools protocol in Chromium, WebDriver BiDi's
// input actions in Firefox), and waits with deadlines. ARROWSONG_BROWSER=firefox runs a test file
// in Firefox ESR instead of Chromium, with a PulseAudio null sink of its own to play to.
import { spawn } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { before, after } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const siteDir = path.resolve(process.env.ARROWSONG_WEB_DIR || path.join(here, '../../build/web'));
// Firefox's screenshots go in a folder of their own, beside Chromium's of the same screens.
export const shotsDir = path.join(process.env.ARROWSONG_WEB_SHOTS || path.join(siteDir, 'shots'),
                                  process.env.ARROWSONG_BROWSER === 'firefox' ? 'firefox' : '');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json', '.ogg': 'audio/ogg',
  '.ttf': 'font/ttf', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves the built page on 127.0.0.1 as a plain static server would, and records every path
// asked for. A file the build precompressed (beside it as .br or .gz) is sent as it is, with its
// Content-Encoding, to a browser that takes it. Every answer carries an ETag and asks the browser
// to check before reusing its copy, which a matching If-None-Match answers with 304. Once
// `site.dark` is set it answers nothing (the connection drops, as with no network) and records
// what was asked in `site.refused`; `site.root` is the folder served, which a test may point at
// another build. `site.sent` counts the bytes of bodies sent.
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
    const accepts = String(req.headers['accept-encoding'] || '').split(',').map((e) => e.trim().split(';')[0]);
    const encoding = ['br', 'gzip'].find((e) => accepts.includes(e) &&
                                                fs.existsSync(file + kPrecompressed[e]));
    const sent = encoding ? file + kPrecompressed[encoding] : file;
    const stat = fs.statSync(sent);
    const etag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}-${encoding || 'id'}"`;
    const headers = { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                      'Cache-Control': 'no-cache', ETag: etag, Vary: 'Accept-Encoding' };
    if (encoding) headers['Content-Encoding'] = encoding;
    if (req.headers['if-none-match'] === etag) {
      res.writeHead(304, headers);
      res.end();
      return;
    }
    headers['Content-Length'] = stat.size;
    site.sent += stat.size;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') res.end();
    else fs.createReadStream(sent).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  site = { url: `http://127.0.0.1:${server.address().port}/`, requests, refused, dark: false, root: siteDir,
           sent: 0,
           close: () => new Promise((resolve) => {
             server.closeAllConnections();
             server.close(resolve);
           }) };
  return site;
}

const kPrecompressed = { br: '.br', gzip: '.gz' };

export const engine = process.env.ARROWSONG_BROWSER === 'firefox' ? 'firefox' : 'chromium';
export const isFirefox = engine === 'firefox';

// A sound server of the test's own: PulseAudio with one null sink, which plays to nothing at the
// pace of a real sound card, at 48 kHz as a phone's output runs. Firefox opens no AudioContext
// without a sound server.
export async function startSoundServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'arrowsong-pulse-'));
  const socket = path.join(dir, 'native');
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit',
                                     '--use-pid-file=no', '--load=module-null-sink sink_name=arrowsong rate=48000',
                                     `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
                      { env: { ...process.env, HOME: dir, PULSE_RUNTIME_PATH: path.join(dir, 'run') },
                        stdio: 'ignore' });
  let exited = null;
  child.on('exit', (code) => { exited = code; });
  for (let i = 0; i < 100 && !fs.existsSync(socket); i++) {
    if (exited !== null) throw new Error(`pulseaudio exited (${exited}) before it was ready`);
    await new Promise((r) => setTimeout(r, 50));
  }
  if (!fs.existsSync(socket)) throw new Error('pulseaudio did not open its socket within 5 s');
  return {
    server: `unix:${socket}`,
    stop: async () => {
      if (exited === null) {
        const gone = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await gone;
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

export async function launch(sound) {
  if (isFirefox) {
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      env: { ...process.env, PULSE_SERVER: sound.server },
      // Touch events as a touch screen sends them. Sound is left to the page, which waits for the
      // first gesture in every browser: Firefox's own autoplay blocking, turned on here, would
      // hold a context back for seconds after the gesture.
      extraPrefsFirefox: { 'dom.w3c_touch_events.enabled': 1 },
    });
  }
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
  await page.setViewport({ width: phone.width, height: phone.height, deviceScaleFactor: phone.deviceScaleFactor,
                           // Firefox takes the size and pixel ratio; touches still arrive as touches.
                           ...(isFirefox ? {} : { isMobile: true, hasTouch: true }) });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const consoleLines = [];
  page.on('console', (m) => {
    consoleLines.push(m.text());
    if (m.type() === 'error') errors.push(m.text());
  });
  page.errors = errors;
  page.consoleLines = consoleLines;
  // The DevTools protocol, in Chromium only.
  page.cdp = isFirefox ? null : await page.createCDPSession();
  return page;
}

// Lets a browser context's page keep the screen on, as a phone's browser allows a page in front.
export async function allowWakeLock(context, page, url) {
  if (!page.cdp) return;  // Firefox grants it to a page in front without asking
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

// The canvas fills the window (`css`: its size in CSS pixels) and has the pixels of the render
// scale the page reports: the device's, or the share of them the setting or AUTO chose, never
// under one canvas pixel to the CSS pixel. Returns what the page reported.
export async function assertCanvasFills(page, css, deviceScaleFactor) {
  const { box, pixels, scale } = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { box: { left: r.left, top: r.top, width: r.width, height: r.height },
             pixels: window.arrowsong.canvasSize(), scale: window.arrowsong.renderScale() };
  });
  assert.deepEqual(box, { left: 0, top: 0, width: css.width, height: css.height });
  assert.equal(scale.devicePixelRatio, deviceScaleFactor);
  // The share in use is the setting's, or AUTO's last choice (all of them at first).
  const chosen = scale.setting > 0 ? scale.setting / 100 : (scale.changes.at(-1)?.to ?? 1);
  assert.equal(scale.share, Math.max(Math.min(1, 1 / deviceScaleFactor), Math.min(1, chosen)), JSON.stringify(scale));
  assert.deepEqual(pixels, { width: Math.round(css.width * deviceScaleFactor * scale.share),
                             height: Math.round(css.height * deviceScaleFactor * scale.share) });
  assert.equal(scale.percent, Math.round(100 * pixels.width / (css.width * deviceScaleFactor)));
  return scale;
}

// Polls `fn` in the page until it returns something truthy; fails naming what it waited for. A
// page that stops answering fails it within the same time (not the browser protocol's 180 s),
// saying so.
export async function waitFor(page, fn, arg, what, seconds = 10) {
  const end = Date.now() + seconds * 1000;
  let silent = false;
  for (;;) {
    let timer;
    const deadline = new Promise((r) => { timer = setTimeout(() => r(kNoAnswer), Math.max(0, end - Date.now()) + 250); });
    const v = await Promise.race([page.evaluate(fn, arg).catch(() => undefined), deadline]);
    clearTimeout(timer);
    silent = v === kNoAnswer;
    if (v && !silent) return v;
    if (Date.now() > end) {
      throw new Error(`timed out after ${seconds} s waiting for ${what}` +
                      (silent ? ' (the page stopped answering)' : ''));
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}
const kNoAnswer = Symbol('no answer');

export async function openGame(page, url) {
  await page.goto(url);
  await waitFor(page, () => window.arrowsong && window.arrowsong.ready(), undefined, 'the first frame', 15);
}

// One finger down and up at a point in CSS pixels, as the phone's screen sends it.
export async function touch(page, x, y, id = 1) {
  await touchFingers(page, [{ x, y, id }]);
}

// Fingers going down together at their points in CSS pixels, then lifted together.
export async function touchFingers(page, fingers) {
  if (!page.cdp) {
    const down = [];
    for (const f of fingers) down.push(await page.touchscreen.touchStart(f.x, f.y));
    for (const d of down) await d.end();
    return;
  }
  const points = fingers.map((f, i) => ({ x: f.x, y: f.y, id: f.id ?? i + 1, radiusX: 4, radiusY: 4, force: 1 }));
  await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points });
  await page.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// Taps a control by its object path, waiting until it is on screen.
export async function tap(page, control, seconds = 10) {
  const at = await waitFor(page, (p) => window.arrowsong.control(p), control, control, seconds);
  await touch(page, at.x, at.y);
  return at;
}

// Plays the song by touch, as a player in time with the music would: as a note's chart time comes
// by the page's own song clock, a finger of its own (one per lane) goes down on that lane and is
// lifted again. Also keeps the widest gap seen between where a note is drawn and where its time
// puts it (when it meets its receptor as drawn, against its time on the clock of that frame).
// Returns once the song's results panel is open, or once `until` (a function run in the page)
// holds.
export async function playByTouch(page, seconds, { until = null } = {}) {
  const end = Date.now() + seconds * 1000;
  const struck = [-1, -1, -1, -1];  // the chart time of the note each lane last tapped for
  let taps = 0, lastPoll = Date.now(), lastReport = 0;
  const drawnOffMs = [];
  for (;;) {
    const now = Date.now();
    // The report is built in full each time it is read, so it is looked at a few times a second.
    if (now - lastReport > 250) {
      lastReport = now;
      const songs = (await page.evaluate(() => window.arrowsong.report())).songs || [];
      if (songs.length > 0 && songs[0].panel !== 'none') {
        drawnOffMs.sort((a, b) => a - b);
        const at = (q) => drawnOffMs[Math.floor(q * (drawnOffMs.length - 1))];
        return { taps, drawnOffMs: { median: at(0.5), p95: at(0.95), max: at(1), n: drawnOffMs.length } };
      }
    }
    if (until && await page.evaluate(until)) return { taps, drawnOffMs: null };
    if (now > end) throw new Error(`the song did not reach its results within ${seconds} s`);
    const lanes = await page.evaluate(() => window.arrowsong.lanePoints());
    // A slow poll (a busy machine) would see a note late: aim half a poll early.
    const lead = kTouchLeadSeconds + Math.min(0.05, (Date.now() - lastPoll) / 2000);
    lastPoll = Date.now();
    const fingers = [];
    lanes.forEach((lane, i) => {
      if (lane.until === null || lane.x === undefined || lane.next === struck[i]) return;
      // Only notes on their way in and well on screen: one that has just been struck may still
      // be drawn for a frame.
      if (lane.frameUntil > 0 && lane.frameUntil < 1)
        drawnOffMs.push(Math.abs(lane.seen - lane.frameUntil) * 1000);
      if (lane.until <= lead) {
        fingers.push({ x: lane.x, y: lane.y, id: i + 1, radiusX: 4, radiusY: 4, force: 1 });
        struck[i] = lane.next;
      }
    });
    if (fingers.length) {
      await touchFingers(page, fingers);
      taps += fingers.length;
    }
    await new Promise((r) => setTimeout(r, 4));
  }
}

// A touch takes a few milliseconds to travel from the test into the page.
const kTouchLeadSeconds = 0.004;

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
  const site = { server: null, browser: null, sound: null };
  before(async () => {
    site.server = await startServer();
    if (isFirefox) site.sound = await startSoundServer();
    site.browser = await launch(site.sound);
  });
  after(async () => {
    await site.browser?.close();
    await site.sound?.stop();
    await site.server?.close();
  });
  return site;
}

// The page's long tasks from its first moment, in window.longTasks: {start, ms}.
export function watchLongTasks(page) {
  return page.evaluateOnNewDocument(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longTasks.push({ start: e.startTime, ms: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  });
}
