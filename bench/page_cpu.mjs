// CPU per second of play of the show's page in headless Chromium, against the browser's floor
// (bench/page_floor: a 320x200 picture put on a canvas 35 times a second and a 22050 Hz tone
// from an AudioWorklet), measured in turn in the same run: the CPU time of all the browser's
// processes (utime + stime from /proc) over PAGE_CPU_SECONDS (default 30) after the click, for
// PAGE_CPU_ROUNDS rounds (default 3), each page in a fresh browser, the two in turn; PAGE_CPU_QUERY
// is added to the show's address (for example `?renderer=canvas`). Prints each round with its
// ratio, and the median of the rounds' ratios (a busy machine moves both pages of a round alike
// more than it moves rounds apart). Prints each round and the
// medians' ratio.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from '../tests/web/node_modules/playwright-core/index.mjs';
import { serve } from '../tests/web/support.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SECONDS = Number(process.env.PAGE_CPU_SECONDS || 30);
const ROUNDS = Number(process.env.PAGE_CPU_ROUNDS || 3);
const TICK = 100; // clock ticks per second of /proc's times (USER_HZ)

// The CPU seconds used so far by every process below `pid` (the browser's, all started by this
// one; this process itself, which serves the pages, is left out).
function treeCpu(pid) {
  const children = new Map();
  const times = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
    times.set(Number(name), (Number(fields[11]) + Number(fields[12])) / TICK);
  }
  let total = -(times.get(pid) || 0);
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    total += times.get(p) || 0;
    stack.push(...(children.get(p) || []));
  }
  return total;
}

async function measure(url, ready) {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 600 } });
    await page.goto(url);
    await page.waitForFunction(ready.before, null, { timeout: 60000 });
    await page.mouse.click(500, 300);
    await page.waitForFunction(ready.after, null, { timeout: 10000 });
    const pid = process.pid;
    const from = treeCpu(pid);
    await new Promise(resolve => setTimeout(resolve, SECONDS * 1000));
    return (treeCpu(pid) - from) / SECONDS;
  } finally {
    await browser.close();
  }
}

const site = await serve(path.join(ROOT, 'build/web/site'));
const floor = await serve(path.join(ROOT, 'bench/page_floor'));
const base = server => `http://127.0.0.1:${server.address().port}/`;
const pages = {
  floor: [base(floor), { before: () => true, after: () => window.floorStarted }],
  show: [base(site) + (process.env.PAGE_CPU_QUERY || ''), { before: () => CorvandelPage.state() === 'ready',
                       after: () => CorvandelPage.audioStats.output === 'worklet' }],
};
const ratios = [];
for (let round = 1; round <= ROUNDS; round++) {
  const cpu = {};
  for (const [name, [url, ready]] of Object.entries(pages)) cpu[name] = await measure(url, ready);
  ratios.push(cpu.show / cpu.floor);
  console.log(`round ${round}: show ${cpu.show.toFixed(3)}, floor ${cpu.floor.toFixed(3)} s of ` +
              `CPU per second of play: ${(cpu.show / cpu.floor).toFixed(2)} times`);
}
const median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
console.log(`median ratio: ${median(ratios).toFixed(2)} (the show's page against the floor)`);
site.close();
floor.close();
