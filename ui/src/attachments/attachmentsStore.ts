// Attachments: the files kept for an expense or a top-up, listed, counted, deleted and moved from
// one owner to another. A record that is not saved yet owns its attachments under a temporary
// negative id; the form moves them to the record's id once it is stored, and the start-up clean-up
// of the back end removes what a closed form left behind.

import { create } from 'zustand';
import { invokeCommand } from '../shell/commandClient';

export interface Attachment {
  id: number;
  entity_type: string;
  entity_id: number;
  file_name: string;
  stored_name: string;
  mime_type: string | null;
  size_bytes: number;
  description: string | null;
  created_at: string | null;
  full_path: string;
}

// The number of attachments of each record, by the record's id as text.
export type AttachmentCounts = Record<string, number>;

// Reads an answer of get_attachment_counts: every value as a number, anything else 0.
export function readCounts(answer: unknown): AttachmentCounts {
  const out: AttachmentCounts = {};
  if (answer && typeof answer === 'object') {
    for (const [k, v] of Object.entries(answer as Record<string, unknown>)) {
      const n = Number(v);
      out[k] = Number.isFinite(n) ? n : 0;
    }
  }
  return out;
}

interface AttachmentsState {
  getAttachments: (entityType: string, entityId: number) => Promise<Attachment[]>;
  getAttachmentCounts: (entityType: string) => Promise<AttachmentCounts>;
  deleteAttachment: (id: number) => Promise<void>;
  reassignAttachments: (entityType: string, fromEntityId: number, toEntityId: number) => Promise<void>;
}

export const useAttachmentsStore = create<AttachmentsState>()(() => ({
  getAttachments: async (entityType, entityId) =>
    (await invokeCommand<Attachment[] | null>('get_attachments', { entityType, entityId })) ?? [],

  getAttachmentCounts: async (entityType) => readCounts(await invokeCommand('get_attachment_counts', { entityType })),

  deleteAttachment: async (id) => {
    await invokeCommand('delete_attachment', { id });
  },

  reassignAttachments: async (entityType, fromEntityId, toEntityId) => {
    await invokeCommand('reassign_attachments', { entityType, fromEntityId, toEntityId });
  },
}));
