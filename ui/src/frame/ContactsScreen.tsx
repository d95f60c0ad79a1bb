// The contact list with its payment dialog, the contact ledger's wizard: the frame puts the two areas
// together, since the ledger's screens read the contacts.

import { ContactsPage, type ContactPaymentProps } from '../contacts/ContactsPage';
import { PayToContactWizard, payContactFromWizard } from '../contact_ledger/PayToContactWizard';
import { useMoneyFormat } from '../settings/useMoneyFormat';

function ContactPayment({ contact, onClose, onPaid }: ContactPaymentProps) {
  const moneyFormat = useMoneyFormat();
  return (
    <PayToContactWizard
      open={contact !== null}
      contactName={contact?.name ?? ''}
      netBalance={contact?.summary?.net_balance ?? 0}
      moneyFormat={moneyFormat}
      onClose={onClose}
      onSubmit={async (values) => {
        await payContactFromWizard(contact!.id, values);
        onPaid();
      }}
    />
  );
}

export function ContactsScreen() {
  return <ContactsPage PaymentDialog={ContactPayment} />;
}
