// The seek bar and what else the page shows over the picture, in its own elements (never in
// the show's picture, so frames and screenshots keep their bytes):
// - the position display: along the bottom, the time (m:ss of the whole show), the scene's
//   name and a bar with a mark per playlist entry; it shows on a seek, a pause, a change of
//   speed or volume and on pointer motion, and fades after about 2 s without activity, but
//   stays while the pointer rests on it; a click or a drag on it seeks (never pauses), and
//   over it the time and scene the pointer would go to;
// - notices at the top right (volume, mute, the scaling mode, the look), for a moment;
// - the help (the keys and the mouse's and touch's actions) until any key or click, and a
//   discreet "F1: keys" for the first seconds of the show.

const TICKS = 70;
export const BAR_HIDE_MS = 2000;
const NOTICE_MS = 1500;
export const HELP_HINT_MS = 5000;
const DRAG_SEEK_MS = 250; // while dragging, a seek at most this often (and one at the end)
export const SEEK = { seconds: 0, entries: 1, tick: 2 }; // the machine's SeekKind

export function timeText(ticks) {
  const seconds = Math.floor(ticks / TICKS);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

// "<start> <title>" per entry, then the length alone (web_map).
export function parseMap(text) {
  const lines = text.split('\n').filter(l => l !== '');
  if (lines.length < 2) return null;
  const entries = lines.slice(0, -1).map(line => {
    const space = line.indexOf(' ');
    return { start: Number(line.slice(0, space)), title: line.slice(space + 1) };
  });
  return { length: Number(lines[lines.length - 1]), entries };
}

const HELP_ROWS = [
  ['Space, a click on the picture', 'pause and go on'],
  ['Left, Right; the mouse wheel', '10 s back, forward'],
  ['Page Up, Page Down; Home', 'the entry before, after; the start'],
  ['a click or a drag on the bar', 'seek there'],
  ['. ,', 'paused: the next, the previous picture'],
  ['[ ]; Backspace', 'slower, faster (1/8 to 2); speed 1'],
  ['9, 0; Down, Up', 'volume down, up'],
  ['m', 'mute'],
  ['F9', 'scaling: sharp, integer, nearest'],
  ['F10', 'VGA monitor look'],
  ['F11, a double click', 'fullscreen'],
  ['F12', 'save the picture (PNG)'],
  ['F1, h, ?', 'this help'],
  ['Escape', 'end the show'],
];
const TOUCH_HELP_ROWS = [
  ['a tap', 'show the bar'],
  ['a tap on the picture while the bar shows', 'pause and go on'],
  ['a tap or a drag on the bar', 'seek there'],
];

// `stage`: the element over the window; `program()`: the program's Module; `seekable()`:
// whether seeks are taken now.
export function createSeekBar(stage, program, seekable) {
  const bar = document.createElement('div');
  bar.id = 'seekbar';
  bar.hidden = true;
  bar.innerHTML = '<div class="track"><div class="played"></div><div class="knob"></div>' +
                  '<div class="hover" hidden></div></div>' +
                  '<div class="labels"><span class="time"></span><span class="entry"></span></div>';
  stage.appendChild(bar);
  const track = bar.querySelector('.track');
  const hover = bar.querySelector('.hover');
  const notice = document.createElement('div');
  notice.id = 'notice';
  notice.hidden = true;
  stage.appendChild(notice);
  const help = document.createElement('div');
  help.id = 'help';
  help.hidden = true;
  stage.appendChild(help);
  const helpHint = document.createElement('div');
  helpHint.id = 'help-hint';
  helpHint.hidden = true;
  stage.appendChild(helpHint);

  let showMap = null; // { length, entries: [{ start, title }] }
  let barTimer = 0;
  let noticeTimer = 0;
  let dragging = false;
  let resting = false; // the pointer is over the bar
  let lastDragSeek = 0;

  const readMap = () => parseMap(program().UTF8ToString(program()._web_map()));

  function position() {
    const [tick, length, ...title] = program().UTF8ToString(program()._web_position()).split(' ');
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

  function show() {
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
    barTimer = setTimeout(hide, BAR_HIDE_MS);
    if (wasHidden) requestAnimationFrame(barLoop);
  }

  // The bar stays while it is dragged or the pointer rests on it.
  function hide() {
    if (dragging || resting) {
      barTimer = setTimeout(hide, BAR_HIDE_MS);
      return;
    }
    bar.hidden = true;
    hover.hidden = true;
    document.body.dataset.bar = 'hidden';
  }

  function seek(kind, amount) {
    if (!seekable()) return;
    program()._web_seek(kind, amount);
    show();
  }

  // The Tick under the pointer on the track.
  function tickAt(clientX) {
    const box = track.getBoundingClientRect();
    const fraction = Math.min(1, Math.max(0, (clientX - box.left) / box.width));
    return Math.min(showMap.length - 1, Math.round(fraction * showMap.length));
  }

  function entryAt(tick) {
    let found = showMap.entries[0];
    for (const entry of showMap.entries) if (entry.start <= tick) found = entry;
    return found;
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
  track.addEventListener('pointermove', event => {
    if (!showMap) return;
    const tick = tickAt(event.clientX);
    hover.textContent = `${timeText(tick)} ${entryAt(tick).title}`;
    hover.style.left = `${(100 * tick) / showMap.length}%`;
    hover.hidden = false;
  });
  track.addEventListener('pointerleave', () => { hover.hidden = true; });
  bar.addEventListener('pointerenter', event => {
    if (event.pointerType !== 'touch') resting = true;
  });
  bar.addEventListener('pointerleave', () => { resting = false; });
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

  function say(text) {
    notice.textContent = text;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.hidden = true; }, NOTICE_MS);
  }

  function showHelp(touch) {
    help.replaceChildren();
    const table = document.createElement('table');
    for (const [keys, action] of touch ? TOUCH_HELP_ROWS.concat(HELP_ROWS) : HELP_ROWS) {
      const row = table.insertRow();
      row.insertCell().textContent = keys;
      row.insertCell().textContent = action;
    }
    const foot = document.createElement('p');
    foot.textContent = touch ? 'A tap closes this help.' : 'Any key or a click closes this help.';
    help.append(table, foot);
    help.hidden = false;
    helpHint.hidden = true;
  }

  // The first seconds of the show: where the keys are told.
  function hintHelp(touch) {
    helpHint.textContent = touch ? 'Tap: controls' : 'F1: keys';
    helpHint.hidden = false;
    setTimeout(() => { helpHint.hidden = true; }, HELP_HINT_MS);
  }

  return {
    show,
    seek,
    shown: () => !bar.hidden,
    say,
    showHelp,
    hideHelp: () => { help.hidden = true; },
    helpShown: () => !help.hidden,
    hintHelp,
    position,
    readMap,
  };
}
