// Writing a statement's rows as JSON text.
#include "db/json_rows.h"

#include <algorithm>
#include <cstring>

namespace varqesh {

// Turns a statement's rows into the text of one JSON array. A form does the work that is equal for
// all rows once: it fixes the member order and prepares each key, escaped and with its brace or
// comma, so append only copies heads and writes values. query_json_rows prepares and binds, then
// json_rows steps to the end; the text is local until returned, so an exception discards it.
JsonRowForm::JsonRowForm(const std::vector<JsonColumn>& columns, KeyOrder order) {
  // Sorting moves positions, not columns: keys level (0) and id (1) in ascending order give 1, 0,
  // so id is written first but still read from column 1.
  std::vector<int> positions(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) positions[i] = static_cast<int>(i);
  if (order == KeyOrder::Ascending) {
    std::sort(positions.begin(), positions.end(),
              [&](int a, int b) { return std::strcmp(columns[a].key, columns[b].key) < 0; });
  }
  for (const int column : positions) {
    std::string head = members_.empty() ? "{" : ",";
    append_json_string(head, columns[column].key);
    head += ':';
    members_.push_back(Member{std::move(head), column, columns[column].read});
  }
}

void JsonRowForm::append(const Row& row, std::string& out) const {
  // The opening brace belongs to the first member's head, so a form without members must write
  // both braces here.
  if (members_.empty()) {
    out += "{}";
    return;
  }
  for (const Member& m : members_) {
    out += m.head;
    // Only the optional kinds turn NULL into null; a NULL in a required column goes on to its
    // reader, which throws.
    const bool optional = m.read == ColumnRead::OptionalInteger || m.read == ColumnRead::OptionalText ||
                          m.read == ColumnRead::OptionalFlag || m.read == ColumnRead::OptionalReal;
    if (optional && row.is_null(m.column)) {
      out += "null";
      continue;
    }
    switch (m.read) {
      case ColumnRead::Integer:
      case ColumnRead::OptionalInteger:
        append_json_integer(out, row.integer(m.column));
        break;
      case ColumnRead::Text:
      case ColumnRead::OptionalText:
        append_json_string(out, row.text_view(m.column));
        break;
      case ColumnRead::Flag:
      case ColumnRead::OptionalFlag:
        out += row.flag(m.column) ? "true" : "false";
        break;
      case ColumnRead::Real:
      case ColumnRead::OptionalReal:
        append_json_real(out, row.real(m.column));
        break;
    }
  }
  out += '}';
}

JsonText json_rows(Statement& stmt, const JsonRowForm& form) {
  JsonText out;
  out.text.push_back('[');
  bool first = true;
  while (stmt.step()) {
    if (!first) out.text += ',';
    first = false;
    form.append(stmt.row(), out.text);
  }
  out.text += ']';
  return out;
}

JsonText query_json_rows(Connection& conn, std::string_view sql, const SqlParams& params, const JsonRowForm& form) {
  Statement stmt(conn, sql);
  stmt.bind(params);
  return json_rows(stmt, form);
}

}  // namespace varqesh
