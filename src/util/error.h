// The one error type that command bodies throw. Its text is what the user sees (or what a database
// read produced); the kind lets a caller react to a particular outcome, such as "no rows", without
// comparing texts.
#pragma once

#include <stdexcept>
#include <string>

namespace varqesh {

enum class ErrorKind {
  Other,
  NoRows,
  InvalidColumnType,
  OutOfRange,
  Conversion,
  InvalidColumnIndex,
  WrongParamCount,
  Database,
};

class AppError : public std::runtime_error {
 public:
  explicit AppError(const std::string& text, ErrorKind kind = ErrorKind::Other)
      : std::runtime_error(text), kind_(kind) {}
  ErrorKind kind() const { return kind_; }
  const char* text() const { return what(); }

 private:
  ErrorKind kind_;
};

}  // namespace varqesh
