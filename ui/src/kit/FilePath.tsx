// A file or folder path, or a file's name, as it is on disk: left to right, set apart from the
// Persian text around it, in the face of the page's font that keeps Latin digits. The page's own
// face draws every digit Persian, so "/home/ali/2025/varqesh.db" would read as a path that is not
// on the disk, and "receipt-9876.jpg" as a file that is not there.

import type { CSSProperties } from 'react';

export const PATH_FONT_FAMILY = '"Vazirmatn", system-ui, Tahoma, sans-serif';

// The style of a field a path is typed into.
export const PATH_FIELD_STYLE: CSSProperties = { direction: 'ltr', fontFamily: PATH_FONT_FAMILY };

export function FilePath({ path }: { path: string }) {
  return <bdi dir="ltr" data-file-path="" style={{ fontFamily: PATH_FONT_FAMILY }}>{path}</bdi>;
}
