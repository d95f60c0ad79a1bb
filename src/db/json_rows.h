// Lists answered as JSON text written row by row from their statement, with no record and no JSON
// value in between: the text is the same as the records' own JSON forms dumped compactly (their
// to_json stays the definition of their keys), and a row fails the list exactly where the record's
// row reader would fail it. The one writer of every list that grows without bound (expenses,
// incomes, an account's ledger, notifications, the SMS log).
//
// A list's form names, for each column of its statement in order, the key it is written under and
// how the column is read. Declare it beside the record, next to its row reader, and hold the two
// equal in a test on rows with every kind of value:
//
//   const JsonRowForm& notification_form(KeyOrder order) {
//     static const JsonRowForms forms({{"id", ColumnRead::Integer}, {"level", ColumnRead::Text}, ...});
//     return forms.in(order);
//   }
//   JsonText list = query_json_rows(conn, kListSql, {limit}, notification_form(KeyOrder::Declared));
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "util/json_text.h"

namespace varqesh {

// How a column is read and written: as Row reads it (a NULL or another type in a required column
// fails, a text must be UTF-8), then as the JSON value of the record's field.
enum class ColumnRead { Integer, OptionalInteger, Text, OptionalText, Flag, OptionalFlag, Real, OptionalReal };

struct JsonColumn {
  const char* key;
  ColumnRead read;
};

class JsonRowForm {
 public:
  // Column i of the statement is `columns[i]`.
  JsonRowForm(const std::vector<JsonColumn>& columns, KeyOrder order);

  // Appends the row as one JSON object. Throws the row kit's AppError for a column that does not
  // read; `out` may then hold part of the object.
  void append(const Row& row, std::string& out) const;

 private:
  struct Member {
    std::string head;  // `{"key":` for the first member, `,"key":` for the others
    int column;
    ColumnRead read;
  };
  std::vector<Member> members_;
};

// A list's form in both key orders, made once: declare one as a function's static.
class JsonRowForms {
 public:
  explicit JsonRowForms(const std::vector<JsonColumn>& columns)
      : declared_(columns, KeyOrder::Declared), ascending_(columns, KeyOrder::Ascending) {}
  const JsonRowForm& in(KeyOrder order) const { return order == KeyOrder::Declared ? declared_ : ascending_; }

 private:
  JsonRowForm declared_;
  JsonRowForm ascending_;
};

// Steps the statement to its end and answers its rows as one JSON array. The first row that does not
// read, or a failing step, fails the whole list: nothing partial is answered.
JsonText json_rows(Statement& stmt, const JsonRowForm& form);

// Prepares `sql`, binds `params` and writes its rows.
JsonText query_json_rows(Connection& conn, std::string_view sql, const SqlParams& params, const JsonRowForm& form);

}  // namespace varqesh
