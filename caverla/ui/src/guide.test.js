import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { litHeading, linkAction, fillGuide } from './guide.js';
import { GUIDE_SECTIONS } from './guide_text.js';

test('the guide has its sections in order, built as text', () => {
  assert.deepEqual(GUIDE_SECTIONS.map((s) => s.title), ['The chain', 'Classic Reverbs', 'The vintage emulations', 'The 480L, the L224 and the REV7',
    'The T246', 'The multitap echo', 'The IR engine', 'The mixer', 'The knob groups', 'The drawing and the seam', 'The spectrum', 'Patches',
    'Formats', 'Keyboard', 'Notes']);
  const { window } = new JSDOM('<div id="t"></div>');
  const body = window.document.getElementById('t');
  fillGuide(body, window.document);
  assert.equal(body.querySelectorAll('h2').length, 15);
  assert.equal(body.querySelector('a').getAttribute('href'), 'https://www.tramsel.com/');
  assert.equal(body.querySelectorAll('script, img').length, 0);
});

test('the lit entry is the heading last passed by the reading line 48 px down', () => {
  const tops = [0, 300, 700];
  assert.equal(litHeading(tops, 0), 0);
  assert.equal(litHeading(tops, 251), 0);
  assert.equal(litHeading(tops, 252), 1);
  assert.equal(litHeading(tops, 5000), 2);
});

test('links: web links in any letter case are opened, others do nothing', () => {
  assert.equal(linkAction('https://www.tramsel.com/'), 'open');
  assert.equal(linkAction('HTTP://example.org'), 'open');
  assert.equal(linkAction('#top'), null);
  assert.equal(linkAction('javascript:alert(1)'), null);
  assert.equal(linkAction('file:///etc/passwd'), null);
});
