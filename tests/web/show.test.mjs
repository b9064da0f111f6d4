// The browser build in Debian's Chromium (headless), driven by playwright-core: the page served
// from a local static server loads cleanly and waits for the click; the click starts the show
// (the opening's ring, moving) and its sound (Web Audio at 22050 Hz through the AudioWorklet,
// sound after the ready cues); Space and a click pause and resume the picture and the sound;
// Escape ends it. In fixed time the page's frames equal the native recording's.
//
// Environment: CORVANDEL_WEB_SITE (default build/web/site), and those of support.mjs
// (CORVANDEL_NATIVE, CHROMIUM, CORVANDEL_WEB_SHOTS).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import {
  canvasRgb, DATE_ROWS, differingBytes, FRAME_BYTES, fromEnv, openPage as open, recordedFrames, redRing,
  reportPrinted, runFixedTime, settledCanvas, SHOTS, useBrowser, waitFor, waitForProgram, waitForState, watch,
  withShownDate,
} from './support.mjs';

const SITE = fromEnv('CORVANDEL_WEB_SITE', 'build/web/site');

before(() => {
  for (const file of ['index.html', 'page.js', 'card_worklet.js', 'corvandel.js',
                      'corvandel.wasm']) {
    assert.ok(fs.existsSync(path.join(SITE, file)), `${file} in ${SITE} (run ./web.sh first)`);
  }
  fs.mkdirSync(SHOTS, { recursive: true });
});
const chromium = useBrowser({ site: SITE });

// The page with `query` in its address; `init` runs in the page before its scripts.
const openPage = (query, viewport = undefined, init = null) =>
  open(chromium.browser, chromium.base + query, { viewport, init });

// Makes the page believe it is hidden, or shown again.
const setHidden = (page, hidden) =>
  page.evaluate(value => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);

describe('the show in the browser', () => {
  test('plays: click to start, the ring and its sound, Escape ends it', async () => {
    const { page, problems, log } = await openPage('');
    // Before the click: the first picture and a clear invitation, and the clock stands still.
    await page.waitForFunction(() => CorvandelPage.state() !== 'loading', null,
                               { timeout: 30000 });
    assert.equal(await page.evaluate(() => CorvandelPage.state()), 'ready');
    assert.match(await page.locator('#overlay').innerText(), /Click to start/);
    assert.equal(await page.evaluate(() => CorvandelPage.audioContext()), null);
    await page.screenshot({ path: path.join(SHOTS, 'before-click.png') });

    // The screen fills the window in the 4:3 shape, letterboxed, with sharp pixels.
    const box = await page.locator('#screen').boundingBox();
    assert.deepEqual(box, { x: 100, y: 0, width: 800, height: 600 });
    const rendering = await page.evaluate(
      () => getComputedStyle(document.getElementById('screen')).imageRendering);
    assert.equal(rendering, 'pixelated');
    const held = await canvasRgb(page);
    await watch(500);
    assert.ok(held.equals(await canvasRgb(page)), 'the show waits for the click');

    await page.mouse.click(500, 300);
    const clicked = Date.now();
    await waitForState(page, 'running');
    const first = await waitFor('the ring is drawn (20 red pixels around the centre)', async () => {
      const rgb = await canvasRgb(page);
      return redRing(rgb, 13, 25).red >= 20 && rgb;
    });
    await page.screenshot({ path: path.join(SHOTS, 'after-click.png') });
    const ring = redRing(first, 13, 25);
    assert.ok(ring.red * 10 >= ring.lit * 9, 'little but the ring is lit');
    await waitFor('the picture changes over time and the ring grows', async () => {
      const later = await canvasRgb(page);
      return !later.equals(first) && redRing(later, 13, 25).red > ring.red;
    });

    // The card plays through Web Audio at its own rate, pulled as fast as it plays.
    const audio = () =>
      page.evaluate(() => {
        const context = CorvandelPage.audioContext();
        return {
          state: context && context.state,
          rate: context && context.sampleRate,
          ...CorvandelPage.audioStats,
          now: performance.now(),
        };
      });
    const early = await waitFor('the sound plays', async () => {
      const now = await audio();
      return now.state === 'running' && now.samples > 0 && now;
    });
    assert.equal(early.rate, 22050);
    assert.ok(Date.now() - clicked < 7000, 'the sound is looked at before the ready cues');
    // The ready cues come when the ring closes, at the earliest 7 s into the show.
    const cues = await waitFor('the ready cues are heard', async () => {
      const now = await audio();
      return now.nonSilent - early.nonSilent >= 22050 && now.loud - early.loud >= 22050 && now;
    }, 20000);
    await page.screenshot({ path: path.join(SHOTS, 'after-cues.png') });
    const seconds = (Date.now() - clicked) / 1000;
    assert.ok(cues.samples >= 22050 * (seconds - 2) && cues.samples <= 22050 * (seconds + 1),
              `${cues.samples} samples pulled in ${seconds} s`);
    assert.ok(cues.nonSilent - early.nonSilent >= 22050,
              `sound after the ready cues (${early.nonSilent} then ${cues.nonSilent} samples)`);
    assert.ok(cues.lastNonSilentMs > early.now, 'the sound is recent');
    // The worklet plays what the card gave it: all but what it still holds, the sound with it.
    assert.equal(cues.output, 'worklet');
    assert.ok(cues.played >= cues.samples - 2048 && cues.played <= cues.samples,
              `${cues.played} of ${cues.samples} samples played`);
    assert.ok(cues.loud - early.loud >= 22050,
              `the worklet puts the cues out (${early.loud} then ${cues.loud} samples)`);

    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    assert.equal(await page.evaluate(() => CorvandelPage.audioContext()), null);
    // The report follows on the console.
    await reportPrinted(log);
    await page.screenshot({ path: path.join(SHOTS, 'ended.png') });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a frames value that is no list of frame numbers is refused on the page', async () => {
    for (const frames of ['abc', '', '1,,2', '-5', '300;2000', '%3Cb%3Ebold%3C%2Fb%3E']) {
      const { page, problems, log } = await openPage(`?frames=${frames}`);
      await waitForProgram(page);
      const shown = decodeURIComponent(frames);
      assert.equal(await page.evaluate(() => CorvandelPage.state()), 'refused', frames);
      const text = await page.evaluate(() => document.getElementById('overlay').textContent);
      assert.ok(text.includes(`frames=${shown}`), `${frames}: ${text}`);
      // The value is shown as text: no markup of its own on the page.
      assert.equal(await page.evaluate(() => document.querySelectorAll('#overlay b').length), 0);
      if (frames === 'abc') await page.screenshot({ path: path.join(SHOTS, 'refused.png') });
      await watch(500);
      assert.equal(await page.evaluate(() => CorvandelPage.state()), 'refused', frames);
      assert.ok(!log.some(line => line.startsWith('Trous de son')), 'the show did not run');
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('fullscreen on a double click and F11', async () => {
    const { page, problems } = await openPage('?blaster=');
    await waitForState(page, 'ready', 30000);
    await page.mouse.click(500, 300);
    await page.mouse.dblclick(500, 300);
    await page.waitForFunction(() => document.fullscreenElement !== null, null, {
      timeout: 5000,
    });
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, null, {
      timeout: 5000,
    });
    // An empty BLASTER gives the silent show: no card, no audio graph.
    assert.equal(await page.evaluate(() => CorvandelPage.audioContext()), null);
    assert.equal(await page.evaluate(() => CorvandelPage.state()), 'running');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('pauses while the page is hidden', async () => {
    const { page, problems } = await openPage('');
    await waitForState(page, 'ready', 30000);
    await page.mouse.click(500, 300);
    const started = await canvasRgb(page);
    await waitFor('the show runs', async () => !started.equals(await canvasRgb(page)));
    await setHidden(page, true);
    await page.waitForFunction(() => CorvandelPage.audioContext().state === 'suspended');
    const paused = await settledCanvas(page);
    await watch(1000);
    assert.ok(paused.equals(await canvasRgb(page)), 'the picture stands still');
    await setHidden(page, false);
    await page.waitForFunction(() => CorvandelPage.audioContext().state === 'running');
    await waitFor('the show goes on', async () => !paused.equals(await canvasRgb(page)));
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('Space and a click pause and resume the picture and the sound', async () => {
    const { page, problems, log } = await openPage('');
    await waitForState(page, 'ready', 30000);
    await page.mouse.click(500, 300);
    await page.waitForFunction(() => CorvandelPage.audioStats.output === 'worklet');
    await page.waitForFunction(() => CorvandelPage.audioStats.played > 11025, null,
                               { timeout: 10000 });
    const stats = () => page.evaluate(() => ({ ...CorvandelPage.audioStats,
      context: CorvandelPage.audioContext().state, paused: CorvandelPage.paused() }));

    // Paused: the picture, the card and the worklet stand still, and the page says so.
    const pauseWith = async (how, on) => {
      await how();
      await page.waitForFunction(
        value => CorvandelPage.paused() === value &&
                 CorvandelPage.audioContext().state === (value ? 'suspended' : 'running'),
        on, { timeout: 5000 });
    };
    const checkPaused = async label => {
      const before = { picture: await settledCanvas(page), stats: await stats() };
      await watch(1000);
      const after = await stats();
      assert.ok(before.picture.equals(await canvasRgb(page)), `${label}: the picture stands still`);
      assert.equal(after.samples, before.stats.samples, `${label}: the card stands still`);
      assert.equal(after.played, before.stats.played, `${label}: the worklet plays nothing`);
      assert.match(await page.locator('#overlay').innerText(), /Paused/);
      return after;
    };
    const checkGoesOn = async (label, from) => {
      const picture = await canvasRgb(page);
      await waitFor(`${label}: the picture moves again`,
                    async () => !picture.equals(await canvasRgb(page)));
      await page.waitForFunction(value => CorvandelPage.audioStats.played > value + 11025,
                                 from.played, { timeout: 5000 });
      assert.ok((await stats()).samples > from.samples, `${label}: the card plays again`);
      assert.equal(await page.locator('#overlay').isHidden(), true);
    };

    await pauseWith(() => page.keyboard.press(' '), true);
    let paused = await checkPaused('Space');
    await page.screenshot({ path: path.join(SHOTS, 'paused.png') });
    await pauseWith(() => page.keyboard.press(' '), false);
    await checkGoesOn('Space again', paused);

    await pauseWith(() => page.mouse.click(300, 200), true);
    paused = await checkPaused('a click');
    // Hidden and shown again while paused, the show stays paused.
    await setHidden(page, true);
    await setHidden(page, false);
    paused = await checkPaused('hidden and shown');
    await pauseWith(() => page.mouse.click(300, 200), false);
    await checkGoesOn('another click', paused);

    // Escape ends a paused show. (Underruns over a minute with pauses, which depend on the
    // machine's load, are measured by bench/web_sound.sh.)
    await pauseWith(() => page.keyboard.press(' '), true);
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    await reportPrinted(log);
    assert.deepEqual(problems, []);
    await page.close();
  });

  // An address that is not secure has no AudioWorklet: the card plays through the script
  // processor instead, and pauses with the show.
  test('without an AudioWorklet the sound plays through a script processor', async () => {
    const { page, problems } = await openPage('', undefined, () => {
      delete window.AudioWorkletNode;
    });
    await waitForState(page, 'ready', 30000);
    await page.mouse.click(500, 300);
    await page.waitForFunction(() => CorvandelPage.audioStats.samples > 22050, null,
                               { timeout: 10000 });
    assert.equal(await page.evaluate(() => CorvandelPage.audioStats.output), 'script processor');
    await page.keyboard.press(' ');
    await page.waitForFunction(() => CorvandelPage.audioContext().state === 'suspended');
    // The card's last pull before the pause may still be under way: the count settles first.
    let last = -1;
    const held = await waitFor('the card stands still', async () => {
      const now = await page.evaluate(() => CorvandelPage.audioStats.samples);
      const same = now === last;
      last = now;
      return same && { samples: now };
    }).then(settled => settled.samples);
    await watch(800);
    assert.equal(await page.evaluate(() => CorvandelPage.audioStats.samples), held);
    await page.keyboard.press(' ');
    await page.waitForFunction(value => CorvandelPage.audioStats.samples > value + 11025, held,
                               { timeout: 5000 });
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('fixed time shows the native recording\'s frames', async () => {
    // Scenes 0, 6 and 9: the opening's ring, the stained-glass window, the credits.
    const playlist = [0, 6, 9];
    const frames = [301, 2000, 2001, 3736];
    const native = recordedFrames(playlist, frames);

    const { page, problems, log, shown } =
        await runFixedTime(openPage, playlist, frames, 120000, '&scale=nearest');
    // The canvas keeps the last frame asked for.
    const last = shown(frames[frames.length - 1]);
    assert.ok(last.equals(await canvasRgb(page)));
    // Scaled to the window by nearest neighbour: the screen shows no colour the picture lacks.
    const shot = path.join(SHOTS, 'fixed-last.png');
    await page.screenshot({ path: shot });
    const box = await page.locator('#screen').boundingBox();
    assert.deepEqual(box, { x: 0, y: 0, width: 640, height: 480 });
    const scaled = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', shot, '-f', 'rawvideo',
      '-pix_fmt', 'rgb24', '-'], { maxBuffer: 64 << 20 });
    const colours = rgb => {
      const set = new Set();
      for (let i = 0; i < rgb.length; i += 3) set.add(rgb.readUIntBE(i, 3));
      return set;
    };
    const pictureColours = colours(last);
    const strays = [...colours(scaled)].filter(c => !pictureColours.has(c));
    assert.ok(pictureColours.size >= 4, `${pictureColours.size} colours in the picture`);
    assert.deepEqual(strays, [], 'no blended colours on the screen');
    for (const n of frames) {
      const web = shown(n);
      assert.equal(web.length, FRAME_BYTES);
      let expected = native(n);
      if (n >= 3236) {
        // The credits' last line is the build date, each build's own.
        assert.ok(expected.subarray(...DATE_ROWS).some(v => v !== 0), 'a date line in the credits');
        expected = withShownDate(expected, web);
      }
      const differing = differingBytes(web, expected);
      assert.equal(differing, 0, `frame ${n}: ${differing} bytes differ`);
    }
    assert.ok(log.includes('Enregistrement /dev/sink : termine'), log.join('\n'));
    assert.deepEqual(problems, []);
    await page.close();
  });
});
