// The Markdown preview on the hub: the rendered page of the active Markdown
// document in the other pane, following its text, its scrolling and the
// user to another Markdown tab; local images through object addresses, web
// images never; links open outside or in the editor; task boxes tick.
import { tr } from './i18n.js';
import { el, showContextMenu } from './kit.js';
import { isNative, invoke } from './native.js';
import { paneOf } from './tabs.js';
import { onDemand } from './ondemand.js';
import { renderBlocksAhead, warmMarkdownWorker } from './markdown_ahead.js';

// The renderer, here once the first preview has loaded it; every use below runs with a preview open.
let md = null;
const loadMarkdown = onDemand('markdown', () => import('./markdown.js'));

const IMAGE_LIMIT = 20 * 1024 * 1024;
const IMAGE_TYPES = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp', svg: 'image/svg+xml', bmp: 'image/bmp',
  ico: 'image/x-icon', avif: 'image/avif' };
const TASK_LINE = /^(\s*(?:[-*+]|\d+[.)])\s+\[)([ xX])(\])/;
// The line numbers a block's markup carries: a block that differs only in them is the same block moved.
const LINE_NUMBERS = / data-(line|task)="(\d+)"/g;
const withoutLines = (html) => html.replace(LINE_NUMBERS, '');

/**
 * Gives a shown block the line numbers of its new markup, when it has the same elements numbered;
 * answers whether it could. `dry` only checks.
 */
function renumber(node, html, dry) {
  const want = [...html.matchAll(LINE_NUMBERS)];
  const numbered = [node, ...node.querySelectorAll('[data-line], [data-task]')].filter((n) => n.hasAttribute('data-line') || n.hasAttribute('data-task'));
  if (numbered.length !== want.length || want.some((m, i) => !numbered[i].hasAttribute('data-' + m[1]))) return false;
  if (!dry) want.forEach((m, i) => numbered[i].setAttribute('data-' + m[1], m[2]));
  return true;
}

export const previewFeature = {
  previewActions() {
    return { 'view.mdPreview': () => this.togglePreview() };
  },
  async togglePreview() {
    if (this.preview) { this.endPreview(); return; }
    const d = this.active;
    if (!d) return;
    if (d.language !== 'markdown') {
      this.toast(tr('The preview is for Markdown files (.md). Choose Markdown in the Language menu to preview this one.'));
      return;
    }
    if (!md) {
      md = await loadMarkdown();
      // The user may have moved on while it loaded.
      if (this.preview || this.active !== d || d.language !== 'markdown') return;
    }
    this.endCompare?.();
    const pane = paneOf(d) === 0 ? 1 : 0;
    this.splitRatio = 0.5;
    const node = el('div', { cls: 'md-preview', attrs: { tabindex: '0' } });
    node.addEventListener('click', (e) => this.previewClick(e));
    // The pane's host below opens the editor's menu on the same event: only the preview's may open here.
    node.addEventListener('contextmenu', (e) => { e.preventDefault(); e.stopPropagation(); this.mdPreviewMenu(e.clientX, e.clientY); });
    this.preview = { doc: d, pane, el: node, timer: 0, blobs: [] };
    const p = this.panes[pane];
    p.host.classList.remove('has-minimap');
    p.minimap?.bind(null);
    this.emptyPaneHost(p);
    p.host.append(node);
    p.host.hidden = false;
    d.editor.onScroll = () => this.syncPreviewScroll();
    this.previewFit = typeof ResizeObserver === 'function' ? new ResizeObserver(() => this.fitPreview()) : null;
    this.previewFit?.observe(node);
    this.renderPreviewNow();
    warmMarkdownWorker(d.editor.getValue());
    this.renderTabs();
    d.editor.focus();
  },
  /** The tab shown first in the preview's pane. */
  previewTab() {
    const name = this.preview.doc.name;
    const x = el('button', { cls: 'tab-x', text: '×', attrs: { type: 'button', tabindex: '-1', 'aria-label': tr('Close') },
      on: { click: (e) => { e.stopPropagation(); this.endPreview(); } } });
    return el('div', { cls: 'tab on preview-tab', attrs: { title: tr('Markdown preview of {name}', { name }), role: 'tab', 'aria-selected': 'true',
      'aria-label': tr('Preview: {name}', { name }) } }, el('span', { cls: 'tab-name', text: name }), x);
  },
  endPreview() {
    const pv = this.preview;
    if (!pv) return;
    this.preview = null;
    this.previewFit?.disconnect();
    this.previewFit = null;
    clearTimeout(pv.timer);
    if (this.docs.includes(pv.doc)) pv.doc.editor.onScroll = null;
    this.releasePreviewImages(pv);
    pv.el.remove();
    const p = this.panes[pv.pane];
    this.showInPane(pv.pane, p.active && this.docs.includes(p.active) ? p.active : null);
    this.normalizePanes();
    this.renderTabs();
  },
  followPreview(doc) {
    const pv = this.preview;
    if (!pv || pv.doc === doc) return;
    if (this.docs.includes(pv.doc)) pv.doc.editor.onScroll = null;
    pv.doc = doc;
    doc.editor.onScroll = () => this.syncPreviewScroll();
    pv.el.scrollTop = 0;
    // Another document: its images lie beside it, so nothing shown is kept.
    pv.shown = null;
    this.renderPreviewNow();
    this.renderTabs();
  },
  /** The rules of an open preview when a document becomes the active one. */
  previewActivating(doc) {
    const pv = this.preview;
    if (!pv || doc === pv.doc) return;
    if (paneOf(doc) === pv.pane) this.endPreview();
    else if (doc.language === 'markdown' && !doc.temp) this.followPreview(doc);
  },
  schedulePreview() {
    const pv = this.preview;
    if (!pv) return;
    clearTimeout(pv.timer);
    pv.timer = setTimeout(() => this.renderPreviewSoon(), 200);
  },
  /** Renders after an edit: a long text in the worker, the page drawing what it answers if nothing newer was asked meanwhile. */
  async renderPreviewSoon() {
    const pv = this.preview;
    if (!pv) return;
    const doc = pv.doc;
    const coming = renderBlocksAhead(doc.editor.getValue());
    if (!coming) { this.renderPreviewNow(); return; }
    const asked = pv.asked = (pv.asked ?? 0) + 1;
    const blocks = await coming;
    if (this.preview !== pv || pv.doc !== doc || pv.asked !== asked) return;
    if (blocks) this.drawPreview(pv, blocks);
    else this.renderPreviewNow();
  },
  renderPreviewNow() {
    const pv = this.preview;
    if (!pv) return;
    clearTimeout(pv.timer);
    // A render still in the worker is older than this one.
    pv.asked = (pv.asked ?? 0) + 1;
    this.drawPreview(pv, md.renderMarkdownBlocks(pv.doc.editor.getValue()));
  },
  drawPreview(pv, blocks) {
    const at = (pv.doc.path ?? []).join('/');
    if (pv.shown?.at !== at || !this.patchPreview(pv, blocks)) {
      const top = pv.el.scrollTop;
      this.releasePreviewImages(pv);
      pv.el.innerHTML = blocks.join('');
      pv.el.scrollTop = top;
      this.resolvePreviewImages(pv, pv.el);
    }
    pv.shown = { at, blocks, keys: blocks.map(withoutLines) };
    this.fitPreview();
  },
  /**
   * Replaces only the blocks that changed since the last drawing, and renumbers those that moved:
   * a long page drawn anew at every pause in the typing held the window for half a second.
   * Answers false, changing nothing, when the page has to be drawn whole.
   */
  patchPreview(pv, blocks) {
    const old = pv.shown, nodes = [...pv.el.children];
    if (!old || nodes.length !== old.blocks.length) return false;
    const keys = blocks.map(withoutLines);
    let a = 0;
    while (a < old.keys.length && a < keys.length && old.keys[a] === keys[a]) a++;
    let b = 0;
    while (b < old.keys.length - a && b < keys.length - a && old.keys[old.keys.length - 1 - b] === keys[keys.length - 1 - b]) b++;
    const moved = [];
    for (let i = 0; i < a; i++) if (old.blocks[i] !== blocks[i]) moved.push([nodes[i], blocks[i]]);
    for (let i = 1; i <= b; i++) if (old.blocks[old.blocks.length - i] !== blocks[blocks.length - i]) moved.push([nodes[nodes.length - i], blocks[blocks.length - i]]);
    if (!moved.every(([n, html]) => renumber(n, html, true))) return false;
    const fresh = blocks.slice(a, blocks.length - b);
    const made = document.createElement('template');
    made.innerHTML = fresh.join('');
    if (made.content.children.length !== fresh.length || made.content.childNodes.length !== fresh.length) return false;
    for (const [n, html] of moved) renumber(n, html, false);
    const gone = nodes.slice(a, nodes.length - b);
    for (const n of gone) this.releasePreviewImages(pv, n);
    const added = [...made.content.children];
    pv.el.insertBefore(made.content, nodes[nodes.length - b] ?? null);
    for (const n of gone) n.remove();
    for (const n of added) this.resolvePreviewImages(pv, n);
    return true;
  },
  /** Lets go of the object addresses of the preview's images, or of those inside one block. */
  releasePreviewImages(pv, inside) {
    if (!inside) { for (const url of pv.blobs.splice(0)) URL.revokeObjectURL(url); return; }
    for (const img of inside.querySelectorAll('img')) {
      const at = pv.blobs.indexOf(img.src);
      if (at < 0) continue;
      URL.revokeObjectURL(img.src);
      pv.blobs.splice(at, 1);
    }
  },
  resolvePreviewImages(pv, inside) {
    const doc = pv.doc;
    const off = (img, text, title) => {
      const span = el('span', { cls: 'md-img-off', text: '[' + text + ']', attrs: { title } });
      img.replaceWith(span);
    };
    for (const img of inside.querySelectorAll('img')) {
      const address = img.dataset.src ?? '';
      img.removeAttribute('src');
      const alt = img.getAttribute('alt') ?? '';
      if (md.isWebAddress(address)) { off(img, alt || 'image', tr('Images from the web are not loaded: {url}', { url: address })); continue; }
      const segs = doc.path ? md.resolveRelative(doc.path, address) : null;
      if (!segs || !doc.vfs) continue;
      const still = () => this.preview === pv && pv.doc === doc && img.isConnected;
      (async () => {
        let bytes;
        try {
          const st = await doc.vfs.stat(segs);
          if (!st || st.isDir) throw new Error('Not found');
          if (st.size > IMAGE_LIMIT) return;
          bytes = await doc.vfs.readBytes(segs);
        } catch {
          if (still()) off(img, alt || address, tr('Image not found: {url}', { url: address }));
          return;
        }
        if (!still() || bytes.length > IMAGE_LIMIT) return;
        const ext = segs[segs.length - 1].split('.').pop().toLowerCase();
        const url = URL.createObjectURL(new Blob([bytes], IMAGE_TYPES[ext] ? { type: IMAGE_TYPES[ext] } : {}));
        pv.blobs.push(url);
        img.src = url;
      })();
    }
  },
  /** Spreads a short page over the preview's height by its line height (1.9 to 5). */
  fitPreview() {
    const pv = this.preview;
    if (!pv) return;
    const node = pv.el;
    // A page longer than the view keeps the plain line height; setting it first to measure again
    // would lay the whole page out twice.
    const current = node.style.getPropertyValue('--md-line').trim();
    if ((current === '' || current === '1.9') && node.firstElementChild && node.scrollHeight > node.clientHeight) {
      if (current === '') node.style.setProperty('--md-line', '1.9');
      return;
    }
    node.style.setProperty('--md-line', '1.9');
    const first = node.firstElementChild, last = node.lastElementChild;
    if (!first) return;
    const cs = getComputedStyle(node);
    const room = node.clientHeight - (parseFloat(cs.paddingTop) || 0) - (parseFloat(cs.paddingBottom) || 0);
    const content = last.getBoundingClientRect().bottom - first.getBoundingClientRect().top;
    if (content > 0 && content < room) node.style.setProperty('--md-line', Math.min(5, Math.max(1.9, (1.9 * room) / content)).toFixed(2));
  },
  /** Scrolls the preview to the block of the text's first visible line. */
  syncPreviewScroll() {
    const pv = this.preview;
    if (!pv) return;
    const top = pv.doc.editor.topLine();
    let target = null;
    for (const b of pv.el.children) {
      const line = Number(b.dataset.line);
      if (!Number.isFinite(line)) continue;
      if (line > top) break;
      target = b;
    }
    pv.el.scrollTop = target ? Math.max(0, target.offsetTop - 8) : 0;
  },
  previewClick(e) {
    const pv = this.preview;
    if (!pv) return;
    const box = e.target.closest?.('input.md-task');
    if (box) { e.preventDefault(); this.toggleTaskAt(Number(box.dataset.task)); return; }
    const a = e.target.closest?.('a');
    if (!a) return;
    e.preventDefault();
    const href = a.getAttribute('href') ?? '';
    if (href.startsWith('#')) {
      let id = href.slice(1);
      try { id = decodeURIComponent(id); } catch { /* kept as written */ }
      const target = [...pv.el.querySelectorAll('[id]')].find((n) => n.id === id);
      if (target) pv.el.scrollTop = target.offsetTop;
      return;
    }
    if (md.isWebAddress(href)) {
      this.openUrl(href).catch((err) => this.toast(String(err?.message ?? err), 'error'));
      return;
    }
    const doc = pv.doc;
    const segs = doc.path ? md.resolveRelative(doc.path, href) : null;
    if (segs && doc.vfs) this.openNativeFile(doc.vfs, segs.slice(0, -1), segs[segs.length - 1]);
  },
  /** Opens a web address with the system's handler (a new window outside the desktop program). */
  async openUrl(address) {
    if (isNative()) { await invoke('sys_open_url', { url: address }); return; }
    window.open(address, '_blank', 'noopener');
  },
  /** Ticks or unticks the task box written on a line of the shown document. */
  toggleTaskAt(line) {
    const doc = this.preview?.doc ?? this.active;
    if (!doc || !Number.isInteger(line) || line < 0) return;
    const ed = doc.editor;
    if (line >= ed.status().totalLines) return;
    if (doc.temp || ed.isReadOnly()) { this.toast(tr('That side is a read-only copy.')); return; }
    const text = ed.lineText ? ed.lineText(line) : ed.getValue().split('\n')[line];
    const m = TASK_LINE.exec(text ?? '');
    if (!m) return;
    const at = (ed.offsetOf ? ed.offsetOf(line, 0) : ed.getValue().split('\n').slice(0, line).join('\n').length + (line ? 1 : 0)) + m[1].length;
    ed.edit(at, at + 1, m[2] === ' ' ? 'x' : ' ');
    ed.focus();
  },
  mdPreviewMenu(x, y) {
    return showContextMenu([{ title: tr('Close preview'), keys: this.keymap.keysFor('view.mdPreview')[0] ?? '', run: () => this.endPreview() }], x, y);
  },
};
