// Default data every book receives: the settings with their initial values, the roles, permissions
// and grants, the cheque print layout, the cash account and the two category trees. Each seed either
// cannot insert a row twice or runs only while its table is empty (or, for the categories, while the
// seeded flag is missing), so every open may run them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace varqesh {

struct CategoryRoot {
  std::string name;
  std::vector<std::string> children;
};
using CategoryTree = std::vector<CategoryRoot>;

// The default expense tree (10 roots, 41 children) and income tree (3 roots, 10 children).
const CategoryTree& default_expense_categories();
const CategoryTree& default_income_categories();

// The default cheque layout's items, a compact JSON object with its members in their fixed order.
extern const char* const kDefaultChequePrintItems;

// The batch of roles, permissions and grants run at every open; it also retires old permissions.
std::string access_seed_script();
// The batch that adds accounts.manage and grants it to the administrator, accountant and cashier.
std::string accounts_permission_script();

// INSERT OR IGNORE of one settings row; gives the number of rows inserted (0 or 1).
int64_t insert_setting_if_missing(Connection& conn, const std::string& key, const std::string& value);

int64_t count_cheque_print_templates(Connection& conn);
int64_t count_financial_accounts(Connection& conn);

// The empty seller settings that later versions introduced; each failure is dropped.
void seed_seller_settings(Connection& conn);
// The default print layout when there is none (or the count fails); errors dropped.
void seed_default_cheque_template(Connection& conn);
// The cash account "صندوق" when there is no account at all (or the count fails); errors dropped.
void seed_default_cash_account(Connection& conn);

// Inserts the roots and children of `tree` into a category table, skipping names that already exist
// under the same parent. `table` must be "expense_categories" or "income_categories".
void insert_category_tree(Connection& conn, const std::string& table, const CategoryTree& tree);

// Brings back the default categories: both trees while the settings flag
// default_categories_seeded is not exactly "true"; otherwise only a tree whose table is empty.
// Writes the flag at the end. All of it or nothing: on error the flag and the tables are unchanged.
// Also called after clearing all data.
void seed_default_categories(Connection& conn);

// After clearing all data has emptied the tables and removed the categories' seeded flag: puts back
// the default rows a new book's open gives those tables (the print layout, the cash account and both
// category trees, with the flag), so the cleared book equals a new one. Unlike the open, which drops
// the errors of the first two, every failure here fails with the database's text, so the caller's
// transaction can undo the clearing.
void reseed_cleared_tables(Connection& conn);

}  // namespace varqesh
