// The characters a WOFF2 font maps to glyphs, read from its cmap table. A
// face's unicode-range names the block it was cut from, not what it draws.
import zlib from 'node:zlib';

// The known-table tags, by their index in a WOFF2 table directory.
// (Tags shorter than four letters end in blanks in the font, trimmed here.)
const KNOWN = ('cmap head hhea hmtx maxp name OS/2 post cvt fpgm glyf loca prep CFF VORG EBDT EBLC gasp hdmx kern LTSH PCLT VDMX '
  + 'vhea vmtx BASE GDEF GPOS GSUB EBSC JSTF MATH CBDT CBLC COLR CPAL SVG sbix acnt avar bdat bloc bsln cvar fdsc feat fmtx fvar '
  + 'gvar hsty just lcar mort morx opbd prop trak Zapf Silf Glat Gloc Feat Sill').split(' ');

/** The code points a WOFF2 font's cmap maps (formats 4 and 12), as a set. */
export function woff2CodePoints(bytes) {
  const b = Buffer.from(bytes);
  if (b.toString('latin1', 0, 4) !== 'wOF2') throw new Error('not a WOFF2 font');
  const numTables = b.readUInt16BE(12);
  let at = 48;
  const base128 = () => {
    let v = 0;
    for (let i = 0; i < 5; i++) {
      const c = b[at++];
      v = v * 128 + (c & 0x7f);
      if (!(c & 0x80)) return v;
    }
    throw new Error('bad WOFF2 table directory');
  };
  const tables = [];
  for (let i = 0; i < numTables; i++) {
    const flags = b[at++];
    let tag;
    if ((flags & 63) === 63) { tag = b.toString('latin1', at, at + 4).trim(); at += 4; } else tag = KNOWN[flags & 63];
    const length = base128();
    const transform = flags >> 6;
    // glyf and loca are transformed unless the version is 3; other tables only when it is not 0.
    const transformed = tag === 'glyf' || tag === 'loca' ? transform !== 3 : transform !== 0;
    tables.push({ tag, length: transformed ? base128() : length });
  }
  const data = zlib.brotliDecompressSync(b.subarray(at, at + b.readUInt32BE(20)));
  let from = 0, cmap = null;
  for (const t of tables) {
    if (t.tag === 'cmap') cmap = data.subarray(from, from + t.length);
    from += t.length;
  }
  const out = new Set();
  if (!cmap) return out;
  for (let i = 0, n = cmap.readUInt16BE(2); i < n; i++) {
    const o = cmap.readUInt32BE(8 + i * 8);
    const format = cmap.readUInt16BE(o);
    if (format === 12) {
      for (let g = 0, groups = cmap.readUInt32BE(o + 12); g < groups; g++) {
        const first = cmap.readUInt32BE(o + 16 + g * 12), last = cmap.readUInt32BE(o + 20 + g * 12);
        for (let c = first; c <= last; c++) out.add(c);
      }
    } else if (format === 4) {
      const segments = cmap.readUInt16BE(o + 6) / 2;
      for (let s = 0; s < segments; s++) {
        const last = cmap.readUInt16BE(o + 14 + s * 2), first = cmap.readUInt16BE(o + 16 + segments * 2 + s * 2);
        for (let c = first; c <= last && c !== 0xffff; c++) out.add(c);
      }
    }
  }
  return out;
}
