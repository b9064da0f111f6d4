// The sound card's output in the browser: an AudioWorklet processor that plays the card's
// samples on the audio rendering thread. The card itself lives on the page's thread, in the
// program: the processor asks the page for blocks of samples by message as its queue runs low,
// and the page pulls them from the card (which moves the card's play position and counts its
// interrupts, as a device playing them would) and posts them back. No shared memory, so the
// page needs no special headers. page.js loads this file beside it.
'use strict';

class CardProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = options.processorOptions || {};
    this.step = (settings.cardRate || 22050) / sampleRate; // card samples per output sample
    this.ask = settings.ask || 256; // samples asked for at once
    this.target = settings.target || 1024; // samples queued and asked for, at most
    this.blocks = []; // Float32Arrays of card samples, in order
    this.head = 0; // the next sample of blocks[0]
    this.queued = 0;
    this.asked = 0; // asked for and not answered yet
    this.hold = false; // paused: silence, nothing taken from the queue, nothing asked
    this.primed = false; // the first samples came: from then on a starved quantum is a gap
    // Interpolation between the card's samples when the context does not run at its rate.
    this.s0 = 0;
    this.s1 = 0;
    this.frac = 1;
    // What was played, for the page: card samples taken, output samples that were not silent,
    // quanta that ran out of samples.
    this.played = 0;
    this.loud = 0;
    this.gaps = 0;
    this.port.onmessage = event => this.receive(event.data);
  }

  receive(message) {
    if (message.type === 'samples') {
      this.asked -= message.asked;
      if (message.data.length > 0) {
        this.blocks.push(message.data);
        this.queued += message.data.length;
        this.primed = true;
      }
    } else if (message.type === 'hold') {
      this.hold = message.on;
    }
  }

  // The next card sample, or null when the queue is empty.
  next() {
    if (this.queued === 0) return null;
    const block = this.blocks[0];
    const sample = block[this.head++];
    if (this.head === block.length) {
      this.blocks.shift();
      this.head = 0;
    }
    this.queued--;
    this.played++;
    return sample;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.hold) {
      out.fill(0);
      return true;
    }
    let starved = false;
    if (this.step === 1) {
      for (let i = 0; i < out.length; i++) {
        const s = this.next();
        if (s === null) starved = true;
        out[i] = s === null ? 0 : s;
      }
    } else {
      for (let i = 0; i < out.length; i++) {
        while (this.frac >= 1) {
          const s = this.next();
          if (s === null) starved = true;
          this.s0 = this.s1;
          this.s1 = s === null ? 0 : s;
          this.frac -= 1;
        }
        out[i] = this.s0 + (this.s1 - this.s0) * this.frac;
        this.frac += this.step;
      }
    }
    for (let i = 0; i < out.length; i++) if (Math.abs(out[i]) >= 2 / 32768) this.loud++;
    if (starved && this.primed) this.gaps++;
    while (this.queued + this.asked + this.ask <= this.target) {
      this.asked += this.ask;
      this.port.postMessage({ type: 'need', samples: this.ask, played: this.played,
                              loud: this.loud, gaps: this.gaps });
    }
    return true;
  }
}

registerProcessor('corvandel-card', CardProcessor);
