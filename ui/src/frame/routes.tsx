// The route table. Every screen sits in the layout route; paths that match nothing render nothing.

import { Navigate, Route, Routes } from 'react-router-dom';
import { MainLayout } from './layout/MainLayout';
import { screens } from './screens';

export function AppRoutes() {
  const S = screens;
  return (
    <Routes>
      <Route path="/" element={<MainLayout />}>
        <Route index element={<Navigate to="/cashflow" replace />} />
        <Route path="contacts" element={<S.contacts />} />
        <Route path="contacts/new" element={<S.contactNew />} />
        <Route path="contacts/edit/:id" element={<S.contactEdit />} />
        <Route path="contacts/:id/ledger" element={<S.contactLedger />} />
        <Route path="cashflow" element={<S.cashflow />} />
        <Route path="accounts" element={<S.accounts />} />
        <Route path="calendar" element={<S.calendar />} />
        <Route path="crm" element={<S.crm />} />
        <Route path="sms-campaigns" element={<S.smsCampaigns />} />
        <Route path="settings" element={<S.settings />} />
      </Route>
    </Routes>
  );
}
