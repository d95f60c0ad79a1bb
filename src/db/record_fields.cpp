// The parts of the record tables that do not depend on the record: finding columns by name, and
// writing a statement's rows as JSON text.
#include "db/record_fields.h"

#include <cstring>
#include <stdexcept>

namespace varqesh::record_fields_detail {

// Finds where a record's columns stand in a statement and turns the statement's rows into one JSON
// array without building JSON values in between. RecordTable resolves the positions, pairs them
// with heads prepared by member_head and hands both to write_rows, which steps the statement and
// copies the columns through append_column. A null column name yields -1, while a name found twice
// or not at all throws, so a wrong SELECT list fails before a row is written. The positions follow
// the order of the requested columns, not that of the statement.
std::vector<int> column_positions(const std::vector<const char*>& columns, const Row& row) {
  const int count = row.column_count();
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) names.push_back(row.column_name(i));
  std::vector<int> positions;
  positions.reserve(columns.size());
  for (const char* column : columns) {
    if (column == nullptr) {
      positions.push_back(-1);
      continue;
    }
    int found = -1;
    for (int i = 0; i < count; ++i) {
      if (names[static_cast<size_t>(i)] != column) continue;
      if (found >= 0) throw std::logic_error(std::string("the statement has two columns named ") + column);
      found = i;
    }
    if (found < 0) throw std::logic_error(std::string("the statement has no column named ") + column);
    positions.push_back(found);
  }
  return positions;
}

// The opening brace is part of the first head, so the writer only has to close the object after
// its last member.
std::string member_head(const char* key, bool first) {
  std::string head = first ? "{" : ",";
  append_json_string(head, key);
  head += ':';
  return head;
}

// Compares each key with those before it, so the pairs grow with the square of the count; a table
// runs it once, when it is constructed.
void check_keys(const std::vector<const char*>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (std::strcmp(keys[i], keys[j]) == 0)
        throw std::logic_error(std::string("a record has two fields named ") + keys[i]);
    }
  }
}

void throw_no_column(const char* key) {
  throw std::logic_error(std::string("the field ") + key +
                         " is read from no column, so its rows cannot be written as text");
}

void throw_not_streamed(const char* key) {
  throw std::logic_error(std::string("the field ") + key +
                         " is not read straight from its column, so its rows cannot be written as text");
}

void throw_finished_table() {
  throw std::logic_error(
      "a record with a finish step is read through its reader, so its rows cannot be written as text");
}

void throw_given_columns() {
  throw std::logic_error("a statement gave its column list a text for each of a different number of columns");
}

namespace {

// Only the optional kinds are tested for NULL here; a NULL in a required column is left to the
// row's own read, which fails. A Flag32 column holding 3 is written as true.
void append_column(std::string& out, const Row& row, const StreamedMember& m) {
  const bool optional =
      m.read == ColumnRead::OptionalInteger || m.read == ColumnRead::OptionalText || m.read == ColumnRead::OptionalFlag;
  if (optional && row.is_null(m.position)) {
    out += "null";
    return;
  }
  switch (m.read) {
    case ColumnRead::Integer:
    case ColumnRead::OptionalInteger:
      append_json_integer(out, row.integer(m.position));
      break;
    case ColumnRead::Text:
    case ColumnRead::OptionalText:
      append_json_string(out, row.text_view(m.position));
      break;
    case ColumnRead::Flag:
    case ColumnRead::OptionalFlag:
      out += row.flag(m.position) ? "true" : "false";
      break;
    case ColumnRead::Flag32:
      out += row.int32(m.position) != 0 ? "true" : "false";
      break;
    case ColumnRead::Parsed:  // never streamed: rows_text refuses such a field
      break;
  }
}

}  // namespace

// Rows with ids 1 and 2 give [{"id":1},{"id":2}], and no rows give []. A record without fields has
// no head to open its object, hence the separate "{}".
JsonText write_rows(Statement& stmt, const std::vector<StreamedMember>& members) {
  JsonText out;
  out.text.push_back('[');
  bool first = true;
  while (stmt.step()) {
    if (!first) out.text += ',';
    first = false;
    const Row row = stmt.row();
    for (const StreamedMember& m : members) {
      out.text += *m.head;
      append_column(out.text, row, m);
    }
    out.text += members.empty() ? "{}" : "}";
  }
  out.text += ']';
  return out;
}

}  // namespace varqesh::record_fields_detail
