import { previewMediaType, useAttachmentsStore } from './attachmentsStore';
import { fakeBridge, offContract } from '../test/fakeBridge';

const s = () => useAttachmentsStore.getState();

test.each([
  ['getAttachments', () => s().getAttachments('expense', -5), ['get_attachments', { entityType: 'expense', entityId: -5 }]],
  ['deleteAttachment', () => s().deleteAttachment(4), ['delete_attachment', { id: 4 }]],
  ['reassignAttachments', () => s().reassignAttachments('income', -5, 12),
    ['reassign_attachments', { entityType: 'income', fromEntityId: -5, toEntityId: 12 }]],
  ['getAttachmentCounts', () => s().getAttachmentCounts('expense'), ['get_attachment_counts', { entityType: 'expense' }]],
  ['pickAttachmentFile', () => s().pickAttachmentFile(), ['pick_attachment_file', {}]],
  ['addAttachment', () => s().addAttachment('expense', -5, '/home/u/a.pdf'),
    ['add_attachment', { entityType: 'expense', entityId: -5, sourcePath: '/home/u/a.pdf', description: null }]],
  ['openAttachment', () => s().openAttachment(4), ['open_attachment', { id: 4 }]],
  ['getAttachmentsDir', () => s().getAttachmentsDir(), ['get_attachments_dir', {}]],
] as const)('%s sends its command with the keys the back end reads', async (_name, run, call) => {
  const calls = fakeBridge({}, () => null);
  await run();
  expect(calls).toEqual([call]);
});

test('counts are read as numbers, anything unreadable as 0; an empty list answer is an empty list', async () => {
  fakeBridge({ get_attachment_counts: () => offContract({ 5: 2, 6: 'x', 7: '3' }), get_attachments: () => offContract(null) });
  expect(await s().getAttachmentCounts('expense')).toEqual({ 5: 2, 6: 0, 7: 3 });
  expect(await s().getAttachments('expense', 5)).toEqual([]);
  fakeBridge({ get_attachment_counts: () => offContract(null) });
  expect(await s().getAttachmentCounts('income')).toEqual({});
});

test.each([
  ['/a/photo.PNG', 'image/png'],
  ['/a/photo.jpg', 'image/jpeg'],
  ['/a/photo.JPEG', 'image/jpeg'],
  ['/a/photo.webp', 'image/webp'],
  ['/a/anim.gif', 'image/gif'],
  ['/a/scan.bmp', 'image/png'],
  ['/a/noext', 'image/png'],
])('a preview of %s is a data address of type %s', (path, type) => {
  expect(previewMediaType(path)).toBe(type);
});

test('a preview reads the trimmed path; an empty path or a failed read gives none', async () => {
  const calls = fakeBridge({
    read_file_bytes: ({ path }) => {
      if (path === '/gone.png') throw 'No such file or directory (os error 2)';
      return [255, 216, 255];
    },
  });
  expect(await s().loadImagePreview(' /a/b.jpg ')).toBe('data:image/jpeg;base64,/9j/');
  expect(await s().loadImagePreview('/gone.png')).toBeNull();
  expect(await s().loadImagePreview('  ')).toBeNull();
  expect(calls).toEqual([['read_file_bytes', { path: '/a/b.jpg' }], ['read_file_bytes', { path: '/gone.png' }]]);
});
