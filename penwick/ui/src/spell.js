// The spell checker of prose documents: the English word list, the ranges a
// check skips (addresses, paths, code), light English morphology that turns a
// word into the base forms the list may hold, and suggestions by edits.
// Every scan is linear in the text's length.
import { gunzipSync } from 'fflate';

/** Languages that are checked. */
export const PROSE_LANGUAGES = new Set(['plaintext', 'markdown', 'html']);
/** The longest text one check takes. */
export const SPELL_TEXT_LIMIT = 400_000;
const MAX_WITH_SUGGESTIONS = 40;
const SUGGESTIONS = 5;

/** The set of a word list's lines (gzip or plain bytes); fewer than 100 words is an error. */
export function parseWordList(bytes) {
  let b = bytes;
  if (b.length > 2 && b[0] === 0x1f && b[1] === 0x8b) b = gunzipSync(b);
  const set = new Set();
  for (const line of new TextDecoder('utf-8').decode(b).split('\n')) {
    const w = line.trim();
    if (w) set.add(w);
  }
  if (set.size < 100) throw new Error('the word list is empty');
  return set;
}

/** Fetches and reads the page's word list; failures are the checker's three sentences. */
export async function loadWordList(fetchFn = (url) => fetch(url), url = 'dict/en.words.gz') {
  let res;
  try { res = await fetchFn(url); } catch (e) { throw new Error(`the word list could not be read (${e?.message ?? e})`); }
  if (!res.ok) throw new Error(`the word list is missing (${res.status})`);
  let bytes;
  try { bytes = new Uint8Array(await res.arrayBuffer()); } catch (e) { throw new Error(`the word list could not be read (${e?.message ?? e})`); }
  return parseWordList(bytes);
}

// --- skip ranges ------------------------------------------------------------------

const WS = /\s/;
// Character classes of ASCII codes: 1 word (letters, digits, _), 2 scheme (letters, digits, + . -), 4 mail name (\w . + -),
// 8 domain (\w -), 16 path piece (\w . ~ -), 32 ASCII letter.
const CLASS = new Uint8Array(128);
for (let c = 0; c < 128; c++) {
  const ch = String.fromCharCode(c);
  const letter = /[A-Za-z]/.test(ch), word = /\w/.test(ch);
  CLASS[c] = (word ? 1 : 0) | (letter || /[0-9+.-]/.test(ch) ? 2 : 0) | (word || /[.+-]/.test(ch) ? 4 : 0) | (word || ch === '-' ? 8 : 0)
    | (word || /[.~-]/.test(ch) ? 16 : 0) | (letter ? 32 : 0);
}
const has = (bit) => (c) => { if (c === undefined) return false; const k = c.charCodeAt(0); return k < 128 && (CLASS[k] & bit) !== 0; };
const isWs = (c) => c !== undefined && WS.test(c);
const isWordCh = has(1);
const isSchemeCh = has(2);
const isLetterAscii = has(32);
const isMailCh = has(4);
const isDomainCh = has(8);
const isPieceCh = has(16);
const toWs = (t, i) => { while (i < t.length && !isWs(t[i])) i++; return i; };
// Whether a word boundary lies before index i.
const boundary = (t, i) => isWordCh(t[i - 1]) !== isWordCh(t[i]);

function addresses(t, out) {
  for (let at = t.indexOf('://'); at >= 0; at = t.indexOf('://', at + 3)) {
    let s = at;
    while (s > 0 && isSchemeCh(t[s - 1])) s--;
    while (s < at && !isLetterAscii(t[s])) s++;
    if (s < at) out.push([s, toWs(t, at + 3)]);
  }
  const low = t.toLowerCase();
  for (let at = low.indexOf('www.'); at >= 0; at = low.indexOf('www.', at + 4)) out.push([at, toWs(t, at + 4)]);
}

function mails(t, out) {
  for (let at = t.indexOf('@'); at >= 0; at = t.indexOf('@', at + 1)) {
    let s = at;
    while (s > 0 && isMailCh(t[s - 1])) s--;
    while (s < at && !boundary(t, s)) s++;
    if (s >= at) continue;
    let e = at + 1;
    while (isDomainCh(t[e])) e++;
    if (e === at + 1) continue;
    let dots = 0;
    while (t[e] === '.' && isDomainCh(t[e + 1])) { e += 2; while (isDomainCh(t[e])) e++; dots++; }
    if (dots) out.push([s, e]);
  }
}

function paths(t, out) {
  const n = t.length;
  let i = 0;
  while (i < n) {
    if (!isPieceCh(t[i])) { i++; continue; }
    const start = i;
    let pieces = 1;
    while (i < n && isPieceCh(t[i])) i++;
    let end = i;
    while ((t[i] === '/' || t[i] === '\\') && isPieceCh(t[i + 1])) {
      i++;
      while (i < n && isPieceCh(t[i])) i++;
      end = i;
      pieces++;
    }
    if (pieces >= 2) out.push([start, end]);
  }
}

function fileNames(t, out) {
  for (let at = t.indexOf('.'); at >= 0; at = t.indexOf('.', at + 1)) {
    let s = at;
    while (s > 0 && isDomainCh(t[s - 1])) s--;
    while (s < at && !boundary(t, s)) s++;
    if (s >= at) continue;
    let e = at + 1;
    while (isWordCh(t[e]) && t[e] !== '_') e++;
    const k = e - at - 1;
    if (k >= 2 && k <= 6 && !isWordCh(t[e])) out.push([s, e]);
  }
}

function markdownCode(t, out) {
  const lines = t.split('\n');
  let pos = 0, fence = null, fenceStart = 0;
  for (const line of lines) {
    const end = pos + line.length;
    const m = /^\s{0,3}(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (m && m[1][0] === fence[0] && m[1].length >= fence.length) { out.push([fenceStart, end]); fence = null; }
    } else if (m) { fence = m[1]; fenceStart = pos; }
    else {
      if (/^( {4}|\t)\S/.test(line)) out.push([pos, end]);
      // Inline code spans: a run of backticks to the next identical run.
      for (let i = 0; i < line.length;) {
        if (line[i] !== '`') { i++; continue; }
        let k = 0;
        while (line[i + k] === '`') k++;
        const run = '`'.repeat(k);
        let close = -1;
        for (let j = line.indexOf(run, i + k); j >= 0; j = line.indexOf(run, j + 1)) {
          if (line[j + k] !== '`' && line[j - 1] !== '`') { close = j; break; }
          while (line[j + 1] === '`') j++;
        }
        if (close < 0) { i += k; continue; }
        out.push([pos + i, pos + close + k]);
        i = close + k;
      }
      for (let at = line.indexOf(']('); at >= 0; at = line.indexOf('](', at + 2)) {
        const close = line.indexOf(')', at + 2);
        if (close < 0) break;
        out.push([pos + at + 2, pos + close]);
      }
    }
    pos = end + 1;
  }
  if (fence) out.push([fenceStart, t.length]);
}

function htmlParts(t, out) {
  const low = t.toLowerCase();
  for (const name of ['script', 'style']) {
    for (let at = low.indexOf('<' + name); at >= 0; at = low.indexOf('<' + name, at + 1)) {
      const close = low.indexOf('</' + name, at + 1);
      const end = close < 0 ? t.length : (low.indexOf('>', close) + 1 || t.length);
      out.push([at, end]);
      at = end - 1;
    }
  }
  for (let at = t.indexOf('<!--'); at >= 0; at = t.indexOf('<!--', at + 4)) {
    const e = t.indexOf('-->', at + 4);
    out.push([at, e < 0 ? t.length : e + 3]);
    if (e < 0) break;
  }
  for (let at = t.indexOf('<'); at >= 0; at = t.indexOf('<', at + 1)) {
    let j = at + 1;
    if (t[j] === '/') j++;
    if (!/[A-Za-z]/.test(t[j] ?? '')) continue;
    const gt = t.indexOf('>', j);
    out.push([at, gt < 0 ? t.length : gt + 1]);
    if (gt < 0) break;
  }
}

/** The ranges of a text that the checker skips, merged and in order. */
export function skipRanges(text, lang) {
  const raw = [];
  addresses(text, raw);
  mails(text, raw);
  paths(text, raw);
  fileNames(text, raw);
  if (lang === 'markdown') markdownCode(text, raw);
  if (lang === 'html') htmlParts(text, raw);
  raw.sort((a, b) => a[0] - b[0]);
  const out = [];
  for (const r of raw) {
    const last = out[out.length - 1];
    if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
    else out.push([r[0], r[1]]);
  }
  return out;
}

// --- words and their base forms ------------------------------------------------------

/** Whether a word is checked at all: 2 to 24 characters, no acronym, no inner capitals. */
export function isCheckable(word) {
  if (word.length < 2 || word.length > 24) return false;
  const bare = word.replace(/['\u2019]/g, '');
  if (/\p{Lu}/u.test(bare) && !/\p{Ll}/u.test(bare)) return false;
  if (/[a-z]/.test(word) && /[A-Z]/.test(word.slice(1))) return false;
  return true;
}

const SUFFIXES = [['ies', ['y']], ['es', ['', 'e']], ['s', ['']], ['ied', ['y']], ['ed', ['', 'e']], ['ing', ['', 'e']], ['er', ['', 'e']], ['est', ['', 'e']],
  ['ly', ['']]];
const DOUBLED = /([b-df-hj-np-tv-z])\1$/;
const BRITISH = { licence: 'license', defence: 'defense', offence: 'offense', practise: 'practice', centre: 'center', metre: 'meter', litre: 'liter',
  theatre: 'theater', fibre: 'fiber', catalogue: 'catalog', dialogue: 'dialog', programme: 'program', aluminium: 'aluminum', ageing: 'aging' };
const ENDINGS = [['isation', 'ization'], ['isations', 'izations'], ['ise', 'ize'], ['ised', 'ized'], ['ises', 'izes'], ['ising', 'izing'], ['yse', 'yze'],
  ['ysed', 'yzed'], ['ysing', 'yzing'], ['our', 'or'], ['ours', 'ors'], ['oured', 'ored'], ['ouring', 'oring'], ['re', 'er'], ['res', 'ers'],
  ['grey', 'gray'], ['mould', 'mold'], ['plough', 'plow'], ['draught', 'draft']];

/** The forms of a word that the list may hold: the word, possessive-free, without suffixes, in American spelling. */
export function baseForms(word) {
  const forms = [];
  const add = (f) => { if (f.length > 1 && !forms.includes(f)) forms.push(f); };
  const w = word.replace(/\u2019/g, "'");
  add(w);
  let last = w;
  if (w.length > 3 && w.toLowerCase().endsWith("'s")) { last = w.slice(0, -2); add(last); }
  for (const f of new Set([w, last])) {
    const low = f.toLowerCase();
    for (const [suffix, ends] of SUFFIXES) {
      if (!low.endsWith(suffix)) continue;
      const stem = f.slice(0, f.length - suffix.length);
      if (stem.length < 2) continue;
      for (const e of ends) add(stem + e);
      if (DOUBLED.test(stem.toLowerCase())) add(stem.slice(0, -1));
    }
  }
  const before = forms.length;
  for (let i = 0; i < before; i++) {
    const low = forms[i].toLowerCase();
    if (BRITISH[low]) add(BRITISH[low]);
    for (const [brit, am] of ENDINGS) if (low.endsWith(brit)) add(low.slice(0, low.length - brit.length) + am);
  }
  return forms;
}

/** Whether a word is known: any of its base forms, lower-cased, passes the test (the word itself, the first form, is tried first). */
export const isKnownWord = (word, known) => known(word.replace(/\u2019/g, "'").toLowerCase()) || baseForms(word).some((f) => known(f.toLowerCase()));

// --- suggestions ----------------------------------------------------------------------

const ALPHABET = 'abcdefghijklmnopqrstuvwxyz';

function firstLevel(w, inserts = true) {
  const out = [];
  for (let i = 0; i < w.length; i++) {
    out.push(w.slice(0, i) + w.slice(i + 1));
    if (i < w.length - 1) out.push(w.slice(0, i) + w[i + 1] + w[i] + w.slice(i + 2));
  }
  for (let i = 0; i <= w.length; i++) {
    for (const c of ALPHABET) {
      if (i < w.length) out.push(w.slice(0, i) + c + w.slice(i + 1));
      if (inserts) out.push(w.slice(0, i) + c + w.slice(i));
    }
  }
  return out;
}

const commonPrefix = (a, b) => { let i = 0; while (i < a.length && i < b.length && a[i] === b[i]) i++; return i; };

/** Up to `count` known words near a word, best first. */
export function suggestFor(word, known, count = SUGGESTIONS) {
  const w = word.toLowerCase();
  const accepted = new Set();
  const take = (c) => { if (c !== w && !accepted.has(c) && known(c)) accepted.add(c); };
  const first = firstLevel(w);
  for (const c of first) take(c);
  if (!accepted.size && w.length <= 14) {
    let expanded = 0;
    for (const c of first) {
      if (expanded >= 24) break;
      if (c.length < 3) continue;
      expanded++;
      for (const d of firstLevel(c, false)) take(d);
    }
  }
  const list = [...accepted];
  list.sort((a, b) => (b[0] === w[0]) - (a[0] === w[0]) || commonPrefix(b, w) - commonPrefix(a, w)
    || Math.abs(a.length - w.length) - Math.abs(b.length - w.length) || a.localeCompare(b));
  return list.slice(0, count);
}

// --- the check ----------------------------------------------------------------------

const WORD = /\p{L}[\p{L}\u2019']*/gu;

/** The misspellings of a prose text in order: {from, to, word, suggestions}. */
export function spellCheckText(text, lang, known) {
  const t = String(text ?? '');
  if (!PROSE_LANGUAGES.has(lang) || t.length > SPELL_TEXT_LIMIT) return [];
  const skips = skipRanges(t, lang);
  const out = [];
  let r = 0;
  for (const m of t.matchAll(WORD)) {
    const at = m.index;
    while (r < skips.length && skips[r][1] <= at) r++;
    if (r < skips.length && skips[r][0] <= at) continue;
    const word = m[0];
    if (!isCheckable(word) || isKnownWord(word, known)) continue;
    out.push({ from: at, to: at + word.length, word, suggestions: [] });
  }
  if (out.length <= MAX_WITH_SUGGESTIONS) for (const o of out) o.suggestions = suggestFor(o.word, known);
  return out;
}
