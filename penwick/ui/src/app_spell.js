// Spell checking on the hub: the switch, the word list loaded once on first
// need, the user's words and the words ignored per document, the source the
// CodeMirror engine runs over what is on screen, and the context-menu entries.
import { readSetting, writeSetting } from './settings.js';
import { tr } from './i18n.js';
import { pickFromList } from './kit.js';
import { onDemand } from './ondemand.js';

// The checker, here once spell checking was first needed; every use below comes after its word list.
let spell = null;
const loadSpell = onDemand('spell', () => import('./spell.js'));

const byCodeUnits = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
const readWords = (v) => (Array.isArray(v) ? [...new Set(v.filter((w) => typeof w === 'string' && w))].sort(byCodeUnits) : []);
const bareWord = (w) => String(w).replace(/['\u2019]s$/i, '');

export const spellFeature = {
  initSpell() {
    this.spellOn = readSetting('spellOn', false) === true;
    this.spellWords = readWords(readSetting('spellWords', []));
    this.spellDict = null;
    this.spellIgnored = new Map();
    this.spellLoading = null;
    this.spellErrorShown = false;
    this.spellLoad = () => {
      this.spellLoading ??= spell.loadWordList().catch((e) => { this.spellLoading = null; throw e; });
      return this.spellLoading;
    };
  },
  spellActions() {
    return { 'editor.spell': () => this.toggleSpell(), 'spell.words': () => this.spellWordsDialog() };
  },
  /** The source the engine runs on a text slice: one mark a misspelling, with its suggestions in the message. */
  spellSourceFor(dict, lang, ignored) {
    const user = new Set(this.spellWords);
    const known = (w) => dict.has(w) || user.has(w) || !!ignored?.has(w);
    return (text) => spell.spellCheckText(text, lang, known).map((m) => ({ from: m.from, to: m.to,
      message: tr('Possible misspelling: {word}', { word: m.word }) + (m.suggestions.length ? '\n' + tr('Suggestions: {list}', { list: m.suggestions.join(', ') }) : '') }));
  },
  applySpellFor(doc) {
    const ed = doc.editor;
    if (!ed.setSpellSource) return;
    if (!this.spellOn || doc.viewer || doc.hex) { ed.setSpellSource(null); return; }
    if (!spell) {
      ed.setSpellSource(null);
      this.spellModule ??= loadSpell().then((m) => { spell = m; if (this.spellOn) this.applySpellAll(); },
        (e) => { this.spellModule = null; this.spellFailed(e); });
      return;
    }
    if (!spell.PROSE_LANGUAGES.has(doc.language)) { ed.setSpellSource(null); return; }
    if (this.spellDict) { ed.setSpellSource(this.spellSourceFor(this.spellDict, doc.language, this.spellIgnored.get(doc.id))); return; }
    ed.setSpellSource(null);
    if (this.spellLoading) return;
    this.spellLoad().then((dict) => {
      this.spellDict = dict;
      if (this.spellOn) this.applySpellAll();
    }, (e) => this.spellFailed(e));
  },
  /** Spell checking that cannot start says why once and switches itself off. */
  spellFailed(e) {
    if (!this.spellErrorShown) {
      this.spellErrorShown = true;
      this.toast(tr('Spell check is unavailable: {msg}', { msg: e?.message ?? String(e) }), 'error');
    }
    this.spellOn = false;
    writeSetting('spellOn', false);
    this.applySpellAll();
  },
  applySpellAll() {
    for (const id of this.spellIgnored.keys()) if (!this.docs.some((d) => d.id === id)) this.spellIgnored.delete(id);
    for (const d of this.docs) this.applySpellFor(d);
  },
  toggleSpell() {
    this.spellOn = !this.spellOn;
    writeSetting('spellOn', this.spellOn);
    this.applySpellAll();
    if (this.spellOn && this.active && !this.active.editor.setSpellSource) this.toast(tr('Spell check needs the new editor engine (Config menu)'));
    else this.toast(this.spellOn ? tr('Spell check on (prose files)') : tr('Spell check off'));
  },
  /** Whether the word under the pointer is marked: not in the list, the user's words or the file's ignored ones. */
  isMisspelled(word, doc) {
    if (!this.spellDict || !doc || !spell.PROSE_LANGUAGES.has(doc.language)) return false;
    const low = bareWord(word).toLowerCase();
    const ignored = this.spellIgnored.get(doc.id);
    if (this.spellDict.has(low) || this.spellWords.includes(low) || ignored?.has(low)) return false;
    const user = new Set(this.spellWords);
    return spell.spellCheckText(word, doc.language, (w) => this.spellDict.has(w) || user.has(w) || !!ignored?.has(w)).length > 0;
  },
  addToDictionary(word) {
    const w = bareWord(word).replace(/\u2019/g, "'").toLowerCase();
    if (!w) return;
    if (!this.spellWords.includes(w)) {
      this.spellWords = [...this.spellWords, w].sort(byCodeUnits);
      writeSetting('spellWords', this.spellWords);
    }
    this.applySpellAll();
    this.toast(tr('"{word}" is in the dictionary now.', { word: w }));
  },
  ignoreInDocument(word) {
    const d = this.active;
    if (!d) return;
    const set = this.spellIgnored.get(d.id) ?? new Set();
    set.add(String(word).toLowerCase());
    this.spellIgnored.set(d.id, set);
    this.applySpellFor(d);
    this.toast(tr('"{word}" is ignored in this file.', { word }));
  },
  async spellWordsDialog() {
    if (!this.spellWords.length) { this.toast(tr('No word has been added to the dictionary yet.')); return; }
    const w = await pickFromList(tr('Words added to the dictionary'), this.spellWords.map((x) => ({ label: x, hint: tr('remove'), value: x })),
      { placeholder: tr('Filter...') });
    if (!w) return;
    this.spellWords = this.spellWords.filter((x) => x !== w);
    writeSetting('spellWords', this.spellWords);
    this.applySpellAll();
    this.toast(tr('"{word}" was removed from the dictionary.', { word: w }));
  },
  /** Replaces a word at an offset, only when the text there still is that word. */
  replaceWordAt(offset, oldWord, newWord) {
    const ed = this.active?.editor;
    if (!ed) return;
    if (ed.getValue().slice(offset, offset + oldWord.length) !== oldWord) return;
    ed.edit(offset, offset + oldWord.length, newWord);
    ed.focus();
  },
  /** The spelling entries that start the editor's context menu at a point, or none. */
  spellMenuItems(doc, x, y) {
    const ed = doc?.editor;
    if (!this.spellOn || !this.spellDict || !ed?.posAtCoords || doc.viewer || doc.hex) return [];
    const at = ed.posAtCoords(x, y);
    if (at === null || at === undefined) return [];
    const text = ed.getValue();
    let s = at, e = at;
    const part = (c) => c !== undefined && /[\p{L}\p{N}_$]/u.test(c);
    while (s > 0 && part(text[s - 1])) s--;
    while (e < text.length && part(text[e])) e++;
    const word = text.slice(s, e);
    if (!word || !this.isMisspelled(word, doc)) return [];
    const user = new Set(this.spellWords);
    const suggestions = spell.suggestFor(word, (w) => this.spellDict.has(w) || user.has(w));
    const items = suggestions.length ? suggestions.map((sug) => ({ title: sug, run: () => this.replaceWordAt(s, word, sug) }))
      : [{ title: tr('No suggestion'), disabled: true }];
    items.push({ sep: true, title: tr('Add "{word}" to the dictionary', { word }), run: () => this.addToDictionary(word) },
      { title: tr('Ignore "{word}" in this file', { word }), run: () => this.ignoreInDocument(word) });
    return items;
  },
};
