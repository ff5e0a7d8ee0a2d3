#include "tonewright/engine/src/classical/templates.h"

namespace tonewright::classical {
namespace {

const char* const s0j0[] = {"I | V7 I", "I IV | V I", "I V6 | I IV", "I V43 | I6 V", "I - V - | I -"};
const char* const s0j1[] = {"V7 | I", "V | V7 I", "IV V | I"};
const char* const s0j2[] = {"vi ii | V I", "IV viio6 | iii vi", "I6 IV | ii V"};
const char* const s0j3[] = {"ii6 | V", "IV | V", "IV6 | V", "vi ii6 | V"};
const char* const s0j4[] = {"ii6 V7 | I", "IV V7 | I", "I64 V7 | I", "ii65 V | I"};
const char* const s0j5[] = {"I IV | vi ii", "I vi | IV ii", "I IV | viio iii"};
const char* const s0j6[] = {"V7/vi vi | V7/ii ii | V7/V V | V7 I", "I6 viio6 | vi6 V6 | IV6 iii6 | ii6 V", "@vi i iv | V7 i | @ii iv V | i V"};
const char* const s0j7[] = {"V | V7 | V | V7", "I64 V | I64 V | V | V7"};
const char* const s0j8[] = {"I64 V7 | I | IV V7 | I"};
const char* const s0j9[] = {"I | IV V7 | I IV | I"};
const char* const s0j10[] = {"I - V - | I -", "I IV | V I", "I | V7 I", "I V6 | I IV", "I V43 | I6 V", "I I6 | IV V"};
const char* const s0j11[] = {"vi ii | V I | IV viio | iii vi", "I6 viio6 | vi6 V6 | IV6 iii6 | ii6 V", "V7/IV IV | V7/V V | V7/vi vi | V7/ii ii", "I V6 | vi iii6 | IV I6 | IV V", "IV viio | iii vi | ii V | I IV"};
const char* const s0j12[] = {"I | V | vi | IV"};
const char* const s0j13[] = {"IV | V | IV | V"};
const char* const s0j14[] = {"IV | I | IV | I"};
const char* const s0j15[] = {"I | I | V | V", "I | IV | V | I", "I | vi | ii6 | V", "I | I6 | IV | V", "I | V6 | vi | IV", "I | I | IV | V"};
const char* const s0n0[] = {"i | V7 i", "i iv | V i", "i V6 | i iv", "i V43 | i6 V", "i - V - | i -"};
const char* const s0n1[] = {"V7 | i", "V | V7 i", "iv V | i"};
const char* const s0n2[] = {"iv VII | III VI", "VI iio | V i", "i6 iv | iio V"};
const char* const s0n3[] = {"iv6 | V", "iio6 | V", "iv | V", "VI iv6 | V"};
const char* const s0n4[] = {"iio6 V7 | i", "iv V7 | i", "i64 V7 | i", "iio65 V | i"};
const char* const s0n5[] = {"i iv | VII III", "i iv | VI iio", "i VI | iv iio"};
const char* const s0n6[] = {"V7/iv iv | V7/VII VII | V7/III III | V7/VI VI", "i v6 | iv6 V | VI iv6 | V -", "i6 viio6 | VI6 V6 | iv6 III6 | iio6 V"};
const char* const s0n7[] = {"V | V7 | V | V7", "i64 V | i64 V | V | V7"};
const char* const s0n8[] = {"i64 V7 | i | iv V7 | i"};
const char* const s0n9[] = {"i | iv V7 | i iv | I"};
const char* const s0n10[] = {"i - V - | i -", "i iv | V i", "i | V7 i", "i V6 | i iv", "i V43 | i6 V", "i i6 | iv V"};
const char* const s0n11[] = {"iv VII | III VI | iio V | i iv", "i v6 | iv6 V | VI iv6 | V -", "V7/iv iv | V7/VII VII | V7/III III | V7/VI VI", "i6 viio6 | VI6 V6 | iv6 III6 | iio6 V", "i VII | VI V | iv III | iio V"};
const char* const s0n12[] = {"i | VI | III | VII"};
const char* const s0n13[] = {"iv | V | iv | V"};
const char* const s0n14[] = {"iv | i | iv | i"};
const char* const s0n15[] = {"i | i | v | v", "i | iv | v | i", "i | VI | iv | v", "i | iio6 | v | i", "i | III | iv | v", "i | i | VI | v"};
const char* const s1j0[] = {"I | V65", "I | V65 I", "I V65 | I V43", "I | ii65 V7", "I V6 | vi iii6", "I | IV64 I", "I - V43 - | I6 - IV -", "I | V7/IV IV", "I IV | V65 I", "I | I V7"};
const char* const s1j1[] = {"V7 | I", "V65 | V65 I", "V43 I6 | V7 -", "V | V7", "ii65 | V7 I"};
const char* const s1j2[] = {"IV V6 | vi I6", "ii V | vi IV", "IV I6 | ii6 -", "vi ii | V/V V", "I6 IV | ii V/V", "V/vi vi | V/V V"};
const char* const s1j3[] = {"ii6 | V", "IV | V", "IV I64 | V", "V/V | V", "ii6 V/V | V", "vi ii6 | V", "I6 IV | V"};
const char* const s1j4[] = {"ii6 V7 | I", "I64 V7 | I", "IV V7 | I", "ii65 V7 | I", "ii6 - I64 V7 | I", "IV ii6 | V7 I"};
const char* const s1j5[] = {"I IV | vi ii", "I vi | IV ii", "I V6 | vi ii", "I | vi ii"};
const char* const s1j6[] = {"@vi i iv | V | @ii i iv | V", "V7/vi vi | V7/ii ii | V7/V V | V/V V", "@ii i V65 | i V | @vi V65 i | iv V", "@vi i | V65 i | @IV V65/IV IV | ii65 V", "@iii i iv6 | V | @vi i iv | V7"};
const char* const s1j7[] = {"V | V7 | V | V7", "IV64 | V | viio7/V V | V7", "V | ii65 V | viio7/V V | V7", "I64 V | I64 V | V | V7"};
const char* const s1j8[] = {"I64 V7 | I | I64 V7 | I", "I IV | I64 V7 | I IV | I64 V7", "I | IV V7 | I | IV V7"};
const char* const s1j9[] = {"I | IV64 I | IV V7 | I", "I V7/IV | IV iv | I64 V7 | I", "I | ii65 V7 | I | I", "I IV | I V7 | I | I"};
const char* const s1j10[] = {"I | V7 I"};
const char* const s1j11[] = {"vi ii | V I | IV viio | iii vi"};
const char* const s1j12[] = {"I | V | vi | IV"};
const char* const s1j13[] = {"IV | V | IV | V"};
const char* const s1j14[] = {"IV | I | IV | I"};
const char* const s1j15[] = {"I | I | V | V", "I | IV | V | I", "I | vi | ii6 | V", "I | I6 | IV | V", "I | V6 | vi | IV", "I | I | IV | V"};
const char* const s1n0[] = {"i | V65", "i | V65 i", "i V65 | i V43", "i | iio65 V7", "i | iv6 V", "i - V43 - | i6 - iv -", "i | viio7 i", "i iv | V65 i"};
const char* const s1n1[] = {"V7 | i", "V65 | V65 i", "V43 i6 | V7 -", "V | V7", "iio65 | V7 i"};
const char* const s1n2[] = {"iv V6 | VI i6", "iv V | VI iv", "iv i6 | iio6 -", "VI iio6 | V/V V", "i6 iv | iio V/V"};
const char* const s1n3[] = {"iio6 | V", "iv | V", "iv6 | V", "iv i64 | V", "VI iio6 | V", "N6 | V"};
const char* const s1n4[] = {"iio6 V7 | i", "i64 V7 | i", "iv V7 | i", "iio65 V7 | i", "N6 V7 | i", "iv iio6 | V7 i"};
const char* const s1n5[] = {"i iv | VI iio", "i VI | iv iio", "i iv | VII III"};
const char* const s1n6[] = {"@iv i iv | V | @VII V65 I | V7/III III", "V7/iv iv | V7/VII VII | V7/III III | V7/V V", "@iv i V65 | i V | @v V65 i | iv V", "@VI V65 I | IV V7 | @iv V65 i | iio65 V"};
const char* const s1n7[] = {"V | V7 | V | V7", "iv6 | V | viio7/V V | V7", "V | iio65 V | viio7 V | V7", "i64 V | i64 V | V | V7"};
const char* const s1n8[] = {"i64 V7 | i | i64 V7 | i", "i iv | i64 V7 | i iv | i64 V7", "i | iv V7 | i | N6 V7"};
const char* const s1n9[] = {"i | iv64 i | iv V7 | i", "i | N6 | i64 V7 | I", "i iv | i V7 | i | I", "i | iio65 V7 | i | I"};
const char* const s1n10[] = {"i | V7 i"};
const char* const s1n11[] = {"iv VII | III VI | iio V | i iv"};
const char* const s1n12[] = {"i | VI | III | VII"};
const char* const s1n13[] = {"iv | V | iv | V"};
const char* const s1n14[] = {"iv | i | iv | i"};
const char* const s1n15[] = {"i | i | v | v", "i | iv | v | i", "i | VI | iv | v", "i | iio6 | v | i", "i | III | iv | v", "i | i | VI | v"};
const char* const s2j0[] = {"I | iii", "I | V65/vi vi", "I | I+", "I | bVI", "I | ii7", "I | IV", "I IVM7 | I V65/ii", "I | vi"};
const char* const s2j1[] = {"IV | V7", "ii65 | V7", "IV iv6 | V", "vi | V7"};
const char* const s2j2[] = {"IV iv | iii vi", "ii65 | Ger6 -", "vi IV | ii65 viio7/V", "IV | iv6 -", "V7/ii ii | V7/V -"};
const char* const s2j3[] = {"IV iv | V", "ii65 | V", "IV | V7", "vi ii65 | V", "iv6 | V", "Ger6 | V"};
const char* const s2j4[] = {"ii7 V7 | I", "iv6 V7 | I", "Ger6 V7 | I", "IV iv | I64 V7", "viio7/V I64 | V7 I", "ii65 V7 | I"};
const char* const s2j5[] = {"I iii | IV ii7", "I | vi ii", "I V/vi | vi ii"};
const char* const s2j6[] = {"@bVI I IV | V7 I | @iii i iv | V7 -", "I | V7/ii ii | V7/iii iii | V7/IV IV", "@bIII I | ii65 V7 | @bVI I IV | ii65 V7", "vi | IV | ii65 | V+"};
const char* const s2j7[] = {"V | V7 | V | V7", "iv6 | V | viio7/V V | V7", "Ger6 | I64 | V | V7", "IV | V/V | I64 V | V7"};
const char* const s2j8[] = {"IV iv | I64 V7 | I IV | I", "I | IV iv | I | I"};
const char* const s2j9[] = {"I | IV | iv | I", "I | iv6 | I64 V7 | I", "I IV | iv I | IV iv | I", "I | bVI | iv | I"};
const char* const s2j10[] = {"I | V7 I"};
const char* const s2j11[] = {"vi ii | V I | IV viio | iii vi"};
const char* const s2j12[] = {"I | V | vi | IV"};
const char* const s2j13[] = {"ii | V7/iii iii | IV | V/V", "vi | IV | ii65 | V+", "IV | V/V | vi | V7/V"};
const char* const s2j14[] = {"IV | iv | I | I"};
const char* const s2j15[] = {"I | I | IV | I", "I | V | vi | IV", "I | IV | I6 | V", "I | ii6 | V | I", "I | vi | IV | V"};
const char* const s2n0[] = {"i | iv", "i | VI", "i | III", "i | VII", "i | iio65", "i | V7/iv iv", "i iv | VI V65/III"};
const char* const s2n1[] = {"iv | V7", "iio65 | V7", "VI | V7", "N6 | V7"};
const char* const s2n2[] = {"iv VI | III VI", "VI iv | N6 -", "iv | Ger6 -", "VI | iio65 viio7/V"};
const char* const s2n3[] = {"iv | V", "VI | V", "N6 | V", "iv6 | V", "Ger6 | V", "iio65 | V"};
const char* const s2n4[] = {"N6 V7 | i", "iv V7 | i", "Ger6 V7 | i", "iio65 V7 | i", "VI iio65 | V7 i", "viio7/V i64 | V7 i"};
const char* const s2n5[] = {"i VI | iv iio", "i | iv VII", "i III | iv iio"};
const char* const s2n6[] = {"@VI I IV | V7 I | @iv i iv | V7 -", "i | V7/iv iv | V7/VII VII | V7/III III", "@III I | ii65 V7 | @VI I IV | ii65 V7", "iv | VI | iio65 | V7"};
const char* const s2n7[] = {"V | V7 | V | V7", "iv6 | V | viio7/V V | V7", "Ger6 | i64 | V | V7", "VI | N6 | i64 V | V7"};
const char* const s2n8[] = {"iv | i64 V7 | i iv | i", "i | iv | i | i"};
const char* const s2n9[] = {"i | iv | i | I", "i | iv6 | i64 V7 | I", "i iv | i iv | N6 V7 | i", "i | VI | iv | I"};
const char* const s2n10[] = {"i | V7 i"};
const char* const s2n11[] = {"iv VII | III VI | iio V | i iv"};
const char* const s2n12[] = {"i | VI | III | VII"};
const char* const s2n13[] = {"iv | V7/VI VI | iio65 | V", "VI | iv | N6 | V", "iv | V/V | VI | V7"};
const char* const s2n14[] = {"iv | i | iv | i"};
const char* const s2n15[] = {"i | i | iv | i", "i | VI | III | v", "i | iv | v | i", "i | iio6 | v | i", "i | III | VI | iv"};
const char* const s3j0[] = {"I | V", "I | IV", "I | vi", "I | bVII"};
const char* const s3j1[] = {"vi | IV", "IV | V", "bVI | bVII"};
const char* const s3j2[] = {"vi | IV", "IV | V"};
const char* const s3j3[] = {"IV | V", "bVI | bVII", "ii | V"};
const char* const s3j4[] = {"IV V | I", "bVI bVII | I", "IV iv | I"};
const char* const s3j5[] = {"I | vi"};
const char* const s3j6[] = {"vi | IV | I | V"};
const char* const s3j7[] = {"IV | V | IV | V"};
const char* const s3j8[] = {"IV | iv | I | I"};
const char* const s3j9[] = {"IV | iv | I | I"};
const char* const s3j10[] = {"I | V"};
const char* const s3j11[] = {"vi | IV | I | V"};
const char* const s3j12[] = {"I | V | vi | IV", "I | IV | vi | V", "I | bVII | IV | I", "I | iii | vi | IV", "vi | IV | I | V", "I | V6 | vi | IV", "I | bVI | bVII | I", "IV | I6 | V | vi"};
const char* const s3j13[] = {"IV | V | IV | V", "vi | IV | V | V", "IV | V | vi | V", "bVI | bVII | bVI | bVII"};
const char* const s3j14[] = {"IV | iv | I | I", "IV | I | IV | I", "bVI | bVII | I | I"};
const char* const s3j15[] = {"I | I | IV | IV", "vi | vi | IV | IV", "I | I | bVI | bVI", "I | V | vi | IV", "I | i | IV | iv", "I | IV | I | V", "I | vi | ii | V"};
const char* const s3n0[] = {"i | VI", "i | III", "i | iv", "i | VII"};
const char* const s3n1[] = {"III | VII", "iv | V", "VI | VII"};
const char* const s3n2[] = {"VI | VII", "iv | VI"};
const char* const s3n3[] = {"iv | V", "VI | V", "VI | VII"};
const char* const s3n4[] = {"VI VII | i", "iv V | i", "iv VII | i"};
const char* const s3n5[] = {"i | VI"};
const char* const s3n6[] = {"VI | III | VII | V"};
const char* const s3n7[] = {"iv | V | iv | V"};
const char* const s3n8[] = {"iv | i | iv | i"};
const char* const s3n9[] = {"VI | iv | i | i"};
const char* const s3n10[] = {"i | VI"};
const char* const s3n11[] = {"VI | III | VII | V"};
const char* const s3n12[] = {"i | VI | III | VII", "i | VI | iv | V", "i | VI | VII | i", "i | iv | VI | VII", "i | III | VII | iv", "VI | VII | i | i", "i | VI | III | V", "i | VII | VI | VII"};
const char* const s3n13[] = {"VI | VII | VI | VII", "iv | VI | VII | VII", "iv | V | VI | V", "VI | VII | iv | V"};
const char* const s3n14[] = {"VI | iv | i | i", "iv | i | iv | i", "VI | VII | i | i"};
const char* const s3n15[] = {"i | i | VI | VI", "i | i | iv | iv", "VI | VI | i | i", "i | v | VI | iv", "i | iv | v | i", "i | III | VI | v", "i | iio6 | v | i"};

#define SLOT(x) {x, sizeof(x) / sizeof(x[0])}
const TemplateSlot kTables[4][2][16] = {
    {
        {SLOT(s0j0), SLOT(s0j1), SLOT(s0j2), SLOT(s0j3), SLOT(s0j4), SLOT(s0j5), SLOT(s0j6), SLOT(s0j7), SLOT(s0j8), SLOT(s0j9), SLOT(s0j10), SLOT(s0j11), SLOT(s0j12), SLOT(s0j13), SLOT(s0j14), SLOT(s0j15)},
        {SLOT(s0n0), SLOT(s0n1), SLOT(s0n2), SLOT(s0n3), SLOT(s0n4), SLOT(s0n5), SLOT(s0n6), SLOT(s0n7), SLOT(s0n8), SLOT(s0n9), SLOT(s0n10), SLOT(s0n11), SLOT(s0n12), SLOT(s0n13), SLOT(s0n14), SLOT(s0n15)},
    },
    {
        {SLOT(s1j0), SLOT(s1j1), SLOT(s1j2), SLOT(s1j3), SLOT(s1j4), SLOT(s1j5), SLOT(s1j6), SLOT(s1j7), SLOT(s1j8), SLOT(s1j9), SLOT(s1j10), SLOT(s1j11), SLOT(s1j12), SLOT(s1j13), SLOT(s1j14), SLOT(s1j15)},
        {SLOT(s1n0), SLOT(s1n1), SLOT(s1n2), SLOT(s1n3), SLOT(s1n4), SLOT(s1n5), SLOT(s1n6), SLOT(s1n7), SLOT(s1n8), SLOT(s1n9), SLOT(s1n10), SLOT(s1n11), SLOT(s1n12), SLOT(s1n13), SLOT(s1n14), SLOT(s1n15)},
    },
    {
        {SLOT(s2j0), SLOT(s2j1), SLOT(s2j2), SLOT(s2j3), SLOT(s2j4), SLOT(s2j5), SLOT(s2j6), SLOT(s2j7), SLOT(s2j8), SLOT(s2j9), SLOT(s2j10), SLOT(s2j11), SLOT(s2j12), SLOT(s2j13), SLOT(s2j14), SLOT(s2j15)},
        {SLOT(s2n0), SLOT(s2n1), SLOT(s2n2), SLOT(s2n3), SLOT(s2n4), SLOT(s2n5), SLOT(s2n6), SLOT(s2n7), SLOT(s2n8), SLOT(s2n9), SLOT(s2n10), SLOT(s2n11), SLOT(s2n12), SLOT(s2n13), SLOT(s2n14), SLOT(s2n15)},
    },
    {
        {SLOT(s3j0), SLOT(s3j1), SLOT(s3j2), SLOT(s3j3), SLOT(s3j4), SLOT(s3j5), SLOT(s3j6), SLOT(s3j7), SLOT(s3j8), SLOT(s3j9), SLOT(s3j10), SLOT(s3j11), SLOT(s3j12), SLOT(s3j13), SLOT(s3j14), SLOT(s3j15)},
        {SLOT(s3n0), SLOT(s3n1), SLOT(s3n2), SLOT(s3n3), SLOT(s3n4), SLOT(s3n5), SLOT(s3n6), SLOT(s3n7), SLOT(s3n8), SLOT(s3n9), SLOT(s3n10), SLOT(s3n11), SLOT(s3n12), SLOT(s3n13), SLOT(s3n14), SLOT(s3n15)},
    },
};
#undef SLOT

}  // namespace

const TemplateSlot& progression_slot(int style, bool minor, int slot) {
  style = style < 0 ? 0 : style > 3 ? 3 : style;
  slot = slot < 0 ? 0 : slot > 15 ? 15 : slot;
  return kTables[style][minor ? 1 : 0][slot];
}

}  // namespace tonewright::classical
