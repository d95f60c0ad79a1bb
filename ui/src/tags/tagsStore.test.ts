import { useTagsStore } from './tagsStore';
import { fakeBridge, namesOf } from '../test/fakeBridge';

const s = () => useTagsStore.getState();

beforeEach(() => {
  useTagsStore.setState({ tags: [], loading: false, error: null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

test('every change sends its command as given and answers the list read after it', async () => {
  const list = [{ id: 1, name: 'عمده', created_at: '' }];
  const cases: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
    ['add', () => s().addTag(' عمده '), 'add_tag', { name: ' عمده ' }],
    ['update', () => s().updateTag(1, 'x'), 'update_tag', { id: 1, name: 'x' }],
    ['delete', () => s().deleteTag(1), 'delete_tag', { id: 1 }],
  ];
  for (const [label, run, command, args] of cases) {
    const calls = fakeBridge({ [command]: () => null, get_tags: () => list });
    await expect(run(), label).resolves.toEqual(list);
    expect(calls, label).toEqual([[command, args], ['get_tags', {}]]);
    expect([s().loading, s().error], label).toEqual([false, null]);
  }
});

test('a failed reading keeps its text and rejects; a refused change reads nothing', async () => {
  fakeBridge({ get_tags: () => { throw 'database is locked'; } });
  await expect(s().fetchTags()).rejects.toBe('database is locked');
  expect([s().loading, s().error]).toEqual([false, 'database is locked']);
  const calls = fakeBridge({ add_tag: () => { throw 'UNIQUE constraint failed: tags.name'; } });
  await expect(s().addTag('عمده')).rejects.toBe('UNIQUE constraint failed: tags.name');
  expect(namesOf(calls)).toEqual(['add_tag']);
});
