// The local-only and the unserved commands as the program's command listing has them. The listing
// (tests/data/commands.txt) holds one line per command: its name, its kind, its LAN side and its
// parameter keys; the LAN side "local" marks a command the LAN server refuses, so a PC in client
// mode runs it on its own bridge, and "-" one the LAN server does not serve. The build reads the
// listing through these functions (vite.config.ts: virtual:local-only-commands and
// virtual:unserved-commands), and a C++ test holds the listing to the program's declarations.

// The names whose LAN side is `side`, in the listing's order; a line without a LAN side is an error.
function namesOfSide(listing: string, side: string): string[] {
  const names: string[] = [];
  listing.split('\n').forEach((line, index) => {
    if (line.trim() === '') return;
    const columns = line.trim().split(/\s+/);
    if (columns.length < 3) throw new Error(`command listing line ${index + 1} has no LAN side: ${line}`);
    if (columns[2] === side) names.push(columns[0]);
  });
  return names;
}

// The names whose LAN side is "local", in the listing's order. A line without a LAN side, or a
// listing that names no local-only command, is an error: an empty list would send a backup or a
// file dialog to the server.
export function localOnlyNames(listing: string): string[] {
  const names = namesOfSide(listing, 'local');
  if (names.length === 0) throw new Error('the command listing names no local-only command');
  return names;
}

// The names whose LAN side is "-": the LAN server does not serve them at all (the imprest, CRM, SMS,
// notification and announcement commands among them), so a PC in client mode can run them nowhere.
// A listing that names none is an error: the screens kept on the server PC would send them anyway.
export function unservedNames(listing: string): string[] {
  const names = namesOfSide(listing, '-');
  if (names.length === 0) throw new Error('the command listing names no command the LAN server leaves unserved');
  return names;
}
