// The local-only commands, read from the command listing when the page is built
// (vite.config.ts, kit/commandListing.ts).
declare module 'virtual:local-only-commands' {
  const names: readonly string[];
  export default names;
}
