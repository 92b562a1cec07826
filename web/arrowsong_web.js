// The page side of the web back end (linked in as --pre-js, so it shares the module's scope):
// the canvas and its drawing calls, input events, Web Audio, local storage, the songs' audio as
// files fetched when first opened, and the hook the browser tests read (window.arrowsong).
var ArrowsongWeb = (function () {
  var AW = {};
  var canvas = null, ctx = null;
  var textures = [null];
  var tinted = new Map();
  var kMaxTinted = 2048;
  AW.framesDrawn = 0;
  AW.fetchedAudio = [];

  // Lines for developers go to the game's log (window.arrowsong.log()), not to the console, which
  // is the player's browser's. A line from before the game runs waits for it.
  var earlyLog = [];
  function devLog(text) {
    if (!Module.calledRun) {
      earlyLog.push(String(text));
      return;
    }
    flushLog();
    withString(String(text), function (p) { Module._aw_log_warning(p); });
  }
  function flushLog() {
    if (!Module.calledRun || !earlyLog.length) return;
    var lines = earlyLog;
    earlyLog = [];
    lines.forEach(devLog);
  }

  function screen() {
    if (!canvas) {
      canvas = Module.canvas || document.getElementById('screen');
      ctx = canvas.getContext('2d', {alpha: false});
      listen();
    }
    return ctx;
  }

  // The canvas fills the window, whatever its shape: the game lays itself out for it. Its backing
  // store has the device's pixels (sharp on a high-DPI screen) or a share of them, which the
  // browser scales up to the window: drawing costs by the pixel, and at three device pixels to the
  // CSS pixel a frame's drawing outgrows its frame. The share is the render-scale setting's, or
  // with AUTO the one the frames' measured work chose (below); never under one canvas pixel to the
  // CSS pixel.
  var kBudgetMs = 8;           // the main thread's work a frame may take, of its 16.7 ms
  var kAutoShares = [1, 0.75, 0.5];
  var kAutoFrames = 45;        // the frames AUTO goes by: the last three quarters of a second
  var scale = {setting: 0, auto: 1, slowAt: 2, frames: [], changes: [], dpr: 0};
  function leastShare(dpr) { return Math.min(1, 1 / dpr); }
  function shareWanted(dpr) {
    var share = scale.setting > 0 ? scale.setting / 100 : scale.auto;
    return Math.max(leastShare(dpr), Math.min(1, share));
  }
  AW.layout = function () {
    screen();
    var cssW = window.innerWidth, cssH = window.innerHeight;
    var dpr = window.devicePixelRatio || 1;
    if (dpr !== scale.dpr) {
      // Another screen (or a zoom): what AUTO measured was of other pixels.
      scale.dpr = dpr;
      scale.auto = 1;
      scale.slowAt = 2;
      scale.frames = [];
    }
    var share = shareWanted(dpr);
    var pw = Math.max(1, Math.round(cssW * dpr * share)), ph = Math.max(1, Math.round(cssH * dpr * share));
    if (canvas.width !== pw || canvas.height !== ph) {
      canvas.width = pw;
      canvas.height = ph;
      scale.frames = [];
    }
    if (canvas.style.width !== cssW + 'px' || canvas.style.height !== cssH + 'px') {
      canvas.style.width = cssW + 'px';
      canvas.style.height = cssH + 'px';
    }
    return pw * 65536 + ph;
  };
  // Canvas pixels to the CSS pixel, as laid out now.
  function canvasRatio() { return canvas && window.innerWidth ? canvas.width / window.innerWidth : 1; }
  AW.canvasRatio = canvasRatio;
  AW.setRenderScale = function (percent) { scale.setting = percent; };
  AW.renderScalePercent = function () {
    return Math.round(100 * canvasRatio() / (window.devicePixelRatio || 1));
  };

  // A frame's work on the main thread: from the frame callback's start until the thread is free
  // again, which covers the canvas's commit (Chromium draws a 2D canvas's calls after the
  // callback, as the frame is committed; a task posted from the callback runs once that is done).
  var frame = {start: 0, lastStart: 0, callbackMs: 0, pending: false, uploads: 0, port: null, log: null};
  AW.frameBegin = function () {
    frame.lastStart = frame.start;
    frame.start = performance.now();
    frame.uploads = 0;
  };
  AW.frameEnd = function (sceneChanged) {
    frame.callbackMs = performance.now() - frame.start;
    if (sceneChanged) autoSceneChanged();
    if (!frame.port) {
      var channel = new MessageChannel();
      channel.port1.onmessage = frameDone;
      frame.port = channel.port2;
    }
    if (frame.pending) return;
    frame.pending = {start: frame.start, callbackMs: frame.callbackMs, uploads: frame.uploads,
                     interval: frame.lastStart ? frame.start - frame.lastStart : 0,
                     width: canvas.width};
    frame.port.postMessage(0);
  };
  function frameDone() {
    var f = frame.pending;
    frame.pending = false;
    if (!f) return;
    f.workMs = performance.now() - f.start;
    if (frame.log) frame.log.push({at: f.start, interval: f.interval, callbackMs: f.callbackMs,
                                   workMs: f.workMs, width: f.width});
    // Frames that made pictures are not drawing's cost; a frame of the old size is not this one's.
    if (f.uploads || f.width !== canvas.width || document.hidden) return;
    scale.frames.push(f.workMs);
    if (scale.frames.length > kAutoFrames) scale.frames.shift();
    if (scale.setting === 0 && scale.frames.length >= kAutoFrames) autoCheck();
  }
  function quantile(xs, q) {
    var sorted = xs.slice().sort(function (a, b) { return a - b; });
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  }
  // AUTO goes by the slow frames, the tenth of them that take longest (a player sees those).
  function slowWork() { return quantile(scale.frames, 0.9); }
  // Over the budget, the largest share below this one whose work fits it with room to spare (the
  // least share where none does). The pixels go with the share's square, but not all of a frame's
  // work does: the estimate takes the work to go down only as the share does.
  function autoCheck() {
    var work = slowWork();
    if (work <= kBudgetMs) return;
    // Not under a finger: a drag would see its pointer jump as the canvas's pixels change.
    if (Object.keys(held).length) return;
    var least = leastShare(scale.dpr), now = shareWanted(scale.dpr);
    if (now <= least) return;
    var next = least;
    for (var i = 0; i < kAutoShares.length; i++) {
      var s = kAutoShares[i];
      if (s < now && s > least && work * s / now <= kBudgetMs * 0.8) {
        next = s;
        break;
      }
    }
    autoChange(next, work, 'over budget');
    // Never finer again than a share that was over the budget.
    scale.slowAt = Math.min(scale.slowAt, now);
  }
  // As a new scene comes in (never mid-song) AUTO may draw finer again by a step, where the last
  // scene's frames say that step fits with room to spare (all the work going with the pixels) and
  // it was not over the budget before.
  function autoSceneChanged() {
    if (scale.setting !== 0 || scale.frames.length < kAutoFrames) return;
    var now = shareWanted(scale.dpr), work = slowWork();
    var up = kAutoShares.filter(function (s) { return s > now && s < scale.slowAt; }).pop();
    if (up && work * (up / now) * (up / now) <= kBudgetMs * 0.5) autoChange(up, work, 'room to spare');
  }
  function autoChange(share, workMs, why) {
    scale.changes.push({at: performance.now(), from: shareWanted(scale.dpr), to: share,
                        workMs: workMs, why: why});
    scale.auto = share;
    scale.frames = [];
  }

  function rgb(r, g, b) { return 'rgb(' + r + ',' + g + ',' + b + ')'; }

  AW.begin = function (r, g, b) {
    var c = screen();
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    // Pictures are drawn at many sizes; smooth scaling keeps their rims from stair-stepping (as
    // the desktop's linear texture scaling does).
    c.imageSmoothingEnabled = true;
    c.fillStyle = rgb(r, g, b);
    c.fillRect(0, 0, canvas.width, canvas.height);
    AW.framesDrawn++;
    // The offline copy is set up once the game is on screen, so that on a first visit its
    // download never competes with the page's own.
    if (AW.framesDrawn === 1) setTimeout(startOffline, 0);
    countFps();
  };

  // Our sprites are 0xAARRGGBB words; the canvas wants R, G, B, A bytes.
  AW.texture = function (ptr, w, h) {
    frame.uploads++;
    var src = HEAPU32.subarray(ptr >> 2, (ptr >> 2) + w * h);
    var t = document.createElement('canvas');
    t.width = w;
    t.height = h;
    var g = t.getContext('2d');
    var img = g.createImageData(w, h);
    // A word at a time: alpha and green stay where they are, red and blue swap (the page, like
    // every browser's, is little-endian, so R, G, B, A bytes read as 0xAABBGGRR).
    var d = new Uint32Array(img.data.buffer);
    for (var i = 0; i < src.length; i++) {
      var p = src[i];
      d[i] = (p & 0xff00ff00) | ((p >>> 16) & 0xff) | ((p & 0xff) << 16);
    }
    g.putImageData(img, 0, 0);
    textures.push(t);
    return textures.length - 1;
  };

  AW.dropTextures = function () {
    textures = [null];
    tinted.clear();
  };

  // A tint multiplies the picture's colours, as SDL's colour modulation does; each tinted copy is
  // made once.
  function tint(tex, r, g, b) {
    var src = textures[tex];
    if (!src || (r === 255 && g === 255 && b === 255)) return src;
    var key = tex * 16777216 + r * 65536 + g * 256 + b;
    var t = tinted.get(key);
    if (t) return t;
    if (tinted.size >= kMaxTinted) tinted.clear();
    t = document.createElement('canvas');
    t.width = src.width;
    t.height = src.height;
    var c = t.getContext('2d');
    c.drawImage(src, 0, 0);
    c.globalCompositeOperation = 'multiply';
    c.fillStyle = rgb(r, g, b);
    c.fillRect(0, 0, t.width, t.height);
    c.globalCompositeOperation = 'destination-in';
    c.drawImage(src, 0, 0);
    tinted.set(key, t);
    return t;
  }

  AW.sprite = function (tex, r, g, b, a, cx, cy, w, h, angle, flipX, flipY) {
    var img = tint(tex, r, g, b);
    if (!img || a <= 0) return;
    var c = ctx;
    c.globalAlpha = Math.min(1, a);
    c.setTransform(1, 0, 0, 1, cx, cy);
    if (angle) c.rotate(angle);
    if (flipX || flipY) c.scale(flipX ? -1 : 1, flipY ? -1 : 1);
    c.drawImage(img, -w / 2, -h / 2, w, h);
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
  };

  AW.image = function (tex, r, g, b, a, sx, sy, sw, sh, x, y, w, h, angle, pivotX, pivotY) {
    var img = tint(tex, r, g, b);
    if (!img || a <= 0) return;
    ctx.globalAlpha = Math.min(1, a);
    sw = Math.min(sw, img.width - sx);
    sh = Math.min(sh, img.height - sy);
    if (angle) {
      ctx.setTransform(1, 0, 0, 1, x + pivotX, y + pivotY);
      ctx.rotate(angle);
      ctx.drawImage(img, sx, sy, sw, sh, -pivotX, -pivotY, w, h);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    } else {
      ctx.drawImage(img, sx, sy, sw, sh, x, y, w, h);
    }
    ctx.globalAlpha = 1;
  };

  // A list's viewport: what is drawn inside is cut to its rectangle, nested clips intersecting.
  AW.clipPush = function (x, y, w, h) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
  };
  AW.clipPop = function () { ctx.restore(); };

  AW.polygon = function (ptr, count, r, g, b, a) {
    if (count < 3 || a <= 0) return;
    var v = HEAPF32.subarray(ptr >> 2, (ptr >> 2) + count * 2);
    ctx.globalAlpha = Math.min(1, a);
    ctx.fillStyle = rgb(r, g, b);
    ctx.beginPath();
    ctx.moveTo(v[0], v[1]);
    for (var i = 1; i < count; i++) ctx.lineTo(v[2 * i], v[2 * i + 1]);
    ctx.closePath();
    ctx.fill();
    ctx.globalAlpha = 1;
  };

  AW.rect = function (r, g, b, a, x, y, w, h) {
    if (a <= 0) return;
    ctx.globalAlpha = Math.min(1, a);
    ctx.fillStyle = rgb(r, g, b);
    ctx.fillRect(x, y, w, h);
    ctx.globalAlpha = 1;
  };

  function font(px, bold) {
    return (bold ? 'bold ' : '') + px + 'px "DejaVu Sans", "Arrowsong Fallback", sans-serif';
  }

  // The page loads only the part of DejaVu that the game's own texts use (kCoreText: the
  // ranges web/ship_fonts.mjs cuts it to). The rest of DejaVu, and kana, CJK and Hangul from the
  // fallback fonts, are cut at build time into slices that fonts/fallback.json lists with their
  // ranges. Nothing of them is fetched until a text needs it; then only the slices that text's
  // characters fall in. The frames drawn meanwhile show the browser's own font; the next frame
  // after the load shows ours.
  var kCoreText = /^[\u0000-\u00FF\u2000-\u206F\u20A0-\u20CF\u2100-\u214F]*$/;
  var fallbackFaces = null, fallbackAsked = {};
  function needFallback(text, bold) {
    if (kCoreText.test(text) || !document.fonts || typeof FontFace === 'undefined') return;
    var key = (bold ? 'b' : 'n') + text;
    if (fallbackAsked[key]) return;
    fallbackAsked[key] = true;
    if (!fallbackFaces) {
      fallbackFaces = fetch('fonts/fallback.json').then(function (r) { return r.json(); })
          .then(function (slices) {
            slices.forEach(function (s) {
              document.fonts.add(new FontFace(s.family || 'Arrowsong Fallback', 'url(fonts/' + s.file + ')',
                                              {unicodeRange: s.range, weight: s.weight || 'normal'}));
            });
          });
    }
    fallbackFaces.then(function () { return document.fonts.load(font(16, bold), text); })
        .catch(function (e) { devLog('fallback font: ' + e); });
  }

  // As the desktop: lines break between words, and a word wider than the box shrinks the type
  // until it fits rather than break in the middle.
  function fitWords(text, px, bold, width) {
    var words = text.split(/[ \n]/);
    for (var tries = 0; tries < 4 && px > 8; tries++) {
      ctx.font = font(px, bold);
      var widest = 0;
      for (var i = 0; i < words.length; i++)
        if (words[i]) widest = Math.max(widest, ctx.measureText(words[i]).width);
      if (widest <= width) return px;
      px = Math.max(8, Math.floor(px * width / widest));
    }
    return px;
  }

  function wrap(text, width) {
    var lines = [];
    text.split('\n').forEach(function (para) {
      var line = '';
      para.split(' ').forEach(function (word) {
        var tryLine = line ? line + ' ' + word : word;
        if (line && ctx.measureText(tryLine).width > width) {
          lines.push(line);
          line = word;
        } else {
          line = tryLine;
        }
      });
      lines.push(line);
    });
    return lines;
  }

  AW.text = function (text, px, bold, x, y, w, h, align, r, g, b, a) {
    needFallback(text, bold);
    px = fitWords(text, px, bold, w);
    // As the desktop: the type also shrinks until the lines fit the box's height.
    var lines, lineHeight;
    for (var tries = 0;; tries++) {
      ctx.font = font(px, bold);
      lines = wrap(text, w);
      lineHeight = Math.round(px * 1.17);
      var total = lines.length * lineHeight;
      if (total <= Math.ceil(h) || px <= 8 || tries >= 8) break;
      px = Math.max(8, Math.min(px - 1, Math.floor(px * Math.ceil(h) / total)));
    }
    var top = Math.round(y + (h - lines.length * lineHeight) / 2);
    ctx.globalAlpha = Math.min(1, a);
    ctx.fillStyle = rgb(r, g, b);
    ctx.textBaseline = 'top';
    ctx.textAlign = align === 0 ? 'left' : align === 2 ? 'right' : 'center';
    var ax = align === 0 ? x : align === 2 ? x + w : x + w / 2;
    for (var i = 0; i < lines.length; i++)
      ctx.fillText(lines[i], Math.round(ax), top + i * lineHeight + Math.round(px * 0.08));
    ctx.globalAlpha = 1;
  };

  // Two vertices (x, y, r, g, b, a) per point; each segment is one quad in its first colour.
  AW.trail = function (ptr, count) {
    var v = HEAPF32.subarray(ptr >> 2, (ptr >> 2) + count * 12);
    for (var i = 0; i + 1 < count; i++) {
      var o = i * 12, n = o + 12;
      ctx.globalAlpha = Math.max(0, Math.min(1, (v[o + 5] + v[n + 5]) / 2));
      ctx.fillStyle = rgb(Math.round(v[o + 2]), Math.round(v[o + 3]), Math.round(v[o + 4]));
      ctx.beginPath();
      ctx.moveTo(v[o], v[o + 1]);
      ctx.lineTo(v[o + 6], v[o + 7]);
      ctx.lineTo(v[n + 6], v[n + 7]);
      ctx.lineTo(v[n], v[n + 1]);
      ctx.closePath();
      ctx.fill();
    }
    ctx.globalAlpha = 1;
  };

  // Input. Every pointer (each finger, the mouse) presses, moves and releases on its own; keys
  // and pad buttons go by the names a player reads on them, and the game's bindings make lanes of
  // them.
  var kKeyNames = {ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
                   Escape: 'Escape', Space: 'Space', Enter: 'Return', NumpadEnter: 'Keypad Enter',
                   Tab: 'Tab', Backspace: 'Backspace', Backquote: '`', ShiftLeft: 'Left Shift',
                   ShiftRight: 'Right Shift', ControlLeft: 'Left Ctrl', ControlRight: 'Right Ctrl'};
  // Keys the browser would otherwise use to scroll the page.
  // Tab and Backspace move the game's focus and go back, not the page's.
  var kPageKeys = {ArrowLeft: 1, ArrowRight: 1, ArrowUp: 1, ArrowDown: 1, Space: 1, Tab: 1,
                   Backspace: 1};
  function keyName(code) {
    if (kKeyNames[code]) return kKeyNames[code];
    var m = /^(?:Key|Digit)([A-Z0-9])$/.exec(code) || /^(F[0-9]{1,2})$/.exec(code);
    return m ? m[1] : null;
  }
  // The standard gamepad layout's buttons by index; a pad without it reports "Joy N".
  var kPadNames = ['A', 'B', 'X', 'Y', 'Left Shoulder', 'Right Shoulder', null, null, 'Back', 'Start',
                   'Left Stick', 'Right Stick', 'DPad Up', 'DPad Down', 'DPad Left', 'DPad Right',
                   'Guide'];
  var padHeld = {};
  var held = {};

  // Stamps on the audio device's clock: performance.now in seconds, as event times are.
  function control(name, down, stampMs) {
    var stamp = stampMs >= 0 ? stampMs / 1000 : -1;
    withString(name, function (p) { Module._aw_control(p, down ? 1 : 0, stamp); });
  }

  function toCanvas(e) {
    var box = canvas.getBoundingClientRect();
    return {x: (e.clientX - box.left) * canvas.width / box.width,
            y: (e.clientY - box.top) * canvas.height / box.height};
  }
  function pointerId(e) { return e.pointerType === 'mouse' ? 0 : e.pointerId + 1; }

  function listen() {
    // A touch screen makes the prompts say "TAP" until the player's input says otherwise.
    Module._aw_touch_screen(navigator.maxTouchPoints > 0 ? 1 : 0);
    canvas.addEventListener('pointerdown', function (e) {
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
      var p = toCanvas(e);
      held[pointerId(e)] = true;
      Module._aw_pointer(1, p.x, p.y, pointerId(e), e.timeStamp / 1000);
      e.preventDefault();
    });
    var up = function (e) {
      if (!held[pointerId(e)]) return;
      delete held[pointerId(e)];
      var p = toCanvas(e);
      Module._aw_pointer(0, p.x, p.y, pointerId(e), e.timeStamp / 1000);
      e.preventDefault();
    };
    canvas.addEventListener('pointerup', up);
    canvas.addEventListener('pointercancel', up);
    canvas.addEventListener('pointermove', function (e) {
      var id = pointerId(e);
      if (id !== 0 && !held[id]) return;
      var p = toCanvas(e);
      Module._aw_pointer_move(p.x, p.y, id, held[id] ? 1 : 0);
    });
    canvas.addEventListener('wheel', function (e) {
      if (e.deltaY) Module._aw_scroll(e.deltaY < 0 ? 1 : -1);
      e.preventDefault();
    }, {passive: false});
    canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    var key = function (down) {
      return function (e) {
        var name = keyName(e.code);
        if (!name) return;
        if (kPageKeys[e.code]) e.preventDefault();
        if (!e.repeat) control(name, down, e.timeStamp);
      };
    };
    window.addEventListener('keydown', key(true));
    window.addEventListener('keyup', key(false));
    window.addEventListener('gamepadconnected', function (e) { pad(e.gamepad, true); });
    window.addEventListener('gamepaddisconnected', function (e) { pad(e.gamepad, false); });
    document.addEventListener('visibilitychange', function () {
      Module._aw_visibility(document.hidden ? 0 : 1);
      hearOnlyWhenShown();
      holdScreenAwake();
    });
    ['pointerdown', 'pointerup', 'touchend', 'keydown', 'click'].forEach(function (type) {
      window.addEventListener(type, unlockAudio, true);
    });
  }

  function pad(gamepad, connected) {
    withString(gamepad.id || 'Gamepad', function (p) {
      Module._aw_pad(gamepad.index, connected ? 1 : 0, gamepad.mapping === 'standard' ? 1 : 0, p);
    });
    if (!connected)
      Object.keys(padHeld).forEach(function (k) {
        if (k.indexOf(gamepad.index + ':') === 0) delete padHeld[k];
      });
  }

  // The Gamepad API has no button events: the pads are read once a frame.
  AW.pollGamepads = function () {
    if (!navigator.getGamepads) return;
    var pads = navigator.getGamepads();
    for (var i = 0; i < pads.length; i++) {
      var gp = pads[i];
      if (!gp || !gp.connected) continue;
      var standard = gp.mapping === 'standard';
      for (var j = 0; j < gp.buttons.length; j++) {
        var name = standard ? (kPadNames[j] ? 'Pad ' + kPadNames[j] : null) : 'Joy ' + j;
        if (!name) continue;
        var id = gp.index + ':' + j;
        var pressed = !!gp.buttons[j].pressed;
        if (pressed !== !!padHeld[id]) {
          padHeld[id] = pressed;
          control(name, pressed, gp.timestamp > 0 ? gp.timestamp : -1);
        }
      }
    }
  };

  // Web Audio: phones' browsers start a context suspended until the player's first gesture, so
  // the first tap anywhere resumes it (and where a browser would play at once, the page still
  // waits for that tap, so every browser starts the same way). The same context serves the whole
  // visit, so a sound can neither start twice nor be lost. Before that tap nothing is played, nor
  // asked of the mixer.
  //
  // Our mixer runs here, on the main thread, and an AudioWorklet (audio_worklet.js) plays its
  // output on the audio thread from blocks the game posts a few tens of milliseconds ahead: a
  // busy frame no longer starves the sound. The blocks are posted messages rather than a ring in
  // a SharedArrayBuffer: a shared buffer needs the page cross-origin isolated, which the first
  // visit (before the offline worker could add the headers) and any plain host would not be, and
  // the producer is the main thread either way, so a ring would save only a message a frame.
  // Where AudioWorklet is missing (an insecure origin, an old browser) a ScriptProcessor pulls
  // from the mixer instead.
  //
  // What is heard when: the worklet reports which mixer frame it played at which frame of the
  // context, and the context's output timestamp says which context time reaches the ear at which
  // moment of performance.now; the game's clock (web_audio_device.cpp) is built on the two.
  var audio = {context: null, processor: null, node: null, mode: 'none', lastPull: -1, frames: 1024,
               pulls: 0, unlockedAt: -1, gestured: false, peak: 0,
               // The worklet's last word: when it came, its anchor (a quantum that began with
               // sound) and its counters; the end of what was posted to it.
               reportAt: -1, report: null, anchor: null, sentEnd: -1, sentBlocks: 0,
               // The output timestamp, and whether this engine's leaves out the output latency.
               latencyMissing: null, stampAt: -1, stampOffset: null, clockSeen: null, songPlaying: false,
               songChanges: [],
               // The first gesture's event time, and when sound was first asked for after it (both
               // on performance.now's clock), for the tests to measure how soon sound starts.
               gestureAt: -1, firstPullAt: -1, latency: 0, latencyAt: -1};
  AW.audioOpen = function (rate, frames) {
    audio.frames = frames;
    var Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return;
    try {
      audio.context = new Ctx({sampleRate: rate, latencyHint: 'interactive'});
    } catch (e) {
      return;
    }
    if (!audio.gestured && audio.context.state === 'running') audio.context.suspend();
    var c = audio.context;
    if (c.audioWorklet && typeof AudioWorkletNode !== 'undefined') {
      audio.mode = 'loading';
      c.audioWorklet.addModule('audio_worklet.js').then(startWorklet, function (e) {
        devLog('audio worklet refused (' + e + '); a script processor plays instead');
        startScriptProcessor();
      });
    } else {
      startScriptProcessor();
    }
  };
  var kStaleReportSeconds = 0.03;
  function startWorklet() {
    var node = new AudioWorkletNode(audio.context, 'arrowsong-output',
                                    {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
    node.port.onmessage = function (e) {
      var m = e.data;
      if (m.type !== 'played') return;
      audio.reportAt = performance.now();
      audio.report = m;
      audio.lastPull = audio.reportAt;
      audio.pulls++;
      audio.peak = m.stats.peak;
      if (m.starvedAt) audio.starvedAt = m.starvedAt.slice();
      audio.anchor = m.mixerFrame >= 0 ? {contextFrame: m.contextFrame, mixerFrame: m.mixerFrame} : null;
      // Between frames the worklet's word is the moment to top its blocks up; words that waited
      // out a busy task behind newer ones say too little of what it holds now.
      var behind = audio.context.currentTime - m.contextFrame / audio.context.sampleRate;
      // Before the first tap nothing is asked of the mixer (a context that started by itself
      // stays silent until then).
      if (!audio.gestured) return;
      if (audio.firstPullAt < 0) audio.firstPullAt = performance.now();
      if (behind < kStaleReportSeconds && Module.calledRun && Module._aw_audio_fill) Module._aw_audio_fill();
    };
    node.connect(audio.context.destination);
    audio.node = node;
    audio.mode = 'worklet';
    tellSong();
  }
  function startScriptProcessor() {
    audio.mode = 'script';
    audio.processor = audio.context.createScriptProcessor(audio.frames, 0, 2);
    audio.processor.onaudioprocess = function (e) {
      var out = e.outputBuffer;
      var left = out.getChannelData(0), right = out.getChannelData(1);
      var ptr = audio.gestured && Module.calledRun ? Module._aw_audio_render(out.length, e.playbackTime) : 0;
      if (!ptr) {
        left.fill(0);
        right.fill(0);
        return;
      }
      var src = HEAPF32.subarray(ptr >> 2, (ptr >> 2) + 2 * out.length);
      var peak = 0;
      for (var i = 0; i < out.length; i++) {
        left[i] = src[2 * i];
        right[i] = src[2 * i + 1];
        peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
      }
      audio.peak = peak;
      audio.lastPull = performance.now();
      if (audio.gestured && audio.firstPullAt < 0) audio.firstPullAt = audio.lastPull;
      audio.pulls++;
    };
    audio.processor.connect(audio.context.destination);
  }
  // 0: no sound yet, 1: the worklet, 2: the script processor.
  AW.audioMode = function () { return audio.mode === 'worklet' ? 1 : audio.mode === 'script' ? 2 : 0; };
  // The mixer's frames [frame, frame + frames) to the worklet, copied out of the heap.
  AW.audioPush = function (ptr, frames, frame) {
    if (!audio.node) return;
    var samples = HEAPF32.slice(ptr >> 2, (ptr >> 2) + 2 * frames);
    audio.node.port.postMessage({type: 'block', frame: frame, samples: samples}, [samples.buffer]);
    audio.sentEnd = frame + frames;
    audio.sentBlocks++;
  };
  // The worklet drops what waits (the mixer went on silently while the context was stopped).
  AW.audioRestart = function () {
    if (audio.node) audio.node.port.postMessage({type: 'reset'});
    audio.anchor = null;
    audio.report = null;
    audio.sentEnd = -1;
  };
  function tellSong() {
    if (audio.node) audio.node.port.postMessage({type: 'song', playing: audio.songPlaying});
  }
  AW.audioSong = function (on) {
    // Each start and stop, with the worklet's counters as they stood.
    if (!!on !== audio.songPlaying)
      audio.songChanges.push({playing: !!on, at: performance.now(),
                              stats: audio.report ? Object.assign({}, audio.report.stats) : null});
    if (on) loading.awaitingSong = false;
    audio.songPlaying = !!on;
    tellSong();
  };

  // The context time whose frame reaches the ear at `nowMs` (performance.now). The output
  // timestamp pairs a context time with the moment its frame is heard; each new stamp moves a
  // smoothed offset between the two clocks a little, so the jitter of the audio callbacks stays
  // out of the song clock while the two clocks' slow drift apart is followed. Where an engine's
  // stamp is that of the frame being rendered (it runs level with currentTime), the output
  // latency is taken off by hand; that is decided once the context has played a while, as the
  // first stamps after a start say little. Without a timestamp: the worklet's last report,
  // carried on at the wall's pace, less both latencies.
  var kStampFollow = 0.05, kStampJump = 0.05;
  // The output's latency, read from the context once the sound has played a second, then at most
  // every two seconds. Firefox answers it under a lock its audio thread takes too while the
  // output starts: a page that read it on every clock query from the first tap on now and then
  // hung there for good, its main thread idle in the lock (no frame, no input, no test's script,
  // and every other page of the site in that process with it).
  // Its output timestamp is worked out from the same latency, so it too waits out that second.
  var kLatencyAfterStartMs = 1000, kLatencyEveryMs = 2000;
  function outputStarting() {
    return audio.firstPullAt < 0 || performance.now() - audio.firstPullAt < kLatencyAfterStartMs;
  }
  function outputLatency() {
    var c = audio.context, now = performance.now();
    if (!c || outputStarting()) return audio.latency;
    if (audio.latencyAt < 0 || now - audio.latencyAt >= kLatencyEveryMs) {
      audio.latency = c.outputLatency || 0;
      audio.latencyAt = now;
    }
    return audio.latency;
  }
  function earContextTime(nowMs) {
    var c = audio.context;
    var latency = outputLatency();
    var ts = c.getOutputTimestamp && !outputStarting() ? c.getOutputTimestamp() : null;
    if (ts && ts.performanceTime > 0 && ts.contextTime > 0) {
      if (ts.performanceTime !== audio.stampAt) {
        audio.stampAt = ts.performanceTime;
        var raw = ts.performanceTime / 1000 - ts.contextTime;
        if (audio.stampOffset === null || Math.abs(raw - audio.stampOffset) > kStampJump)
          audio.stampOffset = raw;
        else
          audio.stampOffset += kStampFollow * (raw - audio.stampOffset);
      }
      var t = nowMs / 1000 - audio.stampOffset;
      if (audio.latencyMissing === null && latency > 0 && c.currentTime > 1) {
        var lag = c.currentTime - t;
        audio.latencyMissing = lag < latency / 2;
        devLog('audio output: latency ' + Math.round(latency * 1000) + ' ms, base ' +
               Math.round((c.baseLatency || 0) * 1000) + ' ms, stamp lag ' +
               Math.round(lag * 1000) + ' ms' + (audio.latencyMissing ? ' (latency added)' : ''));
      }
      return audio.latencyMissing ? t - latency : t;
    }
    if (!audio.report) return -1;
    return audio.report.contextFrame / c.sampleRate + (nowMs - audio.reportAt) / 1000 - latency -
           (c.baseLatency || 0);
  }
  // The mixer frame heard at `nowMs`, or -1 before anything was played. Never past what was
  // posted; while the worklet starves, the last frame it played, less the output's delay.
  AW.audioHeardFrame = function (nowMs) {
    var c = audio.context;
    if (!c || !audio.report) return -1;
    var sr = c.sampleRate;
    var at = earContextTime(nowMs);
    var heard;
    if (audio.anchor && at >= 0) {
      heard = audio.anchor.mixerFrame + (at * sr - audio.anchor.contextFrame);
    } else {
      heard = audio.report.stats.lastFrame - outputLatency() * sr;
    }
    return Math.max(0, Math.min(heard, audio.sentEnd));
  };
  AW.audioLatencyFrames = function () {
    var c = audio.context;
    return c ? (outputLatency() + (c.baseLatency || 0)) * c.sampleRate : 0;
  };
  // A song's start is the page's busiest moment (its scene and pictures are made, its notes laid
  // out): from the moment its music is asked for until a little after it plays, the worklet is
  // kept a deeper queue, so that busy stretch cannot starve it. The game asks here each time it
  // posts.
  var kDeepQueueMs = 400, kDeepAfterStartMs = 1000;
  AW.audioDeepQueueFrames = function () {
    var c = audio.context;
    if (!c) return 0;
    var changes = audio.songChanges, last = changes[changes.length - 1];
    var starting = loading.open > 0 || loading.awaitingSong ||
                   (last && last.playing && performance.now() - last.at < kDeepAfterStartMs);
    return starting ? kDeepQueueMs / 1000 * c.sampleRate : 0;
  };
  AW.audioSongStarved = function () { return audio.report ? audio.report.stats.songStarvedQuanta : 0; };
  // How far the worklet has read, now: the mixer frame its next quantum starts at.
  AW.audioReadFrame = function (nowMs) {
    var r = audio.report;
    if (!r) return -1;
    var read = r.stats.lastFrame;
    if (audio.anchor) read += (nowMs - audio.reportAt) / 1000 * audio.context.sampleRate;
    return Math.min(read, audio.sentEnd);
  };

  function unlockAudio(e) {
    if (e && !e.isTrusted) return;
    if (!audio.gestured) audio.gestureAt = e ? e.timeStamp : performance.now();
    audio.gestured = true;
    if (screenMode.waiting) fullscreenOnGesture();
    if (!audio.context || audio.context.state === 'running') return;
    audio.context.resume().then(function () {
      if (audio.unlockedAt < 0) audio.unlockedAt = performance.now();
    });
  }
  // A hidden page is silent, menus too: the context sleeps until the page shows again (a song
  // is paused by the game itself as the page hides).
  function hearOnlyWhenShown() {
    var c = audio.context;
    if (!c) return;
    if (document.hidden) {
      if (c.state === 'running') c.suspend();
    } else if (audio.gestured && c.state === 'suspended') {
      c.resume();
    }
  }
  AW.audioTime = function () { return audio.context ? audio.context.currentTime : 0; };
  // Live while the context runs and plays on: the processor keeps pulling, or (the worklet)
  // the context's clock keeps moving, which a busy page does not stop, though its reports wait
  // behind the busy task. A stalled or suspended context falls back to silence.
  var kStallMs = 250;
  AW.audioLive = function () {
    var c = audio.context;
    if (!c || c.state !== 'running' || audio.lastPull < 0) return false;
    var now = performance.now();
    if (audio.mode !== 'worklet') return now - audio.lastPull < kStallMs;
    var seen = audio.clockSeen;
    if (!seen || c.currentTime !== seen.time) {
      audio.clockSeen = {time: c.currentTime, at: now};
      return true;
    }
    return now - seen.at < kStallMs;
  };


  // Fullscreen through the browser's Fullscreen API, which wants a player's gesture. A setting
  // tapped on the settings screen is applied within that gesture's grace; one stored on at an
  // earlier visit waits for the first tap. A refusal is told to the game once (the settings screen
  // says so and turns the setting off).
  var screenMode = {wanted: false, waiting: false, refused: false};
  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }
  function refuseFullscreen(why) {
    devLog('fullscreen refused: ' + (why || 'no reason given'));
    screenMode.wanted = false;
    screenMode.refused = true;
  }
  function requestFullscreen() {
    var el = document.documentElement;
    var request = el.requestFullscreen || el.webkitRequestFullscreen;
    if (!request) {
      refuseFullscreen('this browser has no Fullscreen API');
      return;
    }
    try {
      var p = request.call(el, {navigationUI: 'hide'});
      if (p && p.catch) p.catch(function (e) { refuseFullscreen(e && e.message); });
    } catch (e) {
      refuseFullscreen(e && e.message);
    }
  }
  function hasActivation() {
    var a = navigator.userActivation;
    return a ? a.isActive : audio.gestured;
  }
  function fullscreenOnGesture() {
    if (!hasActivation()) return;  // a touch's pointerdown grants none; its pointerup does
    screenMode.waiting = false;
    if (screenMode.wanted && !fullscreenElement()) requestFullscreen();
  }
  AW.isFullscreen = function () { return !!fullscreenElement(); };
  AW.setFullscreen = function (on) {
    screenMode.wanted = on;
    screenMode.waiting = false;
    if (!on) {
      var exit = document.exitFullscreen || document.webkitExitFullscreen;
      if (fullscreenElement() && exit) {
        var p = exit.call(document);
        if (p && p.catch) p.catch(function () {});
      }
      return;
    }
    if (fullscreenElement()) return;
    if (!hasActivation()) {
      screenMode.waiting = true;
      return;
    }
    requestFullscreen();
  };
  AW.takeFullscreenRefusal = function () {
    var refused = screenMode.refused;
    screenMode.refused = false;
    return refused ? 1 : 0;
  };

  // The frame-rate readout, as the desktop window draws it: the frames drawn over the last whole
  // second, yellow on a dark box in the game's top-left corner, over everything.
  var fps = {on: false, since: 0, frames: 0};
  function fpsBox() { return document.getElementById('fps'); }
  function placeFps(el) {
    var box = canvas ? canvas.getBoundingClientRect() : {left: 0, top: 0};
    var dpr = canvasRatio();
    var px = Math.max(12, (canvas ? canvas.height : 960) / 48) / dpr;
    el.style.left = (box.left + 4 / dpr) + 'px';
    el.style.top = (box.top + 4 / dpr) + 'px';
    el.style.fontSize = px + 'px';
  }
  AW.showFps = function (on) {
    fps.on = on;
    fps.since = performance.now();
    fps.frames = AW.framesDrawn;
    var el = fpsBox();
    if (!el) return;
    el.textContent = '-- FPS';
    el.style.display = on ? 'block' : 'none';
    if (on) placeFps(el);
  };
  function countFps() {
    if (!fps.on) return;
    var now = performance.now();
    if (now - fps.since < 1000) return;
    var el = fpsBox();
    if (el) {
      el.textContent = Math.round((AW.framesDrawn - fps.frames) * 1000 / (now - fps.since)) + ' FPS';
      placeFps(el);
    }
    fps.since = now;
    fps.frames = AW.framesDrawn;
  }

  // The screen stays on while a song plays: the game says when one starts and stops (paused,
  // ended or left). The browser drops the lock when the page hides; it is asked for again only
  // while a song still plays.
  var wake = {wanted: false, lock: null, asking: false, taken: 0, released: 0, refused: ''};
  AW.songPlaying = function (on) {
    wake.wanted = !!on;
    holdScreenAwake();
    AW.audioSong(on);
  };
  function holdScreenAwake() {
    if (!navigator.wakeLock) return;
    if (wake.wanted && !wake.lock && !wake.asking && document.visibilityState === 'visible') {
      wake.asking = true;
      navigator.wakeLock.request('screen').then(function (lock) {
        wake.asking = false;
        wake.lock = lock;
        wake.taken++;
        lock.addEventListener('release', function () {
          if (wake.lock === lock) wake.lock = null;
        });
        if (!wake.wanted) holdScreenAwake();
      }, function (e) {
        wake.asking = false;
        wake.refused = String(e && e.message || e);
        devLog('wake lock refused: ' + wake.refused);
      });
    } else if (!wake.wanted && wake.lock) {
      var lock = wake.lock;
      wake.lock = null;
      wake.released++;
      lock.release().catch(function () {});
    }
  }

  // The offline copy (sw.js): after one visit the page and every song played load without a
  // network. A newer build is fetched whole in the background while this one plays, and takes
  // over once no page of the old build is open (the next time the game is opened), so one visit
  // never mixes files of two builds.
  var offline = {registered: false, error: '', reg: null};
  function startOffline() {
    var sw = navigator.serviceWorker;
    if (!sw || !window.isSecureContext) return;
    sw.addEventListener('message', onDownloadProgress);
    sw.register('sw.js').then(function (reg) {
      offline.registered = true;
      offline.reg = reg;
    }, function (e) {
      offline.error = String(e && e.message || e);
      devLog('offline copy: ' + offline.error);
    });
  }
  // A question to the worker that controls the page; null when there is none or it does not
  // answer within `ms`.
  function askWorker(message, ms) {
    var sw = navigator.serviceWorker;
    if (!sw || !sw.controller) return Promise.resolve(null);
    return new Promise(function (resolve) {
      var answer = function (e) {
        if (!e.data || e.data.type !== message.type) return;
        sw.removeEventListener('message', answer);
        resolve(e.data);
      };
      sw.addEventListener('message', answer);
      if (ms) setTimeout(function () {
        sw.removeEventListener('message', answer);
        resolve(null);
      }, ms);
      sw.controller.postMessage(message);
    });
  }

  // A hit's haptic tick: a short vibration, where the browser can vibrate. A browser that
  // cannot has no such function; one that can may still say no (no gesture yet, or the phone's
  // own setting), which the game does not need to hear.
  AW.vibrations = 0;
  AW.canVibrate = function () { return typeof navigator.vibrate === 'function'; };
  AW.vibrate = function (ms) {
    if (!AW.canVibrate()) return;
    AW.vibrations++;
    try { navigator.vibrate(ms); } catch (e) {}
  };

  // Every built-in song kept by the offline copy, so that all of them play with no network: the
  // worker fetches each song it does not hold yet and tells how far it is; once it is done the
  // songs are read into their files, so this visit plays them offline too.
  var download = {done: 0, total: 0, running: false, error: ''};
  function onDownloadProgress(e) {
    var m = e.data;
    if (!m || m.type !== 'download-progress') return;
    download.done = m.done;
    download.total = m.total;
    if (!m.finished) return;
    download.error = m.error || '';
    readKeptSongs().finally(function () { download.running = false; });
  }
  AW.downloadSongs = function () {
    if (download.running) return;
    var sw = navigator.serviceWorker;
    var worker = sw && (sw.controller || (offline.reg && offline.reg.active));
    if (!worker) {
      download.error = 'this browser keeps no offline copy of the game';
      return;
    }
    download.running = true;
    download.error = '';
    worker.postMessage({type: 'download-songs'});
  };
  AW.downloadState = function (out) {
    HEAP32[out >> 2] = download.done;
    HEAP32[(out >> 2) + 1] = download.total || Object.keys(songNodes).length;
    HEAP32[(out >> 2) + 2] = download.running ? 1 : 0;
  };
  AW.downloadError = function () {
    if (!download.error) return 0;
    var n = lengthBytesUTF8(download.error) + 1;
    var p = _malloc(n);
    stringToUTF8(download.error, p, n);
    return p;
  };

  // Local storage: one item per store, written whole.
  AW.storeRead = function (key) {
    var v;
    try {
      v = window.localStorage.getItem(key);
    } catch (e) {
      return -1;
    }
    if (v === null) return 0;
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
  };
  AW.storeWrite = function (key, value) {
    try {
      window.localStorage.setItem(key, value);
      return 0;
    } catch (e) {
      return 1;
    }
  };
  AW.storeRemove = function (key) {
    try { window.localStorage.removeItem(key); } catch (e) {}
  };
  AW.noticesShown = 0;
  function notice(text) {
    AW.noticesShown++;
    var note = document.getElementById('notice');
    if (!note) return;
    note.textContent = text;
    note.style.display = 'block';
    setTimeout(function () { note.style.display = 'none'; }, 6000);
  }
  AW.storeRefused = function () {
    notice('This browser is not keeping your progress; it lasts until the page closes.');
  };

  // The songs' audio is listed in audio.json and appears as files that are fetched the first time
  // one is wanted. A song's music comes through loadClip: fetched without blocking (through the
  // offline worker, which keeps it), decoded in a worker, a loading box on screen meanwhile. A
  // game reader that opens such a file at once (the menus' own sounds) gets a synchronous request
  // instead; that request never reaches the offline worker, so the page hands what it fetched to
  // the worker to keep, and before the game starts reads the files it keeps back into theirs.
  var songNodes = {};
  function lazyFile(path) {
    var slash = path.lastIndexOf('/');
    var dir = path.substring(0, slash);
    FS.mkdirTree(dir);
    var node = FS.createFile(dir, path.substring(slash + 1), {}, true, false);
    var ops = Object.assign({}, node.stream_ops);
    ops.open = function () {
      if (node.awLoaded) return;
      var xhr = new XMLHttpRequest();
      xhr.open('GET', path.substring(1), false);
      xhr.overrideMimeType('text/plain; charset=x-user-defined');
      xhr.send(null);
      if (xhr.status !== 200 && xhr.status !== 0) throw new FS.ErrnoError(29 /* EIO */);
      var text = xhr.responseText;
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 255;
      fileFetched(node, path, bytes);
      keepSong(path.substring(1), bytes);
    };
    node.stream_ops = ops;
    songNodes[path.substring(1)] = node;
  }
  function fileFetched(node, path, bytes) {
    node.contents = bytes;
    node.usedBytes = bytes.length;
    node.awLoaded = true;
    AW.fetchedAudio.push(path);
  }

  // A song's file without blocking: from memory when it is here already, a player's kept track
  // from IndexedDB, else fetched (from the offline copy when it keeps it), its progress told to
  // the loading box.
  function songBytes(path, progress) {
    var rel = path.substring(1);
    var node = songNodes[rel];
    var kept = keptTrack(path);
    if (kept) return kept;
    if (!node || node.awLoaded) {
      try {
        return Promise.resolve(FS.readFile(path));
      } catch (e) {
        return Promise.reject(new Error(e && e.code === 'ENOENT' ? 'no such file' : String(e)));
      }
    }
    return fetch(rel).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      var total = Number(response.headers.get('Content-Length')) || 0;
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (b) { return new Uint8Array(b); });
      }
      var reader = response.body.getReader(), parts = [], got = 0;
      function pump() {
        return reader.read().then(function (r) {
          if (r.done) return;
          parts.push(r.value);
          got += r.value.length;
          if (total) progress(Math.min(1, got / total));
          return pump();
        });
      }
      return pump().then(function () {
        var bytes = new Uint8Array(got), at = 0;
        parts.forEach(function (p) { bytes.set(p, at); at += p.length; });
        return bytes;
      });
    }).then(function (bytes) {
      // Where the offline copy keeps it (it does as the page fetches), not kept in its file as
      // well: the clip the game makes of it is what plays, and the song's next play reads it
      // from the copy again.
      var copy = navigator.serviceWorker && navigator.serviceWorker.controller;
      if (keptSongs[rel]) AW.keptAudio.push(path);
      else if (copy) AW.fetchedAudio.push(path);
      else if (!node.awLoaded) fileFetched(node, path, bytes);
      return bytes;
    });
  }

  // The decoder's worker (clip_decoder.js, the game's own reader): started for a song and let go
  // once no song waits on it, so its memory goes with it.
  var decoder = {worker: null, jobs: {}, pending: 0, failed: false, decoded: 0};
  function decodeInWorker(id, bytes) {
    if (decoder.failed || typeof Worker === 'undefined') return null;
    if (!decoder.worker) {
      try {
        decoder.worker = new Worker('clip_decoder.js');
      } catch (e) {
        decoder.failed = true;
        return null;
      }
      decoder.worker.onmessage = function (e) {
        var job = decoder.jobs[e.data.id];
        if (!job) return;
        delete decoder.jobs[e.data.id];
        decoder.decoded++;
        job.resolve(e.data);
        if (--decoder.pending === 0) stopDecoder();
      };
      decoder.worker.onerror = function (e) {
        devLog('song decoder: ' + (e && e.message || e) + '; songs are decoded on the page');
        decoder.failed = true;
        var jobs = decoder.jobs;
        stopDecoder();
        Object.keys(jobs).forEach(function (k) { jobs[k].resolve(null); });
      };
    }
    return new Promise(function (resolve) {
      decoder.jobs[id] = {resolve: resolve};
      decoder.pending++;
      var copy = bytes.slice();
      decoder.worker.postMessage({id: id, bytes: copy.buffer}, [copy.buffer]);
    });
  }
  function stopDecoder() {
    if (decoder.worker) decoder.worker.terminate();
    decoder.worker = null;
    decoder.jobs = {};
    decoder.pending = 0;
  }
  // The samples into the game's clip, a slice a task, so no copy holds the page up.
  var kCopySlice = 1 << 20;
  function samplesIntoGame(id, decoded) {
    var ptr = Module._aw_clip_samples(id, decoded.channels, decoded.rate, decoded.samples.length);
    if (!ptr) return Promise.resolve();
    var at = 0, samples = decoded.samples;
    return new Promise(function (resolve) {
      (function slice() {
        var end = Math.min(samples.length, at + kCopySlice);
        HEAPF32.set(samples.subarray(at, end), (ptr >> 2) + at);
        at = end;
        if (at < samples.length) {
          setTimeout(slice, 0);
          return;
        }
        Module._aw_clip_done(id, decoded.truncated ? 1 : 0);
        resolve();
      })();
    });
  }
  AW.loadClip = function (id, path) {
    loading.startedAt = performance.now();
    var box = loadingShown(path);
    songBytes(path, function (share) { box.progress(share); }).then(function (bytes) {
      box.decoding();
      var job = decodeInWorker(id, bytes);
      return (job || Promise.resolve(null)).then(function (decoded) {
        if (decoded && decoded.ok) return samplesIntoGame(id, decoded);
        if (decoded) throw new Error(decoded.error);
        // No worker: the game decodes the bytes itself, at once.
        HEAPU8.set(bytes, Module._aw_clip_bytes(id, bytes.length));
        Module._aw_clip_decode_here(id);
      });
    }).catch(function (e) {
      var reason = String(e && e.message || e);
      box.failed(path.substring(path.lastIndexOf('/') + 1) + ': ' + reason);
      withString(reason, function (p) { Module._aw_clip_failed(id, p); });
    }).finally(function () {
      box.done();
      // The song starts a moment after its music is in; a scene left meanwhile never does.
      loading.awaitingSong = true;
      setTimeout(function () { loading.awaitingSong = false; }, 5000);
    });
  };

  // The loading box: the game's colours and type, low on the screen, with a bar that fills as
  // the song arrives. It shows only for a load that takes a moment, so a song already here does
  // not flash it.
  var loading = {open: 0, shown: 0, el: null, bar: null, label: null, awaitingSong: false,
                 hiddenAt: -1, failure: '', failedUntil: 0, startedAt: -1,
                 doneAt: -1};
  // The game's own words for a song that cannot start (the play screen says them too).
  var kLoadFailed = 'This song could not be loaded.';
  var kFailureShownMs = 6000;
  function loadingBox() {
    if (loading.el) return loading.el;
    var el = document.createElement('div');
    el.id = 'loading';
    el.setAttribute('role', 'status');
    el.style.cssText = 'display:none;position:fixed;left:50%;bottom:18%;transform:translateX(-50%);' +
        'min-width:180px;padding:12px 18px;border-radius:10px;background:rgba(20,11,38,0.92);' +
        'border:2px solid rgb(255,255,120);color:#fff;font:bold 16px "DejaVu Sans",sans-serif;' +
        'text-align:center;letter-spacing:1px;pointer-events:none';
    var label = document.createElement('div');
    var why = document.createElement('div');
    why.style.cssText = 'display:none;margin-top:6px;font-weight:normal;font-size:13px;letter-spacing:0;' +
        'color:rgb(255,180,180);word-break:break-word';
    var track = document.createElement('div');
    track.style.cssText = 'margin-top:8px;height:6px;border-radius:3px;background:rgba(255,255,255,0.2)';
    var bar = document.createElement('div');
    bar.style.cssText = 'height:100%;width:0;border-radius:3px;background:rgb(255,255,120)';
    track.appendChild(bar);
    el.appendChild(label);
    el.appendChild(why);
    el.appendChild(track);
    loading.why = why;
    loading.track = track;
    document.body.appendChild(el);
    loading.el = el;
    loading.bar = bar;
    loading.label = label;
    return el;
  }
  function loadingShown(path) {
    loading.open++;
    var done = false, share = 0, phase = 'LOADING SONG';
    function draw() {
      if (done || !loading.el || loading.el.style.display === 'none') return;
      if (performance.now() < loading.failedUntil) return;  // a failure stays said
      loading.label.textContent = phase;
      loading.bar.style.width = Math.round(share * 100) + '%';
    }
    var timer = setTimeout(function () {
      if (done) return;
      loadingBox().style.display = 'block';
      loading.shown++;
      draw();
    }, 150);
    return {
      progress: function (s) { share = s; draw(); },
      decoding: function () { share = 1; phase = 'GETTING READY'; draw(); },
      // The track could not be had: the box says so, with the file and why, for a few seconds,
      // however quickly the failure came.
      failed: function (reason) {
        loading.failure = reason;
        loading.failedUntil = performance.now() + kFailureShownMs;
        var el = loadingBox();
        if (el.style.display === 'none') loading.shown++;
        el.style.display = 'block';
        el.style.borderColor = 'rgb(255,110,110)';
        loading.label.textContent = kLoadFailed;
        loading.why.textContent = reason;
        loading.why.style.display = 'block';
        loading.track.style.display = 'none';
        setTimeout(hideLoading, kFailureShownMs);
      },
      done: function () {
        done = true;
        clearTimeout(timer);
        loading.doneAt = performance.now();
        loading.open--;
        hideLoading();
      },
    };
  }
  function hideLoading() {
    if (loading.open > 0 || !loading.el || loading.el.style.display === 'none') return;
    if (performance.now() < loading.failedUntil) return;
    loading.el.style.display = 'none';
    loading.el.style.borderColor = 'rgb(255,255,120)';
    loading.why.style.display = 'none';
    loading.track.style.display = '';
    loading.hiddenAt = performance.now();
  }
  function keepSong(rel, bytes) {
    // On the first visit the worker may be running before it controls the page.
    var sw = navigator.serviceWorker;
    var worker = sw && (sw.controller || (offline.reg && offline.reg.active));
    if (!worker) return;
    var copy = bytes.slice().buffer;
    worker.postMessage({type: 'keep-song', path: rel, bytes: copy}, [copy]);
  }
  // The songs the offline copy keeps. Those the game opens at once (the menus' sounds) are read
  // into their files, so they open without a network; a song's tracks are left in the copy and
  // read from it when the song is played, so keeping every song costs the page no memory.
  var keptSongs = {};
  function openedAtOnce(rel) { return rel.indexOf('assets/Songs/') !== 0; }
  function readKeptSongs() {
    if (!window.caches) return Promise.resolve();
    return askWorker({type: 'cached-songs'}, 2000).then(function (kept) {
      if (!kept) return;
      download.done = Math.max(download.done, kept.songs.length);
      kept.songs.forEach(function (rel) { keptSongs[rel] = true; });
      return caches.open('arrowsong-' + kept.build).then(function (cache) {
        return Promise.all(kept.songs.map(function (rel) {
          var node = songNodes[rel];
          if (!node || node.awLoaded || !openedAtOnce(rel)) return;
          return cache.match(rel).then(function (response) {
            return response ? response.arrayBuffer() : null;
          }).then(function (buffer) {
            if (!buffer || node.awLoaded) return;
            node.contents = new Uint8Array(buffer);
            node.usedBytes = buffer.byteLength;
            node.awLoaded = true;
            AW.keptAudio.push('/' + rel);
          });
        }));
      });
    }).catch(function (e) { devLog('kept songs: ' + e); });
  }
  AW.keptAudio = [];

  // A player's own songs: the songs folder is kept in the browser's IndexedDB (emscripten's
  // IDBFS), read back before the game starts. Where IndexedDB is refused the game has no songs
  // folder and says so on the free-play list.
  var kSongsDir = '/arrowsong/songs';
  AW.songsKept = false;
  // A kept song's tracks are not read back with the rest of the folder: each is a file holding
  // only its first bytes (what the game checks a track by) and telling its real size, and its
  // whole bytes are read from IndexedDB when the song is played. Beside each track IndexedDB
  // keeps those first bytes under a key of their own, with no timestamp, so the folder's own
  // listing (its timestamp index) never sees them.
  var kTrack = /\.(ogg|oga|wav|mp3)$/i;
  var kHeadBytes = 64;
  function headKey(path) { return path + '\u0000head'; }
  AW.tracksRead = 0;
  function keepTracksInStore() {
    var loadRemote = IDBFS.loadRemoteEntry, storeLocal = IDBFS.storeLocalEntry;
    var loadLocal = IDBFS.loadLocalEntry, storeRemote = IDBFS.storeRemoteEntry;
    var removeRemote = IDBFS.removeRemoteEntry;
    IDBFS.loadRemoteEntry = function (store, path, callback) {
      if (!kTrack.test(path)) return loadRemote(store, path, callback);
      var req = store.get(headKey(path));
      req.onsuccess = function () {
        if (req.result) return callback(null, {awTrack: req.result});
        // Kept before tracks had their heads: read once, and the head kept for next time.
        loadRemote(store, path, function (err, entry) {
          if (err || !entry || !entry.contents) return callback(err, entry);
          var head = headOf(entry);
          store.put(head, headKey(path));
          callback(null, {awTrack: head});
        });
      };
      req.onerror = function (e) { e.preventDefault(); loadRemote(store, path, callback); };
    };
    IDBFS.storeLocalEntry = function (path, entry, callback) {
      if (!entry || !entry.awTrack) return storeLocal(path, entry, callback);
      try {
        var t = entry.awTrack;
        FS.writeFile(path, t.head);
        FS.chmod(path, t.mode);
        FS.utime(path, t.stamp, t.stamp);
        trackFile(FS.lookupPath(path).node, t.size);
      } catch (e) {
        return callback(e);
      }
      callback(null);
    };
    // A track not read back is never written over its stored bytes (its timestamp is the
    // stored one, so the folder's writes leave it alone; this is the guard should it change).
    IDBFS.loadLocalEntry = function (path, callback) {
      var node;
      try { node = FS.lookupPath(path).node; } catch (e) {}
      if (node && node.awTrackSize !== undefined)
        return callback(new Error(path + ': a kept track that was not read back'));
      loadLocal(path, callback);
    };
    IDBFS.storeRemoteEntry = function (store, path, entry, callback) {
      if (kTrack.test(path) && entry && entry.contents) store.put(headOf(entry), headKey(path));
      storeRemote(store, path, entry, callback);
    };
    IDBFS.removeRemoteEntry = function (store, path, callback) {
      if (kTrack.test(path)) store.delete(headKey(path));
      removeRemote(store, path, callback);
    };
  }
  function headOf(entry) {
    return {head: entry.contents.slice(0, kHeadBytes), size: entry.contents.length,
            mode: entry.mode, stamp: entry.timestamp};
  }
  // A track's file in the folder: its size is the track's, its first bytes read as they are,
  // and a read past them fails (a reader that wants the whole track takes it through loadClip).
  function trackFile(node, size) {
    node.awTrackSize = size;
    node.node_ops = Object.assign({}, node.node_ops, {
      getattr: function (n) {
        var attr = MEMFS.node_ops.getattr(n);
        if (n.awTrackSize !== undefined) attr.size = n.awTrackSize;
        return attr;
      },
    });
    var read = node.stream_ops.read;
    node.stream_ops = Object.assign({}, node.stream_ops, {
      read: function (stream, buffer, offset, length, position) {
        if (node.awTrackSize !== undefined && position >= node.usedBytes &&
            position < node.awTrackSize)
          throw new FS.ErrnoError(29 /* EIO */);
        return read(stream, buffer, offset, length, position);
      },
    });
  }
  // A kept track's whole bytes, from IndexedDB; null for a file that is no kept track.
  function keptTrack(path) {
    var node;
    try { node = FS.lookupPath(path).node; } catch (e) { return null; }
    if (!node || node.awTrackSize === undefined) return null;
    return new Promise(function (resolve, reject) {
      IDBFS.getDB(kSongsDir, function (err, db) {
        if (err) return reject(new Error(String(err)));
        try {
          var req = db.transaction([IDBFS.DB_STORE_NAME], 'readonly')
                        .objectStore(IDBFS.DB_STORE_NAME).get(path);
          req.onsuccess = function () {
            var entry = req.result;
            if (!entry || !entry.contents) return reject(new Error('cannot be opened'));
            AW.tracksRead++;
            resolve(entry.contents);
          };
          req.onerror = function (e) {
            e.preventDefault();
            reject(new Error('cannot be opened: ' + (req.error && req.error.message || 'read error')));
          };
        } catch (e) {
          reject(e);
        }
      });
    });
  }
  // Once the folder is written back, the tracks the player just added leave memory as well.
  function dropKeptTracks(dir) {
    FS.readdir(dir).forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = dir + '/' + name, node = FS.lookupPath(path).node;
      if (FS.isDir(node.mode)) return dropKeptTracks(path);
      if (!kTrack.test(name) || node.awTrackSize !== undefined) return;
      var size = node.usedBytes;
      node.contents = MEMFS.getFileDataAsTypedArray(node).slice(0, kHeadBytes);
      node.usedBytes = node.contents.length;
      trackFile(node, size);
    });
  }
  function mountSongs() {
    if (typeof IDBFS === 'undefined' || !window.indexedDB) return;
    try {
      FS.mkdirTree(kSongsDir);
      FS.mount(IDBFS, {}, kSongsDir);
    } catch (e) {
      devLog('songs folder: ' + e);
      return;
    }
    keepTracksInStore();
    addRunDependency('songs');
    FS.syncfs(true, function (error) {
      if (error) devLog('songs folder not read back: ' + error);
      else AW.songsKept = true;
      removeRunDependency('songs');
    });
  }
  AW.songsFolderKept = function () { return AW.songsKept ? 1 : 0; };

  // The picker: the files a player chooses (a chart and its music, or a song's whole folder) are
  // copied into a folder of their own, the game imports them into the songs folder, and the
  // songs folder is written back to IndexedDB.
  var picks = 0;
  AW.pickSongFiles = function () {
    var input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.accept = '.json,.sm,.ssc,.osu,.osz,.ogg,.wav,.mp3,.png';
    input.style.display = 'none';
    input.addEventListener('change', function () {
      var files = Array.prototype.slice.call(input.files || []);
      input.remove();
      if (files.length) importPicked(files);
    });
    document.body.appendChild(input);
    input.click();
  };
  function importPicked(files) {
    var dir = '/tmp/picked-' + (++picks);
    FS.mkdirTree(dir);
    Promise.all(files.map(function (f) {
      return f.arrayBuffer().then(function (bytes) {
        // Only the file's own name: nothing a page is handed may point elsewhere.
        var name = f.name.replace(/[\/\\]/g, '_').replace(/^\.+/, '_') || 'file';
        FS.writeFile(dir + '/' + name, new Uint8Array(bytes));
      });
    })).then(function () {
      withString(dir, function (p) { Module._aw_import_picked(p); });
      AW.songsWrites++;
      FS.syncfs(false, function (error) {
        AW.songsWrites--;
        if (error) {
          devLog('songs folder not kept: ' + error);
          notice('This browser did not keep the song; it lasts until the page closes.');
          return;
        }
        try {
          if (AW.songsWrites === 0) dropKeptTracks(kSongsDir);
        } catch (e) {
          devLog('songs folder: ' + e);
        }
      });
    }, function (e) {
      devLog('picked files not read: ' + e);
    });
  }
  AW.songsWrites = 0;

  Module.preRun = Module.preRun || [];
  Module.preRun.push(mountSongs);
  Module.preRun.push(function () {
    addRunDependency('audio-list');
    fetch('audio.json').then(function (r) { return r.json(); }).then(function (list) {
      list.forEach(lazyFile);
      return readKeptSongs();
    }).catch(function (e) {
      devLog('audio list: ' + e);
    }).finally(function () { removeRunDependency('audio-list'); });
    // Text is measured as it is drawn: the first frame waits for the game's own font.
    if (document.fonts && document.fonts.load) {
      addRunDependency('fonts');
      Promise.all([document.fonts.load('16px "DejaVu Sans"'),
                   document.fonts.load('bold 16px "DejaVu Sans"')])
          .catch(function () {})
          .finally(function () { removeRunDependency('fonts'); });
    }
  });

  // The test hook: the same JSON report as the desktop's --report, and what a test needs to
  // press controls by real touch events.
  function answer(fn) {
    return function (arg) {
      var p = arg === undefined ? fn() : withString(arg, fn);
      return JSON.parse(UTF8ToString(p) || 'null');
    };
  }
  function withString(s, fn) {
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    try { return fn(p); } finally { _free(p); }
  }
  window.arrowsong = {
    ready: function () { return AW.framesDrawn > 0; },
    framesDrawn: function () { return AW.framesDrawn; },
    report: answer(function () { return Module._aw_report(); }),
    lanes: answer(function () { return Module._aw_lanes(); }),
    song: answer(function () { return Module._aw_song(); }),
    prefs: answer(function () { return Module._aw_prefs(); }),
    scene: function () { return UTF8ToString(Module._aw_scene()); },
    // The game's log, with the page's own lines: [{level, text}], oldest first.
    log: function () {
      flushLog();
      return JSON.parse(UTF8ToString(Module._aw_log()));
    },
    // What a text on screen says, by object path, or null when there is none.
    text: function (path) {
      return JSON.parse(UTF8ToString(withString(path, function (q) { return Module._aw_text_of(q); })));
    },
    // A control's centre in CSS pixels of the page, or null.
    control: function (path) {
      var p = withString(path, function (q) { return Module._aw_control_point(q); });
      var at = JSON.parse(UTF8ToString(p));
      if (!at) return null;
      var box = canvas.getBoundingClientRect();
      return {x: box.left + at.x * box.width / canvas.width,
              y: box.top + at.y * box.height / canvas.height};
    },
    // What a finger at this page point would press, by object path.
    target: function (x, y) {
      var box = canvas.getBoundingClientRect();
      return UTF8ToString(Module._aw_target((x - box.left) * canvas.width / box.width,
                                            (y - box.top) * canvas.height / box.height));
    },
    lanePoints: function () {
      var box = canvas.getBoundingClientRect();
      return window.arrowsong.lanes().map(function (l) {
        return {due: l.due, next: l.next, until: l.until, frameUntil: l.frameUntil, seen: l.seen,
                x: box.left + l.x * box.width / canvas.width,
                y: box.top + l.y * box.height / canvas.height};
      });
    },
    // The sound: its context, how it plays (worklet or script), and the worklet's counters of
    // what it played and what it had to fill with silence.
    audio: function () {
      var c = audio.context;
      return {state: c ? c.state : 'none', mode: audio.mode, pulls: audio.pulls, peak: audio.peak,
              live: AW.audioLive(), unlockedAt: audio.unlockedAt,
              gestureAt: audio.gestureAt, firstPullAt: audio.firstPullAt,
              sampleRate: c ? c.sampleRate : 0, outputLatency: outputLatency(),
              baseLatency: c ? c.baseLatency || 0 : 0, latencyMissing: audio.latencyMissing,
              sentEnd: audio.sentEnd, sentBlocks: audio.sentBlocks,
              songChanges: audio.songChanges.slice(),
              stats: audio.report ? Object.assign({}, audio.report.stats) : null};
    },
    // What the worklet last said: the context frame a quantum began at and the mixer frame it
    // played there (-1 when it began in silence), with the moment it was told (performance.now),
    // and the output timestamp as the context gives it now. A test works out from these, on its
    // own, what is heard when.
    audioAnchor: function () {
      var c = audio.context;
      var r = audio.report;
      var ts = c && c.getOutputTimestamp ? c.getOutputTimestamp() : null;
      return {now: performance.now(), reportAt: audio.reportAt,
              contextFrame: r ? r.contextFrame : -1, mixerFrame: r ? r.mixerFrame : -1,
              currentTime: c ? c.currentTime : 0, sampleRate: c ? c.sampleRate : 0,
              stamp: ts ? {contextTime: ts.contextTime, performanceTime: ts.performanceTime} : null,
              outputLatency: outputLatency(), latencyMissing: !!audio.latencyMissing,
              // performance.now of the moments the worklet last ran dry (as rendered, not heard).
              starvedAtMs: (audio.starvedAt || []).map(function (f) {
                return (f / (c ? c.sampleRate : 1) + (audio.stampOffset || 0)) * 1000;
              })};
    },
    fetchedAudio: function () { return AW.fetchedAudio.slice(); },
    // The loading box: open now, how often it was shown, what it says; songs decoded in the
    // decoder's worker.
    loading: function () {
      return {open: loading.open, shown: loading.shown,
              visible: !!loading.el && loading.el.style.display !== 'none', hiddenAt: loading.hiddenAt,
              text: loading.label ? loading.label.textContent : '', decodedInWorker: decoder.decoded,
              failure: loading.failure, tracksRead: AW.tracksRead, startedAt: loading.startedAt,
              doneAt: loading.doneAt};
    },
    // "Download all songs" in settings: {done, total, running, error}.
    download: function () {
      return {done: download.done, total: download.total, running: download.running,
              error: download.error};
    },
    vibrations: function () { return AW.vibrations; },
    // The songs' audio read back from the offline copy as the page started.
    keptAudio: function () { return AW.keptAudio.slice(); },
    notices: function () {
      var note = document.getElementById('notice');
      return {shown: AW.noticesShown, text: note ? note.textContent : ''};
    },
    wakeLock: function () {
      return {supported: !!navigator.wakeLock, held: !!wake.lock && !wake.lock.released,
              wanted: wake.wanted, taken: wake.taken, released: wake.released, refused: wake.refused};
    },
    offline: function () {
      var sw = navigator.serviceWorker;
      return {registered: offline.registered, controlled: !!(sw && sw.controller),
              error: offline.error};
    },
    // The songs' audio the offline copy holds: {build, songs: [path]}.
    cachedSongs: function () { return askWorker({type: 'cached-songs'}); },
    canvasSize: function () { return {width: canvas.width, height: canvas.height}; },
    // The render scale: the setting (0: AUTO), the share of the device's pixels drawn (exact, and
    // as the settings row shows it), canvas pixels to the CSS pixel, AUTO's changes ({at, from,
    // to, workMs, why}) and the work of the slow frames it goes by.
    renderScale: function () {
      return {setting: scale.setting, share: shareWanted(window.devicePixelRatio || 1),
              percent: AW.renderScalePercent(), ratio: canvasRatio(),
              devicePixelRatio: window.devicePixelRatio || 1, changes: scale.changes.slice(),
              workMs: scale.frames.length ? slowWork() : null};
    },
    // The frames' timing ({at, interval, callbackMs, workMs, width}) since the last call, which
    // started the record (frameTimes(false) takes the last ones and stops it).
    frameTimes: function (more) {
      var taken = frame.log || [];
      frame.log = more === false ? null : [];
      return taken;
    },
    // Starts a story week's song at a difficulty, with the autoplay bot playing it when asked.
    startStorySong: function (week, diff, autoplay) {
      Module._aw_start_story_song(week, diff, autoplay ? 1 : 0);
    },
    // Whether the songs folder is kept, and whether a write of it is still under way.
    songsFolder: function () { return {kept: AW.songsKept, writing: AW.songsWrites}; },
    // What the page holds for songs' audio: the game's heap, the bytes of built-in songs' files
    // in memory and of the songs folder's tracks (a kept track holds only its first bytes).
    memory: function () {
      var builtIn = 0, tracks = 0;
      Object.keys(songNodes).forEach(function (k) { builtIn += songNodes[k].usedBytes || 0; });
      (function walk(dir) {
        var names;
        try { names = FS.readdir(dir); } catch (e) { return; }
        names.forEach(function (name) {
          if (name === '.' || name === '..') return;
          var node = FS.lookupPath(dir + '/' + name).node;
          if (FS.isDir(node.mode)) walk(dir + '/' + name);
          else if (kTrack.test(name)) tracks += node.usedBytes || 0;
        });
      })(kSongsDir);
      return {heapBytes: HEAPU8.length, builtInFileBytes: builtIn, songsFolderTrackBytes: tracks};
    }
  };
  return AW;
})();
