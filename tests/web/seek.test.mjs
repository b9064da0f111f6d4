// Seeking in the page, in Debian's Chromium (headless) driven by playwright-core: the seek bar
// (shown by moving the pointer, with a mark for every playlist entry and the time) and the
// keys move the show, and every picture reached equals the frame that the page's fixed-time
// mode (`frames=`, itself the desktop recording's frames) shows for that Tick; `start=` begins
// there too.
//
// Environment: CORVANDEL_WEB_SITE (default build/web/site), CHROMIUM (default
// /usr/bin/chromium).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SITE = path.resolve(ROOT, process.env.CORVANDEL_WEB_SITE || 'build/web/site');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};
const PLAYLIST = '0,6,9';

function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let server;
let base;
let browser;

before(async () => {
  assert.ok(fs.existsSync(path.join(SITE, 'corvandel.wasm')), `the page in ${SITE} (./web.sh)`);
  server = await serve(SITE);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: CHROMIUM });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function openPage(query) {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  const problems = [];
  page.on('console', m => { if (m.type() === 'error') problems.push(m.text()); });
  page.on('pageerror', e => problems.push(e.message));
  await page.goto(base + query);
  await page.waitForFunction(() => CorvandelPage.state() === 'ready', null, { timeout: 60000 });
  return { page, problems };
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

// The pictures that fixed time shows for `frames`.
async function fixedFrames(frames) {
  const sorted = [...new Set(frames)].sort((a, b) => a - b);
  const page = await browser.newPage({ viewport: { width: 640, height: 480 } });
  await page.goto(`${base}?play=${PLAYLIST}&frames=${sorted.join(',')}`);
  await page.waitForFunction(() => CorvandelPage.state() === 'ended', null, { timeout: 180000 });
  const shown = await page.evaluate(() => CorvandelPage.shownFrames);
  await page.close();
  return Object.fromEntries(sorted.map(n => [n, Buffer.from(shown[n], 'base64')]));
}

// Waits until the show stands at a new Tick and the canvas holds its picture.
async function settled(page, previous) {
  await page.waitForFunction(t => CorvandelPage.position().tick !== t, previous,
                             { timeout: 30000 });
  await new Promise(resolve => setTimeout(resolve, 300));
  return page.evaluate(() => CorvandelPage.position().tick);
}

describe('seeking in the page', () => {
  test('the bar and the keys reach the frames of fixed time', { timeout: 600000 }, async () => {
    const { page, problems } = await openPage(`?play=${PLAYLIST}`);
    const map = await page.evaluate(() => CorvandelPage.showMap());
    assert.deepEqual(map.entries.map(e => e.start), [0, 716, 716 + 2521]);
    assert.equal(map.length, 716 + 2521 + 1191);

    // The bar shows when the pointer moves, with a mark per entry named after its scene.
    assert.equal(await page.locator('#seekbar').isHidden(), true);
    await page.mouse.move(400, 300);
    await page.mouse.move(420, 310);
    await page.waitForSelector('#seekbar:not([hidden])');
    const marks = await page.locator('#seekbar .mark').evaluateAll(
      ms => ms.map(m => m.dataset.name));
    assert.deepEqual(marks, ['preparation ring', 'stained-glass window', 'credits']);
    assert.match(await page.locator('#seekbar .time').innerText(), /^0:\d\d \/ 1:03$/);

    const reached = [];
    let tick = await page.evaluate(() => CorvandelPage.position().tick);
    // A click on the bar, 60 % of the way.
    const track = await page.locator('#seekbar .track').boundingBox();
    await page.mouse.click(track.x + track.width * 0.6, track.y + track.height / 2);
    tick = await settled(page, tick);
    assert.equal(tick, Math.round(0.6 * map.length));
    reached.push([tick, await canvasRgb(page)]);
    // The keys: back 10 s, the entry before (its start), the next entry, the start.
    for (const [key, expect] of [
      ['ArrowLeft', t => t - 700],
      ['PageUp', () => 716],
      ['PageDown', () => 716 + 2521],
      ['ArrowRight', t => t + 700],
      ['Home', () => 0],
    ]) {
      const before = tick;
      await page.keyboard.press(key);
      tick = await settled(page, tick);
      assert.equal(tick, expect(before), key);
      reached.push([tick, await canvasRgb(page)]);
    }
    // Dragging along the bar ends where it is let go.
    await page.mouse.move(400, 300);
    await page.mouse.move(track.x + track.width * 0.2, track.y + track.height / 2);
    await page.mouse.down();
    await page.mouse.move(track.x + track.width * 0.5, track.y + track.height / 2, { steps: 5 });
    await page.mouse.move(track.x + track.width * 0.3, track.y + track.height / 2, { steps: 5 });
    await page.mouse.up();
    tick = await settled(page, tick);
    await new Promise(resolve => setTimeout(resolve, 2000));
    tick = await page.evaluate(() => CorvandelPage.position().tick);
    assert.equal(tick, Math.round(0.3 * map.length));
    reached.push([tick, await canvasRgb(page)]);
    assert.deepEqual(problems, []);
    await page.close();

    // ?start= begins there, the picture of that Tick shown while the page waits for the click.
    const started = await openPage(`?play=${PLAYLIST}&start=0:30`);
    await new Promise(resolve => setTimeout(resolve, 500));
    reached.push([2100, await canvasRgb(started.page)]);
    assert.equal(await started.page.evaluate(() => CorvandelPage.position().tick), 2100);
    await started.page.close();

    const fixed = await fixedFrames(reached.map(([t]) => t));
    for (const [t, rgb] of reached) {
      let expected = fixed[t];
      if (t >= 716 + 2521) {
        // The credits' last line is the build date (rows 186 to 193): each build's own.
        expected = Buffer.from(expected);
        rgb.copy(expected, 186 * 960, 186 * 960, 194 * 960);
      }
      const differing = rgb.reduce((n, v, i) => n + (v !== expected[i] ? 1 : 0), 0);
      assert.equal(differing, 0, `Tick ${t}: ${differing} bytes differ from fixed time`);
    }
  });
});
