// Tags: the short labels contacts carry, at most six each. The store holds the list as last read;
// which tags a contact has is read and written through the contacts store.

import { create } from 'zustand';
import type { Tag } from '../contract/commands';
import { errorText, invokeCommand } from '../kit/commandClient';
import { readAfterChange } from '../kit/storeChanges';

export interface TagsState {
  tags: Tag[];
  loading: boolean;
  error: string | null;
  fetchTags: () => Promise<Tag[]>;
  // Each change reads the list again and answers it (the list as it stood when that reading
  // fails: the change is done); a refused command rejects with its text and reads nothing.
  addTag: (name: string) => Promise<Tag[]>;
  updateTag: (id: number, name: string) => Promise<Tag[]>;
  deleteTag: (id: number) => Promise<Tag[]>;
}

export const useTagsStore = create<TagsState>()((set, get) => {
  const readTags = async () => {
    await readAfterChange(() => get().fetchTags(), 'Error reading tags after a change:');
    return get().tags;
  };
  return {
    tags: [],
    loading: false,
    error: null,
    fetchTags: async () => {
      set({ loading: true, error: null });
      try {
        const tags = (await invokeCommand('get_tags')) ?? [];
        set({ tags, loading: false });
        return tags;
      } catch (error) {
        set({ loading: false, error: errorText(error) });
        throw error;
      }
    },
    addTag: async (name) => {
      await invokeCommand('add_tag', { name });
      return readTags();
    },
    updateTag: async (id, name) => {
      await invokeCommand('update_tag', { id, name });
      return readTags();
    },
    deleteTag: async (id) => {
      await invokeCommand('delete_tag', { id });
      return readTags();
    },
  };
});
