// The least EditorConfig reader: sections with globs, nearer files winning,
// and the few properties the editor applies (line ending, charset, trimming,
// final newline, indentation).

/** A section glob as a regular expression over the path relative to the file's folder. */
export function globToRegExp(glob) {
  let g = glob.trim();
  if (!g.includes('/')) g = '**/' + g;
  else if (g.startsWith('/')) g = g.slice(1);
  let re = '';
  let depth = 0;
  for (let i = 0; i < g.length; i++) {
    const c = g[i];
    if (c === '\\' && i + 1 < g.length) { re += g[++i].replace(/[.*+?^${}()|[\]\\/]/g, '\\$&'); continue; }
    if (c === '*') {
      if (g[i + 1] === '*') {
        i++;
        if (g[i + 1] === '/') { i++; re += '(?:.*/)?'; } else re += '.*';
      } else re += '[^/]*';
    } else if (c === '?') re += '[^/]';
    else if (c === '[') {
      const end = g.indexOf(']', i + 1);
      if (end < 0) { re += '\\['; continue; }
      let body = g.slice(i + 1, end);
      const neg = body.startsWith('!');
      if (neg) body = body.slice(1);
      re += '[' + (neg ? '^' : '') + body.replace(/[\\\]]/g, '\\$&') + ']';
      i = end;
    } else if (c === '{') {
      const end = g.indexOf('}', i + 1);
      const body = end < 0 ? null : g.slice(i + 1, end);
      const range = body && /^(-?\d+)\.\.(-?\d+)$/.exec(body);
      if (range) {
        const [lo, hi] = [+range[1], +range[2]].sort((a, b) => a - b);
        re += '(?:' + Array.from({ length: Math.min(hi - lo + 1, 10000) }, (_, k) => String(lo + k)).join('|') + ')';
        i = end;
      } else if (body !== null && body.includes(',')) {
        re += '(?:';
        depth++;
      } else re += '\\{';
    } else if (c === ',' && depth > 0) re += '|';
    else if (c === '}' && depth > 0) { re += ')'; depth--; }
    else re += c.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
  }
  return new RegExp('^' + re + '$');
}

/** Sections of one file: {root, sections: [{glob, props}]}; keys and known values lower-cased. */
export function parseEditorConfig(text) {
  const out = { root: false, sections: [] };
  let cur = null;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith('#') || line.startsWith(';')) continue;
    const sec = /^\[(.*)\]$/.exec(line);
    if (sec) { cur = { glob: sec[1], props: {} }; out.sections.push(cur); continue; }
    const kv = /^([^=:]+)[=:](.*)$/.exec(line);
    if (!kv) continue;
    const key = kv[1].trim().toLowerCase();
    let value = kv[2].trim();
    if (['end_of_line', 'charset', 'indent_style', 'indent_size', 'trim_trailing_whitespace', 'insert_final_newline', 'root'].includes(key)) value = value.toLowerCase();
    if (!cur) { if (key === 'root') out.root = value === 'true'; continue; }
    cur.props[key] = value;
  }
  return out;
}

/** The properties for a file from its configs, nearest first; later sections and nearer files win. */
export function propsFor(configs, relPaths) {
  const props = {};
  for (let i = configs.length - 1; i >= 0; i--) {
    for (const s of configs[i].sections) {
      let re;
      try { re = globToRegExp(s.glob); } catch { continue; }
      if (re.test(relPaths[i])) Object.assign(props, s.props);
    }
  }
  return props;
}

const CHARSETS = { 'utf-8': ['utf-8', false], 'utf-8-bom': ['utf-8-bom', true], 'utf-16le': ['utf-16le', true], 'utf-16be': ['utf-16be', true], latin1: ['latin1', false] };

/** What the editor takes from the properties, or null when nothing applies. */
export function settingsOf(props) {
  const ec = {};
  const eol = { lf: '\n', crlf: '\r\n', cr: '\r' }[props.end_of_line];
  if (eol) ec.eol = eol;
  if (CHARSETS[props.charset]) [ec.encoding, ec.bom] = CHARSETS[props.charset];
  if (props.trim_trailing_whitespace === 'true') ec.trimTrailing = true;
  if (props.insert_final_newline === 'true') ec.finalNewline = true;
  if (props.indent_style === 'space') ec.insertSpaces = true;
  if (props.indent_style === 'tab') ec.insertSpaces = false;
  const size = props.indent_size === 'tab' ? props.tab_width : props.indent_size ?? props.tab_width;
  if (/^\d+$/.test(size ?? '') && +size >= 1 && +size <= 100) ec.tabWidth = +size;
  return Object.keys(ec).length ? ec : null;
}

/** The text with trailing blanks removed and a final newline added as the settings say. */
export function applyEditorConfigFixes(text, ec) {
  let t = text;
  if (ec?.trimTrailing) t = t.replace(/[ \t]+$/gm, '');
  if (ec?.finalNewline && t !== '' && !t.endsWith('\n')) t += '\n';
  return t;
}
