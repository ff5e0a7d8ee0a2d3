// Browser-test checks that a page's texts fit and draw: no labelled element
// whose text is cut off or runs out of its box, and no text drawn by a font
// the page does not carry (where a missing glyph would show as a box).

/**
 * Texts inside the elements matching `selector` that do not fit: an element
 * whose own text is wider than its box while it clips or ellipsizes, or a text
 * run that reaches outside its element or outside the nearest clipping
 * ancestor. Each is "<tag.class> "<text>": <how>". Elements matching `except`
 * (those made to give way, such as a name shortened with an ellipsis) are left out.
 */
export function unfitTexts(page, selector, except = null) {
  return page.evaluate(([sel, skip]) => {
    const out = [];
    const name = (e) => e.tagName.toLowerCase() + (e.classList.length ? '.' + [...e.classList].join('.') : '');
    const clips = (e) => { const s = getComputedStyle(e); return s.overflowX !== 'visible' || s.textOverflow === 'ellipsis'; };
    for (const rootEl of document.querySelectorAll(sel)) {
      for (const e of [rootEl, ...rootEl.querySelectorAll('*')]) {
        const own = [...e.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim());
        if (!own.length || !e.getClientRects().length || (skip && e.closest(skip))) continue;
        const s = getComputedStyle(e);
        if (s.visibility === 'hidden' || s.display === 'contents') continue;
        const text = e.textContent.trim().slice(0, 60);
        if (clips(e) && e.scrollWidth > e.clientWidth + 1) out.push(`${name(e)} "${text}": cut off (${e.scrollWidth} px in ${e.clientWidth})`);
        const box = e.getBoundingClientRect();
        let clip = e.parentElement;
        while (clip && !clips(clip)) clip = clip.parentElement;
        const cb = clip?.getBoundingClientRect();
        for (const n of own) {
          const range = document.createRange();
          range.selectNodeContents(n);
          const r = range.getBoundingClientRect();
          if (!r.width) continue;
          if (r.left < box.left - 1 || r.right > box.right + 1) out.push(`${name(e)} "${text}": runs out of its box`);
          else if (cb && (r.left < cb.left - 1 || r.right > cb.right + 1)) out.push(`${name(e)} "${text}": runs out of ${name(clip)}`);
        }
      }
    }
    return out;
  }, [selector, except]);
}

/**
 * Letters beyond Latin-1 inside `selector` (each with its marks) that are
 * drawn, wholly or in part, by a font the page does not carry: "<letters>: <font>".
 * Uses the browser's own report of the fonts that drew them. `families`
 * collects the names of the fonts that drew those letters.
 */
export async function systemDrawnTexts(page, cdp, selector, families = new Set()) {
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  // Each element's letters beyond Latin-1 go into a probe of their own inside it,
  // so that the report is about those letters alone.
  const marked = await page.evaluate(async (sel) => {
    let i = 0;
    for (const r of document.querySelectorAll(sel)) {
      for (const e of [r, ...r.querySelectorAll('*')]) {
        const own = [...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('');
        const found = own.match(/(?![\u0000-\u00ff])\p{L}\p{M}*/gu);
        if (!found || !e.getClientRects().length) continue;
        const probe = document.createElement('span');
        probe.dataset.fitProbe = String(i++);
        probe.textContent = found.join('');
        e.append(probe);
      }
    }
    // Lay the probes out and let any face they need finish loading first.
    void document.body.offsetWidth;
    await document.fonts.ready;
    return i;
  }, selector);
  const out = [];
  if (!marked) return out;
  const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
  const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: '[data-fit-probe]' });
  for (const nodeId of nodeIds) {
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    for (const f of fonts) families.add(f.familyName);
    const foreign = fonts.filter((f) => !f.isCustomFont);
    if (foreign.length) {
      const { outerHTML } = await cdp.send('DOM.getOuterHTML', { nodeId });
      const text = outerHTML.replace(/<[^>]*>/g, '').trim().slice(0, 60);
      out.push(`${text}: ${foreign.map((f) => f.familyName).join(', ')}`);
    }
  }
  await page.evaluate(() => { for (const e of document.querySelectorAll('[data-fit-probe]')) e.remove(); });
  return out;
}
