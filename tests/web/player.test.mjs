// The page as a player in headless Chromium: a table of the watcher's actions (clicks on the
// picture and on the seek bar, a drag on the bar, the wheel, the help, F12's download, volume
// and mute, the scaling and the look), each checked on the page's state or on screenshots; on
// a touch screen, the tap that shows the bar without pausing; the scaled picture compared with
// a reference computed another way (the whole-multiple copy built in full, then a bilinear
// filter) at several window sizes; the integer mode's box; the monitor look's scanlines (two per
// source row) and brightness measured on screenshots.
//
// Environment: CORVANDEL_WEB_SITE (default build/web/site), and those of support.mjs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import {
  canvasRgb, fromEnv, HEIGHT, openPage as open, SCALE_X, SCALE_Y, settledCanvas, SHOTS,
  useBrowser, waitFor, waitForState, watch, WIDTH,
} from './support.mjs';

const SITE = fromEnv('CORVANDEL_WEB_SITE', 'build/web/site');
const TICKS = 70;

before(() => {
  assert.ok(fs.existsSync(path.join(SITE, 'display.js')), `display.js in ${SITE} (./web.sh)`);
  fs.mkdirSync(SHOTS, { recursive: true });
});
const chromium = useBrowser({ site: SITE });
const openPage = (query, viewport = undefined) =>
  open(chromium.browser, chromium.base + query, { viewport });

// A PNG file or buffer decoded by ffmpeg: { width, height, rgb }.
function decodePng(file) {
  const probe = execFileSync('ffprobe', ['-loglevel', 'error', '-select_streams', 'v:0',
    '-show_entries', 'stream=width,height', '-of', 'csv=p=0', file]).toString().trim();
  const [width, height] = probe.split(',').map(Number);
  const rgb = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', file, '-f', 'rawvideo',
    '-pix_fmt', 'rgb24', '-'], { maxBuffer: 256 << 20 });
  assert.equal(rgb.length, width * height * 3);
  return { width, height, rgb };
}

async function screenshot(page, name) {
  const file = path.join(SHOTS, name);
  await page.screenshot({ path: file });
  return decodePng(file);
}

const display = page => page.evaluate(() => CorvandelPage.display());
const position = page => page.evaluate(() => CorvandelPage.position().tick);

// The reference of the sharp scaling, built the long way: the picture enlarged by whole
// multiples (the smallest at least the box) into a full image, then each output pixel's centre
// sampled from it bilinearly, edges clamped.
function sharpReference(src, w, h) {
  const kx = Math.ceil(w / WIDTH);
  const ky = Math.ceil(h / HEIGHT);
  const bw = WIDTH * kx;
  const bh = HEIGHT * ky;
  const big = new Float64Array(bw * bh * 3);
  for (let y = 0; y < bh; y++) {
    for (let x = 0; x < bw; x++) {
      const s = 3 * (Math.floor(y / ky) * WIDTH + Math.floor(x / kx));
      for (let c = 0; c < 3; c++) big[3 * (y * bw + x) + c] = src[s + c];
    }
  }
  const out = new Float64Array(w * h * 3);
  const weights = (o, n, size) => {
    const u = ((o + 0.5) * size) / n - 0.5;
    const i = Math.floor(u);
    const f = u - i;
    return [Math.min(Math.max(i, 0), size - 1), Math.min(Math.max(i + 1, 0), size - 1), f];
  };
  for (let y = 0; y < h; y++) {
    const [y0, y1, fy] = weights(y, h, bh);
    for (let x = 0; x < w; x++) {
      const [x0, x1, fx] = weights(x, w, bw);
      for (let c = 0; c < 3; c++) {
        const at = (xx, yy) => big[3 * (yy * bw + xx) + c];
        const top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        out[3 * (y * w + x) + c] = top * (1 - fy) + bottom * fy;
      }
    }
  }
  return out;
}

// The box's pixels of a decoded screenshot.
function crop(shot, box) {
  const out = Buffer.alloc(box.w * box.h * 3);
  for (let y = 0; y < box.h; y++) {
    shot.rgb.copy(out, 3 * y * box.w, 3 * ((box.y + y) * shot.width + box.x),
                  3 * ((box.y + y) * shot.width + box.x + box.w));
  }
  return out;
}

const mean = rgb => rgb.reduce((sum, v) => sum + v, 0) / rgb.length;

// The page in fixed time, ended on frame 2000 of scenes 0, 6, 9 (many colours and edges).
async function fixedPicture(query, viewport) {
  const opened = await openPage(`?play=0,6,9&frames=2000${query}`, viewport);
  await waitForState(opened.page, 'ended', 120000);
  return { ...opened, picture: await canvasRgb(opened.page) };
}

// Redraws the view after a change of window size, and waits for it.
async function resize(page, width, height) {
  await page.setViewportSize({ width, height });
  await waitFor('the view follows the window', async () => {
    const info = await display(page);
    return info.view.width === width && info.view.height === height;
  });
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
}

describe('the picture at every size', () => {
  // WebGL's filter is exact (within 1); the 2D canvas's, drawn where WebGL has no GPU as in
  // headless Chromium, is the browser's own and coarser (up to 22 on single pixels, measured),
  // so it is held to a bound on single pixels and on the mean.
  for (const [renderer, within, meanWithin] of [['canvas', 32, 1], ['webgl', 1, 0.5]]) {
  test(`sharp in ${renderer}: the whole-multiple copy filtered down, within 1, at each size`,
       async () => {
    const { page, problems, picture } =
        await fixedPicture(`&renderer=${renderer}`, { width: 1000, height: 600 });
    assert.ok(new Set(picture).size > 8, 'a picture with detail');
    // Box sizes: 2.5x3, 2.19x2.63, 4x4.8, and 5x6 (whole multiples: the copy itself).
    for (const [width, height, box] of [
      [1000, 600, { x: 100, y: 0, w: 800, h: 600 }],
      [700, 525, { x: 0, y: 0, w: 700, h: 525 }],
      [1280, 960, { x: 0, y: 0, w: 1280, h: 960 }],
      [1700, 1200, { x: 50, y: 0, w: 1600, h: 1200 }],
    ]) {
      await resize(page, width, height);
      const info = await display(page);
      assert.equal(info.renderer, renderer);
      assert.deepEqual(info.box, box, `${width}x${height}`);
      const shot = crop(await screenshot(page, `sharp-${renderer}-${width}x${height}.png`), box);
      const expected = sharpReference(picture, box.w, box.h);
      let worst = 0;
      let sum = 0;
      for (let i = 0; i < shot.length; i++) {
        const d = Math.abs(shot[i] - expected[i]);
        worst = Math.max(worst, d);
        sum += d;
      }
      assert.ok(worst <= within, `${width}x${height}: differs by up to ${worst}`);
      assert.ok(sum / shot.length <= meanWithin, `${width}x${height}: by ${sum / shot.length}`);
      if (box.w % WIDTH === 0 && box.h % HEIGHT === 0) {
        // At whole multiples no pixel is blended: every colour is one of the picture's.
        const colours = new Set();
        for (let i = 0; i < picture.length; i += 3) colours.add(picture.readUIntBE(i, 3));
        for (let i = 0; i < shot.length; i += 3) {
          assert.ok(colours.has(shot.readUIntBE(i, 3)), 'a blended pixel at a whole multiple');
        }
      }
    }
    assert.deepEqual(problems, []);
  });
  }

  test('the 2D canvas draws the same boxes where there is no WebGL', async () => {
    const { page, problems } = await fixedPicture('&renderer=canvas&scale=integer',
                                                  { width: 1000, height: 600 });
    const info = await display(page);
    assert.equal(info.renderer, 'canvas');
    assert.deepEqual(info.box, { x: 20, y: 0, w: 960, h: 600 });
    const shot = await screenshot(page, 'canvas-integer.png');
    const picture = await canvasRgb(page);
    // Whole multiples by nearest neighbour: each 3x3 block is its source pixel.
    for (let y = 0; y < HEIGHT; y += 7) {
      for (let x = 0; x < WIDTH; x += 5) {
        const s = 3 * (y * WIDTH + x);
        const o = 3 * ((3 * y + 1) * shot.width + 20 + 3 * x + 1);
        assert.deepEqual([...shot.rgb.subarray(o, o + 3)], [...picture.subarray(s, s + 3)]);
      }
    }
    assert.deepEqual(problems, []);
  });

  test('integer: the largest whole multiples nearest the 4:3 shape, letterboxed', async () => {
    const { page } = await fixedPicture('&scale=integer', { width: 1000, height: 600 });
    for (const [width, height, box] of [
      [1000, 600, { x: 20, y: 0, w: 960, h: 600 }], // 3x3: 2x3 is as far from 4:3
      [800, 600, { x: 80, y: 0, w: 640, h: 600 }], // 2x3
      [1280, 960, { x: 160, y: 80, w: 960, h: 800 }], // 3x4
      [1920, 1440, { x: 0, y: 20, w: 1920, h: 1400 }], // 6x7
      [300, 150, { x: 50, y: 0, w: 200, h: 150 }], // smaller than the picture: as large as fits
    ]) {
      await resize(page, width, height);
      assert.deepEqual((await display(page)).box, box, `${width}x${height}`);
    }
    // Outside the box, black.
    await resize(page, 1280, 960);
    const shot = await screenshot(page, 'integer-1280x960.png');
    for (const [x, y] of [[80, 480], [1200, 480], [640, 40], [640, 920]]) {
      const i = 3 * (y * shot.width + x);
      assert.deepEqual([...shot.rgb.subarray(i, i + 3)], [0, 0, 0], `at ${x},${y}`);
    }
  });

  test('the monitor look: 400 scanlines with a gap, brightness kept', async () => {
    const { page } = await fixedPicture('', { width: 1600, height: 1200 });
    const clean = crop(await screenshot(page, 'clean-1600.png'), (await display(page)).box);
    await page.keyboard.press('F10');
    assert.equal((await display(page)).look, 'crt');
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    const box = (await display(page)).box;
    const crt = crop(await screenshot(page, 'crt-1600.png'), box);
    assert.ok(mean(crt) >= 0.9 * mean(clean), `mean ${mean(crt)} against ${mean(clean)}`);
    assert.ok(!crt.equals(clean));

    // On an even grey picture, the rows' brightness: a line's middle every 3 rows (1200 / 400),
    // two in each source row of 6, and the rows between them darker.
    await page.evaluate(() => CorvandelPage.draw(new Uint8Array(320 * 200 * 4).fill(128)));
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
    const grey = crop(await screenshot(page, 'crt-grey.png'), box);
    const rows = [];
    for (let y = 0; y < box.h; y++) rows.push(mean(grey.subarray(3 * y * box.w, 3 * (y + 1) * box.w)));
    const middles = [];
    for (let y = 1; y + 1 < box.h; y++) {
      if (rows[y] > rows[y - 1] + 4 && rows[y] > rows[y + 1] + 4) middles.push(y);
    }
    assert.equal(middles.length, 400);
    for (let i = 1; i < middles.length; i++) {
      assert.equal(middles[i] - middles[i - 1], 3, `at ${middles[i]}`);
    }
    const top = Math.max(...rows);
    const bottom = Math.min(...rows);
    assert.ok(bottom < 0.75 * top, `a visible gap: ${bottom} against ${top}`);
  });
});

describe('the page as a player', () => {
  // The page playing, then paused so that positions stand still while the actions are checked.
  async function playing() {
    const opened = await openPage('', { width: 1000, height: 600 });
    await waitForState(opened.page, 'ready', 30000);
    await opened.page.mouse.click(500, 300);
    await waitForState(opened.page, 'running');
    return opened;
  }

  // Where the bar's track is on the screen, once shown.
  async function track(page) {
    await page.mouse.move(500, 590);
    await page.locator('#seekbar').waitFor({ state: 'visible' });
    return page.locator('#seekbar .track').boundingBox();
  }

  test('a table of actions, each checked on the page', async t => {
    const { page, problems } = await playing();
    assert.equal(await page.locator('#help-hint').innerText(), 'F1: keys');
    const length = await page.evaluate(() => CorvandelPage.showMap().length);
    const actions = [
      ['a click on the picture pauses', async () => {
        await page.mouse.click(500, 200);
        assert.equal(await page.evaluate(() => CorvandelPage.paused()), true);
      }],
      ['the pause hint lies clear of the bar', async () => {
        const bar = await (await track(page), page.locator('#seekbar').boundingBox());
        const hint = await page.locator('#overlay .hint').boundingBox();
        assert.ok(hint.y + hint.height <= bar.y, `hint ${JSON.stringify(hint)}, bar ${bar.y}`);
      }],
      ['the bar stays while the pointer rests on it, and a click there seeks', async () => {
        const box = await track(page);
        await watch(3000); // beyond the fade
        assert.equal(await page.locator('#seekbar').isVisible(), true);
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await waitFor('the seek to the middle', async () =>
          Math.abs((await position(page)) - length / 2) < TICKS);
        assert.equal(await page.evaluate(() => CorvandelPage.paused()), true, 'still paused');
      }],
      ['a drag on the bar seeks where it ends', async () => {
        const box = await track(page);
        const y = box.y + box.height / 2;
        await page.mouse.move(box.x + box.width * 0.2, y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * 0.5, y, { steps: 5 });
        await page.mouse.move(box.x + box.width * 0.75, y, { steps: 5 });
        await page.mouse.up();
        await waitFor('the seek to three quarters', async () =>
          Math.abs((await position(page)) - length * 0.75) < TICKS);
      }],
      ['the wheel seeks 10 s back and forward', async () => {
        const from = await position(page);
        await page.mouse.move(500, 200);
        await page.mouse.wheel(0, 100);
        await waitFor('10 s back', async () => (await position(page)) === from - 10 * TICKS);
        await page.mouse.wheel(0, -100);
        await waitFor('10 s forward', async () => (await position(page)) === from);
      }],
      ['F1 shows the help, any key closes it and does nothing else', async () => {
        await page.keyboard.press('F1');
        assert.match(await page.locator('#help').innerText(), /F12[\s\S]*save the picture/);
        await page.keyboard.press('m');
        assert.equal(await page.locator('#help').isVisible(), false);
        assert.equal((await page.evaluate(() => CorvandelPage.volume())).muted, false);
        await page.keyboard.press('?');
        assert.equal(await page.locator('#help').isVisible(), true);
        await page.mouse.click(500, 200);
        assert.equal(await page.locator('#help').isVisible(), false);
        assert.equal(await page.evaluate(() => CorvandelPage.paused()), true, 'still paused');
      }],
      ['9, 0, Up, Down step the volume by 10 %, m mutes', async () => {
        const volume = () => page.evaluate(() => CorvandelPage.volume());
        for (const [key, expected, gain] of [
          ['9', 90, 0.9], ['9', 80, 0.8], ['ArrowUp', 90, 0.9], ['0', 100, 1], ['0', 100, 1],
          ['ArrowDown', 90, 0.9], ['m', 90, 0], ['m', 90, 0.9],
        ]) {
          await page.keyboard.press(key);
          const v = await volume();
          assert.equal(v.volume, expected, key);
          assert.ok(Math.abs(v.gain - gain) < 1e-6, `${key}: gain ${v.gain}`);
        }
        assert.match(await page.locator('#notice').innerText(), /Volume 90 %/);
      }],
      ['F9 cycles the scaling, F10 the look', async () => {
        const info = () => display(page);
        for (const [key, mode, look] of [['F9', 'integer', 'clean'], ['F9', 'nearest', 'clean'],
                                          ['F10', 'nearest', 'crt'], ['F9', 'sharp', 'crt'],
                                          ['F10', 'sharp', 'clean']]) {
          await page.keyboard.press(key);
          const i = await info();
          assert.deepEqual([i.mode, i.look], [mode, look], key);
        }
      }],
      ['F12 downloads the picture at 5x6, and the browser does not see the key', async () => {
        await page.evaluate(() => window.addEventListener('keydown', e => {
          if (e.key === 'F12') window.f12Taken = e.defaultPrevented;
        }));
        const picture = await settledCanvas(page);
        const [download] = await Promise.all([page.waitForEvent('download'),
                                              page.keyboard.press('F12')]);
        assert.match(download.suggestedFilename(), /^corvandel-\d{8}-\d{6}\.png$/);
        assert.equal(await page.evaluate(() => window.f12Taken), true);
        const file = path.join(SHOTS, 'f12.png');
        await download.saveAs(file);
        assert.deepEqual([...fs.readFileSync(file).subarray(1, 4)].map(c => String.fromCharCode(c)).join(''), 'PNG');
        const shot = decodePng(file);
        assert.deepEqual([shot.width, shot.height], [WIDTH * SCALE_X, HEIGHT * SCALE_Y]);
        let differing = 0;
        for (let y = 0; y < shot.height; y++) {
          for (let x = 0; x < shot.width; x++) {
            const s = 3 * (Math.floor(y / SCALE_Y) * WIDTH + Math.floor(x / SCALE_X));
            const o = 3 * (y * shot.width + x);
            for (let c = 0; c < 3; c++) if (shot.rgb[o + c] !== picture[s + c]) differing++;
          }
        }
        assert.equal(differing, 0);
        assert.match(await page.locator('#notice').innerText(), /^Saved corvandel-/);
      }],
      ['. and , step to the next and the previous picture, those of fixed time', async () => {
        // 10 s in, where the picture moves.
        await page.keyboard.press('Home');
        await waitFor('the start', async () => (await position(page)) === 0);
        await page.keyboard.press('ArrowRight');
        await waitFor('10 s in', async () => (await position(page)) === 10 * TICKS);
        const first = await settledCanvas(page);
        const steps = [[10 * TICKS, first]];
        for (const key of ['.', '.', '.', ',']) {
          const from = await position(page);
          await page.keyboard.press(key);
          await page.waitForFunction(() => !CorvandelPage.stepping());
          const tick = await position(page);
          assert.ok(key === '.' ? tick > from : tick < from, `${key}: from ${from} to ${tick}`);
          const picture = await canvasRgb(page);
          assert.ok(!picture.equals(steps[steps.length - 1][1]), `${key}: a new picture`);
          // The Ticks stepped over show the picture stepped from.
          for (let t = Math.min(from, tick) + 1; t < Math.max(from, tick); t++) {
            between.push([t, key === '.' ? steps[steps.length - 1][1] : picture]);
          }
          steps.push([tick, picture]);
        }
        stepped.push(...steps);
      }],
      ['[ and ] step the speed, silent away from 1; Backspace returns to 1', async () => {
        await page.mouse.click(500, 200); // goes on
        for (const [key, speed] of [[']', 2], [']', 2], ['[', 1], ['[', 0.5], ['[', 0.25],
                                     ['[', 0.125], ['[', 0.125]]) {
          await page.keyboard.press(key);
          assert.equal(await page.evaluate(() => CorvandelPage.speed()), speed, key);
          const v = await page.evaluate(() => CorvandelPage.volume());
          assert.equal(v.gain === 0, speed !== 1, `${key}: gain ${v.gain}`);
        }
        assert.match(await page.locator('#notice').innerText(), /Speed 1\/8/);
        const from = await position(page);
        await watch(1000);
        const slow = (await position(page)) - from;
        assert.ok(slow > 0 && slow < TICKS / 2, `${slow} Ticks in a second at 1/8`);
        await page.keyboard.press('Backspace');
        assert.equal(await page.evaluate(() => CorvandelPage.speed()), 1);
        assert.ok(Math.abs((await page.evaluate(() => CorvandelPage.volume())).gain - 0.9) < 1e-6);
      }],
      ['a click on the picture pauses again', async () => {
        await page.mouse.click(500, 200);
        assert.equal(await page.evaluate(() => CorvandelPage.paused()), true);
      }],
      ['a click on the picture goes on', async () => {
        await page.mouse.click(500, 200);
        assert.equal(await page.evaluate(() => CorvandelPage.paused()), false);
      }],
    ];
    const stepped = [];
    const between = [];
    for (const [what, act] of actions) {
      await t.test(what, act);
    }
    assert.deepEqual(problems, []);
    await page.close();
    // The steps' pictures are those of fixed time at their Ticks.
    stepped.push(...between);
    assert.ok(stepped.length >= 5);
    const ticks = [...new Set(stepped.map(([tick]) => tick))].sort((a, b) => a - b);
    const fixed = await openPage(`?frames=${ticks.join(',')}`);
    await waitForState(fixed.page, 'ended', 60000);
    const shown = await fixed.page.evaluate(() => CorvandelPage.shownFrames);
    for (const [tick, picture] of stepped) {
      assert.ok(Buffer.from(shown[tick], 'base64').equals(picture), `Tick ${tick}`);
    }
  });

  test('on a touch screen a tap shows the bar; a tap while it shows pauses', async () => {
    const context = await chromium.browser.newContext({ viewport: { width: 800, height: 600 },
                                                        hasTouch: true });
    const page = await context.newPage();
    await page.goto(chromium.base);
    await waitForState(page, 'ready', 30000);
    assert.match(await page.locator('#overlay').innerText(), /Tap to start/);
    await page.touchscreen.tap(400, 300);
    await waitForState(page, 'running');
    await page.locator('#seekbar').waitFor({ state: 'hidden', timeout: 5000 });
    await page.touchscreen.tap(400, 300);
    await page.locator('#seekbar').waitFor({ state: 'visible' });
    assert.equal(await page.evaluate(() => CorvandelPage.paused()), false, 'a tap to see the bar');
    await page.touchscreen.tap(400, 300);
    assert.equal(await page.evaluate(() => CorvandelPage.paused()), true);
    assert.match(await page.locator('#overlay').innerText(), /tap/i);
    assert.doesNotMatch(await page.locator('#overlay').innerText(), /Space/);
    await context.close();
  });
});
