// The "My songs" end of the free-play list in the browser: the songs folder is kept in the
// browser's IndexedDB and a player adds a song by picking its files; where the browser keeps no
// such folder, the header says where a player's own songs play instead of an empty list that asks
// for folders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { sharedSite, phonePage, kPhones, openGame, shot, waitFor, touch, tap, sceneIs,
         agreeAndOpenFreePlay, siteDir, pageErrors, playByTouch, watchLongTasks } from './support.mjs';

const site = sharedSite();

const kHeader = 'Canvas/List/Content/MySongs';

// Drags the free-play list up, as a player does, until its My songs header is on screen.
async function scrollToMySongs(page) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    // Down the middle, over the cards' difficulty controls: a drag that starts on one scrolls.
    return { x: r.left + r.width / 2, top: r.top, bottom: r.bottom };
  });
  // Shown: its ADD clear of the screen's foot, where the banner and a tall phone's home bar take
  // the list's last stretch (a control under them is cut off by the list's edge).
  const headerShown = () => page.evaluate((p) => {
    const at = window.arrowsong.control(p);
    const r = document.getElementById('screen').getBoundingClientRect();
    return !!at && at.y > r.top && at.y < r.bottom - 0.15 * r.height;
  }, `${kHeader}/Add`);
  // The cards' height decides how many drags the list takes: drag until the header shows.
  for (let i = 0; i < 40 && !(await headerShown()); i++) {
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
}

// The header is made on the list's first frame, a moment after the scene opens.
const hint = (page) => waitFor(page, (p) => window.arrowsong.text(p), `${kHeader}/Hint`, 'the My songs header');

for (const phone of kPhones) {
  test(`on a ${phone.name} phone a player adds a song by picking its files, and it stays`, async () => {
    // A song in the game's own format: a chart and its music, as a player has them.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'arrowsong-pick-'));
    const notes = [];
    for (let i = 0; i < 8; i++) notes.push([3000 + i * 500, i % 4, 0]);
    fs.writeFileSync(path.join(dir, 'normal.json'), JSON.stringify({
      song: { song: 'Velvet Pylon', bpm: 120, speed: 1.0, notes: [{ mustHitSection: true, sectionNotes: notes }] } }));
    fs.copyFileSync(path.join(siteDir, 'assets/Songs/PaperComet/Inst.ogg'), path.join(dir, 'inst.ogg'));
    const context = await site.browser.createBrowserContext();
    let page = await phonePage(context, phone);
    try {
      await openGame(page, site.server.url);
      assert.equal((await page.evaluate(() => window.arrowsong.songsFolder())).kept, true);
      await agreeAndOpenFreePlay(page);
      assert.equal(await hint(page), "No songs yet: ADD takes a song's chart and music files");
      await scrollToMySongs(page);
      await shot(page, phone, 'm1-my-songs-empty');
      const pick = async (files) => {
        const add = await page.evaluate((p) => window.arrowsong.control(p), `${kHeader}/Add`);
        const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), touch(page, add.x, add.y)]);
        assert.ok(chooser.isMultiple());
        await chooser.accept(files.map((f) => path.join(dir, f)));
      };
      // A chart without its music is refused, saying why; the list is read again and says so.
      await pick(['normal.json']);
      await waitFor(page, (p) => (window.arrowsong.text(p) || '').startsWith('Not added: '),
                    `${kHeader}/Hint`, 'the refusal', 20);
      assert.equal(await hint(page), 'Not added: no instrumental track (inst.ogg, inst.wav or inst.mp3)');
      await scrollToMySongs(page);
      // With it, the song joins the list: its card follows the header.
      await pick(['normal.json', 'inst.ogg']);
      await waitFor(page, (p) => window.arrowsong.text(p) === 'Added: Velvet Pylon', `${kHeader}/Hint`, 'the import', 20);
      // The import's summary is a line of the game's log, not of the browser's console.
      const logged = await page.evaluate(() => window.arrowsong.log().map((l) => l.text));
      assert.ok(logged.some((t) => t.includes('Velvet Pylon')), JSON.stringify(logged));
      assert.deepEqual(page.consoleLines.filter((t) => t.includes('Velvet Pylon')), []);
      const card = 'Canvas/List/Content/MySong Velvet Pylon';
      await waitFor(page, (p) => window.arrowsong.control(p), `${card}/Normal`, 'the new song\'s card');
      await waitFor(page, () => window.arrowsong.songsFolder().writing === 0, undefined, 'the folder to be kept');
      await scrollToMySongs(page);
      await shot(page, phone, 'm2-my-songs-added');

      // A later visit finds it there and plays it.
      await page.close();
      page = await phonePage(context, phone);
      await openGame(page, site.server.url);
      await sceneIs(page, 'Main');
      await tap(page, 'Canvas/StartButton');
      await sceneIs(page, 'GameModes');
      await tap(page, 'Canvas/FreePlay');
      await sceneIs(page, 'FreePlayMode');
      assert.equal(await hint(page), '1 song from your songs folder');
      await scrollToMySongs(page);
      await tap(page, `${card}/Normal`);
      await sceneIs(page, 'Prototype_Protrait', 20);
      await waitFor(page, () => (window.arrowsong.song() || {}).chartSeconds > 1, undefined, 'the song to play', 20);
      assert.equal(await page.evaluate(() => window.arrowsong.text('Canvas/GamePlayPanel/SongName')),
                   'VELVET PYLON');
      assert.deepEqual(await pageErrors(page), []);
    } finally {
      await context.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// The slices of the fallback font whose ranges hold a character of `text`, as fonts/fallback.json
// lists them.
function slicesFor(text) {
  const slices = JSON.parse(fs.readFileSync(path.join(siteDir, 'fonts/fallback.json'), 'utf8'));
  const wanted = new Set();
  for (const { file, range } of slices) {
    const ranges = range.split(', ').map((r) => {
      const [from, to] = r.slice(2).split('-').map((h) => parseInt(h, 16));
      return [from, to ?? from];
    });
    for (const ch of text) {
      const c = ch.codePointAt(0);
      if (ranges.some(([lo, hi]) => c >= lo && c <= hi)) wanted.add('/fonts/' + file);
    }
  }
  return [...wanted].sort();
}

// A Japanese title takes the kana slice and one per block of ideographs; a Korean one, from the
// Hangul font, one per block of syllables.
for (const { language, title, blocks, why } of [
  // harbour at night
  { language: 'Japanese', title: '\u591c\u306e\u6e2f', blocks: 3, why: 'kana and two blocks of ideographs' },
  // moonlight river
  { language: 'Korean', title: '\ub2ec\ube5b \uac00\ub78c', blocks: 4, why: 'four blocks of syllables' },
]) {
  test(`a ${language} title is drawn with the fallback fonts, fetched slice by slice when it is first shown`, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'arrowsong-pick-'));
    const notes = [];
    for (let i = 0; i < 8; i++) notes.push([3000 + i * 500, i % 4, 0]);
    fs.writeFileSync(path.join(dir, 'normal.json'), JSON.stringify({
      song: { song: title, bpm: 120, speed: 1.0, notes: [{ mustHitSection: true, sectionNotes: notes }] } }));
    fs.copyFileSync(path.join(siteDir, 'assets/Songs/PaperComet/Inst.ogg'), path.join(dir, 'inst.ogg'));
    const context = await site.browser.createBrowserContext();
    const page = await phonePage(context, kPhones[0]);
    try {
      const asked = () => site.server.requests.filter((r) => r.includes('fallback'));
      const before = asked().length;
      await openGame(page, site.server.url);
      await agreeAndOpenFreePlay(page);
      await scrollToMySongs(page);
      assert.deepEqual(asked().slice(before), [], 'nothing of the fallback before a title needs it');
      const add = await page.evaluate((p) => window.arrowsong.control(p), `${kHeader}/Add`);
      const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), touch(page, add.x, add.y)]);
      await chooser.accept(['normal.json', 'inst.ogg'].map((f) => path.join(dir, f)));
      await waitFor(page, (p) => window.arrowsong.control(p), `Canvas/List/Content/MySong ${title}/Normal`,
                    'the new song\'s card', 20);
      const slices = slicesFor(title);
      // The list of slices comes first, then the title's slices: wait for those requests, as
      // `document.fonts.check` is already true while no face of the family is registered.
      for (let i = 0; i < 200 && !slices.every((f) => asked().includes(f)); i++)
        await new Promise((r) => setTimeout(r, 100));
      await waitFor(page, (t) => document.fonts.check('16px "Arrowsong Fallback"', t), title,
                    'the slices of the title to load', 20);
      assert.equal(slices.length, blocks, why);
      const fetched = [...new Set(asked().slice(before))].sort();
      assert.deepEqual(fetched, ['/fonts/fallback.json', ...slices].sort());
      await scrollToMySongs(page);
      await shot(page, kPhones[0], `m4-my-songs-${language.toLowerCase()}-title`);
      assert.deepEqual(await pageErrors(page), []);
    } finally {
      await context.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

// A Cyrillic title is DejaVu's own, from the part of it the page does not load at first: that part
// comes when the title is first shown, and none of the fallbacks' slices with it.
test('a Cyrillic title is drawn with the rest of DejaVu, fetched when it is first shown', async () => {
  const title = '\u041d\u043e\u0447\u043d\u043e\u0439 \u043f\u0440\u0438\u0447\u0430\u043b';  // night pier
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'arrowsong-pick-'));
  const notes = [];
  for (let i = 0; i < 8; i++) notes.push([3000 + i * 500, i % 4, 0]);
  fs.writeFileSync(path.join(dir, 'normal.json'), JSON.stringify({
    song: { song: title, bpm: 120, speed: 1.0, notes: [{ mustHitSection: true, sectionNotes: notes }] } }));
  fs.copyFileSync(path.join(siteDir, 'assets/Songs/PaperComet/Inst.ogg'), path.join(dir, 'inst.ogg'));
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, kPhones[0]);
  try {
    const fonts = () => site.server.requests.filter((r) => r.startsWith('/fonts/'));
    const before = fonts().length;
    await openGame(page, site.server.url);
    await agreeAndOpenFreePlay(page);
    await scrollToMySongs(page);
    const atStart = fonts().slice(before);
    assert.deepEqual(atStart.filter((f) => /more|fallback/.test(f)), [], 'only the game\'s own part at first');
    const add = await page.evaluate((p) => window.arrowsong.control(p), `${kHeader}/Add`);
    const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), touch(page, add.x, add.y)]);
    await chooser.accept(['normal.json', 'inst.ogg'].map((f) => path.join(dir, f)));
    await waitFor(page, (p) => window.arrowsong.control(p), `Canvas/List/Content/MySong ${title}/Normal`,
                  'the new song\'s card', 20);
    // The card's name is bold: the bold face's rest is fetched, and then the title is ready.
    for (let i = 0; i < 200 && !fonts().includes('/fonts/DejaVuSans-Bold-more.ttf'); i++)
      await new Promise((r) => setTimeout(r, 100));
    await waitFor(page, (t) => document.fonts.check('bold 16px "DejaVu Sans"', t), title,
                  'the title\'s face to load', 20);
    const fetched = [...new Set(fonts().slice(before + atStart.length))];
    assert.ok(fetched.includes('/fonts/DejaVuSans-Bold-more.ttf'), JSON.stringify(fetched));
    assert.deepEqual(fetched.filter((f) => /fallback-/.test(f)), [], 'no slice of the fallback fonts');
    await scrollToMySongs(page);
    await shot(page, kPhones[0], 'm4-my-songs-russian-title');
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a browser that keeps no songs folder says where a player\'s own songs play', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await phonePage(context, kPhones[0]);
  try {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
    });
    await openGame(page, site.server.url);
    assert.equal((await page.evaluate(() => window.arrowsong.songsFolder())).kept, false);
    await agreeAndOpenFreePlay(page);
    assert.equal(await hint(page), 'Songs of your own play in the desktop game: there is no songs folder here');
    assert.equal(await page.evaluate((p) => window.arrowsong.control(p), `${kHeader}/Add`), null);
    await scrollToMySongs(page);
    await shot(page, kPhones[0], 'm3-my-songs-no-folder');
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
  }
});

// A song made here: a chart of `notes` and a track of `seconds` of chords from sox.
function handMadeSong(title, seconds, notes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'arrowsong-pick-'));
  fs.writeFileSync(path.join(dir, 'normal.json'), JSON.stringify({
    song: { song: title, bpm: 120, speed: 1.0, notes: [{ mustHitSection: true, sectionNotes: notes }] } }));
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', path.join(dir, 'inst.ogg'),
                       'synth', String(seconds), 'sine', '220', 'sine', '277', 'tremolo', '2', 'vol', '0.3']);
  return dir;
}

async function pickFiles(page, dir, files) {
  const add = await page.evaluate((p) => window.arrowsong.control(p), `${kHeader}/Add`);
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), touch(page, add.x, add.y)]);
  await chooser.accept(files.map((f) => path.join(dir, f)));
}

// A new page of `context` that agrees to the consent and adds the song in `dir` (its chart and
// track) to the songs folder, waiting until the folder is kept; the page is handed back.
async function addHandMadeSong(context, dir, title) {
  const page = await phonePage(context, kPhones[0]);
  await openGame(page, site.server.url);
  await agreeAndOpenFreePlay(page);
  await scrollToMySongs(page);
  await pickFiles(page, dir, ['normal.json', 'inst.ogg']);
  await waitFor(page, (want) => window.arrowsong.text(want.hint) === want.said,
                { hint: `${kHeader}/Hint`, said: `Added: ${title}` }, 'the import', 20);
  await waitFor(page, (p) => window.arrowsong.control(p), `Canvas/List/Content/MySong ${title}/Normal`,
                'the new song\'s card', 20);
  await waitFor(page, () => window.arrowsong.songsFolder().writing === 0, undefined, 'the folder to be kept');
  return page;
}

// Opens the free-play list on a page that has been through the consent already.
async function toFreePlay(page) {
  await sceneIs(page, 'Main');
  await tap(page, 'Canvas/StartButton');
  await sceneIs(page, 'GameModes');
  await tap(page, 'Canvas/FreePlay');
  await sceneIs(page, 'FreePlayMode');
}

test('a kept song of the player\'s plays from its stored track, read and decoded off the page, on time', async () => {
  const title = 'Cobalt Weathervane';
  const notes = [];
  for (let i = 0; i < 24; i++) notes.push([2500 + i * 500, i % 4, 0]);
  // Long enough that reading and decoding it takes a moment on any machine.
  const dir = handMadeSong(title, 70, notes);
  const card = `Canvas/List/Content/MySong ${title}`;
  const context = await site.browser.createBrowserContext();
  let page;
  try {
    page = await addHandMadeSong(context, dir, title);
    // Once kept, the track the player added leaves memory: only its first bytes stay.
    const afterImport = await page.evaluate(() => window.arrowsong.memory());

    // A later visit: the folder is read back without its tracks.
    await page.close();
    page = await phonePage(context, kPhones[0]);
    await watchLongTasks(page);
    await openGame(page, site.server.url);
    const atStart = await page.evaluate(() => window.arrowsong.memory());
    // The page's array buffers, which hold its files (the game's heap is one of them).
    atStart.buffers = (await page.cdp.send('Runtime.getHeapUsage')).backingStorageSize;
    await toFreePlay(page);
    await scrollToMySongs(page);
    const playAt = await page.evaluate(() => performance.now());
    await tap(page, `${card}/Normal`);
    await sceneIs(page, 'Prototype_Protrait', 20);
    await waitFor(page, () => { const s = window.arrowsong.song(); return s && s.musicPlaying; },
                  undefined, 'the song to play', 30);
    // The box waits 150 ms before it shows, so that a quick read never flashes it: a read that
    // took longer than that (and a frame or two) showed it, with its words.
    const loading = await page.evaluate(() => ({ ...window.arrowsong.loading(), now: performance.now() }));
    const loadMs = loading.doneAt - loading.startedAt;
    assert.ok(loading.doneAt > 0 && loadMs >= 0, JSON.stringify(loading));
    if (loadMs > 300) assert.ok(loading.shown > 0, `the track took ${loadMs} ms and no box showed`);
    if (loading.shown > 0) assert.match(loading.text, /LOADING SONG|GETTING READY/);
    const playing = await page.evaluate(() => window.arrowsong.memory());
    const { taps } = await playByTouch(page, 120);
    // From PLAY to the moment the music stopped, as the sound's own record has it.
    const changes = (await page.evaluate(() => window.arrowsong.audio())).songChanges;
    const startAt = changes.filter((c) => c.playing).pop().at, endAt = changes.filter((c) => !c.playing).pop().at;
    const song = (await page.evaluate(() => window.arrowsong.report())).songs[0];
    const done = await page.evaluate(() => window.arrowsong.loading());
    // Every long task from PLAY to the song's end, for the record. The press on PLAY starts the
    // stage's painting, which is the play screen's for any song; the track's reading, decoding
    // and playing are judged from the moment it is asked for to the song's end.
    const fromPlay = (await page.evaluate(() => window.longTasks))
      .filter((t) => t.start + t.ms > playAt && t.start < endAt);
    const longTasks = fromPlay.filter((t) => t.start + t.ms > done.startedAt);
    const errors = song.notes.map((n) => n.errorMs);
    console.log(JSON.stringify({ afterImport, atStart, playing, taps, loading, fromPlay, playAt, startAt, endAt,
                                 errors: errors.map((e) => Math.round(e * 10) / 10) }));

    assert.equal(afterImport.songsFolderTrackBytes, 64, 'the added track left memory once kept');
    assert.equal(atStart.songsFolderTrackBytes, 64, 'a kept track is not read as the page starts');
    // Read from the store once, decoded in the worker, and heard to its end.
    assert.equal(done.tracksRead, 1);
    assert.equal(done.decodedInWorker, 1);
    assert.equal(done.failure, '');
    assert.equal(song.title.toUpperCase(), title.toUpperCase());
    // Every note struck, and the taps, sent on the notes' times by the song's clock, judged on
    // time: the track heard from its first sample where the chart puts it. (A tap of the test's
    // own may go late on a busy machine; the median says where the clock stands.)
    assert.equal(song.missedNotes, 0, JSON.stringify(song));
    assert.equal(errors.length, notes.length, JSON.stringify(song));
    const median = errors.slice().sort((a, b) => a - b)[Math.floor(errors.length / 2)];
    assert.ok(Math.abs(median) < 10, `judged errors: ${JSON.stringify(errors)}`);
    assert.ok(song.perfectShot >= notes.length - 2, `judged errors: ${JSON.stringify(errors)}`);
    assert.ok(Math.abs(song.songSeconds - 70) < 1.5, `the song lasted ${song.songSeconds} s`);
    assert.deepEqual(longTasks.filter((t) => t.ms > 50), [], 'long tasks from PLAY to the song\'s end');
    assert.deepEqual(await pageErrors(page), []);
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// A kept track that can no longer be read: the loading box and the play screen say so in the
// game's words, and no song starts. A damaged track is refused at import already, with why.
test('a damaged or unreadable track of the player\'s is said so, and no song is played', async () => {
  const title = 'Gravel Metronome';
  const notes = [];
  for (let i = 0; i < 8; i++) notes.push([2500 + i * 500, i % 4, 0]);
  const dir = handMadeSong(title, 12, notes);
  const card = `Canvas/List/Content/MySong ${title}`;
  const context = await site.browser.createBrowserContext();
  let page;
  try {
    page = await addHandMadeSong(context, dir, title);
    // Its Ogg pages broken after the first: refused at import, saying why.
    const broken = Buffer.from(fs.readFileSync(path.join(dir, 'inst.ogg')));
    broken.fill(0x5a, 200);
    fs.mkdirSync(path.join(dir, 'b'));
    fs.writeFileSync(path.join(dir, 'b', 'normal.json'),
                     fs.readFileSync(path.join(dir, 'normal.json'), 'utf8').replace(title, 'Gravel Echo'));
    fs.writeFileSync(path.join(dir, 'b', 'inst.ogg'), broken);
    await scrollToMySongs(page);
    await pickFiles(page, path.join(dir, 'b'), ['normal.json', 'inst.ogg']);
    const refused = await waitFor(page, (p) => { const t = window.arrowsong.text(p) || ''; return t.startsWith('Not added: ') && t; },
                                  `${kHeader}/Hint`, 'the refusal', 20);
    assert.match(refused, /^Not added: the music "inst\.ogg": /);

    for (const { damage, why } of [
      // The stored bytes damaged past the head the game checks a track by.
      { damage: 'garbled', why: /^inst\.ogg: .+/ },
      // The stored bytes gone from the browser's storage.
      { damage: 'gone', why: /^inst\.ogg: cannot be opened/ },
    ]) {
      await page.close();
      page = await phonePage(context, kPhones[0]);
      await openGame(page, site.server.url);
      // The browser's storage, changed behind the game's back, before the game reads it.
      await page.evaluate((damage) => new Promise((resolve, reject) => {
        const open = indexedDB.open('/arrowsong/songs');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const store = open.result.transaction(['FILE_DATA'], 'readwrite').objectStore('FILE_DATA');
          const keys = store.getAllKeys();
          keys.onsuccess = () => {
            const track = keys.result.find((k) => k.endsWith('/inst.ogg'));
            if (damage === 'gone') { store.delete(track).onsuccess = () => resolve(); return; }
            const get = store.get(track);
            get.onsuccess = () => {
              const entry = get.result;
              entry.contents = entry.contents.slice();
              entry.contents.fill(0x5a, 200);
              store.put(entry, track).onsuccess = () => resolve();
            };
          };
        };
      }), damage);
      await toFreePlay(page);
      await scrollToMySongs(page);
      await tap(page, `${card}/Normal`);
      await sceneIs(page, 'Prototype_Protrait', 20);
      const box = await waitFor(page, () => { const l = window.arrowsong.loading(); return l.failure && l.visible && l; },
                                undefined, 'the loading box to say why', 20);
      assert.equal(box.text, 'This song could not be loaded.');
      assert.match(box.failure, why);
      await waitFor(page, (p) => window.arrowsong.control(p), 'Canvas/GamePlayPanel/LoadFailed', 'the play screen to say so');
      assert.equal(await page.evaluate(() => window.arrowsong.text('Canvas/GamePlayPanel/LoadFailed')),
                   'This song could not be loaded.');
      await new Promise((r) => setTimeout(r, 1000));
      assert.equal(await page.evaluate(() => window.arrowsong.song()), null, `no song plays (${damage})`);
      await shot(page, kPhones[0], `m5-my-song-${damage}-track`);
      const errors = (await pageErrors(page)).filter((e) => !/could not be loaded|cannot load audio clip/.test(e));
      assert.deepEqual(errors, []);
    }
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
