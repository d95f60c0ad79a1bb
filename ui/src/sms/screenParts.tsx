// Small pieces the SMS tabs share: a status tag, and a deletion whose failure stays silent.

import { Tag, message } from 'antd';
import type { StatusTag } from './smsLabels';

export const statusTagView = (tag: StatusTag) => <Tag color={tag.color}>{tag.label}</Tag>;

// Runs a deletion and says "حذف شد"; a failure is not announced (the store keeps its text).
export async function deleteThenSay(work: () => Promise<unknown>) {
  try {
    await work();
    message.success('حذف شد');
  } catch {
    // silent by design
  }
}
