// JSON read as its tokens, each kept as written: minify and unminify change
// only the white space between them, so numbers no float can hold, string
// escapes, repeated member names and member order stay as they were.

const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
const LITERAL = /true|false|null/y;

function stringEnd(t, i) {
  const n = t.length;
  for (let j = i + 1; j < n; j++) {
    const c = t.charCodeAt(j);
    if (c === 34) return j + 1;
    if (c < 0x20) return -1;
    if (c === 92) {
      const e = t[j + 1];
      if (e === 'u') {
        if (!/^[0-9a-fA-F]{4}$/.test(t.slice(j + 2, j + 6))) return -1;
        j += 5;
      } else if ('"\\/bfnrt'.includes(e) && e !== undefined) j++;
      else return -1;
    }
  }
  return -1;
}

/** The tokens of a JSON text as written, or null when it is not one JSON value. */
export function jsonTokens(text) {
  const t = String(text ?? '');
  const n = t.length;
  const toks = [];
  // Each open container: 'o' or 'a'; `want` is what may come next.
  const stack = [];
  let want = 'value'; // value | valueOrClose | key | keyOrClose | colon | commaOrClose | end
  let i = 0;
  const afterValue = () => { want = stack.length ? 'commaOrClose' : 'end'; };
  while (i < n) {
    const c = t[i];
    if (c === ' ' || c === '\t' || c === '\n' || c === '\r') { i++; continue; }
    if (want === 'end') return null;
    if ((c === '}' || c === ']') && (want === 'commaOrClose' || want === 'valueOrClose' || want === 'keyOrClose')) {
      const top = stack.pop();
      if ((c === '}') !== (top === 'o')) return null;
      if ((want === 'valueOrClose' && top !== 'a') || (want === 'keyOrClose' && top !== 'o')) return null;
      toks.push(c);
      i++;
      afterValue();
      continue;
    }
    if (want === 'commaOrClose') {
      if (c !== ',') return null;
      toks.push(c);
      i++;
      want = stack[stack.length - 1] === 'o' ? 'key' : 'value';
      continue;
    }
    if (want === 'colon') {
      if (c !== ':') return null;
      toks.push(c);
      i++;
      want = 'value';
      continue;
    }
    if (want === 'key' || want === 'keyOrClose') {
      if (c !== '"') return null;
      const e = stringEnd(t, i);
      if (e < 0) return null;
      toks.push(t.slice(i, e));
      i = e;
      want = 'colon';
      continue;
    }
    // A value.
    if (c === '{' || c === '[') {
      stack.push(c === '{' ? 'o' : 'a');
      toks.push(c);
      i++;
      want = c === '{' ? 'keyOrClose' : 'valueOrClose';
      continue;
    }
    let e = -1;
    if (c === '"') e = stringEnd(t, i);
    else if (c === '-' || (c >= '0' && c <= '9')) { NUMBER.lastIndex = i; e = NUMBER.test(t) ? NUMBER.lastIndex : -1; }
    else { LITERAL.lastIndex = i; e = LITERAL.test(t) ? LITERAL.lastIndex : -1; }
    if (e < 0) return null;
    toks.push(t.slice(i, e));
    i = e;
    afterValue();
  }
  return want === 'end' ? toks : null;
}

/** The tokens without any white space between them. */
export const minifyJsonTokens = (toks) => toks.join('');

/**
 * The tokens with each member and element on its own line, `width` spaces a level, and a final
 * line feed; null when the white space it adds would pass `limit` code units.
 */
export function prettyJsonTokens(toks, width, limit = Infinity) {
  const parts = [];
  let level = 0;
  let size = 0;
  const nl = () => { size += 1 + level * width; return '\n' + ' '.repeat(level * width); };
  for (let k = 0; k < toks.length; k++) {
    if (size > limit) return null;
    const tok = toks[k];
    if (tok === '{' || tok === '[') {
      const close = tok === '{' ? '}' : ']';
      if (toks[k + 1] === close) { parts.push(tok + close); k++; continue; }
      level++;
      parts.push(tok + nl());
    } else if (tok === '}' || tok === ']') {
      level--;
      parts.push(nl() + tok);
    } else if (tok === ',') parts.push(',' + nl());
    else if (tok === ':') parts.push(': ');
    else parts.push(tok);
  }
  return size > limit ? null : parts.join('') + '\n';
}
