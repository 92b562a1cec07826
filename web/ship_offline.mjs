// Writes the page's service worker for one build: node ship_offline.mjs <site folder>.
// Every file of the page is listed with its SHA-256 in one of two lists: what the worker fetches
// as it installs, and what it keeps only once the page asks for it (the songs' audio, listed in
// audio.json, and the fallback font's list and slices, which only some titles need). The build's hash is
// the hash of both lists, so any changed file makes a new build with a cache of its own.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const site = path.resolve(process.argv[2] || '');
if (!process.argv[2] || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error('usage: node ship_offline.mjs <site folder holding index.html>');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
// What a visit never needs offline: the worker itself, test screenshots, the songs (listed apart).
const kSkip = new Set(['sw.js', 'shots', 'assets']);

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

function walk(dir, rel, out) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const r = rel ? `${rel}/${entry.name}` : entry.name;
    if (!rel && kSkip.has(entry.name)) continue;
    // Precompressed copies are another encoding of a listed file, not files of their own.
    if (/\.(br|gz)$/.test(entry.name)) continue;
    if (entry.isDirectory()) walk(path.join(dir, entry.name), r, out);
    else if (entry.isFile()) out[r] = sha256(path.join(dir, entry.name));
  }
  return out;
}

// The fonts' slices fetched when a text needs them: the fallbacks' and the rest of DejaVu.
const kOnDemand = /^fonts\/(fallback(-[0-9]+\.ttf|\.json)|[A-Za-z-]+-more\.ttf)$/;
const shell = {};
const onDemand = {};
for (const [rel, hash] of Object.entries(walk(site, '', {}))) (kOnDemand.test(rel) ? onDemand : shell)[rel] = hash;
for (const p of JSON.parse(fs.readFileSync(path.join(site, 'audio.json'), 'utf8'))) {
  const rel = p.replace(/^\//, '');
  onDemand[rel] = sha256(path.join(site, rel));
}
const build = crypto.createHash('sha256').update(JSON.stringify([shell, onDemand])).digest('hex').slice(0, 16);
const worker = fs.readFileSync(path.join(here, 'sw.js'), 'utf8')
  .replace('@BUILD@', build)
  .replace('@SHELL@', () => JSON.stringify(shell, null, 1))
  .replace('@ON_DEMAND@', () => JSON.stringify(onDemand, null, 1));
fs.writeFileSync(path.join(site, 'sw.js'), worker);
console.log(`offline copy: build ${build}, ${Object.keys(shell).length} page files, ${Object.keys(onDemand).length} kept when first asked for`);
