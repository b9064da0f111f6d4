// The page's address read as the program's command line and environment, apart from the page
// so that node can run it too (fuzz/page_address.mjs, under a million generated addresses):
//   play=0,5,6      the playlist, one line per comma, written as DEMO.TXT: the program reads it
//                   as it reads any playlist (lines that are no scene number are ignored)
//   blaster=...     the BLASTER setting as it stands (empty: the silent show; invalid: the
//                   program's own answer, a silent show)
//   frames=N,M,...  fixed time: the show runs as a recording and shows frames N, M, ... as they
//                   are reached; anything but frame numbers from 0 separated by commas (blanks
//                   around them allowed) is refused: the page runs nothing and says why
//   start=2:00      where the show begins, handed to the program as /START's value as it stands
//                   (the program reads it as it reads any time: what is no time reads as 0)
//   scale=sharp     how the picture is scaled to the window: sharp (the default), integer or
//                   nearest; look=crt the VGA monitor's look (look=clean, the default, without);
//                   renderer=canvas draws without WebGL. Another value is ignored with a warning
//                   on the console, naming it as text
// A parameter given twice counts by its first value; parameters the page does not know are
// ignored. The values are never markup: the page shows them as text.
'use strict';

// Frame numbers from 0, separated by commas (blanks around them allowed), sorted and each once;
// null for anything else (empty pieces, signs, exponents, fractions, numbers past 2^53 - 1).
function corvandelParseFrames(text) {
  const pieces = text.split(',').map(t => t.trim());
  if (pieces.some(t => !/^\d+$/.test(t))) return null;
  const list = pieces.map(Number);
  if (list.some(n => !Number.isSafeInteger(n))) return null;
  return [...new Set(list)].sort((a, b) => a - b);
}

const CHOICES = {
  scale: ['sharp', 'integer', 'nearest'],
  look: ['clean', 'crt'],
  renderer: ['webgl', 'canvas'],
};

// `search`: the address's query (window.location.search), with or without its '?'.
function corvandelAddress(search) {
  const params = new URLSearchParams(search);
  const play = params.get('play');
  const blaster = params.get('blaster');
  const framesText = params.get('frames');
  const start = params.get('start');
  const frames = framesText === null ? null : corvandelParseFrames(framesText);
  const warnings = [];
  const choice = name => {
    const value = params.get(name);
    if (value === null) return null;
    if (CHOICES[name].includes(value)) return value;
    warnings.push(`The address's ${name}=${JSON.stringify(value)} is none of ` +
                  `${CHOICES[name].join(', ')}: ignored.`);
    return null;
  };
  const address = {
    playlist: play === null ? null : play.split(',').join('\n') + '\n', // DEMO.TXT, or none
    blaster, // BLASTER, or null to leave it unset
    frames, // fixed time's frames, or null to play the show
    start, // /START's value, or null to begin at the start
    scale: choice('scale'), // sharp, integer, nearest, or null for the default
    look: choice('look'), // clean, crt, or null for the default
    renderer: choice('renderer'), // webgl, canvas, or null for the default (WebGL if any)
    warnings, // a line for each value ignored
    refused: null, // what the page says instead of running, when the address asks the impossible
  };
  if (framesText !== null && frames === null) {
    address.refused = {
      message: `The address asks for frames=${framesText}, which is not a list of frame numbers.`,
      hint: 'Write frame numbers from 0 separated by commas (frames=300 or frames=300,2000), ' +
            'or leave frames out to watch the show.',
    };
  }
  return address;
}

if (typeof module !== 'undefined') module.exports = { corvandelAddress, corvandelParseFrames };
