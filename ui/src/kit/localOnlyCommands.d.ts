// The local-only commands and those the LAN server does not serve, read from the command listing
// when the page is built (vite.config.ts, kit/commandListing.ts).
declare module 'virtual:local-only-commands' {
  const names: readonly string[];
  export default names;
}

declare module 'virtual:unserved-commands' {
  const names: readonly string[];
  export default names;
}
