// The source types of the account ledger's entries, as their source_type column stores them: the
// kind of record an entry's money belongs to (its source_id is that record's id). Books already
// written hold these texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

// Written by this program.
inline constexpr const char* kSourceOpening = "opening";
inline constexpr const char* kSourceOpeningAdjustment = "opening_adjustment";
inline constexpr const char* kSourceTransfer = "transfer";
inline constexpr const char* kSourceExpense = "expense";
inline constexpr const char* kSourceIncome = "income";
inline constexpr const char* kSourceManualPayment = "manual_payment";
inline constexpr const char* kSourceDocumentPayment = "document_payment";

// Met by the ledger view and the deletion besides those; this program never posts them itself, but
// books written elsewhere carry them.
inline constexpr const char* kSourceManualDebtPayment = "manual_debt_payment";
inline constexpr const char* kSourceManualDebtOpening = "manual_debt_opening";
inline constexpr const char* kSourceChequeCashed = "cheque_cashed";

inline constexpr std::array<std::string_view, 10> kLedgerSourceTypes{kSourceOpening,
                                                                     kSourceOpeningAdjustment,
                                                                     kSourceTransfer,
                                                                     kSourceExpense,
                                                                     kSourceIncome,
                                                                     kSourceManualPayment,
                                                                     kSourceDocumentPayment,
                                                                     kSourceManualDebtPayment,
                                                                     kSourceManualDebtOpening,
                                                                     kSourceChequeCashed};

}  // namespace varqesh
