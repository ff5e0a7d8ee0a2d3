// Version texts: the page's own, and the comparison of the update check.

/** The title bar's version without white space and a leading "v"; "0.1.0" when nothing is left. */
export function pageVersion(text) {
  const t = String(text ?? '').trim().replace(/^[vV]/, '');
  return t || '0.1.0';
}

const pieces = (v) => String(v).split(/[.+-]/).map((p) => { const m = /^\d+/.exec(p); return m ? Number(m[0]) : 0; });

/** True when version `a` is newer than `b`, piece by piece, a missing piece counting 0. */
export function isNewer(a, b) {
  const x = pieces(a), y = pieces(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d) return d > 0;
  }
  return false;
}
