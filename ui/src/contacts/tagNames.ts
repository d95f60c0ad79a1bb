// Tag names as the page reads them wherever they come from: a list, a JSON list in text, or a text
// with one name a line or names separated by commas, semicolons or bars.

const SEPARATORS = /[\n\r,،;؛|]+/;

// Trimmed names in their order, empty ones and repeats dropped (the first one kept).
export function tagNamesOf(value: unknown): string[] {
  let items: unknown[];
  if (value === null || value === undefined || value === '') return [];
  if (Array.isArray(value)) {
    items = value;
  } else {
    const text = String(value);
    items = [];
    let parsed = false;
    if (text.startsWith('[')) {
      try {
        const json: unknown = JSON.parse(text);
        if (Array.isArray(json)) {
          items = json;
          parsed = true;
        }
      } catch {
        // not JSON after all: read as separated names
      }
    }
    if (!parsed) items = text.split(SEPARATORS);
  }
  const names: string[] = [];
  for (const item of items) {
    const name = (item === null || item === undefined ? '' : String(item)).trim();
    if (name && !names.includes(name)) names.push(name);
  }
  return names;
}
