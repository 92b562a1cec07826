// A first visit on a phone's slow link: what the page downloads (the game's own part of its font,
// nothing of the fallbacks, every file precompressed), and how soon the consent screen is up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedSite, phonePage, kPhones, waitFor, sceneIs } from './support.mjs';

const site = sharedSite();
const phone = kPhones[1];
// Over the wire, everything a first visit fetches: the page, and its offline copy set up.
const kFirstLoadBytes = 1.2e6;
// 1.6 Mbit/s down, 750 kbit/s up, 150 ms round trips: a slow phone link.
const kSlowLink = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };
const kConsentWithinMs = 6000;

// Every response the page got: its URL, status, Content-Encoding and bytes on the wire.
async function recordResponses(page) {
  const seen = new Map();
  // A new browser context: its cache is empty, as on a first visit.
  await page.cdp.send('Network.enable');
  page.cdp.on('Network.responseReceived', ({ requestId, response }) => {
    const h = Object.fromEntries(Object.entries(response.headers).map(([k, v]) => [k.toLowerCase(), v]));
    seen.set(requestId, { path: new URL(response.url).pathname, status: response.status,
                          encoding: h['content-encoding'] || '', bytes: 0 });
  });
  page.cdp.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    const r = seen.get(requestId);
    if (r) r.bytes = encodedDataLength;
  });
  return seen;
}

test('a first visit downloads the game light: the font cut to what it draws, every file precompressed', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    const responses = await recordResponses(page);
    const sentBefore = site.server.sent;
    const asked = site.server.requests.length;
    await page.goto(site.server.url);
    await sceneIs(page, 'Consent', 20);
    await waitFor(page, () => window.arrowsong.control('Canvas/GDPRPanel/Agree'), undefined, 'the Agree button');
    const pageBytes = site.server.sent - sentBefore;
    // The offline copy, set up once the game is on screen, takes what the page already has from
    // the browser's cache (checked with the server, 304), not a second download.
    await waitFor(page, () => window.arrowsong.offline().controlled, undefined, 'the offline copy', 30);
    const totalBytes = site.server.sent - sentBefore;
    const paths = site.server.requests.slice(asked);
    const list = [...responses.values()];
    const of = (p) => list.find((r) => r.path === p);
    for (const p of ['/game.wasm', '/game.data', '/game.js', '/fonts/DejaVuSans.ttf', '/fonts/DejaVuSans-Bold.ttf'])
      assert.equal(of(p)?.encoding, 'br', `${p} comes precompressed`);
    assert.deepEqual(paths.filter((p) => /fallback|-more\.ttf|\.ogg$/.test(p)), [],
                     'no fallback slice, no rest of DejaVu, no song');
    assert.ok(of('/fonts/DejaVuSans.ttf').bytes < 40000, `the font is ${of('/fonts/DejaVuSans.ttf').bytes} bytes`);
    assert.ok(totalBytes <= kFirstLoadBytes, `the first visit took ${totalBytes} bytes`);
    console.log(JSON.stringify({ pageBytes, totalBytes,
                                 files: list.map(({ path, bytes, encoding, status }) => `${path} ${status} ${encoding} ${bytes}`) }));
  } finally {
    await context.close();
  }
});

test('on a slow link (1.6 Mbit/s, 150 ms round trips) the consent screen is up within 6 s', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, phone);
  try {
    await recordResponses(page);
    await page.cdp.send('Network.emulateNetworkConditions', kSlowLink);
    const started = Date.now();
    const navigation = page.goto(site.server.url, { timeout: 30000 }).catch(() => {});
    await waitFor(page, () => window.arrowsong && window.arrowsong.ready() &&
                              window.arrowsong.scene() === 'Consent' &&
                              window.arrowsong.control('Canvas/GDPRPanel/Agree'),
                  undefined, 'the consent screen', 30);
    const consentMs = Date.now() - started;
    await navigation;
    assert.ok(consentMs <= kConsentWithinMs, `the consent screen took ${consentMs} ms`);
    console.log(JSON.stringify({ link: kSlowLink, consentMs }));
  } finally {
    await context.close();
  }
});
