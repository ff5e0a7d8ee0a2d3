// The technical guide's text, section by section: a title, then paragraphs
// (strings), lists (arrays of strings) and paragraphs holding one link.

export const GUIDE_SECTIONS = [
  { title: 'The chain', body: [
    'A Caverla patch is four layers in a row. The signal enters at the Input strip, passes the input trim, runs through layer 1 to layer 4 and leaves through the output trim. Each layer is one engine: a reverb, an echo, a convolution or one of the vintage emulations.',
    'A serial layer hears what the layers before it made; a parallel layer hears the dry input only. Choose with the Input switch at the end of the layer\'s head fields. The status bar shows the chain: a parallel layer carries the mark "∥", a bypassed one is struck through.',
    'A layer that is off passes its input through untouched. Its tab reads "Bypassed" and its lamp is dark. Press 1 to 4 on the keyboard, or a tab, to show a layer on the desk.',
  ] },
  { title: 'Classic Reverbs', body: [
    'The classic reverbs are built from comb filters, all-pass diffusers and feedback delay networks. Six spaces share one set of controls:',
    ['Room: short, dense early reflections and a quick tail.', 'Hall: a slow build and a long, smooth tail.', 'Plate: bright and immediately dense, no early pattern.',
      'Chamber: a hard, live room with a strong early field.', 'Moorer: a tapped early pattern feeding a comb bank, the oldest recipe.', 'Shimmer: a hall whose loop is pitch-shifted, for rising, singing tails; Fat doubles the shifted voice.'],
    'Freeze holds the tail as it is and stops new input from entering it. Feed chooses whether the tank is fed the sum of both inputs (Mono) or each side on its own (Stereo).',
    'Tramsel Lush, the first kind key, is Caverla\'s own algorithm: a dense wash without ringing or modulation wobble, that can sustain for as long as you like.',
  ] },
  { title: 'The vintage emulations', body: [
    'Five kinds recreate the character of famous studio machines: their word length, their internal sample rate, their converters and their algorithms. They are inspired by the originals, not copies of them, and they run inside Caverla like any other layer.',
    'Each has its own head fields: the unit\'s programmes, modes or algorithms, a preset picker with the unit\'s factory programs, and where the unit had them, its word length (Bits) and its internal rate (Rate). Bits offers 16-bit (the unit\'s), Float (the cleanest), 12 and 8 bits (grain, hiss and a gated end to the tail). Rate offers Native, Lo-Fi (half the rate, darker) and Alias (half the rate with the filters open, so the top folds back).',
  ] },
  { title: 'The 480L, the L224 and the REV7', body: [
    '480L: six families of space (Hall, Room, Plate, Space, Ambience, Effect) and the ROM presets grouped by bank. Choosing a family clears the preset; choosing a preset sets its family and copies its voice into the knobs.',
    'L224: six programs, each a different network at 20.48 kHz and 16 bits. Structure chooses between the program\'s taps and the figure-eight tank. The Preset picker groups the voices by program.',
    'REV7: fifteen modes, from halls and plates to gates, delays and modulation, and the unit\'s ROM presets grouped by mode.',
    'P80 and MV4 work the same way: FX picks the algorithm (the number in brackets counts its factory programs), Preset picks a program. A P80 program that parks on one control says so in the hint line.',
  ] },
  { title: 'The T246', body: [
    'The T246 is a late-70s studio reverb with levers instead of knobs. Five programmes: S (short), M (medium), L (long), E (a plate-like hall) and N (non-linear, where the tail is shaped by an envelope instead of a decay time).',
    'Storage switches the memory between the unit\'s 16 bits and floating point; XFMR puts the input and output transformers in or out; Feed chooses between the original mono input and true stereo.',
    'Its mixer channel shows levers by default; the key under the strip switches between levers and round dials.',
  ] },
  { title: 'The multitap echo', body: [
    'The echo repeats the input up to eight times. Time is free, or with Sync locked to the host\'s tempo in the Note division (1/64 triplet to 8 bars).',
    'Pan moves the repeats: Off keeps them where they were played, Bounce throws them from side to side, Pan sweeps them at Pan Speed.',
    'Pattern switches to separate left and right rates (Rate L, Rate R) with their own counts; Pingpong alternates the sides, First says which side repeats first.',
  ] },
  { title: 'The IR engine', body: [
    'Convolution plays a recorded space: pick a factory response in Response, or load one of your own. Level, Low Cut and High Cut shape the response; Delay moves it later; Start, Length and Fade trim it; Reverse plays it backwards.',
    'When a response cannot be read, the plate says why under the head and the layer stays silent until you pick another one.',
  ] },
  { title: 'The mixer', body: [
    'Each layer has a return strip: its meter (a click opens the layer), the return fader from −∞ to +6 dB, pan, mute (M) and solo (S). The Input and Output strips meter the patch and trim it by ±24 dB.',
    'The Vintage lamp and the Warm slider are one control: Warm is how hard the reverb\'s loop is driven into a soft saturation, and the lamp glows as bright as Warm is high. It acts on every engine but the echo and the IR.',
    'Faders: drag, Shift-drag for fine moves, the wheel in 0.5 dB steps, double-click for 0 dB, double-click the readout to type a level ("-inf" for silence). Pan readouts take C, L40, R25 or a number from −100 to 100.',
  ] },
  { title: 'The knob groups', body: [
    'A layer\'s controls are grouped by what they do: Time, Space, Motion, Tone, Output and the rest. Drag a dial up or down (Shift for fine), turn the wheel, double-click to reset, or press the readout twice to type a value ("250 ms", "8k").',
    'The knob bay fits one dial size to the room it has; folding the layer plate gives the mixer more height.',
  ] },
  { title: 'The drawing and the seam', body: [
    'Beside the knobs the layer is drawn: the flat picture of its response, or the space it stands for. Dragging a handle in the drawing edits the same values as the knobs.',
    'The seam between knobs and drawing can be dragged, moved with the arrow keys (Shift for larger steps), and reset with a double-click or Home.',
  ] },
  { title: 'The spectrum', body: [
    'Spectrum (F9) shows the output\'s spectrum. It floats over the panel, docks to the right or to the bottom, or moves into a window of its own that you can place beside the host\'s window.',
  ] },
  { title: 'Patches', body: [
    'Patches (F2 or P) opens the browser. Clicking a preset plays it at once; Apply (or Enter, or a double-click) keeps it, and closing the browser any other way puts back what was playing.',
    'Save (F1) stores the playing patch in a folder of your own; the browser renames, duplicates, moves and copies presets, marks favourites, and exports or imports whole folders as libraries.',
    'Undo and redo (Ctrl+Z, Ctrl+Y) step through whole edits; A and B hold two versions of the patch to compare (Alt-click copies one into the other).',
  ] },
  { title: 'Formats', body: [
    'A preset is a small text file of the "caverla-preset" format, kept in your data folder under Users. A library (.qel) is one sealed file holding a folder of presets, their impulse responses, a cover and its terms; a password protects a library of your own if you give one.',
    'Impulse responses are WAV files. Your own responses live in the "ir" folder of the data folder and are carried along when a library is exported.',
  ] },
  { title: 'Keyboard', body: [
    ['F1: save the patch', 'F2 or P: the browser', 'F3: this guide', 'F4: Info', 'F5: bright or dark', 'F9: the spectrum', 'F10: skins',
      '1 to 4: select a layer', 'Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y: undo and redo', 'Ctrl with + or − or 0: zoom in, out, or fit the window', 'Escape: close the topmost sheet'],
    'In the browser: the arrow keys play the next or previous preset, Enter applies, F2 renames, F3 duplicates, Ctrl+C and Ctrl+V copy and paste a preset.',
  ] },
  { title: 'Notes', body: [
    'The vintage emulations are named after the machines that inspired them; the names belong to their owners, who have nothing to do with Caverla.',
    { before: 'News, updates and the terms of use are on ', link: 'https://www.tramsel.com/', text: 'tramsel.com', after: '.' },
  ] },
];
