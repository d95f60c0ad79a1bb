// The types and statuses of the documents (the sibling sales program's invoices). The type is what
// their document_type column, and the older type column before it, store: a purchase and a returned
// sale are money the business owes the contact and stock that comes in, a sale and a returned
// purchase the opposite, and a blank or unknown type counts as a sale. The documents' migration and
// the schema's fills name them, so they live beside the schema. Books already written hold these
// texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

inline constexpr const char* kDocumentSale = "sale";
inline constexpr const char* kDocumentPurchase = "purchase";
inline constexpr const char* kDocumentReturnSale = "return_sale";
inline constexpr const char* kDocumentReturnPurchase = "return_purchase";

inline constexpr std::array<std::string_view, 4> kDocumentTypes{kDocumentSale, kDocumentPurchase, kDocumentReturnSale,
                                                                kDocumentReturnPurchase};

// A document's status: confirmed (also a blank one) unless it was cancelled; a cancelled document
// moves neither money nor stock.
inline constexpr const char* kDocumentConfirmed = "confirmed";
inline constexpr const char* kDocumentCancelled = "cancelled";
inline constexpr std::array<std::string_view, 2> kDocumentStatuses{kDocumentConfirmed, kDocumentCancelled};

}  // namespace varqesh
