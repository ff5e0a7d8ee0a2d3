// The on-screen keyboard: four octaves from C2, played with the pointer;
// the pointer's height on a key is its velocity, and a held key released by
// "All notes off" lets go.
import { playNote, releaseNote } from './layout.js';
import { el, capturePointer } from './widgets.js';

const BLACK = new Set([1, 3, 6, 8, 10]);
const held = new Set();
export function releaseAllKeys() { for (const n of [...held]) { held.delete(n); releaseNote(n); } paint(); }
let keysEl = null;
function paint() { keysEl?.querySelectorAll('[data-note]').forEach((k) => k.classList.toggle('down', held.has(Number(k.dataset.note)))); }

export function makeKeyboard(first = 36, octaves = 4) {
  const wrap = el('div', 'keyboard');
  wrap.id = 'keyboard';
  keysEl = wrap;
  let whiteIndex = 0;
  const whites = octaves * 7 + 1;
  for (let n = first; n <= first + octaves * 12; n++) {
    const black = BLACK.has(n % 12);
    const k = el('div', black ? 'key black' : 'key white');
    k.dataset.note = String(n);
    if (black) k.style.left = `calc(${(whiteIndex / whites) * 100}% - ${(0.6 / whites) * 50}%)`;
    else { k.style.left = `${(whiteIndex / whites) * 100}%`; whiteIndex++; }
    k.style.width = `${(black ? 0.6 : 1) / whites * 100}%`;
    const down = (e) => {
      if (held.has(n)) return;
      const r = k.getBoundingClientRect();
      const v = r.height ? Math.min(1, Math.max(0.1, (e.clientY - r.top) / r.height)) : 0.85;
      held.add(n);
      paint();
      playNote(n, Number(v.toFixed(3)));
    };
    const up = () => { if (held.delete(n)) { paint(); releaseNote(n); } };
    k.addEventListener('pointerdown', (e) => { e.preventDefault(); capturePointer(k, e); down(e); });
    k.addEventListener('pointerup', up);
    k.addEventListener('pointercancel', up);
    wrap.append(k);
  }
  return wrap;
}
