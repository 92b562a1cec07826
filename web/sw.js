// The page's offline copy. Each build has a cache of its own, named after the build's hash: the
// page's files are all fetched and checked against the build's list before the build takes over,
// so a visit never mixes files of two builds. Songs' audio (and the fallback font's slices) are
// cached as they are first asked for, and one that is the same in the next build is carried over
// to its cache.
'use strict';

// Written by the build (web/ship_offline.mjs): the build's hash, then every file by its SHA-256:
// those fetched as the worker installs, and those kept once the page asks for them.
const kBuild = '@BUILD@';
const kShell = @SHELL@;
const kOnDemand = @ON_DEMAND@;

const kPrefix = 'arrowsong-';
const kCache = kPrefix + kBuild;
const kHashHeader = 'X-Arrowsong-Sha256';

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// The file fetched past every HTTP cache, as the build listed it, or a failure.
async function fetchChecked(path, want) {
  // The browser's HTTP cache may answer after asking the server whether its copy is current
  // (a file the page has just loaded costs no second download); the hash below still decides.
  const response = await fetch(new Request(path, { cache: 'no-cache' }));
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  const body = await response.arrayBuffer();
  const got = hex(await crypto.subtle.digest('SHA-256', body));
  if (got !== want) throw new Error(`${path} is not this build's (the server has another build)`);
  const headers = new Headers(response.headers);
  headers.set(kHashHeader, got);
  return new Response(body, { status: 200, statusText: 'OK', headers });
}

async function install() {
  const cache = await caches.open(kCache);
  for (const [path, hash] of Object.entries(kShell)) {
    if (!(await cache.match(path))) await cache.put(path, await fetchChecked(path, hash));
  }
  // Files kept by an earlier build where this build has the same file (songs played before).
  for (const name of await caches.keys()) {
    if (!name.startsWith(kPrefix) || name === kCache) continue;
    const old = await caches.open(name);
    for (const request of await old.keys()) {
      const path = decodeURIComponent(new URL(request.url).pathname.slice(scopePath().length));
      const response = await old.match(request);
      if (kOnDemand[path] && response && response.headers.get(kHashHeader) === kOnDemand[path])
        await cache.put(path, response);
    }
  }
}

function scopePath() { return new URL(self.registration.scope).pathname; }

self.addEventListener('install', (event) => event.waitUntil(install()));

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

// A song the page fetched itself, kept when it is this build's file.
async function keep(path, bytes) {
  if (!isSong(path) || !(bytes instanceof ArrayBuffer)) return;
  if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== kOnDemand[path]) return;
  const headers = new Headers({ 'Content-Type': 'audio/ogg', [kHashHeader]: kOnDemand[path] });
  const cache = await caches.open(kCache);
  await cache.put(path, new Response(bytes, { status: 200, statusText: 'OK', headers }));
}

const isSong = (path) => path.startsWith('assets/') && !!kOnDemand[path];

// A file kept once asked for: from the cache, else fetched, checked and kept.
async function onDemand(path) {
  const cache = await caches.open(kCache);
  const kept = await cache.match(path);
  if (kept) return kept;
  const response = await fetchChecked(path, kOnDemand[path]);
  await cache.put(path, response.clone());
  return response;
}

async function shell(path) {
  const cache = await caches.open(kCache);
  return (await cache.match(path)) || fetch(path);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || !url.pathname.startsWith(scopePath())) return;
  let path = decodeURIComponent(url.pathname.slice(scopePath().length));
  if (request.mode === 'navigate' || path === '') path = 'index.html';
  if (kOnDemand[path]) event.respondWith(onDemand(path));
  else if (kShell[path]) event.respondWith(shell(path));
});

// Every song this build lists, kept: those not kept yet are fetched a few at a time, and the
// page hears how many are kept after each one. A failure (no network) ends it, told to the page;
// the songs fetched by then stay kept.
async function downloadSongs(client) {
  const cache = await caches.open(kCache);
  const songs = Object.keys(kOnDemand).filter(isSong);
  const missing = [];
  for (const path of songs) if (!(await cache.match(path))) missing.push(path);
  let done = songs.length - missing.length;
  const tell = (extra) => client && client.postMessage(
      Object.assign({ type: 'download-progress', done, total: songs.length }, extra));
  tell({});
  let error = '';
  const worker = async () => {
    while (missing.length && !error) {
      const path = missing.shift();
      try {
        await cache.put(path, await fetchChecked(path, kOnDemand[path]));
        done++;
        tell({});
      } catch (e) {
        error = e instanceof TypeError ? 'the network is not there' : String(e && e.message || e);
      }
    }
  };
  await Promise.all([worker(), worker(), worker()]);
  tell({ finished: true, error });
}

self.addEventListener('message', (event) => {
  const what = event.data && event.data.type;
  if (what === 'download-songs') {
    event.waitUntil(downloadSongs(event.source));
  } else if (what === 'keep-song') {
    event.waitUntil(keep(event.data.path, event.data.bytes));
  } else if (what === 'cached-songs') {
    event.waitUntil((async () => {
      const cache = await caches.open(kCache);
      const have = [];
      for (const path of Object.keys(kOnDemand)) if (isSong(path) && (await cache.match(path))) have.push(path);
      event.source.postMessage({ type: 'cached-songs', build: kBuild, songs: have });
    })());
  }
});
