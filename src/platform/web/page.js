// The page of the browser build: the canvas the show is drawn on (320x200, stretched to the
// 4:3 screen with sharp pixels and letterboxed by the style sheet), the overlay that asks for
// the click that starts the show, the keys (Escape ends the show, Space or a click on the
// picture pauses and resumes it, F11 or a double click toggle fullscreen), and the Web Audio
// graph that plays the sound card: an AudioWorklet (card_worklet.js) fed with the card's
// samples by message, or where a page has no AudioWorklet (an address that is not secure), a
// script processor. The machine in web_machine.cpp calls the functions of CorvandelPage; this
// file loads before the program. The same page also comes as one file (corvandel.html, made by
// cmake/single_page.py) with this script, the worklet and the program inline.
//
// The page's address stands in for the command line and the environment (address.js reads it):
// `play=0,5,6` is the playlist (one entry per comma, written as DEMO.TXT), `blaster=...` the
// BLASTER setting (empty: the silent show), and `frames=N,M,...` the fixed-time mode, which runs
// the show as a recording without pacing (/REC to a device that keeps nothing) and shows frames
// N, M, ... as they are reached; the show ends after the last. A `frames` value that is not
// such a list starts nothing: the page says what it expected instead. `start=2:00` begins the
// show there (/START); a seek bar and the seek keys move through the show while it plays.
'use strict';

const CorvandelPage = (() => {
  const WIDTH = 320;
  const HEIGHT = 200;
  const CARD_RATE = 22050; // the card plays 22050 samples a second, mono
  const BLOCK = 512; // samples the script processor pulls from the card at once at its rate
  const WORKLET_ASK = 256; // samples the worklet asks for at once
  // Samples the worklet keeps queued or asked for: what the page's thread may be late by
  // before the sound has a gap, and at most what the card may play between two runs of the
  // show's pump without an underrun (its lead is 1102 samples).
  const WORKLET_TARGET = 1024;

  // What the address asks for (address.js, loaded before this file).
  const address = corvandelAddress(window.location.search);
  const frames = address.frames;
  // The address asks for something the page cannot do: it says so and runs nothing.
  const refused = address.refused !== null;
  const fixed = frames !== null;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const overlay = document.getElementById('overlay');
  const context2d = canvas.getContext('2d', { alpha: false, willReadFrequently: fixed });
  const image = context2d.createImageData(WIDTH, HEIGHT);

  // 'loading' until the first picture, 'ready' (waiting for the click), 'running', 'ended',
  // 'failed'; 'refused' from the start when the address asks for what the page cannot do.
  let state = 'loading';
  let started = false;
  let paused = false; // by the watcher (Space, a click); hidden pages stand still besides
  const card = { open: false, sixteen: true };
  let audio = null; // { context, node, worklet }
  const shownFrames = {}; // fixed time: frame number -> its RGB pixels in base64
  // What the audio graph took from the card, for the curious and for the tests: samples pulled
  // from the card and how many were not silent; with the worklet, the card samples it played,
  // the samples it put out that were not silent, and the render quanta it had none for (gaps).
  const audioStats = {
    output: 'none', samples: 0, nonSilent: 0, lastNonSilentMs: -1, played: 0, loud: 0, gaps: 0,
  };

  function setOverlay(newState, html) {
    state = newState;
    document.body.dataset.state = newState;
    overlay.innerHTML = html;
    overlay.hidden = html === '';
    overlay.classList.remove('paused');
  }

  const HINT =
    '<p class="hint">Escape ends the show &middot; Space or a click: pause &middot; ' +
    'F11 or a double click: fullscreen &middot; &larr; &rarr; Page Up, Page Down, Home: ' +
    'seek</p>';

  if (refused) {
    // The value comes from the address: it is shown as text, never as markup.
    setOverlay('refused', '<p class="message"></p><p class="hint"></p>');
    overlay.querySelector('.message').textContent = address.refused.message;
    overlay.querySelector('.hint').textContent = address.refused.hint;
  }

  // The show and its sound go on only while running, not paused and not hidden.
  const playing = () => state === 'running' && !paused && !document.hidden;

  // ---- The audio graph: the worklet asks for the card's samples, or a script processor pulls
  // them block by block ----

  function pull(samples) {
    const pointer = Module._web_audio_pull(samples);
    const out = new Float32Array(samples);
    if (card.sixteen) {
      const heap = Module.HEAP16;
      const first = pointer >> 1;
      for (let i = 0; i < samples; i++) out[i] = heap[first + i] / 32768;
    } else {
      const heap = Module.HEAPU8;
      for (let i = 0; i < samples; i++) out[i] = (heap[pointer + i] - 128) / 128;
    }
    let loud = 0;
    for (let i = 0; i < samples; i++) if (Math.abs(out[i]) >= 2 / 32768) loud++;
    audioStats.samples += samples;
    audioStats.nonSilent += loud;
    if (loud > 0) audioStats.lastNonSilentMs = performance.now();
    return out;
  }

  // When the browser would not run at the card's rate, the card's samples are interpolated.
  const resampler = { block: new Float32Array(0), at: 0, s0: 0, s1: 0, frac: 1 };
  function nextSample() {
    if (resampler.at >= resampler.block.length) {
      resampler.block = pull(256);
      resampler.at = 0;
    }
    return resampler.block[resampler.at++];
  }

  function play(out, rate) {
    if (!card.open || !playing()) {
      out.fill(0);
      return;
    }
    if (rate === CARD_RATE) {
      out.set(pull(out.length));
      return;
    }
    const step = CARD_RATE / rate;
    const r = resampler;
    for (let i = 0; i < out.length; i++) {
      while (r.frac >= 1) {
        r.s0 = r.s1;
        r.s1 = nextSample();
        r.frac -= 1;
      }
      out[i] = r.s0 + (r.s1 - r.s0) * r.frac;
      r.frac += step;
    }
  }

  // The worklet asks for samples: the card plays them now, unless the show stands still (a
  // question asked before the pause); the answer always says which question it answers.
  function feedWorklet(node, message) {
    if (message.type !== 'need') return;
    audioStats.played = message.played;
    audioStats.loud = message.loud;
    audioStats.gaps = message.gaps;
    const data = card.open && playing() ? pull(message.samples) : new Float32Array(0);
    node.port.postMessage({ type: 'samples', asked: message.samples, data }, [data.buffer]);
  }

  function startScriptProcessor(context) {
    const size = context.sampleRate === CARD_RATE ? BLOCK : 1024;
    const node = context.createScriptProcessor(size, 0, 1);
    node.onaudioprocess = event =>
      play(event.outputBuffer.getChannelData(0), event.outputBuffer.sampleRate);
    node.connect(context.destination);
    audio.node = node;
    audioStats.output = 'script processor';
  }

  // Where the worklet's code comes from: the file beside the page, or in the page made of one
  // file, the page's own copy (a script element of type text/plain), since a page opened from
  // disk may not load a module from another file. That copy goes as a data: URL, which Chromium
  // takes from a page on disk (it refuses that page's Blob URLs, whose origin is opaque), else as
  // a Blob URL.
  function workletSources() {
    const inline = document.getElementById('card-worklet');
    if (!inline) return [{ url: 'card_worklet.js', done: () => {} }];
    const code = inline.textContent;
    const bytes = new TextEncoder().encode(code);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return [
      { url: 'data:text/javascript;base64,' + btoa(binary), done: () => {} },
      () => {
        const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
        return { url, done: () => URL.revokeObjectURL(url) };
      },
    ];
  }

  async function startWorklet(context) {
    let failure = null;
    let loaded = false;
    for (const entry of workletSources()) {
      const source = typeof entry === 'function' ? entry() : entry;
      try {
        await context.audioWorklet.addModule(source.url);
        loaded = true;
        break;
      } catch (e) {
        failure = e;
      } finally {
        source.done();
      }
    }
    if (!loaded) throw failure;
    if (!audio || audio.context !== context) return; // stopped meanwhile
    const node = new AudioWorkletNode(context, 'corvandel-card', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      processorOptions: { cardRate: CARD_RATE, ask: WORKLET_ASK, target: WORKLET_TARGET },
    });
    node.port.onmessage = event => feedWorklet(node, event.data);
    node.connect(context.destination);
    audio.node = node;
    audio.worklet = true;
    audioStats.output = 'worklet';
    updateAudio();
  }

  function startAudio() {
    if (audio || !card.open) return;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    let context;
    try {
      context = new AudioContextClass({ sampleRate: CARD_RATE });
    } catch (e) {
      context = new AudioContextClass();
    }
    audio = { context, node: null, worklet: false };
    if (context.audioWorklet && window.AudioWorkletNode) {
      startWorklet(context).catch(() => {
        if (audio && audio.context === context && !audio.node) startScriptProcessor(context);
      });
    } else {
      startScriptProcessor(context);
    }
    updateAudio();
  }

  // The sound follows the show: it stands still while paused or hidden, then goes on with the
  // samples the worklet still holds.
  function updateAudio() {
    if (!audio) return;
    const run = playing();
    if (audio.worklet) audio.node.port.postMessage({ type: 'hold', on: !run });
    if (run) audio.context.resume();
    else audio.context.suspend();
  }

  function stopAudio() {
    if (!audio) return;
    if (audio.node) {
      audio.node.disconnect();
      if (audio.worklet) audio.node.port.onmessage = null;
      else audio.node.onaudioprocess = null;
    }
    audio.context.close();
    audio = null;
  }

  // ---- Start, keys, fullscreen ----

  function start() {
    if (state !== 'ready') return;
    started = true;
    setOverlay('running', '');
    startAudio();
  }

  // Pause and resume (playing, not in fixed time): the machine's clock holds while paused
  // (running() below), the sound with it; the overlay says so.
  function togglePause() {
    if (state !== 'running' || fixed) return;
    paused = !paused;
    document.body.dataset.paused = paused ? 'yes' : 'no';
    overlay.innerHTML = paused ? '<p class="message">&#10073;&#10073;&ensp;Paused</p>' +
                                 '<p class="hint">Space or a click: go on &middot; ' +
                                 'Escape ends the show</p>' : '';
    overlay.hidden = !paused;
    overlay.classList.toggle('paused', paused);
    updateAudio();
  }

  function toggleFullscreen() {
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

  // A double click is two clicks as well: the show pauses and goes on again, as in video
  // players, and the fullscreen toggles.
  // ---- The seek bar and keys ----
  // As video players have: the bar shows when the pointer moves over the picture or the
  // picture is touched, and hides again after a moment of watching. It tells the time (m:ss of
  // the whole show) and marks where each playlist entry starts, with its scene's name; a click
  // or a drag seeks. The keys are the window's: Left and Right 10 s back and forward, Page Up
  // and Page Down the entry before and after, Home the start. The show works out where the
  // requests lead and runs forward there (the page waits meanwhile); the latest one wins.

  const SEEK = { seconds: 0, entries: 1, tick: 2 }; // the machine's SeekKind
  const SEEK_KEYS = {
    ArrowLeft: [SEEK.seconds, -10], ArrowRight: [SEEK.seconds, 10],
    PageUp: [SEEK.entries, -1], PageDown: [SEEK.entries, 1], Home: [SEEK.tick, 0],
  };
  const TICKS = 70;
  const BAR_HIDE_MS = 2500;
  const DRAG_SEEK_MS = 250; // while dragging, a seek at most this often (and one at the end)

  const bar = document.createElement('div');
  bar.id = 'seekbar';
  bar.hidden = true;
  bar.innerHTML = '<div class="track"><div class="played"></div><div class="knob"></div>' +
                  '<div class="hover" hidden></div></div>' +
                  '<div class="labels"><span class="time"></span><span class="entry"></span></div>';
  stage.appendChild(bar);
  const track = bar.querySelector('.track');
  let showMap = null; // { length, entries: [{ start, title }] }
  let barTimer = 0;
  let dragging = false;
  let lastDragSeek = 0;

  const seekable = () => !fixed && (state === 'running' || state === 'ready');

  function timeText(ticks) {
    const seconds = Math.floor(ticks / TICKS);
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  }

  // "<start> <title>" per entry, then the length alone (web_map).
  function readMap() {
    const lines = Module.UTF8ToString(Module._web_map()).split('\n').filter(l => l !== '');
    if (lines.length < 2) return null;
    const entries = lines.slice(0, -1).map(line => {
      const space = line.indexOf(' ');
      return { start: Number(line.slice(0, space)), title: line.slice(space + 1) };
    });
    return { length: Number(lines[lines.length - 1]), entries };
  }

  function position() {
    const [tick, length, ...title] = Module.UTF8ToString(Module._web_position()).split(' ');
    return { tick: Number(tick), length: Number(length), title: title.join(' ') };
  }

  function drawMarks() {
    for (const mark of track.querySelectorAll('.mark')) mark.remove();
    for (const entry of showMap.entries) {
      const mark = document.createElement('div');
      mark.className = 'mark';
      mark.style.left = `${(100 * entry.start) / showMap.length}%`;
      mark.title = `${timeText(entry.start)} ${entry.title}`;
      mark.dataset.name = entry.title;
      track.appendChild(mark);
    }
  }

  function updateBar() {
    if (bar.hidden) return;
    const p = position();
    if (!(p.length > 0)) return;
    const fraction = Math.min(1, p.tick / p.length);
    bar.querySelector('.played').style.width = `${100 * fraction}%`;
    bar.querySelector('.knob').style.left = `${100 * fraction}%`;
    bar.querySelector('.time').textContent = `${timeText(p.tick)} / ${timeText(p.length)}`;
    bar.querySelector('.entry').textContent = p.title;
  }

  function barLoop() {
    updateBar();
    if (!bar.hidden) requestAnimationFrame(barLoop);
  }

  function showBar() {
    if (!seekable()) return;
    if (!showMap) {
      showMap = readMap();
      if (!showMap) return;
      drawMarks();
    }
    const wasHidden = bar.hidden;
    bar.hidden = false;
    document.body.dataset.bar = 'shown';
    clearTimeout(barTimer);
    barTimer = setTimeout(hideBar, BAR_HIDE_MS);
    if (wasHidden) requestAnimationFrame(barLoop);
  }

  function hideBar() {
    if (dragging) {
      barTimer = setTimeout(hideBar, BAR_HIDE_MS);
      return;
    }
    bar.hidden = true;
    document.body.dataset.bar = 'hidden';
  }

  function seek(kind, amount) {
    if (!seekable()) return;
    Module._web_seek(kind, amount);
    showBar();
  }

  // The Tick under the pointer on the track.
  function tickAt(clientX) {
    const box = track.getBoundingClientRect();
    const fraction = Math.min(1, Math.max(0, (clientX - box.left) / box.width));
    return Math.min(showMap.length - 1, Math.round(fraction * showMap.length));
  }

  bar.addEventListener('pointerdown', event => {
    if (!showMap) return;
    dragging = true;
    bar.setPointerCapture(event.pointerId);
    lastDragSeek = performance.now();
    seek(SEEK.tick, tickAt(event.clientX));
    event.stopPropagation();
    event.preventDefault();
  });
  // Over the track, the time and the entry's scene under the pointer, as a player previews.
  function entryAt(tick) {
    let found = showMap.entries[0];
    for (const entry of showMap.entries) if (entry.start <= tick) found = entry;
    return found;
  }
  const hover = bar.querySelector('.hover');
  track.addEventListener('pointermove', event => {
    if (!showMap) return;
    const tick = tickAt(event.clientX);
    hover.textContent = `${timeText(tick)} ${entryAt(tick).title}`;
    hover.style.left = `${(100 * tick) / showMap.length}%`;
    hover.hidden = false;
  });
  track.addEventListener('pointerleave', () => { hover.hidden = true; });
  bar.addEventListener('pointermove', event => {
    if (!dragging) return;
    const now = performance.now();
    if (now - lastDragSeek >= DRAG_SEEK_MS) {
      lastDragSeek = now;
      seek(SEEK.tick, tickAt(event.clientX));
    }
  });
  bar.addEventListener('pointerup', event => {
    if (!dragging) return;
    dragging = false;
    seek(SEEK.tick, tickAt(event.clientX));
  });
  // The bar's clicks seek; they neither pause nor toggle fullscreen.
  for (const type of ['click', 'dblclick']) bar.addEventListener(type, e => e.stopPropagation());
  stage.addEventListener('pointermove', showBar);
  stage.addEventListener('touchstart', showBar, { passive: true });

  stage.addEventListener('click', () => {
    if (state === 'ready') start();
    else if (state === 'running') togglePause();
    else if (state === 'ended' && !fixed) window.location.reload();
  });
  stage.addEventListener('dblclick', event => {
    if (state === 'running') toggleFullscreen();
    event.preventDefault();
  });
  window.addEventListener('keydown', event => {
    if (event.key === 'Escape' || event.key === 'Esc') {
      // Once the program runs (its first picture is up): the show ends at once.
      if (state === 'running' || state === 'ready') Module._web_escape();
      event.preventDefault();
    } else if (event.key === 'F11') {
      toggleFullscreen();
      event.preventDefault();
    } else if (event.key === ' ' && !event.repeat) {
      if (state === 'ready') start();
      else togglePause();
      event.preventDefault();
    } else if (event.key in SEEK_KEYS && seekable()) {
      seek(...SEEK_KEYS[event.key]);
      event.preventDefault();
    }
    // Every other key is the browser's.
  });
  document.addEventListener('visibilitychange', updateAudio);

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

  return {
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
      stopAudio();
      if (fixed) {
        setOverlay('ended', '');
      } else {
        setOverlay('ended', '<p class="message">The show has ended.</p>' +
                            '<p class="hint">Click to see it again.</p>');
      }
    },
    draw: rgba => {
      image.data.set(rgba);
      context2d.putImageData(image, 0, 0);
      if (state === 'loading') {
        if (fixed) {
          setOverlay('running', '');
        } else {
          setOverlay(
            'ready',
            '<button class="start" type="button">&#9654;&ensp;Click to start</button>' + HINT);
        }
      }
    },
    frameWanted: frame => {
      if (!fixed || !frames.includes(frame)) return 0;
      return frame === frames[frames.length - 1] ? 2 : 1;
    },
    frameShown: frame => {
      const data = context2d.getImageData(0, 0, WIDTH, HEIGHT).data;
      const rgb = new Uint8Array(WIDTH * HEIGHT * 3);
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
    },
    audioOpen: sixteen => {
      card.open = true;
      card.sixteen = sixteen;
      if (started) startAudio();
    },
    audioClose: () => {
      card.open = false;
      stopAudio();
    },
    failed: reason => {
      stopAudio();
      setOverlay('failed', '<p class="message">This browser cannot play the show.</p>' +
                           '<p class="hint"></p>');
      overlay.querySelector('.hint').textContent = String(reason);
    },
    // For the tests and the curious.
    state: () => state,
    audioContext: () => (audio ? audio.context : null),
    paused: () => paused,
    position: () => position(),
    showMap: () => readMap(),
    audioStats,
    shownFrames,
  };
})();

var Module = {
  noInitialRun: CorvandelPage.refused(),
  arguments: CorvandelPage.commandLine(),
  preRun: [() => CorvandelPage.prepare(Module.FS, Module.ENV)],
  print: text => console.log(text),
  printErr: text => console.warn(text),
  onAbort: reason => CorvandelPage.failed(reason),
};
