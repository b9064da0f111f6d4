// The page as one file (corvandel.html) opened from disk, as a double click opens it, in Debian's
// Chromium (headless), driven by playwright-core: the file is at most 500 kB and asks for
// nothing but itself; it waits for the click, plays the opening with its sound through the
// AudioWorklet (loaded from the page's own copy of the worklet), pauses with Space and ends with
// Escape; and with `?frames=` in its address it shows the desktop program's frames.
//
// Environment: CORVANDEL_WEB_PAGE (default build/web/corvandel.html), and those of support.mjs
// (CORVANDEL_NATIVE, CHROMIUM, CORVANDEL_WEB_SHOTS).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import {
  canvasRgb, differingBytes, FRAME_BYTES, fromEnv, openPage as open, recordedFrames, redRing,
  reportPrinted, runFixedTime, settledCanvas, SHOTS, useBrowser, waitFor, waitForState, watch,
} from './support.mjs';

const PAGE = fromEnv('CORVANDEL_WEB_PAGE', 'build/web/corvandel.html');
const MAX_BYTES = 500000;
const pageUrl = pathToFileURL(PAGE).href;

before(() => {
  assert.ok(fs.existsSync(PAGE), `${PAGE} (run ./web.sh first)`);
  fs.mkdirSync(SHOTS, { recursive: true });
});
const chromium = useBrowser();

// The page from disk; every request that is not the file itself, inline data or a Blob URL of
// its own is a problem.
const openPage = (query, viewport = undefined) =>
  open(chromium.browser, pageUrl + query, { viewport, ownPrefix: pageUrl });

describe('the page as one file, opened from disk', () => {
  test('is one small file: the scripts, the worklet and the program inline', () => {
    const size = fs.statSync(PAGE).size;
    assert.ok(size <= MAX_BYTES, `${size} bytes`);
    const html = fs.readFileSync(PAGE, 'utf8');
    assert.doesNotMatch(html, /<script[^>]*\ssrc=/);
    assert.match(html, /<script type="text\/plain" id="card-worklet">/);
    assert.match(html, /registerProcessor\('corvandel-card'/);
    assert.match(html, /<script type="text\/plain" id="corvandel-glue">/);
    assert.match(html, /<script type="text\/plain" id="corvandel-program">\n[A-Za-z0-9+/]+=*\n/);
    // The modules as one: no import left, the page's own object built.
    const modules = /<script type="module">([\s\S]*?)<\/script>/.exec(html);
    assert.ok(modules, 'the modules inline');
    assert.doesNotMatch(modules[1], /^\s*import\s/m);
    assert.match(modules[1], /window\.CorvandelPage = /);
  });

  test('plays with sound from the worklet, pauses, and ends with Escape', async () => {
    const { page, problems, log } = await openPage('');
    await page.waitForFunction(() => CorvandelPage.state() !== 'loading', null,
                               { timeout: 30000 });
    assert.equal(await page.evaluate(() => CorvandelPage.state()), 'ready');
    assert.match(await page.locator('#overlay').innerText(), /Click to start/);
    assert.match(await page.title(), /^CORVANDEL \d+\.\d+\.\d+$/);
    assert.equal(await page.evaluate(() => window.isSecureContext), true);

    await page.mouse.click(500, 300);
    await page.waitForFunction(() => CorvandelPage.audioStats.output !== 'none', null,
                               { timeout: 5000 });
    // The worklet, not the script processor: its code came from the page itself.
    assert.equal(await page.evaluate(() => CorvandelPage.audioStats.output), 'worklet');
    await waitFor('the ring is drawn (20 red pixels around the centre)',
                  async () => redRing(await canvasRgb(page), 13, 25).red >= 20);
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
    const held = { picture: await settledCanvas(page),
      played: await page.evaluate(() => CorvandelPage.audioStats.played) };
    await watch(800);
    assert.ok(held.picture.equals(await canvasRgb(page)), 'the picture stands still');
    assert.equal(await page.evaluate(() => CorvandelPage.audioStats.played), held.played);
    await page.keyboard.press(' ');
    await page.waitForFunction(value => CorvandelPage.audioStats.played > value + 11025,
                               held.played, { timeout: 5000 });

    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    await reportPrinted(log);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('fixed time from the address shows the desktop recording\'s frames', async () => {
    // Scenes 0 and 6: the opening's ring and the stained-glass window.
    const playlist = [0, 6];
    const frames = [301, 2000, 2001];
    const native = recordedFrames(playlist, frames);

    const { page, problems, log, shown } = await runFixedTime(openPage, playlist, frames);
    for (const n of frames) {
      const web = shown(n);
      assert.equal(web.length, FRAME_BYTES);
      const differing = differingBytes(web, native(n));
      assert.equal(differing, 0, `frame ${n}: ${differing} bytes differ`);
    }
    await page.screenshot({ path: path.join(SHOTS, 'single-page-fixed.png') });
    assert.ok(log.includes('Enregistrement /dev/sink : termine'), log.join('\n'));
    assert.deepEqual(problems, []);
    await page.close();
  });
});
