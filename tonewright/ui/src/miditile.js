// The MIDI drag tile of the players' panels: a length choice kept in page
// storage per kind, and a press that prepares the file and starts the drag.
import { tr } from './i18n.js';
import { el } from './widgets.js';
import { readSetting, writeSetting } from './settings.js';

/** The stored length for a kind, or the default when it is not a choice. */
export function storedLength(kind, lengths, fallback, read = readSetting) {
  const v = read('midiLen.' + kind, fallback);
  return lengths.includes(v) ? v : fallback;
}

/**
 * opts: kind ("gen" or "cls"), lengths, fallback, label(n), hint, call(name, args), onError(text).
 * Returns { element, press } (press is what a primary-button press does).
 */
export function makeMidiTile(opts) {
  const tile = el('div', 'midi-tile');
  tile.title = opts.hint ?? '';
  tile.append(el('div', 'midi-tile-title', tr('MIDI')), el('div', 'midi-tile-sub', tr('Drag to DAW')));
  const label = el('label', 'ctl select-ctl');
  label.append(el('span', 'ctl-label', tr('Length')));
  const choice = el('select');
  for (const n of opts.lengths) {
    const o = el('option', '', opts.label(n));
    o.value = String(n);
    choice.append(o);
  }
  choice.value = String(storedLength(opts.kind, opts.lengths, opts.fallback));
  choice.addEventListener('change', () => writeSetting('midiLen.' + opts.kind, Number(choice.value)));
  choice.addEventListener('pointerdown', (e) => e.stopPropagation());
  label.append(choice);
  tile.append(label);
  let busy = false;
  const press = async () => {
    if (busy) return;
    busy = true;
    tile.classList.add('busy');
    try {
      const path = await opts.call('midi_prepare', { kind: opts.kind, length: Number(choice.value) });
      await opts.call('midi_drag', { path });
    } catch (e) {
      opts.onError?.(String(e));
    } finally {
      busy = false;
      tile.classList.remove('busy');
    }
  };
  tile.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target.closest('select, label')) return;
    press();
  });
  return { element: tile, press };
}
