// The page of the browser build, the module that holds the rest together: the state of the page
// (loading, waiting for the click, running, paused, ended), the overlay that asks for the click
// that starts the show and says "Paused", the CorvandelPage object the machine in
// web_machine.cpp calls, and the program's Module, after which it loads the program's glue
// (corvandel.js). Its parts, one module each:
//   display.js   the picture: the 320x200 canvas and its scaling to the window (sharp, integer
//                or nearest; the VGA monitor's look), in WebGL or a 2D canvas
//   sound.js     the Web Audio graph that plays the card (the worklet or a script processor),
//                its volume and mute
//   seekbar.js   the seek bar and the position display, notices, the help
//   input.js     the keys, the mouse and touch
//   capture.js   fixed time's frames, and F12's picture as a download
// The page loads these without a build step; the page made of one file (corvandel.html, by
// cmake/single_page.py) holds them inline, with the worklet and the program.
//
// The page's address stands in for the command line and the environment (address.js reads it):
// `play=0,5,6` is the playlist (one entry per comma, written as DEMO.TXT), `blaster=...` the
// BLASTER setting (empty: the silent show), and `frames=N,M,...` the fixed-time mode, which runs
// the show as a recording without pacing (/REC to a device that keeps nothing) and shows frames
// N, M, ... as they are reached; the show ends after the last. A `frames` value that is not
// such a list starts nothing: the page says what it expected instead. `start=2:00` begins the
// show there (/START); `scale=` and `look=` choose how the picture is shown.

import { createCapture } from './capture.js';
import { createDisplay } from './display.js';
import { attachInput } from './input.js';
import { createSeekBar, SEEK } from './seekbar.js';
import { createSound } from './sound.js';

// What the address asks for (address.js, loaded before this module).
const address = corvandelAddress(window.location.search);
for (const warning of address.warnings) console.warn(warning);
const frames = address.frames;
// The address asks for something the page cannot do: it says so and runs nothing.
const refused = address.refused !== null;
const fixed = frames !== null;
let lastFrame = -1; // the show's last frame so far (fixed time)

const stage = document.getElementById('stage');
const screen = document.getElementById('screen');
const overlay = document.getElementById('overlay');
const display = createDisplay(screen, document.getElementById('view'), {
  mode: address.scale || 'sharp', look: address.look || 'clean', renderer: address.renderer,
  willRead: fixed,
});
const capture = createCapture(screen, display.screenContext);

// 'loading' until the first picture, 'ready' (waiting for the click), 'running', 'ended',
// 'failed'; 'refused' from the start when the address asks for what the page cannot do.
let state = 'loading';
let started = false;
let paused = false; // by the watcher (Space, a click); hidden pages stand still besides
let touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;

// The show and its sound go on only while running, not paused and not hidden.
const playing = () => state === 'running' && !paused && !document.hidden;
const program = () => window.Module;
const sound = createSound(playing, program);
const seekable = () => !fixed && (state === 'running' || state === 'ready');
const bar = createSeekBar(stage, program, seekable);

function setOverlay(newState, html) {
  state = newState;
  document.body.dataset.state = newState;
  overlay.innerHTML = html;
  overlay.hidden = html === '';
  overlay.classList.remove('paused');
}

const hint = () => (touch ?
  '<p class="hint">A tap shows the bar &middot; a tap on the picture while it shows: pause ' +
  '&middot; a tap or a drag on the bar: seek</p>' :
  '<p class="hint">Escape ends the show &middot; Space or a click: pause &middot; ' +
  'F11 or a double click: fullscreen &middot; &larr; &rarr; Page Up, Page Down, Home: ' +
  'seek &middot; F1: keys</p>');

if (refused) {
  // The value comes from the address: it is shown as text, never as markup.
  setOverlay('refused', '<p class="message"></p><p class="hint"></p>');
  overlay.querySelector('.message').textContent = address.refused.message;
  overlay.querySelector('.hint').textContent = address.refused.hint;
}

function start() {
  if (state !== 'ready') return;
  started = true;
  setOverlay('running', '');
  sound.start();
  bar.hintHelp(touch);
}

// Pause and resume (playing, not in fixed time): the machine's clock holds while paused
// (running() below), the sound with it; the overlay says so at the top of the window, clear of
// the seek bar.
function togglePause() {
  if (state !== 'running' || fixed) return;
  paused = !paused;
  document.body.dataset.paused = paused ? 'yes' : 'no';
  const again = touch ? 'A tap on the picture: go on' : 'Space or a click: go on';
  overlay.innerHTML = paused ? '<p class="message">&#10073;&#10073;&ensp;Paused</p>' +
                               `<p class="hint">${again} &middot; ` +
                               (touch ? 'a tap on the bar: seek</p>' :
                                        'F1: keys &middot; Escape ends the show</p>') : '';
  overlay.hidden = !paused;
  overlay.classList.toggle('paused', paused);
  sound.update();
  bar.show();
}

// ---- Frame steps and speed ----
// A step goes to the next (or previous) Tick whose picture differs from the one shown: the
// scenes draw on every other Tick, so a step is usually two Ticks, during a palette fade one.
// Each is a seek to that Tick, so each picture is the recording's at that Tick.
const STEP_TICKS_MAX = 8; // a step looks this far for a different picture
const STEP_SETTLE_MS = 60;
const SPEEDS = [1 / 8, 1 / 4, 1 / 2, 1, 2];
let speed = 1;
let stepping = false;

function until(condition, timeout = 5000) {
  const deadline = performance.now() + timeout;
  return new Promise(resolve => {
    const poll = () => {
      if (condition()) resolve(true);
      else if (performance.now() > deadline) resolve(false);
      else setTimeout(poll, 5);
    };
    poll();
  });
}

async function step(direction) {
  if (state !== 'running' || fixed || stepping) return;
  if (!paused) togglePause();
  stepping = true;
  try {
    const shown = display.picture();
    const from = bar.position();
    for (let n = 1; n <= STEP_TICKS_MAX; n++) {
      const target = from.tick + direction * n;
      if (target < 0 || target >= from.length) break;
      bar.seek(SEEK.tick, target);
      if (!(await until(() => bar.position().tick === target))) break;
      // The picture of that Tick follows its count.
      const settle = performance.now() + STEP_SETTLE_MS;
      await until(() => performance.now() >= settle);
      const now = display.picture();
      if (now.some((v, i) => v !== shown[i])) break;
    }
  } finally {
    stepping = false;
  }
}

// Below 1 and at 2 the sound is silent; back at 1, a seek to where the show is makes picture
// and sound those of a straight run from there.
function changeSpeed(steps) {
  if (state !== 'running' || fixed) return;
  const at = SPEEDS.indexOf(speed);
  const next = steps === 0 ? 1 : SPEEDS[Math.max(0, Math.min(SPEEDS.length - 1, at + steps))];
  if (next === speed) return;
  speed = next;
  window.Module._web_speed(Math.round(speed * 8));
  sound.setSlowed(speed !== 1);
  if (speed === 1) bar.seek(SEEK.tick, bar.position().tick);
  const text = speed >= 1 ? String(speed) : `1/${Math.round(1 / speed)}`;
  bar.say(`Speed ${text}`);
  bar.show();
  document.body.dataset.speed = text;
}

attachInput(stage, {
  state: () => state, fixed, start, togglePause, seekable, bar, sound, display, capture, step,
  changeSpeed,
  escape: () => window.Module._web_escape(),
  touch: () => touch,
  setTouch: on => { touch = on; },
});
document.addEventListener('visibilitychange', sound.update);

// ---- What the machine calls ----

const SINK = '/dev/sink';

// The files and the environment the command line needs, before the program starts.
function prepare(fs, env) {
  if (address.playlist !== null) fs.writeFile('DEMO.TXT', address.playlist);
  if (address.blaster !== null) env.BLASTER = address.blaster;
  if (fixed) {
    // Takes every write and every seek and keeps nothing (the recorder seeks back to finish
    // its header, which /dev/null refuses).
    const device = fs.makedev(64, 0);
    fs.registerDevice(device, {
      read: () => 0,
      write: (stream, buffer, offset, length) => length,
      llseek: (stream, offset, whence) => {
        const position = whence === 1 ? stream.position + offset : offset;
        if (position < 0) throw new fs.ErrnoError(28);
        return position;
      },
    });
    fs.mkdev(SINK, device);
  }
}

function failed(reason) {
  sound.stop();
  setOverlay('failed', '<p class="message">This browser cannot play the show.</p>' +
                       '<p class="hint"></p>');
  overlay.querySelector('.hint').textContent = String(reason);
}

window.CorvandelPage = {
  refused: () => refused,
  // start=t begins the show at t (the time as /START reads it); fixed time keeps its frames.
  commandLine: () => {
    if (fixed) return ['/REC', SINK];
    return address.start === null ? [] : ['/START', address.start];
  },
  prepare,
  mode: () => (fixed ? 1 : 0),
  // The machine runs in real time only after the click, while the page is visible and not
  // paused.
  running: () => started && !document.hidden && !paused,
  displayOpen: title => {
    if (title) document.title = title;
  },
  // The show's screen closes when the show is over.
  displayClose: () => {
    sound.stop();
    if (fixed) {
      // Frames asked for past the show's last one never come: the page says so rather than
      // ending blank.
      const past = frames.filter(frame => frame > lastFrame);
      if (past.length === 0) {
        setOverlay('ended', '');
      } else {
        setOverlay('ended', '<p class="message"></p><p class="hint"></p>');
        overlay.querySelector('.message').textContent =
            `The show ended at frame ${lastFrame}: frames=${past.join(',')} asks for ` +
            `${past.length === 1 ? 'a frame' : 'frames'} past its end.`;
        overlay.querySelector('.hint').textContent =
            `Ask for frames from 0 to ${lastFrame}, or leave frames out to watch the show.`;
      }
    } else {
      setOverlay('ended', '<p class="message">The show has ended.</p>' +
                          `<p class="hint">${touch ? 'Tap' : 'Click'} to see it again.</p>`);
    }
  },
  draw: rgba => {
    display.draw(rgba);
    if (state === 'loading') {
      if (fixed) {
        setOverlay('running', '');
      } else {
        setOverlay('ready', '<button class="start" type="button">&#9654;&ensp;' +
                            `${touch ? 'Tap' : 'Click'} to start</button>` + hint());
      }
    }
  },
  frameWanted: frame => {
    lastFrame = frame;
    if (!fixed || !frames.includes(frame)) return 0;
    return frame === frames[frames.length - 1] ? 2 : 1;
  },
  frameShown: frame => capture.frameShown(frame),
  audioOpen: sixteen => {
    sound.open(sixteen);
    if (started) sound.start();
  },
  audioClose: () => sound.close(),
  failed,
  // For the tests and the curious.
  state: () => state,
  audioContext: () => sound.context(),
  paused: () => paused,
  position: () => bar.position(),
  showMap: () => bar.readMap(),
  display: () => display.info(),
  volume: () => sound.volume(),
  speed: () => speed,
  stepping: () => stepping,
  saved: capture.saved,
  audioStats: sound.audioStats,
  shownFrames: capture.shownFrames,
};

window.Module = {
  noInitialRun: refused,
  arguments: window.CorvandelPage.commandLine(),
  preRun: [() => window.CorvandelPage.prepare(window.Module.FS, window.Module.ENV)],
  print: text => console.log(text),
  printErr: text => console.warn(text),
  onAbort: reason => failed(reason),
};

// The program: in the page made of one file, its own copies (the glue as text, the program as
// base64); else the files beside the page.
const inlineProgram = document.getElementById('corvandel-program');
if (inlineProgram) {
  window.Module.wasmBinary =
      Uint8Array.from(atob(inlineProgram.textContent.trim()), c => c.charCodeAt(0));
}
const glue = document.createElement('script');
const inlineGlue = document.getElementById('corvandel-glue');
if (inlineGlue) glue.textContent = inlineGlue.textContent;
else glue.src = 'corvandel.js';
document.body.appendChild(glue);
