// Attachments: the files kept for an expense or a top-up, picked, added, listed, counted, opened,
// deleted and moved from one owner to another. A record that is not saved yet owns its attachments
// under a temporary negative id; the form moves them to the record's id once it is stored, and the
// start-up clean-up of the back end removes what a closed form left behind.

import { create } from 'zustand';
import { invokeCommand } from '../kit/commandClient';
import { bytesToBase64 } from '../kit/saveFile';
import type { Attachment } from '../contract/commands';

export type { Attachment } from '../contract/commands';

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

// Whether two sets of counts name the same records with the same numbers.
export function sameCounts(a: AttachmentCounts, b: AttachmentCounts): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => b[k] === a[k]);
}

// The media type of a preview's data address, from the path's last extension.
export function previewMediaType(path: string): string {
  const dot = path.lastIndexOf('.');
  const ext = dot >= 0 ? path.slice(dot + 1).toLowerCase() : '';
  switch (ext) {
    case 'jpg':
    case 'jpeg':
      return 'image/jpeg';
    case 'webp':
      return 'image/webp';
    case 'gif':
      return 'image/gif';
    default:
      return 'image/png';
  }
}

interface AttachmentsState {
  // The chosen file's path, or null when the user cancelled.
  pickAttachmentFile: () => Promise<string | null>;
  getAttachments: (entityType: string, entityId: number) => Promise<Attachment[]>;
  getAttachmentCounts: (entityType: string) => Promise<AttachmentCounts>;
  addAttachment: (entityType: string, entityId: number, sourcePath: string, description?: string | null) => Promise<Attachment>;
  deleteAttachment: (id: number) => Promise<void>;
  reassignAttachments: (entityType: string, fromEntityId: number, toEntityId: number) => Promise<void>;
  openAttachment: (id: number) => Promise<void>;
  getAttachmentsDir: () => Promise<string>;
  // Shows the attachments folder of the book in use in the system's file manager.
  openAttachmentsFolder: () => Promise<void>;
  // An image file as a data address for a thumbnail; null for an empty path or any failure.
  loadImagePreview: (path: string | null | undefined) => Promise<string | null>;
}

export const useAttachmentsStore = create<AttachmentsState>()(() => ({
  pickAttachmentFile: async () => (await invokeCommand('pick_attachment_file')) ?? null,

  getAttachments: async (entityType, entityId) =>
    (await invokeCommand('get_attachments', { entityType, entityId })) ?? [],

  getAttachmentCounts: async (entityType) => readCounts(await invokeCommand('get_attachment_counts', { entityType })),

  addAttachment: (entityType, entityId, sourcePath, description = null) =>
    invokeCommand('add_attachment', { entityType, entityId, sourcePath, description }),

  deleteAttachment: async (id) => {
    await invokeCommand('delete_attachment', { id });
  },

  reassignAttachments: async (entityType, fromEntityId, toEntityId) => {
    await invokeCommand('reassign_attachments', { entityType, fromEntityId, toEntityId });
  },

  openAttachment: async (id) => {
    await invokeCommand('open_attachment', { id });
  },

  getAttachmentsDir: () => invokeCommand('get_attachments_dir'),

  openAttachmentsFolder: async () => {
    const path = await invokeCommand('get_attachments_dir');
    await invokeCommand('open_folder_in_file_manager', { path });
  },

  loadImagePreview: async (path) => {
    const trimmed = String(path ?? '').trim();
    if (!trimmed) return null;
    try {
      const bytes = await invokeCommand('read_file_bytes', { path: trimmed });
      return `data:${previewMediaType(trimmed)};base64,${bytesToBase64(Uint8Array.from(bytes))}`;
    } catch {
      return null;
    }
  },
}));
