// The sound: the Web Audio graph that plays the sound card. An AudioWorklet (card_worklet.js)
// fed with the card's samples by message, or where a page has no AudioWorklet (an address that
// is not secure), a script processor that pulls them block by block. A gain after either sets
// the page's volume (in steps of 10 %) and mute: only what is heard changes, the card and its
// play position go on as they would.

const CARD_RATE = 22050; // the card plays 22050 samples a second, mono
const BLOCK = 512; // samples the script processor pulls from the card at once at its rate
const WORKLET_ASK = 256; // samples the worklet asks for at once
// Samples the worklet keeps queued or asked for: what the page's thread may be late by before
// the sound has a gap, and at most what the card may play between two runs of the show's pump
// without an underrun (its lead is 1102 samples).
const WORKLET_TARGET = 1024;
export const VOLUME_STEP = 10; // percent

// `playing()`: whether the show and its sound go on now; `program()`: the program's Module.
export function createSound(playing, program) {
  const card = { open: false, sixteen: true };
  let audio = null; // { context, node, gain, worklet }
  let volume = 100; // percent
  let muted = false;
  let slowed = false; // at a speed other than 1 nothing is heard
  // What the audio graph took from the card, for the curious and for the tests: samples pulled
  // from the card and how many were not silent; with the worklet, the card samples it played,
  // the samples it put out that were not silent, and the render quanta it had none for (gaps).
  const audioStats = {
    output: 'none', samples: 0, nonSilent: 0, lastNonSilentMs: -1, played: 0, loud: 0, gaps: 0,
  };

  function pull(samples) {
    const Module = program();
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
    node.connect(audio.gain);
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
    node.connect(audio.gain);
    audio.node = node;
    audio.worklet = true;
    audioStats.output = 'worklet';
    update();
  }

  const level = () => (muted || slowed ? 0 : volume / 100);

  function start() {
    if (audio || !card.open) return;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    let context;
    try {
      context = new AudioContextClass({ sampleRate: CARD_RATE });
    } catch (e) {
      context = new AudioContextClass();
    }
    const gain = context.createGain();
    gain.gain.value = level();
    gain.connect(context.destination);
    audio = { context, node: null, gain, worklet: false };
    if (context.audioWorklet && window.AudioWorkletNode) {
      startWorklet(context).catch(() => {
        if (audio && audio.context === context && !audio.node) startScriptProcessor(context);
      });
    } else {
      startScriptProcessor(context);
    }
    update();
  }

  // The sound follows the show: it stands still while paused or hidden, then goes on with the
  // samples the worklet still holds.
  function update() {
    if (!audio) return;
    const run = playing();
    if (audio.worklet) audio.node.port.postMessage({ type: 'hold', on: !run });
    if (run) audio.context.resume();
    else audio.context.suspend();
  }

  function stop() {
    if (!audio) return;
    if (audio.node) {
      audio.node.disconnect();
      if (audio.worklet) audio.node.port.onmessage = null;
      else audio.node.onaudioprocess = null;
    }
    audio.gain.disconnect();
    audio.context.close();
    audio = null;
  }

  function setLevel() {
    if (audio) audio.gain.gain.value = level();
  }

  return {
    audioStats,
    start,
    update,
    stop,
    open: sixteen => {
      card.open = true;
      card.sixteen = sixteen;
    },
    close: () => {
      card.open = false;
      stop();
    },
    context: () => (audio ? audio.context : null),
    // Volume in steps of 10 % from 0 to 100; a change of volume unmutes.
    changeVolume: steps => {
      volume = Math.max(0, Math.min(100, volume + steps * VOLUME_STEP));
      muted = false;
      setLevel();
    },
    toggleMute: () => {
      muted = !muted;
      setLevel();
    },
    setSlowed: on => {
      slowed = on;
      setLevel();
    },
    volume: () => ({ volume, muted, slowed, gain: audio ? audio.gain.gain.value : level() }),
  };
}
