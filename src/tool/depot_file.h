// Creating a depot file for the admin tool: the table directory, "depot.sqlite" in it
// with every table (WAL journal, so that many CGI processes can read while one
// writes), and a row writer that fills tables through prepared statements.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// The file name of the depot inside its table directory.
inline constexpr std::string_view kDepotFileName = "depot.sqlite";

// An open depot connection; closes on destruction.
class Depot {
 public:
  explicit Depot(sqlite3* db) : db_(db) {}
  Depot(const Depot&) = delete;
  Depot& operator=(const Depot&) = delete;
  Depot(Depot&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  ~Depot();

  sqlite3* handle() const { return db_; }
  // Closes the connection now (the destructor then does nothing).
  void close();
  // Runs statements without results; throws data::DbError on failure.
  void execute(const std::string& sql);

 private:
  sqlite3* db_;
};

// Creates DIR (and its parents) when missing and a new depot file in it with every table,
// empty, in WAL mode. An existing depot is replaced only when `force` is set; otherwise
// this throws DepotExists. Throws data::DbError on any other failure.
Depot createDepot(const std::filesystem::path& dir, bool force);

// Creates a new depot file at `file` (which must not exist) with every table, empty, in
// WAL mode: the schema of `webmuno init`. Throws data::DbError on failure.
Depot createDepotFile(const std::filesystem::path& file);

// Opens the existing depot of DIR for reading and writing, waiting up to `busyMs` for a
// writer. Throws data::DbError when DIR holds no depot.
Depot openDepot(const std::filesystem::path& dir, int busyMs);

struct DepotExists : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One value of a row. Blank text becomes NULL: the depot stores no empty strings.
class Value {
 public:
  enum class Kind { kNull, kInteger, kReal, kText, kBlob };
  Value() = default;
  Value(std::nullptr_t) {}
  Value(int v) : kind_(Kind::kInteger), integer_(v) {}
  Value(int64_t v) : kind_(Kind::kInteger), integer_(v) {}
  Value(bool v) : kind_(Kind::kInteger), integer_(v ? 1 : 0) {}
  Value(double v) : kind_(Kind::kReal), real_(v) {}
  Value(std::string v) : kind_(v.empty() ? Kind::kNull : Kind::kText), text_(std::move(v)) {}
  Value(const char* v) : Value(std::string(v)) {}
  static Value blob(const std::string* bytes) {
    Value v;
    v.kind_ = Kind::kBlob;
    v.blob_ = bytes;
    return v;
  }

  void bind(sqlite3_stmt* statement, int position) const;

 private:
  Kind kind_ = Kind::kNull;
  int64_t integer_ = 0;
  double real_ = 0;
  std::string text_;
  const std::string* blob_ = nullptr;  // not owned; lives as long as the writer's use
};

// Appends rows to one table through one prepared INSERT naming the given columns.
class RowWriter {
 public:
  RowWriter(sqlite3* db, std::string_view table, std::initializer_list<std::string_view> columns);
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  ~RowWriter();

  // Inserts one row; the values follow the column list given at construction.
  void insert(std::initializer_list<Value> values);

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  size_t columnCount_;
  std::string table_;
};

}  // namespace tool
