// Files that draw nothing run in plain Node (a `@vitest-environment node` docblock at their top):
// they need neither a page nor its kit. Every other file gets the page's set-up.
if (typeof document !== 'undefined') await import('./pageSetup');

export {};
