// Hostile values in the page's address, each with the page's documented answer: a `frames`
// value that is no list of frame numbers is refused and shown as text; a `play` value is the
// playlist, one line per comma, read as the desktop program reads that file (the same lines
// ignored); a `blaster` value is the BLASTER setting, which names no card here: the show plays
// silently and says why. Very long, Unicode, markup, negative and huge values; none may run
// markup, throw on the page or keep the show from its answer.
//
// Environment: as show.test.mjs (CORVANDEL_WEB_SITE, CORVANDEL_NATIVE, CHROMIUM).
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
const SITE = path.resolve(ROOT, process.env.CORVANDEL_WEB_SITE || 'build/web/site');
const NATIVE = path.resolve(ROOT, process.env.CORVANDEL_NATIVE || 'build/release/corvandel');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// A static file server on the loopback address that takes addresses of megabytes, as a browser
// sends them (Node's own limit is 16 KB).
function serve(dir) {
  const server = http.createServer({ maxHeaderSize: 4 << 20 }, (request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let server;
let base;
let browser;

before(async () => {
  for (const file of ['index.html', 'address.js', 'page.js', 'corvandel.js', 'corvandel.wasm']) {
    assert.ok(fs.existsSync(path.join(SITE, file)), `${file} in ${SITE} (run ./web.sh first)`);
  }
  server = await serve(SITE);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({ executablePath: CHROMIUM });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// The hostile values, by kind. `MARK` tells whether markup from the address ever ran.
const HOSTILE = [
  ['very long', '7'.repeat(100000) + 'x'],
  ['Unicode', '\u0663\uff15\u00e9\ud83d\ude00\u202e'],
  ['markup', '<img src=x onerror="window.ranMarkup=1"><script>window.ranMarkup=1</script>'],
  ['negative', '-1'],
  ['huge', '99999999999999999999999'],
  ['quotes and escapes', '"\'`${1}\\%00&amp;'],
];

// The page with `params` (name -> value) in its address; console, errors and failed requests
// collected.
async function openPage(params) {
  const page = await browser.newPage({ viewport: { width: 640, height: 480 } });
  const problems = [];
  const log = [];
  page.on('console', message => {
    log.push(message.text());
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', error => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', request => problems.push(`request failed: ${request.url()}`));
  const query = Object.entries(params)
    .map(([name, value]) => `${name}=${encodeURIComponent(value)}`)
    .join('&');
  await page.goto(`${base}?${query}`);
  return { page, problems, log };
}

const markupRan = page =>
  page.evaluate(() => window.ranMarkup === 1 || document.querySelector('#overlay img') !== null);

// The line of the desktop program's report about the playlist `text`, "" when it has none.
function nativePlaylistLine(text) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'corvandel-address-'));
  try {
    fs.writeFileSync(path.join(work, 'DEMO.TXT'), text);
    const out = execFileSync(NATIVE, ['/REC', 'x.avi', '/FAST', '/TIME', '1', '/FADE', '0'],
                             { cwd: work, env: { ...process.env, DISPLAY: '' } }).toString();
    return out.split('\n').find(line => line.startsWith('DEMO.TXT')) || '';
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

describe('hostile values in the address', () => {
  test('frames: refused, the value shown as text', async () => {
    for (const [kind, value] of HOSTILE) {
      const { page, problems, log } = await openPage({ frames: value });
      await page.waitForFunction(() => typeof Module._web_audio_pull === 'function', null, {
        timeout: 30000,
      });
      assert.equal(await page.evaluate(() => CorvandelPage.state()), 'refused', kind);
      const text = await page.evaluate(() => document.getElementById('overlay').textContent);
      assert.ok(text.includes(`frames=${value},`), `${kind}: ${text.slice(0, 200)}`);
      assert.equal(await markupRan(page), false, kind);
      assert.ok(!log.some(line => line.startsWith('Trous de son')), `${kind}: the show ran`);
      assert.deepEqual(problems, [], kind);
      await page.close();
    }
  });

  test('play: the playlist, one line per comma, read as the desktop program reads it',
       async () => {
    for (const [kind, value] of HOSTILE) {
      // Fixed time up to frame 0: the show starts, ends at once and prints its report.
      const play = `${value},0,${value}`;
      const { page, problems, log } = await openPage({ play, frames: '0' });
      await page.waitForFunction(() => CorvandelPage.state() === 'ended', null, {
        timeout: 60000,
      });
      for (let i = 0; i < 20 && !log.some(line => line.startsWith('Trous de son')); i++) {
        await new Promise(resolve => setTimeout(resolve, 100));
      }
      // The report's playlist line, or none, as the desktop program gives for that file.
      const expected = nativePlaylistLine(play.split(',').join('\n') + '\n');
      const line = log.find(text => text.startsWith('DEMO.TXT')) || '';
      assert.equal(line, expected, kind);
      assert.equal(await markupRan(page), false, kind);
      assert.deepEqual(problems, [], kind);
      await page.close();
    }
  });

  test('blaster: no card, the show plays silently and says why', async () => {
    for (const [kind, value] of HOSTILE) {
      const { page, problems, log } = await openPage({ blaster: value });
      await page.waitForFunction(() => CorvandelPage.state() === 'ready', null, {
        timeout: 30000,
      });
      await page.mouse.click(320, 240);
      await page.waitForFunction(() => CorvandelPage.state() === 'running', null, {
        timeout: 5000,
      });
      for (let i = 0; i < 30 && !log.some(line => line.includes('names no usable card')); i++) {
        await new Promise(resolve => setTimeout(resolve, 100));
      }
      assert.ok(log.some(line => line.includes('names no usable card')), `${kind}: ${log}`);
      assert.equal(await page.evaluate(() => CorvandelPage.audioContext()), null, kind);
      assert.equal(await markupRan(page), false, kind);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => CorvandelPage.state() === 'ended', null, { timeout: 5000 });
      assert.deepEqual(problems, [], kind);
      await page.close();
    }
  });
});
