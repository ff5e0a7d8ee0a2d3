// Checks the picture generator: every knob and tile, the sizes the pages
// expect, valid PNG and JPEG headers, and the same bytes on a second run.
//   node tools/skins/check_pictures.mjs PATH_TO_skin_pictures
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { KNOB_STYLES, PICTURE_MATERIALS } from '../../skins/synth/materials.js';

const tool = process.argv[2];
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'skin-pictures-'));
let failed = 0;
const check = (ok, what) => { if (!ok) { console.error('FAIL: ' + what); failed++; } };
try {
  for (const run of ['a', 'b']) execFileSync(tool, [path.join(tmp, run)]);
  const pngSize = (buf) => [buf.readUInt32BE(16), buf.readUInt32BE(20)];
  for (const k of KNOB_STYLES.filter((x) => x.image)) {
    for (const [dir, size] of [['knobs', 320], ['knobs-small', 192]]) {
      const a = fs.readFileSync(path.join(tmp, 'a', dir, k.id + '.png')), b = fs.readFileSync(path.join(tmp, 'b', dir, k.id + '.png'));
      check(a.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), `${dir}/${k.id} is a PNG`);
      check(pngSize(a).join('x') === `${size}x${size}`, `${dir}/${k.id} is ${size} pixels`);
      check(a[25] === 6, `${dir}/${k.id} has an alpha channel`);
      check(a.equals(b), `${dir}/${k.id} is the same on a second run`);
    }
  }
  for (const m of PICTURE_MATERIALS) {
    const a = fs.readFileSync(path.join(tmp, 'a', 'materials', m.id + '.jpg')), b = fs.readFileSync(path.join(tmp, 'b', 'materials', m.id + '.jpg'));
    check(a[0] === 0xff && a[1] === 0xd8, `${m.id} is a JPEG`);
    const sof = a.indexOf(Buffer.from([0xff, 0xc0]));
    check(sof > 0 && a.readUInt16BE(sof + 5) === 256 && a.readUInt16BE(sof + 7) === 256, `${m.id} is 256 pixels`);
    check(a.equals(b), `${m.id} is the same on a second run`);
  }
  const count = (d) => fs.readdirSync(path.join(tmp, 'a', d)).length;
  check(count('knobs') === 21 && count('knobs-small') === 21 && count('materials') === 14, 'picture counts');
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(failed ? `${failed} failed` : 'all pictures as expected');
process.exit(failed ? 1 : 0);
