// Precompresses the page's files for a server to send as they are: beside each file that
// compresses well, FILE.br (brotli, best) and FILE.gz (gzip, best), for servers that pick the
// encoding a browser accepts (nginx's gzip_static and brotli_static, Caddy's precompressed, and
// the browser tests' own server). Audio and pictures are compressed already and are left alone.
//   node ship_compress.mjs <site folder>
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const site = path.resolve(process.argv[2] || '');
if (!process.argv[2] || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error('usage: node ship_compress.mjs <site folder holding index.html>');
  process.exit(2);
}
const kSkip = new Set(['shots']);
const kStored = /\.(ogg|png|br|gz)$/;
// Below this a file is sent as it is: the saving would not pay for the header.
const kMinBytes = 1024;

let before = 0, after = 0;
function walk(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (!(dir === site && kSkip.has(entry.name))) walk(file);
      continue;
    }
    if (!entry.isFile() || kStored.test(entry.name)) continue;
    const body = fs.readFileSync(file);
    for (const ext of ['.br', '.gz']) fs.rmSync(file + ext, { force: true });
    if (body.length < kMinBytes) continue;
    const br = zlib.brotliCompressSync(body, { params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length } });
    const gz = zlib.gzipSync(body, { level: 9 });
    // Only where it saves a tenth or more.
    if (br.length < body.length * 0.9) fs.writeFileSync(file + '.br', br);
    if (gz.length < body.length * 0.9) fs.writeFileSync(file + '.gz', gz);
    before += body.length;
    after += Math.min(body.length, br.length);
  }
}
walk(site);
console.log(`precompressed: ${before} bytes of compressible files, ${after} as brotli`);
