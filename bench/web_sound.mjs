// The browser's sound over a minute of play: the page in headless Chromium (Debian's), served
// from a local static server, clicked to start; the show plays WEB_SOUND_SECONDS seconds (60 by
// default) with a pause of 5 s in the middle, then Escape. Prints the report's underruns (the
// target is 0), the render quanta the AudioWorklet had no samples for (gaps, target 0), the
// samples it played against real time, and whether the pause stopped and the resume restarted
// the sound. With WEB_SOUND_OUTPUT=script the page is given no AudioWorklet, so that it plays
// through its script processor, for a comparison under the same load. Run by
// bench/web_sound.sh; not a test: the numbers depend on the machine's load.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SITE = path.resolve(ROOT, process.env.CORVANDEL_WEB_SITE || 'build/web/site');
const SECONDS = Number(process.env.WEB_SOUND_SECONDS || 60);
const { chromium } = await import(
  path.join(ROOT, 'tests/web/node_modules/playwright-core/index.mjs'));

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://x').pathname;
  const file = path.join(SITE, name.endsWith('/') ? name + 'index.html' : name);
  if (!file.startsWith(SITE + path.sep) || !fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  const type = TYPES[path.extname(file)] || 'application/octet-stream';
  response.writeHead(200, { 'Content-Type': type });
  fs.createReadStream(file).pipe(response);
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--autoplay-policy=no-user-gesture-required'],
});
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 600 } });
  if (process.env.WEB_SOUND_OUTPUT === 'script') {
    await page.addInitScript(() => {
      delete window.AudioWorkletNode;
    });
  }
  const log = [];
  page.on('console', message => log.push(message.text()));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => CorvandelPage.state() === 'ready', null, { timeout: 60000 });
  await page.mouse.click(500, 300);
  const stats = () => page.evaluate(() => ({ ...CorvandelPage.audioStats }));
  const started = Date.now();
  const half = SECONDS * 500;
  await sleep(half);
  await page.keyboard.press(' ');
  await sleep(500);
  const pausedAt = await stats();
  await sleep(4500);
  const pausedEnd = await stats();
  await page.keyboard.press(' ');
  await sleep(SECONDS * 1000 - half);
  const end = await stats();
  const playedSeconds = (Date.now() - started) / 1000 - 5;
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => CorvandelPage.state() === 'ended', null, { timeout: 10000 });
  for (let i = 0; i < 50 && !log.some(line => line.startsWith('Trous de son')); i++) {
    await sleep(100);
  }
  console.log(`output: ${end.output}`);
  console.log(log.find(line => line.startsWith('Trous de son')) || 'no report');
  console.log(`worklet gaps (render quanta without samples): ${end.gaps}`);
  console.log(`card samples played: ${end.played} in about ${playedSeconds.toFixed(1)} s of play ` +
              `(${(end.played / 22050).toFixed(1)} s of sound)`);
  console.log(`paused 4.5 s: ${pausedEnd.played - pausedAt.played} samples played, ` +
              `${pausedEnd.samples - pausedAt.samples} pulled from the card`);
  console.log(`after the resume: ${end.played - pausedEnd.played} samples played, ` +
              `${end.loud - pausedEnd.loud} of them not silent`);
} finally {
  await browser.close();
  server.close();
}
