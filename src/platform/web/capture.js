// Frame capture: in fixed time, the frames the address asks for, kept as RGB for the tests and
// the curious; and F12's picture, saved as a download as the window's F12 saves it: a
// 1600x1200 PNG, each pixel of the show 5 wide and 6 high, named corvandel-YYYYMMDD-HHMMSS.png
// by the local time. It is the show's picture alone, whatever the scaling and the look.

import { SCREEN_HEIGHT, SCREEN_WIDTH } from './display.js';

export const SHOT_SCALE_X = 5;
export const SHOT_SCALE_Y = 6;

export function shotName(when) {
  const two = n => String(n).padStart(2, '0');
  return `corvandel-${when.getFullYear()}${two(when.getMonth() + 1)}${two(when.getDate())}-` +
         `${two(when.getHours())}${two(when.getMinutes())}${two(when.getSeconds())}.png`;
}

// `screen`: the 320x200 canvas; `context`: its 2D context.
export function createCapture(screen, context) {
  const shownFrames = {}; // fixed time: frame number -> its RGB pixels in base64
  const saved = []; // the names of the pictures saved, for the tests

  function frameShown(frame) {
    const data = context.getImageData(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT).data;
    const rgb = new Uint8Array(SCREEN_WIDTH * SCREEN_HEIGHT * 3);
    for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
      rgb[j] = data[i];
      rgb[j + 1] = data[i + 1];
      rgb[j + 2] = data[i + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 8192) {
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 8192));
    }
    shownFrames[frame] = btoa(text);
  }

  // Calls back with the name, or with null and the reason it could not be made.
  function savePicture(done) {
    const big = document.createElement('canvas');
    big.width = SCREEN_WIDTH * SHOT_SCALE_X;
    big.height = SCREEN_HEIGHT * SHOT_SCALE_Y;
    const bigContext = big.getContext('2d', { alpha: false });
    bigContext.imageSmoothingEnabled = false;
    bigContext.drawImage(screen, 0, 0, big.width, big.height);
    const name = shotName(new Date());
    big.toBlob(blob => {
      if (!blob) {
        done(null, 'the browser made no PNG');
        return;
      }
      const url = URL.createObjectURL(blob);
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
      saved.push(name);
      done(name, null);
    }, 'image/png');
  }

  return { frameShown, savePicture, shownFrames, saved };
}
