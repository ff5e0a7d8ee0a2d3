// The minimap on the hub: one map and one width grip per pane, bound to the
// pane's active editor, the on/off setting and the width the grip sets.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { el, showContextMenu } from './kit.js';
import { paneOf } from './tabs.js';
import { Minimap, MINIMAP_MIN_WIDTH, widestMinimap } from './minimap.js';

export const minimapFeature = {
  initMinimap() {
    this.minimapOn = readSetting('minimap', true) !== false;
    const w = Number(readSetting('minimapWidth', 112));
    this.minimapWidth = Math.max(MINIMAP_MIN_WIDTH, Number.isFinite(w) ? w : 112);
  },
  minimapActions() {
    return { 'view.minimap': () => this.toggleMinimap() };
  },
  /** The pane's minimap and grip, made on first use. */
  paneMinimap(p) {
    if (!p.minimap) {
      p.minimap = new Minimap({ onContextMenu: (x, y) => this.minimapMenu(x, y) });
      p.minimapGrip = el('div', { cls: 'minimap-grip', attrs: { role: 'separator', 'aria-orientation': 'vertical', title: tr('Drag to change the width of the minimap') } });
      this.setupMinimapGrip(p);
    }
    return p.minimap;
  },
  syncMinimapForPane(n) {
    const p = this.panes?.[n];
    if (!p) return;
    const mm = this.paneMinimap(p);
    const d = p.active;
    const shown = this.minimapOn && !!d && this.docs.includes(d) && !d.viewer && !d.hex && !(this.preview && this.preview.pane === n);
    if (!(this.preview && this.preview.pane === n)) p.host.append(p.minimapGrip, mm.canvas);
    p.host.classList.toggle('has-minimap', shown);
    this.applyMinimapWidth(p);
    if (shown) { mm.bind(d.editor); mm.refresh(); } else mm.bind(null);
  },
  syncMinimaps() { for (const p of this.panes ?? []) this.syncMinimapForPane(p.n); },
  applyMinimapWidth(p) {
    // The grip follows the map's width in the style sheet, which also keeps it to half a narrowed pane.
    p.host.style.setProperty('--minimap-w', Math.round(this.minimapWidth) + 'px');
  },
  setupMinimapGrip(p) {
    const grip = p.minimapGrip;
    grip.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      try { grip.setPointerCapture(e.pointerId); } catch { /* the drag still works */ }
      const move = (ev) => {
        const r = p.host.getBoundingClientRect();
        const w = Math.min(widestMinimap(r.width, innerWidth), Math.max(MINIMAP_MIN_WIDTH, r.right - ev.clientX));
        this.minimapWidth = w;
        for (const q of this.panes) this.applyMinimapWidth(q);
      };
      const up = () => {
        grip.removeEventListener('pointermove', move);
        grip.removeEventListener('pointerup', up);
        grip.removeEventListener('pointercancel', up);
        writeSetting('minimapWidth', Math.round(this.minimapWidth));
        this.syncMinimaps();
      };
      grip.addEventListener('pointermove', move);
      grip.addEventListener('pointerup', up);
      grip.addEventListener('pointercancel', up);
    });
  },
  minimapMenu(x, y) {
    return showContextMenu([{ title: tr('Remove preview'), run: () => this.toggleMinimap() }], x, y);
  },
  toggleMinimap() {
    this.minimapOn = !this.minimapOn;
    writeSetting('minimap', this.minimapOn);
    this.syncMinimaps();
    this.toast(this.minimapOn ? tr('Minimap on') : tr('Minimap off'));
  },
  syncMinimapTheme() { for (const p of this.panes ?? []) p.minimap?.themeChanged(); },
  /** The document's text changed: its pane's map rebuilds when it shows that editor. */
  minimapChanged(doc) {
    const mm = this.panes?.[paneOf(doc)]?.minimap;
    if (mm && mm.editor === doc.editor) mm.changed();
  },
};
