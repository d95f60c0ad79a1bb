// Catches a rendering error anywhere below it and shows what happened instead of a blank window.

import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Alert, Button } from 'antd';

interface State {
  error: unknown;
}

export class AppErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error ?? new Error('unknown error') };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('Unhandled application error:', error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const message = error instanceof Error ? error.message : String(error);
    return (
      <div dir="rtl" style={{ display: 'flex', justifyContent: 'center', alignItems: 'center', height: '100vh', padding: 16 }}>
        <div style={{ maxWidth: 620, width: '100%' }}>
          <Alert
            type="error"
            showIcon
            message="نمایش این بخش با خطا روبه‌رو شد"
            description="اطلاعات شما حذف نشده است. برنامه را دوباره بارگذاری کنید؛ اگر مشکل تکرار شد، متن خطا را برای پشتیبانی ارسال کنید."
          />
          <pre dir="ltr" style={{ userSelect: 'text', whiteSpace: 'pre-wrap', background: '#f5f5f5', padding: 12, borderRadius: 6, marginTop: 12 }}>
            <code>{message}</code>
          </pre>
          <Button type="primary" onClick={() => window.location.reload()}>
            بارگذاری مجدد برنامه
          </Button>
        </div>
      </div>
    );
  }
}
