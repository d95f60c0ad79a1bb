// A record's number ("EXP-000012", "IMP-000003") kept on one line: a narrow column would break it
// at its hyphen and show half of it under the other.

import type { ReactNode } from 'react';

export function RecordNumber({ children }: { children: ReactNode }) {
  return <span data-record-number="" style={{ whiteSpace: 'nowrap' }}>{children}</span>;
}
