// The game's own type for the page, light enough for a first visit on a slow link: each DejaVu
// face is cut in two with hb-subset. The first part holds what the game itself draws (Latin,
// Latin-1, punctuation and the signs its texts use) and loads with the page; the second holds
// the rest of the face (Greek, Cyrillic, Latin extended, symbols: what a player's own song title
// may need) and is listed in fonts/fallback.json beside the fallback fonts' slices, to be
// fetched only when a text needs one of its characters.
//   node ship_fonts.mjs FONT_DIR OUT_DIR   (after slice_fallback.sh has written OUT_DIR/fallback.json)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [fontDir, out] = process.argv.slice(2);
if (!fontDir || !out || !fs.existsSync(path.join(out, 'fallback.json'))) {
  console.error('usage: node ship_fonts.mjs FONT_DIR OUT_DIR (with OUT_DIR/fallback.json written)');
  process.exit(2);
}

// What loads with the page. The page's kCoreText (web/arrowsong_web.js) names the same ranges.
export const kCore = [[0x20, 0x7e], [0xa0, 0xff], [0x2000, 0x206f], [0x20a0, 0x20cf], [0x2100, 0x214f]];

const hex = (n) => n.toString(16).toUpperCase();
const ranges = (list) => list.map(([a, b]) => (a === b ? hex(a) : `${hex(a)}-${hex(b)}`)).join(',');
const cssRanges = (list) => list.map(([a, b]) => (a === b ? `U+${hex(a)}` : `U+${hex(a)}-${hex(b)}`)).join(', ');

// The code points a font has, from fontconfig: "20-7e a0-2e9 ...".
function coverage(file) {
  const text = execFileSync('fc-query', ['--format=%{charset}', file], { encoding: 'utf8' });
  return text.trim().split(/\s+/).map((r) => {
    const [a, b] = r.split('-').map((h) => parseInt(h, 16));
    return [a, b ?? a];
  });
}

// `have` less `less`, both sorted lists of inclusive ranges.
function minus(have, less) {
  const outList = [];
  for (let [a, b] of have) {
    for (const [c, d] of less) {
      if (d < a || c > b) continue;
      if (c > a) outList.push([a, c - 1]);
      a = d + 1;
      if (a > b) break;
    }
    if (a <= b) outList.push([a, b]);
  }
  return outList;
}

function subset(font, unicodes, file) {
  // Only the copyright and licence names are kept: the cut fonts go by the page's own names.
  execFileSync('hb-subset', [`--font-file=${font}`, `--unicodes=${unicodes}`, '--no-hinting',
                             '--name-IDs=0,13,14', `--output-file=${path.join(out, file)}`]);
  return fs.statSync(path.join(out, file)).size;
}

const faces = [
  { source: 'DejaVuSans.ttf', core: 'DejaVuSans.ttf', more: 'DejaVuSans-more.ttf', weight: 'normal' },
  { source: 'DejaVuSans-Bold.ttf', core: 'DejaVuSans-Bold.ttf', more: 'DejaVuSans-Bold-more.ttf', weight: 'bold' },
];
const listed = [];
for (const face of faces) {
  const font = path.join(fontDir, face.source);
  const rest = minus(coverage(font), kCore);
  const coreBytes = subset(font, ranges(kCore), face.core);
  const moreBytes = subset(font, ranges(rest), face.more);
  listed.push({ file: face.more, range: cssRanges(rest), family: 'DejaVu Sans', weight: face.weight });
  console.log(`fonts: ${face.core} ${coreBytes} bytes with the page, ${face.more} ${moreBytes} when a text needs it`);
}
const list = path.join(out, 'fallback.json');
const slices = JSON.parse(fs.readFileSync(list, 'utf8')).filter((s) => !s.family);
fs.writeFileSync(list, JSON.stringify(listed.concat(slices)));
