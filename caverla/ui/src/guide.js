// The technical guide sheet: the guide's text, its contents column built from
// the second-level headings on first opening, the entry lit for the heading
// last passed by the reading line, and links that never navigate the page.
import { GUIDE_SECTIONS } from './guide_text.js';

export const READING_LINE = 48;

/** The index of the heading last passed by the reading line, from the headings' tops relative to the text's top. */
export function litHeading(tops, scrollTop, line = READING_LINE) {
  let lit = 0;
  for (let i = 0; i < tops.length; i++) if (tops[i] <= scrollTop + line) lit = i;
  return lit;
}

/** What a click on a link in the text does: "open" for web links (any letter case), nothing otherwise. */
export const linkAction = (href) => (/^https?:/i.test(String(href ?? '').trim()) ? 'open' : null);

/** Fills `body` with the guide's sections (headings, paragraphs, lists), built from text only. */
export function fillGuide(body, doc = document) {
  body.replaceChildren();
  for (const s of GUIDE_SECTIONS) {
    const h = doc.createElement('h2');
    h.textContent = s.title;
    body.append(h);
    for (const part of s.body) {
      if (Array.isArray(part)) {
        const ul = doc.createElement('ul');
        for (const item of part) {
          const li = doc.createElement('li');
          li.textContent = item;
          ul.append(li);
        }
        body.append(ul);
      } else if (part && typeof part === 'object' && part.link) {
        const p = doc.createElement('p');
        const a = doc.createElement('a');
        a.href = part.link;
        a.textContent = part.text;
        p.append(part.before ?? '', a, part.after ?? '');
        body.append(p);
      } else {
        const p = doc.createElement('p');
        p.textContent = String(part);
        body.append(p);
      }
    }
  }
}

/**
 * The guide sheet inside `sheet`: `body` holds the text, `toc` the contents;
 * `open(url)` sends a web link to the plug-in.
 */
export function createGuide({ sheet, body, toc, open }) {
  let built = false;
  let links = [];
  const heads = () => [...body.querySelectorAll('h2')];
  const tops = () => {
    const top = body.getBoundingClientRect().top;
    return heads().map((h) => h.getBoundingClientRect().top - top + body.scrollTop);
  };
  function light() {
    const i = litHeading(tops(), body.scrollTop);
    links.forEach((a, k) => a.classList.toggle('lit', k === i));
  }
  function build() {
    fillGuide(body);
    links = heads().map((h) => {
      const a = document.createElement('a');
      a.href = '#';
      a.textContent = h.textContent;
      a.addEventListener('click', (e) => {
        e.preventDefault();
        const top = h.getBoundingClientRect().top - body.getBoundingClientRect().top + body.scrollTop;
        body.scrollTo({ top: Math.max(0, top - 8), behavior: 'smooth' });
      });
      return a;
    });
    toc.replaceChildren(...links);
    body.addEventListener('scroll', light, { passive: true });
    body.addEventListener('click', (e) => {
      const a = e.target.closest?.('a');
      if (!a) return;
      e.preventDefault();
      if (linkAction(a.getAttribute('href')) === 'open') open(a.getAttribute('href').trim());
    });
    built = true;
  }
  return {
    show() {
      if (!built) build();
      sheet.hidden = false;
      requestAnimationFrame(light);
    },
    hide() { sheet.hidden = true; },
    isOpen: () => !sheet.hidden,
  };
}
