// What the browser tests share: the paths they read from the environment, Chromium started
// before a file's tests (with a static server of the page or of recordings) and closed after,
// pages whose problems are collected, waits for states (never for a fixed time), the canvas's
// pixels, the desktop program's recorded frames to compare with, and a <video> element's frames.
//
// Environment: CORVANDEL_NATIVE (the desktop program, default build/release/corvandel),
// CHROMIUM (default /usr/bin/chromium), CORVANDEL_WEB_SHOTS (where the screenshots go, default
// build/web/shots); the files that test a page name the variable of their page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// A path from the environment variable `name`, else `fallback`, relative to the repository.
export const fromEnv = (name, fallback) => path.resolve(ROOT, process.env[name] || fallback);
export const NATIVE = fromEnv('CORVANDEL_NATIVE', 'build/release/corvandel');
export const SHOTS = fromEnv('CORVANDEL_WEB_SHOTS', 'build/web/shots');
export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

export const WIDTH = 320;
export const HEIGHT = 200;
export const FRAME_BYTES = WIDTH * HEIGHT * 3;
export const SCALE_X = 5;  // an export's pixels are 5x6 of the screen's
export const SCALE_Y = 6;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.mp4': 'video/mp4',
  '.webm': 'video/webm',
};

// A static file server on the loopback address, as any static host serves a folder: byte
// ranges (as a web host serves video for seeking), and addresses of megabytes, as a browser
// sends them (Node's own limit is 16 KB).
export function serve(dir) {
  const server = http.createServer({ maxHeaderSize: 4 << 20 }, (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const size = fs.statSync(file).size;
    const type = TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
    const range = /bytes=(\d*)-(\d*)/.exec(request.headers.range || '');
    if (!range) {
      response.writeHead(200, { 'Content-Type': type, 'Content-Length': size,
                                'Accept-Ranges': 'bytes' });
      fs.createReadStream(file).pipe(response);
      return;
    }
    const start = range[1] ? Number(range[1]) : 0;
    const end = range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
    response.writeHead(206, { 'Content-Type': type, 'Content-Length': end - start + 1,
                              'Content-Range': `bytes ${start}-${end}/${size}`,
                              'Accept-Ranges': 'bytes' });
    fs.createReadStream(file, { start, end }).pipe(response);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Starts Chromium before the file's tests (after the hooks registered before this call) and
// closes it after them; with `site` (a folder, or a function giving it when the tests start),
// serves that folder too. Returns the object that then holds `browser` and `base` (the
// server's address, ending in '/').
export function useBrowser({ site = null } = {}) {
  const held = { browser: null, base: null, server: null };
  before(async () => {
    if (site) {
      held.server = await serve(typeof site === 'function' ? site() : site);
      held.base = `http://127.0.0.1:${held.server.address().port}/`;
    }
    held.browser = await chromium.launch({ executablePath: CHROMIUM });
  });
  after(async () => {
    if (held.browser) await held.browser.close();
    if (held.server) held.server.close();
  });
  return held;
}

// Opens `url` in a new page whose console lines go to `log` and whose console errors, uncaught
// exceptions and failed requests go to `problems`. `init` runs in the page before its scripts;
// with `ownPrefix`, a request for anything but addresses starting with it, inline data or a
// Blob URL is a problem too.
export async function openPage(browser, url, { viewport = { width: 1000, height: 600 },
                                               init = null, ownPrefix = null } = {}) {
  const page = await browser.newPage({ viewport });
  if (init) await page.addInitScript(init);
  const problems = [];
  const log = [];
  page.on('console', message => {
    log.push(message.text());
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', error => problems.push(`page error: ${error.message}`));
  if (ownPrefix) {
    page.on('request', request => {
      const address = request.url();
      if (!address.startsWith(ownPrefix) && !/^(data|blob):/.test(address)) {
        problems.push(`request: ${address}`);
      }
    });
  }
  page.on('requestfailed', request => problems.push(`request failed: ${request.url()}`));
  await page.goto(url);
  return { page, problems, log };
}

export const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Watches for `ms` milliseconds, for the checks that something does not happen meanwhile.
export const watch = sleep;

// Polls `condition` (an async function) until it gives a truthy value, which it returns; fails
// with `what` when `timeout` milliseconds pass first.
export async function waitFor(what, condition, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() >= deadline) throw new Error(`waited ${timeout} ms in vain: ${what}`);
    await sleep(100);
  }
}

// Waits until the page's show is in `state` ('ready', 'running', 'ended', ...).
export const waitForState = (page, state, timeout = 5000) =>
  page.waitForFunction(value => CorvandelPage.state() === value, state, { timeout });

// Waits until the page's program has loaded (its exports are there).
export const waitForProgram = page =>
  page.waitForFunction(() => typeof Module._web_audio_pull === 'function', null,
                       { timeout: 30000 });

// The report the show prints on the console at its end.
export const reportPrinted = log =>
  waitFor('the report is printed', () => log.some(line => line.startsWith('Trous de son')), 5000);

// The canvas's pixels as RGB bytes (what the page shows, before the browser scales it).
export async function canvasRgb(page) {
  const b64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4) {
      text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    }
    return btoa(text);
  });
  return Buffer.from(b64, 'base64');
}

// Waits until two grabs of the canvas in a row are the same (a pause shows the frame drawn as
// it came, then stands); returns that picture.
export async function settledCanvas(page) {
  let last = await canvasRgb(page);
  return waitFor('the picture settles', async () => {
    const next = await canvasRgb(page);
    const same = next.equals(last);
    last = next;
    return same && next;
  });
}

// Counts the pixels that are reddish (the opening's ring is drawn in the reds) within
// `from`..`to` pixels of the screen's centre, and all lit pixels.
export function redRing(rgb, from, to) {
  let red = 0;
  let lit = 0;
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const i = 3 * (y * WIDTH + x);
      const [r, g, b] = [rgb[i], rgb[i + 1], rgb[i + 2]];
      if (r + g + b === 0) continue;
      lit++;
      const d = Math.hypot(x - 160, y - 100);
      if (d >= from && d <= to && r >= 60 && r > g && r > b) red++;
    }
  }
  return { red, lit };
}

// The bytes in which two pictures differ.
export const differingBytes = (a, b) => a.reduce((count, v, i) => count + (v !== b[i] ? 1 : 0), 0);

// The credits' last line is the build date (rows 186 to 193), each build's own.
export const DATE_ROWS = [186 * WIDTH * 3, 194 * WIDTH * 3];

// `expected` with the date line's rows taken from `shown`.
export function withShownDate(expected, shown) {
  const copy = Buffer.from(expected);
  shown.copy(copy, DATE_ROWS[0], DATE_ROWS[0], DATE_ROWS[1]);
  return copy;
}

// The desktop program's recording (/REC /FAST) of `playlist` (scene numbers), each of `frames`
// with its neighbours decoded by ffmpeg: a function from a frame number to its RGB picture. The
// chosen frames tell their neighbours apart both ways, so a page one frame early or late fails.
export function recordedFrames(playlist, frames) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'corvandel-web-'));
  try {
    fs.writeFileSync(path.join(work, 'play.txt'), playlist.join('\n') + '\n');
    execFileSync(NATIVE, ['/REC', 'show.avi', '/FAST', '/PLAY', 'play.txt'], {
      cwd: work,
      stdio: 'ignore',
    });
    const wanted = [...new Set(frames.flatMap(n => [n - 1, n, n + 1]))];
    const select = wanted.map(n => `eq(n\\,${n})`).join('+');
    const raw = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', path.join(work, 'show.avi'),
      '-vf', `select='${select}'`, '-vsync', '0', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
      { maxBuffer: 64 << 20 });
    assert.equal(raw.length, wanted.length * FRAME_BYTES);
    const native = n => {
      const i = wanted.indexOf(n);
      return raw.subarray(i * FRAME_BYTES, (i + 1) * FRAME_BYTES);
    };
    assert.ok(frames.some(n => !native(n).equals(native(n - 1))));
    assert.ok(frames.some(n => !native(n).equals(native(n + 1))));
    return native;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// Opens the page with `open(query, viewport)` in fixed time on `playlist` (scene numbers), up
// to `frames` (ascending), and waits for its end: what `open` gave, with `shown`, the frame
// number -> the RGB picture it showed, having checked that it showed those frames.
export async function runFixedTime(open, playlist, frames, timeout = 120000, more = '') {
  const opened = await open(`?play=${playlist.join(',')}&frames=${frames.join(',')}${more}`,
                            { width: 640, height: 480 });
  await waitForState(opened.page, 'ended', timeout);
  const shown = await opened.page.evaluate(() => CorvandelPage.shownFrames);
  assert.deepEqual(Object.keys(shown).map(Number), frames);
  return { ...opened, shown: n => Buffer.from(shown[n], 'base64') };
}

// PSNR of two RGB pictures of the same size.
export function psnr(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += (a[i] - b[i]) ** 2;
  const mse = sum / a.length;
  return mse === 0 ? 99 : 10 * Math.log10(255 * 255 / mse);
}

// A scratch folder for the recordings of a file's tests, with a page to play them in: the
// desktop program records, in it, `avi` and each of `exports` with `options`. Returns the
// folder and whether this program exports at all (a build without the export gives status 1 and
// a line matching `missing` on standard error).
export function recordWithExports({ name, playlist, options, avi, exports, missing }) {
  assert.ok(fs.existsSync(NATIVE), `the desktop program ${NATIVE}`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), `corvandel-${name}-`));
  fs.writeFileSync(path.join(work, 'list.txt'), playlist);
  fs.writeFileSync(path.join(work, 'index.html'), `<!doctype html><title>${name}</title>`);
  const record = args => execFileSync(NATIVE, [...args, ...options, '/PLAY', 'list.txt'],
                                      { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
  record(['/REC', avi]);
  let exporting = true;
  try {
    for (const file of exports) record(['/REC', file]);
  } catch (error) {
    exporting = false;
    assert.equal(error.status, 1);
    assert.match(String(error.stderr), missing);
  }
  return { work, exporting };
}

// Frame `n` of the AVI `file` in `work`, 320x200 RGB.
export function aviFrame(work, file, n) {
  const frame = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${n})`,
    '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
  { cwd: work, maxBuffer: 1 << 24 });
  assert.equal(frame.length, FRAME_BYTES);
  return frame;
}

// Puts a muted <video> of `src` on the page and waits for its metadata: its size and duration.
export function loadVideo(page, src) {
  return page.evaluate(async address => {
    const video = document.createElement('video');
    video.muted = true;  // a page may start muted video without a click
    video.id = 'video';
    document.body.append(video);
    video.src = address;
    await new Promise((resolve, reject) => {
      video.onloadedmetadata = resolve;
      video.onerror = () => reject(new Error(`media error ${video.error.code}`));
    });
    return { width: video.videoWidth, height: video.videoHeight, duration: video.duration };
  }, src);
}

// The video's picture at `seconds`: sought, drawn at full size, and the centre of every 5x6
// block taken, which is one pixel of the recorded screen (320x200 RGB).
export async function videoFrameAt(page, seconds) {
  const b64 = await page.evaluate(async ({ at, w, h, sx, sy }) => {
    const video = document.getElementById('video');
    video.currentTime = at;
    await new Promise(resolve => { video.onseeked = resolve; });
    // The seeked frame reaches the compositor; a paused element may not call back.
    await new Promise(resolve => {
      video.requestVideoFrameCallback(resolve);
      setTimeout(resolve, 1000);
    });
    const canvas = document.createElement('canvas');
    canvas.width = w * sx;
    canvas.height = h * sy;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = 4 * ((y * sy + (sy >> 1)) * canvas.width + x * sx + (sx >> 1));
        text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
      }
    }
    return btoa(text);
  }, { at: seconds, w: WIDTH, h: HEIGHT, sx: SCALE_X, sy: SCALE_Y });
  return Buffer.from(b64, 'base64');
}
