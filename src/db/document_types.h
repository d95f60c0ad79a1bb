// The types of the documents (the sibling sales program's invoices), as their document_type column,
// and the older type column before it, store them. A purchase and a returned sale are money the
// business owes the contact and stock that comes in; a sale and a returned purchase the opposite. A
// blank or unknown type counts as a sale. The schema's fills and the documents' migration name
// them, so they live beside the schema. Books already written hold these texts, so they never
// change.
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

}  // namespace varqesh
