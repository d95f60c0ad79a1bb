import { useAttachmentsStore } from './attachmentsStore';
import { fakeBridge } from '../test/fakeBridge';

const s = () => useAttachmentsStore.getState();

test.each([
  ['getAttachments', () => s().getAttachments('expense', -5), ['get_attachments', { entityType: 'expense', entityId: -5 }]],
  ['deleteAttachment', () => s().deleteAttachment(4), ['delete_attachment', { id: 4 }]],
  ['reassignAttachments', () => s().reassignAttachments('income', -5, 12),
    ['reassign_attachments', { entityType: 'income', fromEntityId: -5, toEntityId: 12 }]],
  ['getAttachmentCounts', () => s().getAttachmentCounts('expense'), ['get_attachment_counts', { entityType: 'expense' }]],
] as const)('%s sends its command with the keys the back end reads', async (_name, run, call) => {
  const calls = fakeBridge({}, () => null);
  await run();
  expect(calls).toEqual([call]);
});

test('counts are read as numbers, anything unreadable as 0; an empty list answer is an empty list', async () => {
  fakeBridge({ get_attachment_counts: () => ({ 5: 2, 6: 'x', 7: '3' }), get_attachments: () => null });
  expect(await s().getAttachmentCounts('expense')).toEqual({ 5: 2, 6: 0, 7: 3 });
  expect(await s().getAttachments('expense', 5)).toEqual([]);
  fakeBridge({ get_attachment_counts: () => null });
  expect(await s().getAttachmentCounts('income')).toEqual({});
});
