// The stored vocabulary of the two cheque registers. A received cheque (cheques_received) is pending
// as the table's default and in hand until it is cashed; an issued one (cheques_issued) is issued,
// and delivered once it is in the payee's hands. Either is cashed when its money moved on an
// account, and undoing the cashing gives it back its status before (in hand, issued); a cancelled or
// returned cheque falls due no more. The kinds name the register a contact's cheque line comes from.
// Books already written hold these texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

// The status column of both registers.
inline constexpr const char* kChequePending = "pending";
inline constexpr const char* kChequeInHand = "in_hand";
inline constexpr const char* kChequeIssued = "issued";
inline constexpr const char* kChequeDelivered = "delivered";
inline constexpr const char* kChequeCashed = "cashed";
inline constexpr const char* kChequeCancelled = "cancelled";
inline constexpr const char* kChequeReturned = "returned";
inline constexpr std::array<std::string_view, 7> kChequeStatuses{
    kChequePending, kChequeInHand, kChequeIssued, kChequeDelivered, kChequeCashed, kChequeCancelled, kChequeReturned};

// The register of a cheque, as a contact's cheque line names it.
inline constexpr const char* kChequeKindReceived = "received";
inline constexpr const char* kChequeKindIssued = "issued";
inline constexpr std::array<std::string_view, 2> kChequeKinds{kChequeKindReceived, kChequeKindIssued};

}  // namespace varqesh
