// The user guide: a small Markdown renderer (headings with anchors, lists,
// notes, tables, code, figures and inline marks) and the guide dialog with
// its table of contents and scroll spy.
import { tr, uiLanguage, uiLanguageRecord } from './i18n.js';
import { el, showDialog } from './kit.js';
import { GUIDE_EN } from './guide_en.js';

const GUIDES = { en: GUIDE_EN };

/** The guide of a language, or the English one. */
export function guideSource(code = uiLanguage()) {
  return Object.prototype.hasOwnProperty.call(GUIDES, code) ? { code, text: GUIDES[code] } : { code: 'en', text: GUIDES.en };
}

const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escape = (s) => String(s).replace(/[&<>"]/g, (c) => ESC[c]);
const SAFE_LINK = /^(https?:|mailto:|#)/i;
const LOCAL_LINK = /^[A-Za-z0-9_./-]+$/;

/** Inline marks of one text: code spans, strong, emphasis and links. */
export function renderInline(text) {
  const codes = [];
  let s = escape(text).replace(/`([^`]+)`/g, (m, c) => { codes.push(c); return '\u0000' + (codes.length - 1) + '\u0000'; });
  s = s.replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>');
  s = s.replace(/(^|[^*\w])\*(?!\s)([^*]+?)\*(?!\w)/g, '$1<em>$2</em>');
  s = s.replace(/\[([^\]]*)\]\(([^)\s]*)\)/g, (m, label, href) => {
    const raw = href.replace(/&amp;/g, '&').replace(/&quot;/g, '"');
    if (!SAFE_LINK.test(raw) && !LOCAL_LINK.test(raw)) return label;
    const ext = /^(https?:|mailto:)/i.test(raw) ? ' target="_blank" rel="noopener"' : '';
    return '<a href="' + href + '"' + ext + '>' + label + '</a>';
  });
  return s.replace(/\u0000(\d+)\u0000/g, (m, i) => '<code>' + codes[+i] + '</code>');
}

/** A heading's plain text: marks removed, links as their text. */
export const plainText = (text) => String(text).replace(/\[([^\]]*)\]\([^)]*\)/g, '$1').replace(/[`*]/g, '').trim();

export function slugOf(text) {
  const s = plainText(text).toLowerCase().normalize('NFKD').replace(/[\u0300-\u036f]/g, '').replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return s || 'section';
}

const HEADING = /^(#{1,4})\s+(.*?)(?:\s+\{#([A-Za-z0-9_-]+)\})?\s*$/;
const RULE = /^---\s*$/;
const FENCE = /^```/;
const IMAGE = /^!\[([^\]]*)\]\(([^)\s]*)\)\s*$/;
const BULLET = /^[-*]\s+/;
const NUMBERED = /^\d+\.\s+/;
const startsBlock = (l) => HEADING.test(l) || RULE.test(l) || FENCE.test(l) || IMAGE.test(l) || l.startsWith('>') || BULLET.test(l) || NUMBERED.test(l) || l.trim().startsWith('|');

function tableCells(line) {
  let t = line.trim();
  if (t.startsWith('|')) t = t.slice(1);
  if (t.endsWith('|') && !t.endsWith('\\|')) t = t.slice(0, -1);
  return t.split(/(?<!\\)\|/).map((c) => c.trim().replace(/\\\|/g, '|'));
}

/** The guide's Markdown as HTML, with its headings. */
export function renderGuide(markdown, options = {}) {
  const lines = String(markdown).replace(/\r\n?/g, '\n').split('\n');
  const out = [], headings = [], used = new Set();
  const explicit = new Set();
  for (const l of lines) { const m = HEADING.exec(l); if (m?.[3]) explicit.add(m[3]); }
  for (const id of explicit) used.add(id);
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (!line.trim()) { i++; continue; }
    let m = HEADING.exec(line);
    if (m) {
      const level = m[1].length;
      let id = m[3];
      if (!id) {
        const base = slugOf(m[2]);
        id = base;
        for (let k = 2; used.has(id); k++) id = base + '-' + k;
        used.add(id);
      }
      headings.push({ level, id, text: plainText(m[2]) });
      out.push(`<h${level} id="${escape(id)}">${renderInline(m[2])}</h${level}>`);
      i++;
      continue;
    }
    if (RULE.test(line)) { out.push('<hr>'); i++; continue; }
    if (FENCE.test(line)) {
      const code = [];
      for (i++; i < lines.length && !FENCE.test(lines[i]); i++) code.push(escape(lines[i]));
      i++;
      out.push('<pre><code>' + code.join('\n') + '</code></pre>');
      continue;
    }
    m = IMAGE.exec(line);
    if (m) {
      const src = options.img ? options.img(m[2]) : m[2];
      out.push('<figure><img loading="lazy" src="' + escape(src) + '" alt="' + escape(plainText(m[1])) + '">' + (m[1] ? '<figcaption>' + renderInline(m[1]) + '</figcaption>' : '') + '</figure>');
      i++;
      continue;
    }
    if (line.startsWith('>')) {
      const paras = [];
      for (; i < lines.length && lines[i].startsWith('>'); i++) {
        const t = lines[i].replace(/^> ?/, '');
        if (t.trim()) paras.push('<p>' + renderInline(t.trim()) + '</p>');
      }
      out.push('<div class="note">' + paras.join('') + '</div>');
      continue;
    }
    if (BULLET.test(line) || NUMBERED.test(line)) {
      const kind = BULLET.test(line) ? BULLET : NUMBERED;
      const items = [];
      while (i < lines.length) {
        const l = lines[i];
        if (kind.test(l)) { items.push(l.replace(kind, '').trim()); i++; continue; }
        if (items.length && /^\s{2,}\S/.test(l)) { items[items.length - 1] += ' ' + l.trim(); i++; continue; }
        break;
      }
      const tag = kind === BULLET ? 'ul' : 'ol';
      out.push(`<${tag}>` + items.map((t) => '<li>' + renderInline(t) + '</li>').join('') + `</${tag}>`);
      continue;
    }
    if (line.trim().startsWith('|')) {
      const rows = [];
      for (; i < lines.length && lines[i].trim().startsWith('|'); i++) rows.push(tableCells(lines[i]));
      let head = null;
      if (rows.length >= 2 && rows[1].every((c) => /^:?-{2,}:?$/.test(c))) { head = rows[0]; rows.splice(0, 2); }
      const cells = (r, tag) => '<tr>' + r.map((c) => `<${tag}>${renderInline(c)}</${tag}>`).join('') + '</tr>';
      out.push('<div class="table-wrap"><table>' + (head && head.some((c) => c) ? '<thead>' + cells(head, 'th') + '</thead>' : '')
        + '<tbody>' + rows.map((r) => cells(r, 'td')).join('') + '</tbody></table></div>');
      continue;
    }
    const para = [line.trim()];
    for (i++; i < lines.length && lines[i].trim() && !startsBlock(lines[i]); i++) para.push(lines[i].trim());
    out.push('<p>' + renderInline(para.join(' ')) + '</p>');
  }
  return { html: out.join('\n'), headings };
}

/** Shows the guide; links to web pages and mail go to the opener. */
export function openGuide(openLink, code = uiLanguage()) {
  const src = guideSource(code);
  const { html, headings } = renderGuide(src.text);
  const dir = uiLanguageRecord(code)?.rtl ? 'rtl' : 'ltr';
  const article = el('article', { cls: 'guide-content', html, attrs: { tabindex: '0', lang: src.code, dir } });
  const chapters = headings.filter((h) => h.level === 2);
  const links = chapters.map((h) => el('a', { text: h.text, attrs: { href: '#' + h.id, tabindex: '-1' } }));
  const toc = el('nav', { cls: 'guide-toc', attrs: { 'aria-label': tr('Contents'), dir } }, el('div', { cls: 'guide-toc-title', text: tr('Contents') }), links);
  const box = el('div', { cls: 'guide', attrs: { dir } }, toc, article);
  links[0]?.classList.add('on');
  box.addEventListener('click', (e) => {
    const a = e.target?.closest?.('a');
    if (!a) return;
    e.preventDefault();
    const href = a.getAttribute('href') ?? '';
    if (href.startsWith('#')) {
      const target = [...article.querySelectorAll('[id]')].find((x) => x.id === href.slice(1));
      if (target) article.scrollTo({ top: target.offsetTop - article.offsetTop - 8, behavior: 'smooth' });
    } else if (/^(https?:|mailto:)/i.test(href)) openLink(href);
  });
  article.addEventListener('scroll', () => {
    let k = 0;
    chapters.forEach((h, j) => {
      const t = article.querySelector('#' + CSS.escape(h.id));
      if (t && t.offsetTop - article.offsetTop <= article.scrollTop + 40) k = j;
    });
    links.forEach((l, j) => l.classList.toggle('on', j === k));
  });
  return showDialog(tr('Documentation'), box, { cls: 'guide-dlg', focus: () => article, buttons: [{ label: tr('Close'), value: true, primary: true }],
    keys: (e) => e.key === 'Enter' && document.activeElement === article });
}
