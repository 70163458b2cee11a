// The desktop system's Paradox tables, read and written for the admin tool: a table's
// header (fields, code page, record count), its records as typed cells with text in UTF-8,
// and the memo and blob values of its .MB file. pxlib walks the data blocks and decrypts;
// the fields are decoded here from the raw record bytes, because pxlib does not report
// nulls of numbers and dates reliably, and the .MB file is read and written by our own
// code, because Debian's pxlib crashes on it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace px {

// A Paradox field type, as the header's type byte gives it.
enum class TypeKind : unsigned char {
  kAlpha = 0x01,
  kDate = 0x02,
  kShort = 0x03,
  kLong = 0x04,
  kCurrency = 0x05,
  kNumber = 0x06,
  kLogical = 0x09,
  kMemo = 0x0C,
  kBlob = 0x0D,
  kFormattedMemo = 0x0E,
  kOle = 0x0F,
  kGraphic = 0x10,
  kTime = 0x14,
  kTimestamp = 0x15,
  kAutoIncrement = 0x16,
  kBcd = 0x17,
  kBytes = 0x18,
};

struct FieldSpec {
  std::string name;
  TypeKind type;
  int length;  // bytes in the record (alpha: characters; memo and blob: leader + 10)
};

// One value of a record. Dates, times and timestamps keep their own kinds so that the
// caller can write them in the form its column wants.
struct Cell {
  enum class Kind { kNull, kInteger, kReal, kText, kBlob, kDate, kTime, kTimestamp, kLogical };
  Kind kind = Kind::kNull;
  int64_t integer = 0;  // integer; logical 0/1; date: days from 0001-01-01 (day 1); time: ms
  double real = 0;      // real; timestamp: ms from 0001-01-01 00:00 (day 1)
  std::string bytes;    // text in UTF-8, or blob bytes

  static Cell null() { return {}; }
  static Cell ofInteger(int64_t v) { Cell c; c.kind = Kind::kInteger; c.integer = v; return c; }
  static Cell ofReal(double v) { Cell c; c.kind = Kind::kReal; c.real = v; return c; }
  static Cell ofText(std::string v) { Cell c; c.kind = Kind::kText; c.bytes = std::move(v); return c; }
  static Cell ofBlob(std::string v) { Cell c; c.kind = Kind::kBlob; c.bytes = std::move(v); return c; }
  static Cell ofLogical(bool v) { Cell c; c.kind = Kind::kLogical; c.integer = v; return c; }
  bool isNull() const { return kind == Kind::kNull; }
};

// A fault of a table file; the message names the file and, where one is to blame, the row.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Day numbers of Paradox dates <-> ISO text. isoDate gives "YYYY-MM-DD".
std::string isoDate(int64_t day);
// Parses "YYYY-MM-DD" or "dd-mm-yyyy"; nullopt-like 0 for text that is no date.
int64_t dayOfDate(const std::string& text);
// "YYYY-MM-DD HH:MM:SS" of a timestamp; "HH:MM:SS" of a time of day.
std::string isoTimestamp(double milliseconds);
std::string isoTime(int64_t milliseconds);
// Milliseconds of "YYYY-MM-DD HH:MM:SS" (or a date alone); 0 for text that is none.
double timestampOf(const std::string& text);

// A table opened for reading. Open checks the header and that the file holds as many
// blocks as the header claims; records are read one at a time.
class TableReader {
 public:
  // Throws FormatError for a damaged header or a truncated file.
  explicit TableReader(const std::filesystem::path& file);
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  const std::vector<FieldSpec>& fields() const { return fields_; }
  int recordCount() const { return recordCount_; }
  int codePage() const { return codePage_; }
  bool encrypted() const { return encrypted_; }

  // The record at `index` (from 0), one cell per field. Throws FormatError naming the
  // row (from 1) when the record or its memo cannot be read.
  std::vector<Cell> record(int index);

 private:
  Cell decode(const FieldSpec& field, const unsigned char* raw, int row);
  std::string blobValue(const FieldSpec& field, const unsigned char* raw, int row);
  std::string toUtf8(const std::string& bytes, int row, const std::string& field);

  std::filesystem::path file_;
  std::filesystem::path memoFile_;
  std::string memo_;  // the whole .MB file, read on first use
  bool memoRead_ = false;
  void* doc_ = nullptr;  // pxdoc_t
  std::vector<FieldSpec> fields_;
  std::vector<unsigned char> buffer_;
  int recordCount_ = 0;
  int codePage_ = 0;
  bool encrypted_ = false;
  void* toUtf8_ = nullptr;  // iconv_t from the table's code page, or null for UTF-8 / none
};

// Writes a new table (replacing a file of that name) with its .MB file when it has memo
// or blob fields. Text is converted from UTF-8 to `codePage` (865, 1252, ...); a
// character the code page lacks becomes "?". A non-empty `password` encrypts the table.
// Throws FormatError when a value does not fit its field or a file cannot be written.
void writeTable(const std::filesystem::path& file, const std::vector<FieldSpec>& fields,
                const std::vector<std::vector<Cell>>& rows, int codePage,
                const std::string& password = "");

// The .MB file that belongs to a table file: the same name with ".MB" (or ".mb" when
// the table's name is in lower case), or the existing one in any case.
std::filesystem::path memoFileOf(const std::filesystem::path& table);

}  // namespace px
