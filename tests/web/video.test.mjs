// The share-ready recordings in Debian's Chromium (headless), driven by playwright-core: the
// desktop program records four seconds of the stained-glass window to MP4 and to WebM, and a
// <video> element plays each file from a local server: its metadata loads, its time advances,
// and the frame shown at a chosen time, drawn to a canvas, is lit and matches the AVI's frame.
//
// Environment: those of support.mjs (CORVANDEL_NATIVE: the desktop program, built with FFmpeg's
// libraries; CHROMIUM).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import {
  aviFrame, HEIGHT, loadVideo, psnr, recordWithExports, SCALE_X, SCALE_Y, useBrowser,
  videoFrameAt, WIDTH,
} from './support.mjs';

const CHOSEN_FRAME = 150;  // of 280: the window with its bands of light
const FORMATS = [
  { file: 'v.mp4', type: 'video/mp4; codecs="avc1.640033, mp4a.40.2"' },
  { file: 'v.webm', type: 'video/webm; codecs="av01.0.09M.08, opus"' },
];

let work;
let exporting = true;
let reference;  // the AVI's chosen frame, 320x200 RGB

before(() => {
  // Four seconds of the stained-glass window.
  ({ work, exporting } = recordWithExports({
    name: 'video',
    playlist: '6\n',
    options: ['/FAST', '/TIME', '4', '/FADE', '0'],
    avi: 'v.avi',
    exports: FORMATS.map(({ file }) => file),
    missing: /FFmpeg/,  // a build without FFmpeg's libraries says so and ends with 1
  }));
  reference = aviFrame(work, 'v.avi', CHOSEN_FRAME);
});
const chromium = useBrowser({ site: () => work });
after(() => {
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

describe('the recordings in the browser', () => {
  for (const { file, type } of FORMATS) {
    test(`${file} plays in a <video> element and shows the recorded frame`, { timeout: 120000 },
         async t => {
      if (!exporting) {
        t.skip('the program was built without FFmpeg');
        return;
      }
      const page = await chromium.browser.newPage();
      const problems = [];
      page.on('pageerror', error => problems.push(`page error: ${error.message}`));
      await page.goto(chromium.base);
      assert.notEqual(await page.evaluate(t => document.createElement('video').canPlayType(t),
                                          type), '', `Chromium plays ${type}`);

      const meta = await loadVideo(page, file);
      assert.deepEqual([meta.width, meta.height], [WIDTH * SCALE_X, HEIGHT * SCALE_Y]);
      assert.ok(Math.abs(meta.duration - 4) < 0.05, `duration ${meta.duration}`);

      // Playing: the time advances (at whatever pace the machine decodes 1600x1200).
      const played = await page.evaluate(async () => {
        const video = document.getElementById('video');
        await video.play();
        const started = video.currentTime;
        for (let i = 0; i < 100 && video.currentTime - started < 0.2; i++) {
          await new Promise(resolve => setTimeout(resolve, 100));
        }
        video.pause();
        return { started, now: video.currentTime };
      });
      assert.ok(played.now - played.started >= 0.2, `time advanced ${JSON.stringify(played)}`);

      // The chosen frame: sought into its middle, one pixel of the screen from each 5x6 block.
      const shown = await videoFrameAt(page, (CHOSEN_FRAME + 0.5) / 70);
      const mean = shown.reduce((sum, v) => sum + v, 0) / shown.length;
      assert.ok(mean > 30, `the frame is lit (mean level ${mean.toFixed(1)})`);
      const quality = psnr(shown, reference);
      assert.ok(quality > 30, `the frame matches the AVI's frame ${CHOSEN_FRAME} (${quality} dB)`);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
