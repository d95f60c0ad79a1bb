import {
  escapeHtml, normalizePageSize, normalizeOrientation, resolveLayoutKey, readPrintLayout, printLayoutAttributes,
  printMarginMm, mmToPx, printLayouts, pageBreaksOfRows, applyPreviewPagination, PAGE_LABEL_CLASS, PAGE_GAP_CLASS,
  PAGE_BREAK_ATTR, printHtml, PRINT_FRAME_ATTR,
} from './print';

test.each([
  ['<script>alert("x")</script>', '&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;'],
  ["O'Brien", 'O&#39;Brien'],
  ['a & b', 'a &amp; b'],
  ['&lt;', '&amp;lt;'],
  ['" onmouseover=\'x\'', '&quot; onmouseover=&#39;x&#39;'],
  [null, ''],
  [undefined, ''],
  [12, '12'],
])('escapeHtml(%j) = %j', (input, expected) => {
  expect(escapeHtml(input)).toBe(expected);
});

test('escaped text stays text inside an element and an attribute of either quote', () => {
  const hostile = `"'><img src=x onerror=alert(1)>`;
  const doc = new DOMParser().parseFromString(
    `<p title="${escapeHtml(hostile)}" data-x='${escapeHtml(hostile)}'>${escapeHtml(hostile)}</p>`, 'text/html');
  const p = doc.querySelector('p')!;
  expect(doc.querySelector('img')).toBeNull();
  expect([p.textContent, p.title, p.dataset.x]).toEqual([hostile, hostile, hostile]);
});

test.each([
  ['', 'a4', 'portrait'],
  [' A5 ', 'a5', 'portrait'],
  ['a5_landscape', 'a5', 'landscape'],
  ['receipt_80mm', 'a4', 'portrait'],
  ['letter', 'a4', 'portrait'],
])('page size %j normalises to %s, its orientation to %s', (size, normalized, orientation) => {
  expect(normalizePageSize(size)).toBe(normalized);
  expect(normalizeOrientation(size)).toBe(orientation);
});

test.each([
  ['Landscape', 'landscape'], ['l', 'landscape'], ['horizontal', 'landscape'], ['islands', 'landscape'],
  ['vertical', 'portrait'], ['', 'portrait'],
])('orientation %j is %s', (text, expected) => {
  expect(normalizeOrientation(text)).toBe(expected);
});

test.each([
  ['a4', 'landscape', 'a4_landscape'],
  ['receipt_58mm', 'landscape', 'receipt_58mm'],
  ['A5', 'x', 'a5_portrait'],
])('layout key of %j and %j is %s', (size, orientation, key) => {
  expect(resolveLayoutKey(size, orientation)).toBe(key);
});

describe('layout of a document', () => {
  test('without attributes it is A4 portrait', () => {
    expect(readPrintLayout('<!DOCTYPE html><html dir="rtl"><body></body></html>').key).toBe('a4_portrait');
  });

  test('the attributes name a preset, or give a size of its own', () => {
    const withKey = `<html ${printLayoutAttributes(printLayouts.receipt_80mm)}>`;
    expect(withKey).toBe('<html data-print-width-mm="80" data-print-height-mm="250" data-print-layout="receipt_80mm">');
    expect(readPrintLayout(withKey)).toBe(printLayouts.receipt_80mm);
    const custom = readPrintLayout('<html data-print-width-mm="80" data-print-height-mm="250">');
    expect([custom.contentWidthMm, custom.orientation]).toEqual([60, 'portrait']);
    expect(readPrintLayout('<html data-print-width-mm="300" data-print-height-mm="200">').orientation).toBe('landscape');
  });

  test.each([
    ['<style>@page { size: A4 landscape; margin: 12.5mm; }</style>', 12.5],
    ['<style>@page { size: A4; } @page { margin: 8mm }</style>', 8],
    ['<style>body { margin: 3mm }</style>', 10],
  ])('margin of %s is %d mm', (html, mm) => {
    expect(printMarginMm(html)).toBe(mm);
  });

  test('millimetres to pixels', () => {
    expect([mmToPx(297), mmToPx(210), mmToPx(10)]).toEqual([1123, 794, 38]);
  });
});

// Rows laid out one after another with the given heights, starting 100 px below the body's top (the
// report's heading above them), with a heading row and a totals row of the given heights, and the
// body ending `after` px below the last row.
function ledger(heights: number[], cells = 3, { head = 0, foot = 0, after }: { head?: number; foot?: number; after?: number } = {}) {
  const doc = document.implementation.createHTMLDocument('');
  doc.body.innerHTML = `<div class="report-top"></div><table class="ledger"><thead><tr><th>h</th></tr></thead><tbody>${heights
    .map(() => `<tr>${'<td>x</td>'.repeat(cells)}</tr>`).join('')}</tbody><tfoot><tr><td>t</td></tr></tfoot></table>`;
  const rows = Array.from(doc.querySelectorAll('tbody tr')) as HTMLTableRowElement[];
  let y = 100;
  rows.forEach((row, i) => {
    const top = y;
    y += heights[i];
    row.getBoundingClientRect = () => ({ top, bottom: top + heights[i], height: heights[i] } as DOMRect);
  });
  const table = doc.querySelector('table')!;
  table.tHead!.getBoundingClientRect = () => ({ height: head } as DOMRect);
  table.tFoot!.getBoundingClientRect = () => ({ height: foot } as DOMRect);
  doc.body.getBoundingClientRect = () => ({ top: 0, bottom: after === undefined ? undefined : y + after } as unknown as DOMRect);
  return { doc, rows };
}

describe('page breaks', () => {
  // A usable height of 560 px leaves 500 px (PAGE_END_ROOM_PX less) for a page's content.
  test.each([
    ['all rows fit', [100, 100, 100], {}, 560, []],
    ['exactly full with the heading above the rows', [100, 100, 100, 100], {}, 560, []],
    ['one over', [100, 100, 100, 100, 1], {}, 560, [4]],
    ['three pages, the first with the heading above', Array(10).fill(100), {}, 560, [4, 9]],
    ['the repeated heading row and the totals row count on every page', Array(8).fill(100), { head: 50, foot: 50 }, 560, [3, 7]],
    ['what follows the last row takes the last row on to a page of its own', [100, 100, 100], { after: 120 }, 560, [2]],
    ['a row taller than a page', [600, 100], {}, 560, [1]],
    ['no usable height', [100, 100], {}, 0, []],
  ])('%s', (_name, heights, layout, usable, breakIndexes) => {
    const { doc, rows } = ledger(heights, 3, layout);
    const result = pageBreaksOfRows(rows, usable, doc.body);
    expect(result.breakRows.map((r) => rows.indexOf(r))).toEqual(breakIndexes);
    expect(result.pages).toBe(breakIndexes.length + 1);
  });

  test('preview labels: pages 1 and 2 before the breaks, page 3 after the last row, never doubled', () => {
    // A4 portrait with a 10 mm margin: usable height 1123 - 2 * 38 = 1047 px, 987 px for a page's
    // content; 25 rows of 100 px below a heading of 100 px: 8 rows, 9 rows, 8 rows.
    const html = '<html data-print-width-mm="210" data-print-height-mm="297" data-print-layout="a4_portrait">';
    const { doc, rows } = ledger(Array(25).fill(100), 4);
    expect(applyPreviewPagination(doc, html)).toBe(3);
    expect(applyPreviewPagination(doc, html)).toBe(3);
    const labels = Array.from(doc.querySelectorAll(`.${PAGE_LABEL_CLASS}`));
    expect(labels.map((l) => l.textContent)).toEqual(['صفحه ۱ از ۳', 'صفحه ۲ از ۳', 'صفحه ۳ از ۳']);
    expect(doc.querySelectorAll(`.${PAGE_GAP_CLASS}`)).toHaveLength(2);
    expect(labels[0].querySelector('td')!.colSpan).toBe(4);
    expect(labels[0].nextElementSibling!.classList.contains(PAGE_GAP_CLASS)).toBe(true);
    expect(labels[0].nextElementSibling!.nextElementSibling).toBe(rows[8]);
    expect(rows[8].getAttribute(PAGE_BREAK_ATTR)).toBe('1');
    expect(rows[8].style.getPropertyValue('page-break-before')).toBe('always');
    expect(labels[2].previousElementSibling).toBe(rows[24]);
  });

  test('a ledger on one page gets no labels', () => {
    const { doc } = ledger([100, 100]);
    expect(applyPreviewPagination(doc, '<html>')).toBe(1);
    expect(doc.querySelectorAll(`.${PAGE_LABEL_CLASS}`)).toHaveLength(0);
  });
});

describe('printHtml', () => {
  test('prints in a hidden frame that is removed after printing, and a new print removes a leftover', async () => {
    const leftover = document.createElement('iframe');
    leftover.setAttribute(PRINT_FRAME_ATTR, '1');
    document.body.appendChild(leftover);
    const printed: string[] = [];
    const observer = new MutationObserver(() => {
      const frame = document.querySelector<HTMLIFrameElement>(`iframe[${PRINT_FRAME_ATTR}]`);
      if (frame?.contentWindow && !(frame.contentWindow as unknown as { __patched?: boolean }).__patched) {
        const win = frame.contentWindow as Window & { __patched?: boolean };
        win.__patched = true;
        win.print = () => {
          printed.push(win.document.title);
          setTimeout(() => win.dispatchEvent(new Event('afterprint')), 0);
        };
      }
    });
    observer.observe(document.body, { childList: true });
    await printHtml('<!DOCTYPE html><html><head><title>voucher</title></head><body>x</body></html>');
    observer.disconnect();
    expect(printed).toEqual(['voucher']);
    expect(document.querySelectorAll(`iframe[${PRINT_FRAME_ATTR}]`)).toHaveLength(0);
  });
});
