// A file or folder path, or a file's name, as it is on disk: left to right, set apart from the
// Persian text around it, in the face of the page's font that keeps Latin digits. The page's own
// face draws every digit Persian, so "/home/ali/2025/varqesh.db" would read as a path that is not
// on the disk, and "receipt-9876.jpg" as a file that is not there. A long path goes on to the next
// line only after one of its separators, never inside a name: the engine would otherwise end a line
// after any hyphen ("varqesh-" / "backups"), and the path would read as two.

import { Fragment, type CSSProperties } from 'react';

export const PATH_FONT_FAMILY = '"Vazirmatn", system-ui, Tahoma, sans-serif';

// The style of a field a path is typed into.
export const PATH_FIELD_STYLE: CSSProperties = { direction: 'ltr', fontFamily: PATH_FONT_FAMILY };

// The path cut after each run of separators: "/home/u/a-b.db" gives "/", "home/", "u/", "a-b.db".
function pathParts(path: string): string[] {
  return path.match(/[^\\/]*(?:[\\/]+|$)/g)?.filter((part) => part !== '') ?? [];
}

const NAME_STYLE: CSSProperties = { whiteSpace: 'nowrap' };

export function FilePath({ path }: { path: string }) {
  return (
    <bdi dir="ltr" data-file-path="" style={{ fontFamily: PATH_FONT_FAMILY }}>
      {pathParts(path).map((part, i) => (
        <Fragment key={i}>
          {i > 0 && <wbr />}
          <span style={NAME_STYLE}>{part}</span>
        </Fragment>
      ))}
    </bdi>
  );
}
