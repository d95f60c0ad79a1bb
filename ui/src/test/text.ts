// Texts as the tests compare them: without the zero-width non-joiner, which the page writes where
// Persian spelling needs it and the expected texts may leave out.

export const plain = (text: unknown) => (text === null || text === undefined ? '' : String(text)).replaceAll('\u200c', '');

// The same, with every run of white space made one blank and the ends trimmed.
export const squeezed = (text: unknown) => plain(text).replace(/\s+/g, ' ').trim();
