import { test } from 'node:test';
import assert from 'node:assert/strict';
import { collectMatchLines, excludedBy, findInFiles, replaceInFiles, replaceMatchesInText, requiredLiteral, matchChunks, matchedLines, sentFileMatches, unpackSentLines, withinLines, matchReach } from './findinfiles.js';
import { encodeText, normalizeEol } from './encoding.js';
import { findMatches } from './search.js';

const opts = (query, o = {}) => ({ query, caseSensitive: false, wholeWord: false, regex: false, subfolders: true, exclude: '', filters: '', ...o });

test('listed lines: at most 1000 of all matches, excerpts of long lines, carriage returns dropped', () => {
  const many = Array.from({ length: 1500 }, (_, i) => 'hit ' + i).join('\n');
  const r = collectMatchLines(many, opts('HIT'));
  assert.equal(r.count, 1500);
  assert.equal(r.lines.length, 1000);
  assert.deepEqual(r.lines[999], { line: 1000, col: 0, len: 3, text: 'hit 999', textCol: 0 });
  const long = 'x'.repeat(500) + 'needle' + 'y'.repeat(494);
  const [l] = collectMatchLines('first\r\n' + long + '\r\nlast', opts('needle')).lines;
  assert.equal(l.line, 2);
  assert.equal(l.col, 500);
  assert.equal(l.text, '…' + long.slice(420, 820) + '…');
  assert.equal(l.text.slice(l.textCol, l.textCol + 6), 'needle');
  const [w] = collectMatchLines('ab\r\n', opts('b')).lines;
  assert.deepEqual([w.text, w.col, w.len], ['ab', 1, 1]);
  assert.deepEqual(collectMatchLines('a(b', opts('(', { regex: true })), { lines: [], count: 0 }, 'an invalid expression finds nothing');
  const [span] = collectMatchLines('ab\ncd', opts('b\\nc', { regex: true })).lines;
  assert.equal(span.len, 1, 'a match is cut at the end of its line');
});

test('leave-out lists', () => {
  for (const [ex, segs, want] of [['node_modules;.git', ['src', 'node_modules', 'a.js'], true], ['node_modules;.git', ['src', 'a.js'], false],
    ['*.min.js, build', ['x', 'app.MIN.js'], true], ['?ist', ['dist', 'a'], true], ['?ist', ['xdist'], false], ['', ['a'], false], [' ;, ', ['a'], true]]) {
    assert.equal(excludedBy(ex, segs), want, ex + ' ' + segs.join('/'));
  }
});

const bytes = (s) => new TextEncoder().encode(s);

test('a candidate search: the back end names the files, the page reads them with eight readers and keeps candidate order', async () => {
  const files = new Map(Object.entries({ 'r/a.txt': bytes('one two'), 'r/b.txt': bytes('none'), 'r/sub/c.txt': bytes('two\ntwo'), 'r/gone.txt': null }));
  let active = 0, most = 0;
  const fs = {
    async findCandidates(folder, search, o) {
      assert.deepEqual(search, { filters: '*.txt', exclude: 'x', subfolders: true, gitignore: true, needle: 'TWO', wholeText: false, exact: true,
        caseSensitive: false, wholeWord: false, listed: 1000 });
      o.onProgress(7, 3);
      return { files: [...files.keys()].map((k) => k.split('/')), truncated: false, skippedBinary: 2, skippedLarge: 1, unreadable: 0 };
    },
    async readBytes(segs) {
      active++; most = Math.max(most, active);
      await new Promise((r) => setTimeout(r, segs.length * 5));
      active--;
      const b = files.get(segs.join('/'));
      if (!b) throw new Error('gone');
      return b;
    },
  };
  const progress = [];
  const r = await findInFiles(fs, ['r'], opts('TWO', { filters: ' *.txt ', exclude: 'x', gitignore: true }), { progress: (...a) => progress.push(a) });
  assert.deepEqual(r.files.map((f) => [f.path.join('/'), f.name, f.count]), [['r', 'a.txt', 1], ['r/sub', 'c.txt', 2]]);
  assert.deepEqual([r.matches, r.skippedBinary, r.skippedLarge, r.unreadable, r.scanned, r.cancelled], [3, 2, 1, 1, 4, false]);
  assert.deepEqual(progress[0], ['r', 3, 7]);
  assert.equal(progress.at(-1)[1], 4);
  assert.ok(most > 1, 'reads overlap');
  for (const [q, needle, whole, reach] of [['t.o', 't', false, false], ['t\\s*o', 't', false, true], ['(a|b)\\s*|c', null, true, false]]) {
    const rx = await findInFiles({ findCandidates: async (f, s) => { assert.deepEqual([s.needle, s.wholeText, !!s.reach], [needle, whole, reach], q); return { files: [] }; } },
      ['r'], opts(q, { regex: true }));
    assert.equal(rx.files.length, 0);
  }
  const alt = await findInFiles({ findCandidates: async (f, s) => { assert.equal(s.needle, null); return { files: [] }; } }, ['r'], opts('a|b', { regex: true }));
  assert.equal(alt.files.length, 0);
});

test('a folder search: the page filters, sorts and tests size and binary content itself', async () => {
  const big = new Uint8Array(8 * 1024 * 1024 + 1).fill(65);
  const content = { 'd/z.txt': bytes('find me'), 'd/a.txt': bytes('find'), 'd/sub/deep.txt': bytes('find'), 'd/node_modules/m.txt': bytes('find'),
    'd/bin.dat': Uint8Array.from([102, 105, 110, 100, 0]), 'd/u16.txt': Uint8Array.from([0xff, 0xfe, 102, 0, 105, 0, 110, 0, 100, 0]), 'd/big.txt': big };
  const fs = {
    search: async () => [{ path: ['d', 'sub'], isDir: true }, ...Object.keys(content).map((k) => ({ path: k.split('/'), isDir: false }))],
    readBytes: async (segs) => content[segs.join('/')],
  };
  const r = await findInFiles(fs, ['d'], opts('find', { exclude: 'node_modules' }));
  assert.deepEqual(r.files.map((f) => f.path.concat(f.name).join('/')), ['d/a.txt', 'd/sub/deep.txt', 'd/u16.txt', 'd/z.txt']);
  assert.deepEqual([r.skippedBinary, r.skippedLarge, r.truncated], [1, 1, false]);
  const flat = await findInFiles(fs, ['d'], opts('find', { subfolders: false }));
  assert.ok(!flat.files.some((f) => f.path.length > 1));
  let asked = 0;
  const stopped = await findInFiles(fs, ['d'], opts('find'), { cancelled: () => ++asked > 2 });
  assert.equal(stopped.cancelled, true);
});

test('replace in files: tabs changed unsaved, round trip and encoding refusals, moved matches on disk and in tabs, errors', async () => {
  const disk = new Map([
    ['w/plain.txt', bytes('cat cat\ndog')],
    ['w/mixed.txt', bytes('cat\r\ncat\n')],
    ['w/latin.txt', encodeText('cat é', 'latin1', false, '\n')],
    ['w/moved.txt', bytes('x cat\n')],
    ['w/locked.txt', bytes('cat')],
  ]);
  const writes = [];
  const io = {
    read: async (segs) => disk.get(segs.join('/')),
    write: async (segs, data) => { if (segs.at(-1) === 'locked.txt') throw new Error('Access is denied.'); writes.push(segs.join('/')); disk.set(segs.join('/'), data); },
  };
  const tabOf = (text) => ({ editor: { text, getValue() { return this.text; }, replaceAll(t) { this.text = t; } } });
  // Rows as the search listed them from the disk texts; the edited tab got a line typed above, unsaved.
  const tabs = { 'open.txt': tabOf('cat in a tab cat\nmore'), 'edited.txt': tabOf('cat NEW\ncat p1\ncat p2\n') };
  const f = (name, lines) => ({ path: ['w'], name, lines: lines.map(([line, col, text]) => ({ line, col, text })), count: lines.length });
  const results = [f('plain.txt', [[1, 0, 'cat cat'], [1, 4, 'cat cat']]), f('mixed.txt', [[1, 0, 'cat'], [2, 0, 'cat']]), f('latin.txt', [[1, 0, 'cat é']]),
    f('moved.txt', [[1, 0, 'cat']]), f('open.txt', [[1, 0, 'cat in a tab cat'], [1, 13, 'cat in a tab cat']]), f('edited.txt', [[1, 0, 'cat p1']]), f('locked.txt', [[1, 0, 'cat']])];
  const picked = (file) => new Set(file.lines.map((l) => l.line + ':' + l.col));
  const rep = await replaceInFiles(io, results, opts('cat'), 'ĉat', (file) => tabs[file.name] ?? null, {}, picked);
  assert.deepEqual(rep.skipped, [{ name: 'mixed.txt', reason: 'roundtrip' }, { name: 'latin.txt', reason: 'encoding' }, { name: 'moved.txt', reason: 'changed' },
    { name: 'edited.txt', reason: 'changed' }, { name: 'locked.txt', reason: 'Access is denied.' }]);
  assert.deepEqual([rep.files, rep.replaced, rep.inTabs], [2, 4, 1]);
  assert.deepEqual(writes, ['w/plain.txt']);
  assert.equal(new TextDecoder().decode(disk.get('w/plain.txt')), 'ĉat ĉat\ndog');
  assert.equal(tabs['open.txt'].editor.text, 'ĉat in a tab ĉat\nmore');
  assert.equal(tabs['edited.txt'].editor.text, 'cat NEW\ncat p1\ncat p2\n', 'the line typed above is not the checked match');
  let asked = 0;
  const stopped = await replaceInFiles(io, results.slice(0, 3), opts('at'), 'at', () => null, { cancelled: () => ++asked > 1 });
  assert.deepEqual([stopped.files, stopped.notReached], [1, 2], 'a cancel after the first file leaves two not looked at');
  assert.equal(rep.notReached, undefined);
  const some = replaceMatchesInText('a1 a2\na3', opts('a(\\d)', { regex: true }), '<$1>', new Set(['1:3', '2:0']));
  assert.deepEqual(some, { text: 'a1 <2>\n<3>', count: 2 });
});

test('the text every match of an expression holds', () => {
  const sample = 'static_assert (x); static_assert(y)\nfoo.bar fooXbar colour color a=12 ab abbbc ac word sword uAbc \u{1F600}ab x[q]yz';
  for (const [source, want] of [
    ['static_assert\\s*\\(', 'static_assert'], ['size_t', 'size_t'], ['a|b', null], ['(foo|bar)baz', 'baz'], ['ab*c', 'a'], ['ab+c', 'a'],
    ['a{2}bc', 'bc'], ['a{0,1}bcd', 'bcd'], ['foo\\.bar', 'foo.bar'], ['^(\\w+)=(\\d{2,})$', '='], ['x[abc]yz', 'yz'], ['x[^\\]]yz', 'yz'], ['colou?r', 'colo'],
    ['\\bword\\b', 'word'], ['\\u0041bc', 'bc'], ['\\x41yz', 'yz'], ['\\cJab', 'ab'], ['(?<n>x)\\k<n>qq', 'qq'], ['\\12ab', 'ab'], ['\u{1F600}?ab', 'ab'],
    ['.*', null], ['(', null], ['[ab', null], ['abc\\', null], ['', null],
  ]) {
    assert.equal(requiredLiteral(source), want, source);
    // Whatever it answers, every match holds it, without regard to case.
    let re = null;
    try { re = new RegExp(source, 'gi'); } catch { /* no matches at all */ }
    if (want && re) for (const m of sample.matchAll(re)) if (m[0]) assert.ok(m[0].toLowerCase().includes(want.toLowerCase()), source + ' ~ ' + m[0]);
  }
});

test('matching the lines the back end sent gives what matching the whole text gives', () => {
  const text = 'Alpha beta\r\nbeta\rgamma BETA beta\n\nxbetax beta\r\n' + 'z'.repeat(450) + ' beta ' + 'z'.repeat(10) + '\rend beta';
  const lines = normalizeEol(text).split('\n');
  for (const o of [opts('beta'), opts('beta', { caseSensitive: true }), opts('beta', { wholeWord: true }), opts('BETA', { wholeWord: true, caseSensitive: true })]) {
    // The lines that may hold the query, numbered from 1, as the back end sends them.
    const chunks = lines.map((l, i) => [i + 1, l]).filter(([, l]) => l.toLowerCase().includes(o.query.toLowerCase()));
    assert.deepEqual(matchChunks(chunks, o, false), collectMatchLines(normalizeEol(text), o), JSON.stringify(o));
  }
  const rx = opts('a\\s+b', { regex: true });
  assert.deepEqual(matchChunks([[1, 'xa\r\nb a  b']], rx, true), collectMatchLines('xa\nb a  b', rx));
  assert.equal(matchChunks([[1, 'xa\r\nb a  b']], rx, true).count, findMatches('xa\nb a  b', rx.query, rx).length);
});

test('the matches the back end found itself are listed as the page lists its own', () => {
  const long = 'x'.repeat(500) + 'needle' + 'y'.repeat(494);
  const text = 'a needle, NEEDLE\r\n' + long + '\nneedle';
  // Each line with the column and length of each of its matches, as the back end sends them.
  const sent = { count: 4, lines: [[1, 'a needle, NEEDLE', 2, 6, 10, 6], [2, long, 500, 6], [3, 'needle', 0, 6]] };
  assert.deepEqual(matchedLines(sent), collectMatchLines(normalizeEol(text), opts('needle')));
  assert.deepEqual(unpackSentLines({ at: [1, 2, 2, 6, 10, 6, 2, 1, 500, 6, 3, 1, 0, 6], text: Buffer.from(sent.lines.map((l) => l[1]).join('\n')).toString('base64') }), sent.lines);
  // At most 1000 rows, whatever the count.
  const many = { count: 1500, lines: Array.from({ length: 600 }, (_, i) => [i + 1, 'hit hit', 0, 3, 4, 3]) };
  const r = matchedLines(many);
  assert.equal(r.count, 1500);
  assert.equal(r.lines.length, 1000);
  assert.deepEqual(r.lines[999], { line: 500, col: 4, len: 3, text: 'hit hit', textCol: 4 });
  // The same lines as the back end packs them: numbers and matches, and the texts joined in Base64.
  const pack = (f) => ({ path: f.path, count: f.count, at: f.lines.flatMap((l) => [l[0], (l.length - 2) / 2, ...l.slice(2)]),
    text: Buffer.from(f.lines.map((l) => l[1]).join('\n')).toString('base64') });
  const odd = { count: 3, lines: [[7, '\ufefftab\there "q" \u00e9\u{1f600} hit', 5, 3], [9, '', 0, 0], [12, 'hit', 0, 3]] };
  // As a result's file: the same lines, their number known before they are made.
  const cases = [[sent, ['r', 'a', 'x.txt']], [many, ['y.txt']], [odd, ['o.txt']]].flatMap(([f, segs]) => [{ ...f, path: segs }, pack({ ...f, path: segs })]);
  for (const f of cases) {
    const m = sentFileMatches(f);
    const path = f.path.slice(0, -1);
    const want = matchedLines(cases.find((c) => c.lines && c.path === f.path)).lines;
    assert.deepEqual([m.path, m.name, m.count, m.listed], [path, f.path.at(-1), f.count, Math.min(1000, want.length)]);
    assert.deepEqual(m.lines, want);
    assert.equal(m.lines, m.lines, 'made once');
    assert.equal(m.listed, m.lines.length);
    assert.deepEqual({ ...m, lines: m.lines.length }, { path, name: f.path.at(-1), lines: m.lines.length, count: f.count });
  }
});

test('a streamed candidate search: files arrive in batches, show as they come and end in candidate order', async () => {
  const sent = [
    [{ path: ['r', 'z.txt'], chunks: [[3, 'one two'], [9, 'two two']] }, { path: ['r', 'none.txt'], chunks: [[1, 'tw o']] }],
    [{ path: ['r', 'a', 'b.txt'], count: 1, lines: [[1, 'TWO', 0, 3]] }],
  ];
  const shown = [];
  const progress = [];
  const fs = {
    async findCandidates(folder, search, o) {
      assert.equal(search.wholeText, false);
      // A plain query's matches are asked for with the options that decide them.
      assert.deepEqual([search.exact, search.caseSensitive, search.wholeWord, search.listed], [true, false, false, 1000]);
      o.onProgress(64, 2);
      for (const b of sent) o.onFiles(b);
      return { files: [['r', 'a', 'b.txt'], ['r', 'none.txt'], ['r', 'z.txt']], scanned: 70, truncated: true, skippedBinary: 1, streamed: true };
    },
    readBytes() { throw new Error('streamed files are not read again'); },
  };
  const r = await findInFiles(fs, ['r'], opts('two'), { found: (files) => shown.push(files.map((f) => f.name)), progress: (...a) => progress.push(a) });
  assert.deepEqual(shown, [['z.txt'], ['b.txt']]);
  assert.deepEqual(r.files.map((f) => [f.path.join('/'), f.name, f.count, f.lines.map((l) => l.line)]), [['r/a', 'b.txt', 1, [1]], ['r', 'z.txt', 3, [3, 9, 9]]]);
  assert.deepEqual([r.matches, r.scanned, r.truncated, r.skippedBinary], [4, 3, true, 1]);
  // Progress is drawn a few times a second, not once a message.
  assert.deepEqual(progress[0], ['r', 2, 64]);
  assert.ok(progress.length < 3);
});

test('a streamed search stopped on its way keeps the files found so far and reads none of what came after', async () => {
  let stop = false;
  const fs = {
    async findCandidates(folder, search, o) {
      o.onFiles([{ path: ['r', 'a.txt'], chunks: [[1, 'two']] }]);
      stop = true;
      // Sent by the back end before it heard of the stop: a chunk that would throw if it were matched.
      o.onFiles([{ path: ['r', 'b.txt'], chunks: null }]);
      return { files: [['r', 'a.txt'], ['r', 'b.txt']], streamed: true };
    },
  };
  const shown = [];
  const r = await findInFiles(fs, ['r'], opts('two'), { cancelled: () => stop, found: (files) => shown.push(...files.map((f) => f.name)) });
  assert.deepEqual([shown, r.files.map((f) => f.name), r.matches, r.cancelled], [['a.txt'], ['a.txt'], 1, true]);
});

test('an expression whose matches never hold a break is matched in the lines holding its text, with the same results', () => {
  const text = 'static_assert (x);\r\nstatic_assert\n  (y); Static_Assert(z)\rab\tcd a=12\n\nfoo.bar\r\nx\u2028static_assertq\nend static_assert(';
  const lines = normalizeEol(text).split('\n');
  for (const [source, within] of [
    ['static_assert *\\(', true], ['static_assert\\s*\\(', false], ['^static_assert', true], ['assert\\($', true], ['static_assert.', true],
    ['static_assert[^x]', false], ['static_assert[\\s(]', false], ['static_assert[\\S]', true], ['static_assert\\D', false], ['static_assert\\W', false],
    ['static_assert[ -~]', true], ['static_assert[\\t-\\r]', false], ['static_assert[\\x00-z]', false], ['static_assert\\x0a', false], ['static_assert\\u000D', false],
    ['static_assert\\cJ', false], ['static_assert\\n', false], ['static_assert\\r?', false], ['(static)_assert\\1?', true], ['static_assert\\12', false],
    ['(?<=\\w)static_assert', true], ['static_assert(?!\\s)', false], ['static_assert\\b', true], ['\\bstatic_assert\\x28', true], ['static_assert\\p{L}', false],
    ['static_assert[\\d\\w]', true], ['static_assert[^]', false], ['a=\\d+', true], ['static_assert\n', false], ['ab\\tcd', true],
  ]) {
    assert.equal(withinLines(source), within, source);
    const o = opts(source, { regex: true });
    const whole = collectMatchLines(normalizeEol(text), o);
    if (!within) continue;
    const literal = requiredLiteral(source);
    assert.ok(literal, source);
    // The lines that may hold the text every match holds, as the back end sends them.
    const chunks = lines.map((l, i) => [i + 1, l]).filter(([, l]) => l.toLowerCase().includes(literal.toLowerCase()));
    assert.deepEqual(matchChunks(chunks, o, false), whole, source);
    assert.ok(findMatches(normalizeEol(text), source, o).every((m) => !normalizeEol(text).slice(m.start, m.end).includes('\n')), source);
  }
});

// The runs of lines the back end sends for an expression that may span lines: each line holding the
// text every match holds, widened over the lines next to it while the break and all their characters
// are ones a match can hold, plus the line where that stops; runs that meet are joined.
function windowsOf(text, literal, reach) {
  const on = new Uint8Array(65536);
  for (let k = 0; k < reach.length; k += 2) on.fill(1, reach[k], reach[k + 1] + 1);
  const lines = normalizeEol(text).split('\n');
  const all = (l) => [...l].every((ch) => [...ch].every((u, i) => on[ch.charCodeAt(i)]));
  const out = [];
  lines.forEach((l, k) => {
    if (!l.toLowerCase().includes(literal.toLowerCase())) return;
    let a = k, b = k;
    if (on[10]) {
      while (a > 0) { a--; if (!all(lines[a])) break; }
      while (b + 1 < lines.length) { b++; if (!all(lines[b])) break; }
    }
    const last = out.at(-1);
    if (last && a <= last[1] + 1) last[1] = Math.max(last[1], b);
    else out.push([a, b]);
  });
  return out.map(([a, b]) => [a + 1, lines.slice(a, b + 1).join('\r\n')]);
}

test('an expression that may span lines is matched in the runs of lines its characters reach, with the same results', () => {
  const text = 'int filler = 1;\n'.repeat(20) + 'int x;\nstatic_assert\n\n   (a);\r\nfoo();\rSTATIC_ASSERT   (b) static_assert\t(c)\n  \n\t\nstatic_assert\n;\n( \n'
    + 'x'.repeat(30) + ' static_assert (\u{1F600})\nvoid f();\n' + 'int filler = 2;\r\n'.repeat(20) + 'static_assert\n\nstatic_assert\n  \n(d)\nend static_assert';
  // Each with whether the runs it needs are a small part of the text (a negated class or an old octal code reaches most lines).
  for (const [source, small] of [['static_assert\\s*\\(', true], ['static_assert\\s+\\(', true], ['static_assert[\\s(]*', true], ['\\s*static_assert\\s*', true],
    ['static_assert[^;]*;', false], ['static_assert\\s*\\(\\S+\\)', false], ['(?<=\\s)static_assert\\s*\\(', true], ['static_assert(?!\\s*\\()', true],
    ['static_assert\\s*\\((\\w)\\)\\s*\\1?', false], ['STATIC_assert\\s*$', true], ['^\\s*static_assert\\s*\\(', true], ['x\\s*static_assert.*\\s', false]]) {
    const o = opts(source, { regex: true });
    const literal = requiredLiteral(source);
    const reach = matchReach(source, false);
    const whole = normalizeEol(text);
    // Every character of every match is in the reach.
    const on = new Set();
    for (let k = 0; k < reach.length; k += 2) for (let c = reach[k]; c <= reach[k + 1]; c++) on.add(c);
    for (const m of findMatches(whole, source, o)) for (let i = m.start; i < m.end; i++) assert.ok(on.has(whole.charCodeAt(i)), source + ' at ' + i);
    const windows = windowsOf(text, literal, reach);
    assert.deepEqual(matchChunks(windows, o, false), collectMatchLines(whole, o), source);
    if (small) assert.ok(windows.reduce((n, w) => n + w[1].length, 0) < text.length / 2, source + ': less than the whole text');
  }
  // Case: upper and lower forms are in, as the matcher compares them; a negated class reaches everything else.
  const at = (r, ch) => { for (let k = 0; k < r.length; k += 2) if (ch >= r[k] && ch <= r[k + 1]) return true; return false; };
  const ci = matchReach('k\\s', false);
  assert.ok(at(ci, 75) && at(ci, 107) && at(ci, 10) && !at(ci, 0x212a) && !at(ci, 65));
  assert.ok(!at(matchReach('k\\s', true), 75));
  const neg = matchReach('a[^b]', true);
  assert.ok(at(neg, 10) && at(neg, 0x4e00) && !at(neg, 98));
  assert.ok(at(matchReach('a\\12', true), 10), 'an old octal code');
  assert.equal(matchReach('a[b', false), null);
});
