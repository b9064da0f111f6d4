// The share-ready recordings in Debian's Chromium (headless), driven by playwright-core: the
// desktop program records four seconds of the stained-glass window to MP4 and to WebM, and a
// <video> element plays each file from a local server: its metadata loads, its time advances,
// and the frame shown at a chosen time, drawn to a canvas, is lit and matches the AVI's frame.
//
// Environment: CORVANDEL_NATIVE (the desktop program, default build/release/corvandel, built
// with FFmpeg's libraries), CHROMIUM (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const NATIVE = path.resolve(ROOT, process.env.CORVANDEL_NATIVE || 'build/release/corvandel');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

const WIDTH = 320;
const HEIGHT = 200;
const SCALE_X = 5;
const SCALE_Y = 6;
const CHOSEN_FRAME = 150;  // of 280: the window with its bands of light
const FORMATS = [
  { file: 'v.mp4', type: 'video/mp4; codecs="avc1.640033, mp4a.40.2"' },
  { file: 'v.webm', type: 'video/webm; codecs="vp9, opus"' },
];

// A static file server with byte ranges, as a web host serves video for seeking.
function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const size = fs.statSync(file).size;
    const type = file.endsWith('.html') ? 'text/html' : file.endsWith('.mp4') ? 'video/mp4'
                                                                              : 'video/webm';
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

let work;
let server;
let base;
let browser;
let reference;  // the AVI's chosen frame, 320x200 RGB

const record = args => execFileSync(NATIVE, args, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });

let exporting = true;
before(async () => {
  assert.ok(fs.existsSync(NATIVE), `the desktop program ${NATIVE}`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'corvandel-video-'));
  fs.writeFileSync(path.join(work, 'window.txt'), '6\n');
  fs.writeFileSync(path.join(work, 'index.html'), '<!doctype html><title>video</title>');
  const options = ['/FAST', '/TIME', '4', '/FADE', '0', '/PLAY', 'window.txt'];
  record(['/REC', 'v.avi', ...options]);
  try {
    for (const { file } of FORMATS) record(['/REC', file, ...options]);
  } catch (error) {
    exporting = false;  // a build without FFmpeg's libraries: it says so and ends with 1
    assert.equal(error.status, 1);
    assert.match(String(error.stderr), /FFmpeg/);
  }
  reference = execFileSync('ffmpeg', ['-v', 'error', '-i', 'v.avi', '-vf',
    `select=eq(n\\,${CHOSEN_FRAME})`, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24',
    '-'], { cwd: work, maxBuffer: 1 << 24 });
  assert.equal(reference.length, WIDTH * HEIGHT * 3);
  server = await serve(work);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: CHROMIUM });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// PSNR of two RGB pictures of the same size.
function psnr(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += (a[i] - b[i]) ** 2;
  const mse = sum / a.length;
  return mse === 0 ? 99 : 10 * Math.log10(255 * 255 / mse);
}

describe('the recordings in the browser', () => {
  for (const { file, type } of FORMATS) {
    test(`${file} plays in a <video> element and shows the recorded frame`, { timeout: 120000 },
         async t => {
      if (!exporting) {
        t.skip('the program was built without FFmpeg');
        return;
      }
      const page = await browser.newPage();
      const problems = [];
      page.on('pageerror', error => problems.push(`page error: ${error.message}`));
      await page.goto(base);
      assert.notEqual(await page.evaluate(t => document.createElement('video').canPlayType(t),
                                          type), '', `Chromium plays ${type}`);

      const meta = await page.evaluate(async src => {
        const video = document.createElement('video');
        video.muted = true;  // a page may start muted video without a click
        video.id = 'video';
        document.body.append(video);
        video.src = src;
        await new Promise((resolve, reject) => {
          video.onloadedmetadata = resolve;
          video.onerror = () => reject(new Error(`media error ${video.error.code}`));
        });
        return { width: video.videoWidth, height: video.videoHeight, duration: video.duration };
      }, file);
      assert.deepEqual([meta.width, meta.height], [WIDTH * SCALE_X, HEIGHT * SCALE_Y]);
      assert.ok(Math.abs(meta.duration - 4) < 0.05, `duration ${meta.duration}`);

      // Playing: the time advances (at whatever pace the machine decodes 1600x1200).
      const played = await page.evaluate(async () => {
        const video = document.getElementById('video');
        await video.play();
        const started = video.currentTime;
        for (let i = 0; i < 100 && video.currentTime - started < 0.2; i++) {
          await new Promise(resolve => setTimeout(resolve, 100));
        }
        video.pause();
        return { started, now: video.currentTime };
      });
      assert.ok(played.now - played.started >= 0.2, `time advanced ${JSON.stringify(played)}`);

      // The chosen frame: seek into its middle, draw it at full size and take the centre of
      // every 5x6 block, which is one pixel of the recorded screen.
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
      }, { at: (CHOSEN_FRAME + 0.5) / 70, w: WIDTH, h: HEIGHT, sx: SCALE_X, sy: SCALE_Y });
      const shown = Buffer.from(b64, 'base64');
      const mean = shown.reduce((sum, v) => sum + v, 0) / shown.length;
      assert.ok(mean > 30, `the frame is lit (mean level ${mean.toFixed(1)})`);
      const quality = psnr(shown, reference);
      assert.ok(quality > 30, `the frame matches the AVI's frame ${CHOSEN_FRAME} (${quality} dB)`);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
