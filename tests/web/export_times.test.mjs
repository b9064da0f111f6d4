// An export whose pictures are carried by time, in Debian's Chromium (headless), driven by
// playwright-core: the desktop program records a playlist that repeats an entry, for longer
// than the playlist (so /TIME plays it again), to the AVI and to MP4 and WebM. Repeated
// pictures are not encoded again, so the files have about half the AVI's frames; Chromium must
// still show, at a chosen time, the AVI's frame of that time, across both entries and the loop,
// and give the whole file's duration.
//
// Environment: CORVANDEL_NATIVE (the desktop program, default build/release/corvandel, built
// with FFmpeg's libraries and its export module), CHROMIUM (default /usr/bin/chromium).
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
// The credits (scene 9, 1190 Ticks; an entry after the first takes one more, the Tick that
// starts it) twice, then again from the playlist's start: 40 s are 2800 Ticks, the second
// entry starting at Tick 1190 and the third at 2381.
const SECONDS = 40;
const CHOSEN = [300, 2090, 2480];  // in the first entry, late in the repeat, early in the loop
const FORMATS = ['t.mp4', 't.webm'];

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
const reference = new Map();  // Tick -> the AVI's frame, 320x200 RGB
let exporting = true;

const record = args => execFileSync(NATIVE, args, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });

before(async () => {
  assert.ok(fs.existsSync(NATIVE), `the desktop program ${NATIVE}`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'corvandel-times-'));
  fs.writeFileSync(path.join(work, 'list.txt'), '9\n9\n');
  fs.writeFileSync(path.join(work, 'index.html'), '<!doctype html><title>times</title>');
  const options = ['/FAST', '/TIME', String(SECONDS), '/FADE', '0', '/PLAY', 'list.txt'];
  record(['/REC', 't.avi', ...options]);
  try {
    for (const file of FORMATS) record(['/REC', file, ...options]);
  } catch (error) {
    exporting = false;  // no export module or no FFmpeg: the program says so and ends with 1
    assert.equal(error.status, 1);
    assert.match(String(error.stderr), /FFmpeg|module/);
  }
  for (const tick of CHOSEN) {
    const frame = execFileSync('ffmpeg', ['-v', 'error', '-i', 't.avi', '-vf',
      `select=eq(n\\,${tick})`, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    { cwd: work, maxBuffer: 1 << 24 });
    assert.equal(frame.length, WIDTH * HEIGHT * 3);
    reference.set(tick, frame);
  }
  server = await serve(work);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: CHROMIUM });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

function psnr(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += (a[i] - b[i]) ** 2;
  const mse = sum / a.length;
  return mse === 0 ? 99 : 10 * Math.log10(255 * 255 / mse);
}

describe('an export with repeated pictures carried by time', () => {
  for (const file of FORMATS) {
    test(`${file}: Chromium shows the AVI's frame at each chosen time`, { timeout: 180000 },
         async t => {
      if (!exporting) {
        t.skip('the program cannot export here');
        return;
      }
      const frames = Number(execFileSync('ffprobe', ['-v', 'error', '-count_frames',
        '-select_streams', 'v', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0',
        file], { cwd: work }).toString().trim());
      assert.ok(frames < SECONDS * 70 * 0.75, `${frames} pictures: the repeats are not encoded`);

      const page = await browser.newPage();
      await page.goto(base);
      const duration = await page.evaluate(async src => {
        const video = document.createElement('video');
        video.muted = true;
        video.id = 'video';
        document.body.append(video);
        video.src = src;
        await new Promise((resolve, reject) => {
          video.onloadedmetadata = resolve;
          video.onerror = () => reject(new Error(`media error ${video.error.code}`));
        });
        return video.duration;
      }, file);
      assert.ok(Math.abs(duration - SECONDS) < 0.05, `duration ${duration}`);

      for (const tick of CHOSEN) {
        const b64 = await page.evaluate(async ({ at, w, h, sx, sy }) => {
          const video = document.getElementById('video');
          video.currentTime = at;
          await new Promise(resolve => { video.onseeked = resolve; });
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
        }, { at: (tick + 0.5) / 70, w: WIDTH, h: HEIGHT, sx: SCALE_X, sy: SCALE_Y });
        const shown = Buffer.from(b64, 'base64');
        const same = psnr(shown, reference.get(tick));
        assert.ok(same > 30, `${file} at Tick ${tick}: ${same.toFixed(1)} dB against the AVI's`);
        // The other chosen frames would not pass as well: the time is right, not only the scene.
        const others = CHOSEN.filter(other => other !== tick)
          .map(other => psnr(shown, reference.get(other)));
        assert.ok(others.every(p => p < same - 1), `${file} at Tick ${tick}: ${others}`);
      }
      await page.close();
    });
  }
});
