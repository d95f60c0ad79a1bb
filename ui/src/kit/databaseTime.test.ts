// @vitest-environment node
import { formatDatabaseTime } from './dates';
import { inTimeZone } from '../test/timeZone';

// The book stamps times in UTC; the page shows them in the PC's own time zone. Tehran (UTC+03:30,
// no daylight saving since 2022) moves a late-evening stamp to the next day, here across Nowruz.
inTimeZone('Asia/Tehran');

test.each([
  ['2024-01-05 09:34:05', '۱۴۰۲/۱۰/۱۵، ۱۳:۰۴:۰۵'],
  ['2024-03-19 22:00:00', '۱۴۰۳/۰۱/۰۱، ۰۱:۳۰:۰۰'],
  ['2024-03-19T22:00:00', '۱۴۰۳/۰۱/۰۱، ۰۱:۳۰:۰۰'],
  ['2024-03-19T22:00:00Z', '۱۴۰۳/۰۱/۰۱، ۰۱:۳۰:۰۰'],
  ['2024-02-30 10:00:00', '-'],
  ['', '-'],
  ['not a time', '-'],
])('the book time %j shows as %j', (stamp, shown) => {
  expect(formatDatabaseTime(stamp)).toBe(shown);
});
