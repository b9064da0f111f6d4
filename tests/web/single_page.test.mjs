// The page as one file (corvandel.html) opened from disk, as a double click opens it, in Debian's
// Chromium (headless), driven by playwright-core: the file is at most 500 kB and asks for
// nothing but itself; it waits for the click, plays the opening with its sound through the
// AudioWorklet (loaded from the page's own copy of the worklet), pauses with Space and ends with
// Escape; and with `?frames=` in its address it shows the desktop program's frames.
//
// Environment: CORVANDEL_WEB_PAGE (default build/web/corvandel.html), CORVANDEL_NATIVE (the
// desktop program, default build/release/corvandel), CHROMIUM (default /usr/bin/chromium),
// CORVANDEL_WEB_SHOTS (where the screenshots go, default build/web/shots).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PAGE = path.resolve(ROOT, process.env.CORVANDEL_WEB_PAGE || 'build/web/corvandel.html');
const NATIVE = path.resolve(ROOT, process.env.CORVANDEL_NATIVE || 'build/release/corvandel');
const SHOTS = path.resolve(ROOT, process.env.CORVANDEL_WEB_SHOTS || 'build/web/shots');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

const WIDTH = 320;
const HEIGHT = 200;
const FRAME_BYTES = WIDTH * HEIGHT * 3;
const MAX_BYTES = 500000;

let browser;
const pageUrl = pathToFileURL(PAGE).href;

before(async () => {
  assert.ok(fs.existsSync(PAGE), `${PAGE} (run ./web.sh first)`);
  fs.mkdirSync(SHOTS, { recursive: true });
  browser = await chromium.launch({ executablePath: CHROMIUM });
});

after(async () => {
  if (browser) await browser.close();
});

// The page from disk, with its console errors, uncaught exceptions and every request that is not
// the file itself, inline data or a Blob URL of its own collected.
async function openPage(query, viewport = { width: 1000, height: 600 }) {
  const page = await browser.newPage({ viewport });
  const problems = [];
  const log = [];
  page.on('console', message => {
    log.push(message.text());
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', error => problems.push(`page error: ${error.message}`));
  page.on('request', request => {
    const url = request.url();
    if (!url.startsWith(pageUrl) && !/^(data|blob):/.test(url)) {
      problems.push(`request: ${url}`);
    }
  });
  page.on('requestfailed', request => problems.push(`request failed: ${request.url()}`));
  await page.goto(pageUrl + query);
  return { page, problems, log };
}

async function canvasRgb(page) {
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

// Reddish pixels (the opening's ring) within `from`..`to` pixels of the screen's centre.
function redRing(rgb, from, to) {
  let red = 0;
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const i = 3 * (y * WIDTH + x);
      const [r, g, b] = [rgb[i], rgb[i + 1], rgb[i + 2]];
      const d = Math.hypot(x - 160, y - 100);
      if (d >= from && d <= to && r >= 60 && r > g && r > b) red++;
    }
  }
  return red;
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

describe('the page as one file, opened from disk', () => {
  test('is one small file: the scripts, the worklet and the program inline', () => {
    const size = fs.statSync(PAGE).size;
    assert.ok(size <= MAX_BYTES, `${size} bytes`);
    const html = fs.readFileSync(PAGE, 'utf8');
    assert.doesNotMatch(html, /<script[^>]*\ssrc=/);
    assert.match(html, /<script type="text\/plain" id="card-worklet">/);
    assert.match(html, /registerProcessor\('corvandel-card'/);
    assert.match(html, /Module\.wasmBinary = /);
  });

  test('plays with sound from the worklet, pauses, and ends with Escape', async () => {
    const { page, problems, log } = await openPage('');
    await page.waitForFunction(() => CorvandelPage.state() !== 'loading', null, {
      timeout: 30000,
    });
    assert.equal(await page.evaluate(() => CorvandelPage.state()), 'ready');
    assert.match(await page.locator('#overlay').innerText(), /Click to start/);
    assert.match(await page.title(), /^CORVANDEL \d+\.\d+\.\d+$/);
    assert.equal(await page.evaluate(() => window.isSecureContext), true);

    await page.mouse.click(500, 300);
    await page.waitForFunction(() => CorvandelPage.audioStats.output !== 'none', null,
                               { timeout: 5000 });
    // The worklet, not the script processor: its code came from the page itself.
    assert.equal(await page.evaluate(() => CorvandelPage.audioStats.output), 'worklet');
    await sleep(2500);
    const first = await canvasRgb(page);
    assert.ok(redRing(first, 13, 25) >= 20, 'the ring is drawn');
    await page.screenshot({ path: path.join(SHOTS, 'single-page-playing.png') });

    // The ready cues sound when the ring closes, at the earliest 7 s into the show: the worklet
    // puts out what the card gave it.
    await page.waitForFunction(() => CorvandelPage.audioStats.loud >= 22050, null,
                               { timeout: 20000 });
    const stats = await page.evaluate(() => ({ ...CorvandelPage.audioStats,
      rate: CorvandelPage.audioContext().sampleRate }));
    assert.equal(stats.rate, 22050);
    assert.ok(stats.played >= stats.samples - 2048 && stats.played <= stats.samples,
              `${stats.played} of ${stats.samples} samples played`);
    assert.ok(stats.nonSilent >= 22050, `${stats.nonSilent} samples of sound from the card`);

    await page.keyboard.press(' ');
    await page.waitForFunction(() => CorvandelPage.audioContext().state === 'suspended', null,
                               { timeout: 5000 });
    await sleep(300);
    const held = { picture: await canvasRgb(page),
      played: await page.evaluate(() => CorvandelPage.audioStats.played) };
    await sleep(800);
    assert.ok(held.picture.equals(await canvasRgb(page)), 'the picture stands still');
    assert.equal(await page.evaluate(() => CorvandelPage.audioStats.played), held.played);
    await page.keyboard.press(' ');
    await page.waitForFunction(value => CorvandelPage.audioStats.played > value + 11025,
                               held.played, { timeout: 5000 });

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => CorvandelPage.state() === 'ended', null, { timeout: 5000 });
    for (let i = 0; i < 20 && !log.some(line => line.startsWith('Trous de son')); i++) {
      await sleep(100);
    }
    assert.ok(log.some(line => line.startsWith('Trous de son')), 'the report is printed');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('fixed time from the address shows the desktop recording\'s frames', async () => {
    // Scenes 0 and 6: the opening's ring and the stained-glass window.
    const playlist = [0, 6];
    const frames = [301, 2000, 2001];
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'corvandel-page-'));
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
      // A page one frame early or late fails.
      assert.ok(frames.some(n => !native(n).equals(native(n - 1))));
      assert.ok(frames.some(n => !native(n).equals(native(n + 1))));

      const { page, problems, log } = await openPage(
        `?play=${playlist.join(',')}&frames=${frames.join(',')}`, { width: 640, height: 480 });
      await page.waitForFunction(() => CorvandelPage.state() === 'ended', null, {
        timeout: 120000,
      });
      const shown = await page.evaluate(() => CorvandelPage.shownFrames);
      assert.deepEqual(Object.keys(shown).map(Number), frames);
      for (const n of frames) {
        const web = Buffer.from(shown[n], 'base64');
        assert.equal(web.length, FRAME_BYTES);
        const differing = web.reduce((count, v, i) => count + (v !== native(n)[i] ? 1 : 0), 0);
        assert.equal(differing, 0, `frame ${n}: ${differing} bytes differ`);
      }
      await page.screenshot({ path: path.join(SHOTS, 'single-page-fixed.png') });
      assert.ok(log.includes('Enregistrement /dev/sink : termine'), log.join('\n'));
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
  });
});
