// Small text formats shared by the page: sizes, paths and digit groups.

export const MiB = 1024 * 1024;
/** Whole reads up to this size; larger files are read in chunks of this size. */
export const WHOLE_READ_LIMIT = 4 * MiB;
/** Above this size the user is asked whether the viewer should show the file. */
export const LARGE_FILE_LIMIT = 64 * MiB;
/** Above this size the editor refuses the file. */
export const EDITOR_LIMIT = 256 * MiB;

/** Byte count as text: "512 B", "1.50 KB", "300 MB". */
export function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = bytes / 1024, u = 0;
  while (v >= 1024 && u < units.length - 1) { v /= 1024; u++; }
  const digits = v >= 100 ? 0 : v >= 10 ? 1 : 2;
  return `${v.toFixed(digits)} ${units[u]}`;
}

/** 1048576 gives "1 048 576". */
export const groupDigits = (n) => Math.trunc(n).toLocaleString('en-US').replace(/,/g, ' ');

/** A drive and folder segments as the user reads them: "C:\a\b", or "/a/b" for other drives. */
export function drivePathText(drive, path) {
  if (typeof drive === 'string' && drive.length === 1) return drive.toUpperCase() + ':\\' + path.join('\\');
  return '/' + path.join('/');
}

/** Full path of a file: the folder text and the name with one separator between. */
export function fullPathText(drive, path, name) {
  if (!drive || !Array.isArray(path)) return null;
  const folder = drivePathText(drive, path);
  const sep = drive.length === 1 ? '\\' : '/';
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}
