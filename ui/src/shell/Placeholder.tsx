// Stands in for a screen that is not built yet.

import { Empty } from 'antd';

export function Placeholder({ name }: { name: string }) {
  return (
    <div data-placeholder={name} style={{ padding: 48 }}>
      <Empty description={name} />
    </div>
  );
}
