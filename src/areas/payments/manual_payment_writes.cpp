#include "areas/payments/manual_payment_writes.h"

#include <stdexcept>

namespace varqesh {

namespace {

ManualPaymentWrites& registered_manual_payment_writes() {
  static ManualPaymentWrites writes;
  return writes;
}

}  // namespace

const ManualPaymentWrites& manual_payment_writes() {
  const ManualPaymentWrites& writes = registered_manual_payment_writes();
  if (writes.record_account == nullptr) throw std::logic_error("the manual payments' writes are not registered");
  return writes;
}

ManualPaymentWritesRegistrar::ManualPaymentWritesRegistrar(ManualPaymentWrites writes) {
  if (writes.record_account == nullptr || writes.reopen == nullptr || writes.cancel == nullptr)
    throw std::logic_error("manual payment writes registered without every write");
  ManualPaymentWrites& slot = registered_manual_payment_writes();
  if (slot.record_account != nullptr) throw std::logic_error("manual payment writes registered twice");
  slot = writes;
}

}  // namespace varqesh
