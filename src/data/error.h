// The one error type of the depot store. Every failing open, statement, post or
// conversion raises DbError; its message is what the pages show the user.
#pragma once
#include <stdexcept>
#include <string>

namespace data {

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message) : std::runtime_error(message) {}
};

// A row a table refuses: a key given twice, a value of the wrong kind. The depot itself
// is fine; a batch copy skips such rows.
class RowProblem : public DbError {
 public:
  using DbError::DbError;
};

}  // namespace data
