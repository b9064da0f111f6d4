// Hostile values in the page's address, each with the page's documented answer: a `frames`
// value that is no list of frame numbers is refused and shown as text; a `play` value is the
// playlist, one line per comma, read as the desktop program reads that file (the same lines
// ignored); a `blaster` value is the BLASTER setting, which names no card here: the show plays
// silently and says why; a `scale`, `look` or `renderer` value the page does not know is
// ignored with one line on the console, the picture shown as by default. Very long, Unicode, markup, negative and huge values; none may run
// markup, throw on the page or keep the show from its answer.
//
// Environment: as show.test.mjs (CORVANDEL_WEB_SITE, and those of support.mjs).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import {
  fromEnv, NATIVE, openPage as open, reportPrinted, useBrowser, waitFor, waitForProgram,
  waitForState,
} from './support.mjs';

const SITE = fromEnv('CORVANDEL_WEB_SITE', 'build/web/site');

before(() => {
  for (const file of ['index.html', 'address.js', 'page.js', 'corvandel.js', 'corvandel.wasm']) {
    assert.ok(fs.existsSync(path.join(SITE, file)), `${file} in ${SITE} (run ./web.sh first)`);
  }
});
// The server takes addresses of megabytes, as a browser sends them.
const chromium = useBrowser({ site: SITE });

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
function openPage(params) {
  const query = Object.entries(params)
    .map(([name, value]) => `${name}=${encodeURIComponent(value)}`)
    .join('&');
  return open(chromium.browser, `${chromium.base}?${query}`, { viewport: { width: 640, height: 480 } });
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
      await waitForProgram(page);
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
      await waitForState(page, 'ended', 60000);
      await reportPrinted(log);
      // The report's playlist line, or none, as the desktop program gives for that file.
      const expected = nativePlaylistLine(play.split(',').join('\n') + '\n');
      const line = log.find(text => text.startsWith('DEMO.TXT')) || '';
      assert.equal(line, expected, kind);
      assert.equal(await markupRan(page), false, kind);
      assert.deepEqual(problems, [], kind);
      await page.close();
    }
  });

  test('frames past the show\'s end: the frames before it, then a message naming the rest',
       async () => {
    // The opening alone is 716 frames (its /REC recording's report): 100 is shown, the
    // other never comes.
    const { page, problems, log } = await openPage({ play: '0', frames: '100,99999999' });
    await waitForState(page, 'ended', 60000);
    await reportPrinted(log);
    assert.deepEqual(Object.keys(await page.evaluate(() => CorvandelPage.shownFrames)), ['100']);
    const text = await page.evaluate(() => document.getElementById('overlay').textContent);
    const said = /The show ended at frame (\d+): frames=99999999 asks for a frame past its end\./
                     .exec(text);
    assert.ok(said, text);
    assert.ok(Number(said[1]) >= 700 && Number(said[1]) <= 720, text);
    assert.equal(await page.evaluate(() => document.getElementById('overlay').hidden), false);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('blaster: no card, the show plays silently and says why', async () => {
    for (const [kind, value] of HOSTILE) {
      const { page, problems, log } = await openPage({ blaster: value });
      await waitForState(page, 'ready', 30000);
      await page.mouse.click(320, 240);
      await waitForState(page, 'running');
      await waitFor(`${kind}: the page says why it is silent`,
                    () => log.some(line => line.includes('names no usable card')), 3000);
      assert.equal(await page.evaluate(() => CorvandelPage.audioContext()), null, kind);
      assert.equal(await markupRan(page), false, kind);
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended');
      assert.deepEqual(problems, [], kind);
      await page.close();
    }
  });

  test('scale, look, renderer: an unknown value is ignored with one line', async () => {
    for (const [kind, value] of [...HOSTILE, ['a near miss', 'Sharp'], ['empty', '']]) {
      const { page, problems, log } = await openPage({ scale: value, look: value,
                                                      renderer: value });
      await waitForState(page, 'ready', 30000);
      const info = await page.evaluate(() => CorvandelPage.display());
      assert.deepEqual([info.mode, info.look], ['sharp', 'clean'], kind);
      for (const name of ['scale', 'look', 'renderer']) {
        const lines = log.filter(line => line.startsWith(`The address's ${name}=`));
        assert.equal(lines.length, 1, `${kind}: ${name}`);
        assert.ok(lines[0].includes(JSON.stringify(value)), `${kind}: the value as text`);
      }
      assert.equal(await markupRan(page), false, kind);
      assert.deepEqual(problems, [], kind);
      await page.close();
    }
    // The known values are taken.
    const { page } = await openPage({ scale: 'integer', look: 'crt', renderer: 'canvas' });
    await waitForState(page, 'ready', 30000);
    const info = await page.evaluate(() => CorvandelPage.display());
    assert.deepEqual([info.mode, info.look, info.renderer], ['integer', 'crt', 'canvas']);
    await page.close();
  });
});
