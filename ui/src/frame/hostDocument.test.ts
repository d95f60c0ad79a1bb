import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

// The host document is what the desktop shell and the page host both load first; its language,
// direction and title are what the window shows before any script runs.
test('host document is Persian, right-to-left, with the program title', () => {
  const html = readFileSync(resolve(__dirname, '../../index.html'), 'utf8');
  const doc = new DOMParser().parseFromString(html, 'text/html');
  expect(doc.documentElement.getAttribute('lang')).toBe('fa');
  expect(doc.documentElement.getAttribute('dir')).toBe('rtl');
  expect(doc.title.replace(/\u200c/g, '')).toBe('ورقش — مدیریت تنخواهگردان');
});
