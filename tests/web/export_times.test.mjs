// An export at a constant 70 frames per second, in Debian's Chromium (headless), driven by
// playwright-core: the desktop program records a playlist that repeats an entry, for longer
// than the playlist (so /TIME plays it again), to the AVI and to MP4 and WebM. Every Tick is one
// frame, a repeated picture included, so the files have the AVI's frame count; Chromium must
// show, at a chosen time, the AVI's frame of that time, across both entries and the loop, and
// give the whole file's duration.
//
// Environment: those of support.mjs (CORVANDEL_NATIVE: the desktop program, built with FFmpeg's
// libraries and its export module; CHROMIUM).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import {
  aviFrame, loadVideo, psnr, recordWithExports, useBrowser, videoFrameAt,
} from './support.mjs';

// The credits (scene 9, 1190 Ticks; an entry after the first takes one more, the Tick that
// starts it) twice, then again from the playlist's start: 40 s are 2800 Ticks, the second
// entry starting at Tick 1190 and the third at 2381.
const SECONDS = 40;
const CHOSEN = [300, 2090, 2480];  // in the first entry, late in the repeat, early in the loop
const FORMATS = ['t.mp4', 't.webm'];

let work;
let exporting = true;
const reference = new Map();  // Tick -> the AVI's frame, 320x200 RGB

before(() => {
  ({ work, exporting } = recordWithExports({
    name: 'times',
    playlist: '9\n9\n',
    options: ['/FAST', '/TIME', String(SECONDS), '/FADE', '0'],
    avi: 't.avi',
    exports: FORMATS,
    missing: /FFmpeg|module/,  // no export module or no FFmpeg: the program says so, ends with 1
  }));
  for (const tick of CHOSEN) reference.set(tick, aviFrame(work, 't.avi', tick));
});
const chromium = useBrowser({ site: () => work });
after(() => {
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

describe('an export at a constant 70 frames per second', () => {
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
      assert.equal(frames, SECONDS * 70, `${frames} pictures: one per Tick`);

      const page = await chromium.browser.newPage();
      await page.goto(chromium.base);
      const { duration } = await loadVideo(page, file);
      assert.ok(Math.abs(duration - SECONDS) < 0.05, `duration ${duration}`);

      for (const tick of CHOSEN) {
        const shown = await videoFrameAt(page, (tick + 0.5) / 70);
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
