import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findMatches, expandReplacement, parseLineAnswer } from './search.js';

const starts = (text, q, o) => findMatches(text, q, o).map((m) => m.start);

test('findMatches', () => {
  const cases = [
    ['banana', 'a', {}, [1, 3, 5]],
    ['bAnAna', 'a', {}, [1, 3, 5], 'case ignored by default'],
    ['bAnAna', 'a', { caseSensitive: true }, [5]],
    ['an and an', 'an', { wholeWord: true }, [0, 7]],
    ['café Café cafe naïve', 'café', { wholeWord: true }, [0, 5], 'letters of every script are word characters'],
    ['café caf', 'caf', { wholeWord: true }, [5]],
    ['naïve na٣ na— na', 'na', { wholeWord: true }, [10, 14]],
    ['中文 测试 中文', '中文', { wholeWord: true }, [0, 6]],
    ['cafe\u0301 cafe', 'cafe', { wholeWord: true }, [6], 'a combining accent is part of its word'],
    ['नमस्ते दुनिया', 'नमस्ते', { wholeWord: true }, [0]],
    ['a-x b -x', '-x', { wholeWord: true }, [1], 'a query starting with no word character needs one before it'],
    ['aaaa', 'aa', { caseSensitive: true }, [0, 2], 'matches do not overlap'],
    ['a.b axb', 'a.b', {}, [0], 'plain queries are literal'],
    ['baaa', 'a*', { regex: true }, [1], 'empty matches are skipped'],
    ['x(1', '(', { regex: true }, [], 'an unclosed bracket gives no matches'],
    ['ab ab', 'ab', { regex: true, wholeWord: true, caseSensitive: true }, [0, 3], 'whole word has no effect on expressions'],
    ['abc', '', {}, []],
    ['a=1\nkey=42\nb=7x\nport=8080', '^(\\w+)=(\\d{2,})$', { regex: true }, [4, 16], 'line anchors match at every line'],
    ['one\ntwo', '^t', { regex: true }, [4]],
    ['one\ntwo', 'e$', { regex: true }, [2]],
    ['a\nb', 'a.b', { regex: true }, [], 'a dot stays within its line'],
    ['a😀b', '.', { regex: true }, [0, 1, 3], 'an expression reads whole characters'],
    ['x😀y', '[^x]', { regex: true }, [1, 3]],
    ['😀😀', 'x*', { regex: true }, [], 'an empty match steps over a whole character'],
    ['a-b {x}', '\\-b \\{', { regex: true }, [1], 'escapes the older syntax takes still work'],
    ['a{1 a{', 'a{', { regex: true }, [0, 4], 'a lone brace is a brace'],
  ];
  for (const [text, q, o, want, what] of cases) assert.deepEqual(starts(text, q, o), want, what ?? `${q} in ${text}`);
  const [m] = findMatches('top-down', '(\\w+)-(?<b>\\w+)(x)?', { regex: true });
  assert.deepEqual(m, { start: 0, end: 8, groups: ['top-down', 'top', 'down', undefined], named: Object.assign(Object.create(null), { b: 'down' }) });
});

test('expandReplacement', () => {
  const [m] = findMatches('top-down', '(\\w+)-(\\w+)', { regex: true });
  const cases = [
    ['$2-$1', 'down-top'], ['$10', 'top0'], ['$3', '$3'], ['$0', '$0'], ['$00', '$00'], ['$01', 'top'], ['$$1', '$1'], ['[$&]', '[top-down]'],
    ['a\\tb\\nc\\\\d\\x', 'a\tb\nc\\d\\x'], ['$<x>', '$<x>'], ['$', '$'], ['$a', '$a'],
  ];
  for (const [r, want] of cases) assert.equal(expandReplacement(r, m, true), want, r);
  const emoji = 'a😀b';
  const doubled = findMatches(emoji, '.', { regex: true }).map((x) => expandReplacement('$&$&', x, true)).join('');
  assert.equal(doubled, 'aa😀😀bb', 'no half of an emoji is copied on its own');
  assert.equal(expandReplacement('a\\tb$1', m, false), 'a\\tb$1', 'plain mode takes the text as typed');
  const [n] = findMatches('x-y', '(?<a>x)-(?<b>z)?', { regex: true });
  assert.equal(expandReplacement('[$<a>|$<b>|$<c>]', n, true), '[x||$<c>]');
});

test('go to line answers', () => {
  assert.deepEqual(parseLineAnswer(' 120:8 '), { line: 120, col: 8 });
  assert.deepEqual(parseLineAnswer('120, 8'), { line: 120, col: 8 });
  assert.deepEqual(parseLineAnswer('7'), { line: 7, col: 1 });
  for (const bad of ['a', '12:', ':3', '1.5', '']) assert.equal(parseLineAnswer(bad), null, bad);
});
