// The page's address parser (src/platform/web/address.js), the page's own code run in node under
// generated addresses: hostile text (markup, quotes, percent escapes, blanks of every kind,
// signs, exponents, Unicode digits, NUL, very long values), lists of frame numbers built with
// their expected answer, and mutations of the seeds in fuzz/corpus/page_address/. Against a plain
// model: the values are the address's own, decoded as the browser decodes them; `frames` is a
// list exactly when every comma-separated piece, blanks trimmed, is decimal digits worth at most
// 2^53 - 1, and then it is those numbers sorted, each once; otherwise the page refuses, with the
// value verbatim in its message. The parser never throws.
//   node fuzz/page_address.mjs [RUNS]     RUNS addresses (FUZZ_RUNS, default 1,000,000)
// A finding is written to build/fuzz/findings/page_address/ and the run fails.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(import.meta.url);
const { corvandelAddress } = require(path.join(ROOT, 'src/platform/web/address.js'));

const runs = Number(process.argv[2] || process.env.FUZZ_RUNS || 1000000);
const seed = Number(process.env.FUZZ_SEED || 20261216);

// xorshift32: the same addresses on every run with the same seed.
let state = seed >>> 0 || 1;
function random() {
  state ^= state << 13;
  state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  return state;
}
const below = n => random() % n;
const pick = list => list[below(list.length)];

const PIECES = [
  '0', '1', '7', '9', '00', '300', '2000', '-1', '+5', '1e3', '1.5', '0x10', ' ', '  ', '\t',
  ',', ',,', '=', '&', '?', '#', '%', '%2C', '%20', '%00', '%FF', '%E9', '%zz', '+', '<b>', '</p>',
  '<script>alert(1)</script>', '"', "'", '`', '${x}', '\\', '\u00a0', '\u2028', '\ufeff', '\u3000',
  '\u0663', '\uff11', '\ud835\udfd9', '\u00e9', '\ud83d\ude00', '\ud800', '\u0000', '\n', '\r',
  '9007199254740991', '9007199254740992', '99999999999999999999999', 'NaN', 'Infinity',
  'play', 'blaster', 'frames', 'start', 'A220 I7 D1 H5', 'frames=', 'play=', 'blaster=',
];
const NAMES = ['play', 'blaster', 'frames', 'frames', 'start', 'Frames', 'x', ''];
const BLANKS = ['', ' ', '  ', '\t', '%20', '+', '%09', '%C2%A0'];

function hostileValue() {
  let v = '';
  const n = below(12);
  for (let i = 0; i < n; i++) v += pick(PIECES);
  if (below(200) === 0) v += pick(PIECES).repeat(1 + below(5000)); // very long
  if (below(100000) === 0) v += pick(PIECES).repeat(200000); // an address of megabytes
  return v;
}

function hostileAddress() {
  const parts = [];
  const n = below(5);
  for (let i = 0; i < n; i++) {
    parts.push(below(8) === 0 ? hostileValue() : `${pick(NAMES)}=${hostileValue()}`);
  }
  return (below(2) ? '?' : '') + parts.join(pick(['&', '&', '&&', ';']));
}

// A list of frame numbers written with blanks around its pieces: its expected parse is known.
function framesAddress() {
  const list = [];
  const n = 1 + below(6);
  for (let i = 0; i < n; i++) {
    list.push(below(4) === 0 ? Number.MAX_SAFE_INTEGER - below(3) : below(30000));
  }
  const text = list.map(x => pick(BLANKS) + '0'.repeat(below(3)) + x + pick(BLANKS)).join(',');
  const expected = [...new Set(list)].sort((a, b) => a - b);
  return { query: `?frames=${text}&play=0,1`, expected };
}

function mutate(text) {
  let t = text;
  const edits = 1 + below(4);
  for (let i = 0; i < edits; i++) {
    const at = below(t.length + 1);
    switch (below(3)) {
      case 0: t = t.slice(0, at) + pick(PIECES) + t.slice(at); break;
      case 1: t = t.slice(0, at) + t.slice(at + 1 + below(4)); break;
      default: t = t.slice(0, at) + String.fromCharCode(below(0x110)) + t.slice(at + 1);
    }
  }
  return t;
}

// The model of `frames`: the pieces between commas, blanks trimmed, all decimal digits, each
// worth at most 2^53 - 1; null otherwise.
function modelFrames(text) {
  const values = [];
  for (const raw of text.split(',')) {
    const piece = raw.trim();
    if (piece.length === 0) return null;
    for (const c of piece) if (c < '0' || c > '9') return null;
    const value = BigInt(piece);
    if (value > BigInt(Number.MAX_SAFE_INTEGER)) return null;
    values.push(Number(value));
  }
  return [...new Set(values)].sort((a, b) => a - b);
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

function check(query, expectedFrames) {
  let address;
  try {
    address = corvandelAddress(query);
  } catch (e) {
    return `threw ${e && e.stack}`;
  }
  const params = new URLSearchParams(query);
  const play = params.get('play');
  const blaster = params.get('blaster');
  const framesText = params.get('frames');
  if (play === null ? address.playlist !== null
                    : address.playlist !== play.replaceAll(',', '\n') + '\n') {
    return 'the playlist is not the play value, one line per comma';
  }
  if (address.blaster !== blaster) return 'BLASTER is not the blaster value as it stands';
  if (address.start !== params.get('start')) return 'start is not the start value as it stands';
  const model = framesText === null ? null : modelFrames(framesText);
  if (!same(address.frames, model)) {
    return `frames ${JSON.stringify(address.frames)}, the model says ${JSON.stringify(model)}`;
  }
  if (expectedFrames && !same(address.frames, expectedFrames)) {
    return `frames ${JSON.stringify(address.frames)}, written as ${JSON.stringify(expectedFrames)}`;
  }
  const refuse = framesText !== null && model === null;
  if ((address.refused !== null) !== refuse) return `refused is ${address.refused !== null}`;
  if (refuse && !address.refused.message.includes(`frames=${framesText},`)) {
    return 'the refusal does not show the value as it stands';
  }
  return null;
}

const seeds = [];
const corpus = path.join(ROOT, 'fuzz/corpus/page_address');
for (const name of fs.readdirSync(corpus).sort()) {
  seeds.push(fs.readFileSync(path.join(corpus, name), 'utf8'));
}

let refusedCount = 0;
let framesCount = 0;
const started = Date.now();
for (let i = 0; i < runs; i++) {
  let query;
  let expected = null;
  const kind = i < seeds.length ? -1 : below(4);
  if (kind === -1) query = seeds[i];
  else if (kind === 0) query = hostileAddress();
  else if (kind === 1) ({ query, expected } = framesAddress());
  else query = mutate(kind === 2 ? pick(seeds) : hostileAddress());
  const finding = check(query, expected);
  if (finding) {
    const dir = path.join(ROOT, 'build/fuzz/findings/page_address');
    fs.mkdirSync(dir, { recursive: true });
    const file = path.join(dir, `finding-${i}.txt`);
    fs.writeFileSync(file, query);
    console.log(`page_address: input ${i}: ${finding}\n  ${JSON.stringify(query).slice(0, 400)}`);
    console.log(`page_address: the input is in ${file}`);
    process.exit(1);
  }
  const address = corvandelAddress(query);
  if (address.refused) refusedCount++;
  if (address.frames) framesCount++;
}
console.log(`page_address: ${runs} addresses in ${((Date.now() - started) / 1000).toFixed(1)} s ` +
            `(${framesCount} with frames, ${refusedCount} refused), no finding`);
