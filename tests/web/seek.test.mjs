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
import path from 'node:path';
import { before, describe, test } from 'node:test';

import {
  canvasRgb, differingBytes, fromEnv, openPage as open, runFixedTime, sleep, useBrowser,
  waitForState,
  withShownDate,
} from './support.mjs';

const SITE = fromEnv('CORVANDEL_WEB_SITE', 'build/web/site');
const PLAYLIST = '0,6,9';

before(() => {
  assert.ok(fs.existsSync(path.join(SITE, 'corvandel.wasm')), `the page in ${SITE} (./web.sh)`);
});
const chromium = useBrowser({ site: SITE });

// The page with `query` in its address, once it waits for the click.
async function openPage(query) {
  const opened = await open(chromium.browser, chromium.base + query,
                            { viewport: { width: 800, height: 600 } });
  await waitForState(opened.page, 'ready', 60000);
  return opened;
}

// The pictures that fixed time shows for `frames`.
async function fixedFrames(frames) {
  const sorted = [...new Set(frames)].sort((a, b) => a - b);
  const { page, shown } = await runFixedTime(
    (query, viewport) => open(chromium.browser, chromium.base + query, { viewport }),
    PLAYLIST.split(',').map(Number), sorted, 180000);
  await page.close();
  return Object.fromEntries(sorted.map(n => [n, shown(n)]));
}

// Waits until the show stands at a new Tick and the canvas holds its picture.
async function settled(page, previous) {
  await page.waitForFunction(t => CorvandelPage.position().tick !== t, previous,
                             { timeout: 30000 });
  await sleep(300);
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
    await sleep(2000);
    tick = await page.evaluate(() => CorvandelPage.position().tick);
    assert.equal(tick, Math.round(0.3 * map.length));
    reached.push([tick, await canvasRgb(page)]);
    assert.deepEqual(problems, []);
    await page.close();

    // ?start= begins there, the picture of that Tick shown while the page waits for the click.
    const started = await openPage(`?play=${PLAYLIST}&start=0:30`);
    await sleep(500);
    reached.push([2100, await canvasRgb(started.page)]);
    assert.equal(await started.page.evaluate(() => CorvandelPage.position().tick), 2100);
    await started.page.close();

    const fixed = await fixedFrames(reached.map(([t]) => t));
    for (const [t, rgb] of reached) {
      // The credits' date line is each build's own.
      const expected = t >= 716 + 2521 ? withShownDate(fixed[t], rgb) : fixed[t];
      const differing = differingBytes(rgb, expected);
      assert.equal(differing, 0, `Tick ${t}: ${differing} bytes differ from fixed time`);
    }
  });
});
