// The keys, the mouse and touch. Escape ends the show; Space or a click on the picture pauses
// and goes on; F11 or a double click toggle fullscreen; Left and Right seek 10 s, as the mouse
// wheel does, Page Up and Page Down the entry before and after, Home the start; 9 and 0 (or
// Down and Up) the volume, m mute; F9 the scaling, F10 the monitor's look; F12 saves the
// picture (and does not open the browser's tools); F1, h or ? the help, until any key or click.
// On a touch screen a tap shows the bar without pausing; a tap on the picture while the bar is
// up pauses. While paused, . and , step to the next and the previous picture; [ and ] step the
// speed through 1/8, 1/4, 1/2, 1 and 2, Backspace returns to 1. Every other key is the
// browser's.

import { SEEK } from './seekbar.js';

const SEEK_KEYS = {
  ArrowLeft: [SEEK.seconds, -10], ArrowRight: [SEEK.seconds, 10],
  PageUp: [SEEK.entries, -1], PageDown: [SEEK.entries, 1], Home: [SEEK.tick, 0],
};
const VOLUME_KEYS = { 9: -1, ArrowDown: -1, 0: 1, ArrowUp: 1 };
const WHEEL_SECONDS = 10;

export function toggleFullscreen() {
  const root = document.documentElement;
  if (document.fullscreenElement || document.webkitFullscreenElement) {
    (document.exitFullscreen || document.webkitExitFullscreen).call(document);
  } else {
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (request) {
      const result = request.call(root);
      if (result && result.catch) result.catch(() => {});
    }
  }
}

// `page`: { state(), fixed, start(), togglePause(), escape(), seekable(), step(direction),
// changeSpeed(steps, 0 for 1), bar, sound, display, capture, touch(): whether the last pointer
// was a finger, setTouch(on) }.
export function attachInput(stage, page) {
  const { bar, sound, display, capture } = page;
  let barWasUp = false; // when the pointer went down: whether the bar was showing
  let fingerDown = false;

  const running = () => page.state() === 'running';
  const volumeText = () => {
    const v = sound.volume();
    return v.muted ? 'Muted' : `Volume ${v.volume} %`;
  };

  stage.addEventListener('pointerdown', event => {
    fingerDown = event.pointerType === 'touch';
    page.setTouch(fingerDown);
    barWasUp = bar.shown();
    if (fingerDown) bar.show();
  });
  stage.addEventListener('pointermove', event => {
    if (event.pointerType !== 'touch') bar.show();
  });

  // A double click is two clicks as well: the show pauses and goes on again, as in video
  // players, and the fullscreen toggles.
  stage.addEventListener('click', () => {
    if (bar.helpShown()) {
      bar.hideHelp();
      return;
    }
    const state = page.state();
    if (state === 'ready') page.start();
    else if (state === 'running' && !(fingerDown && !barWasUp)) page.togglePause();
    else if (state === 'ended' && !page.fixed) window.location.reload();
  });
  stage.addEventListener('dblclick', event => {
    if (running()) toggleFullscreen();
    event.preventDefault();
  });
  stage.addEventListener('wheel', event => {
    if (!page.seekable() || event.deltaY === 0) return;
    bar.seek(SEEK.seconds, event.deltaY < 0 ? WHEEL_SECONDS : -WHEEL_SECONDS);
    event.preventDefault();
  }, { passive: false });

  window.addEventListener('keydown', event => {
    const key = event.key;
    if (key === 'Escape' || key === 'Esc') {
      bar.hideHelp();
      // Once the program runs (its first picture is up): the show ends at once.
      if (running() || page.state() === 'ready') page.escape();
      event.preventDefault();
      return;
    }
    if (bar.helpShown()) {
      bar.hideHelp();
      event.preventDefault();
      return;
    }
    if (key === 'F1' || key === 'h' || key === '?') {
      bar.showHelp(page.touch());
    } else if (key === 'F11') {
      toggleFullscreen();
    } else if (key === 'F12') {
      capture.savePicture((name, reason) => bar.say(name ? `Saved ${name}` :
                                                          `No picture saved: ${reason}`));
    } else if (key === 'F9') {
      bar.say(`Scaling: ${display.cycleMode()}`);
    } else if (key === 'F10') {
      bar.say(display.toggleLook() === 'crt' ? 'VGA monitor look' : 'Clean picture');
    } else if (key in VOLUME_KEYS && !event.ctrlKey && !event.altKey && !event.metaKey) {
      sound.changeVolume(VOLUME_KEYS[key]);
      bar.say(volumeText());
      bar.show();
    } else if (key === 'm' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      sound.toggleMute();
      bar.say(volumeText());
      bar.show();
    } else if ((key === '.' || key === ',') && page.seekable()) {
      page.step(key === '.' ? 1 : -1);
    } else if ((key === '[' || key === ']' || key === 'Backspace') && page.seekable()) {
      page.changeSpeed(key === '[' ? -1 : key === ']' ? 1 : 0);
    } else if (key === ' ') {
      if (!event.repeat) {
        if (page.state() === 'ready') page.start();
        else page.togglePause();
      }
    } else if (key in SEEK_KEYS && page.seekable()) {
      bar.seek(...SEEK_KEYS[key]);
    } else {
      return; // the browser's
    }
    event.preventDefault();
  });
}
