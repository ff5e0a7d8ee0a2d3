// The pictures of the factory's top folders and the product emblem, drawn at
// build time by tools/folder-art into the page's assets; the details pane
// shows them by these file names.

export const FOLDER_PICTURES = [
  'Lush', 'Large Spaces', 'Small Rooms', 'Plate', 'Drums', 'Vocals', 'Pads', 'Synths',
  'Reverse', 'Ambient', 'Experimental', 'Complex', '480L', 'L224', 'REV7', 'T246 Vintage',
];
export const EMBLEM = 'emblem.svg';

/** The asset file of a folder's picture: "Large Spaces" → "folders/large-spaces.svg". */
export const pictureFile = (name) => `folders/${name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '')}.svg`;

/** The picture of a factory top folder, or the emblem when it has none. */
export const folderPicture = (top) => (FOLDER_PICTURES.includes(top) ? pictureFile(top) : EMBLEM);
