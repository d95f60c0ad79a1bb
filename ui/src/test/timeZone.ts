// The tests of one file run in the given time zone: the book stamps times in UTC and the page shows
// them in the PC's own zone. Node follows TZ as it changes; the zone before is put back after.
export function inTimeZone(zone: string) {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}
