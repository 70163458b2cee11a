// Reading and writing the desktop system's Paradox tables (see paradox.h). pxlib opens a
// table, checks and decrypts its blocks and hands over raw records; the field bytes are
// decoded here. Numbers, dates and times are stored big-endian with the sign bit flipped
// (all zero bytes: no value); floats are flipped the same way when positive and
// inverted when negative; a logical is 0x80 (false) or 0x81 (true). A memo or blob field
// ends with a 10-byte pointer into the .MB file: offset (u32 LE), length (u32 LE) and a
// modification number (u16 LE). The .MB file is made of 4096-byte chunks; the offset's
// low byte says where in its block the value lies: 0xFF for a block of one value (type 2,
// data at +9), otherwise the entry of a shared block (type 3: a table of 5-byte entries
// at +12 whose first byte times 16 is the value's offset in the block).
#include "tool/paradox.h"

extern "C" {
#include <paradox.h>
}
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace px {
namespace fs = std::filesystem;

namespace {

// A field of length 30, for example, keeps up to 20 bytes of its value in the record before these
// 10 bytes; the reader and writer both take the inline part as the field's length minus this.
constexpr int kPointerBytes = 10;     // the .MB pointer at the end of a memo or blob field
constexpr size_t kMemoChunk = 4096;   // the .MB file's unit of allocation
constexpr size_t kSharedTableAt = 12; // where a shared block's entry table starts
// 64 entries of 5 bytes starting at +12 end at byte 332, so values start at 336, the next multiple
// of 16.
constexpr size_t kSharedEntries = 64;
constexpr size_t kSharedDataAt = 336; // first paragraph after the entry table
constexpr int64_t kSdnOfDayOne = 1721425;  // PX_SdnToGregorian(day + this) is the date

// Fields of these types carry the .MB pointer in their last 10 bytes, so the constructor rejects
// any of them shorter than kPointerBytes.
bool isMemoOrBlob(TypeKind type) {
  return type == TypeKind::kMemo || type == TypeKind::kFormattedMemo || type == TypeKind::kBlob ||
         type == TypeKind::kGraphic || type == TypeKind::kOle;
}

// Only these two are converted from the table's code page and cut at a NUL; the other memo-like
// types come back as raw bytes.
bool isText(TypeKind type) { return type == TypeKind::kMemo || type == TypeKind::kFormattedMemo; }

// A type code outside this list fails the header check in the constructor, so decode and
// writeTable only ever see the listed kinds.
bool isKnownType(int type) {
  switch (static_cast<TypeKind>(type)) {
    case TypeKind::kAlpha: case TypeKind::kDate: case TypeKind::kShort: case TypeKind::kLong:
    case TypeKind::kCurrency: case TypeKind::kNumber: case TypeKind::kLogical: case TypeKind::kMemo:
    case TypeKind::kBlob: case TypeKind::kFormattedMemo: case TypeKind::kOle: case TypeKind::kGraphic:
    case TypeKind::kTime: case TypeKind::kTimestamp: case TypeKind::kAutoIncrement: case TypeKind::kBcd:
    case TypeKind::kBytes:
      return true;
  }
  return false;
}

// An all-zero field is the stored form of "no value": decode turns it into a null Cell, and
// writeTable leaves a null Cell's bytes zero.
bool allZero(const unsigned char* raw, int length) {
  for (int i = 0; i < length; ++i)
    if (raw[i]) return false;
  return true;
}

uint64_t bigEndian(const unsigned char* raw, int length) {
  uint64_t v = 0;
  for (int i = 0; i < length; ++i) v = (v << 8) | raw[i];
  return v;
}

uint32_t littleEndian(const unsigned char* raw, int length) {
  uint32_t v = 0;
  for (int i = length - 1; i >= 0; --i) v = (v << 8) | raw[i];
  return v;
}

// A signed integer of 2 or 4 bytes with its sign bit flipped.
int64_t decodeInteger(const unsigned char* raw, int length) {
  // For a 2-byte field, 0x80 0x05 reads as 0x8005, and flipping bit 15 gives 5; 0x7F 0xFB gives
  // 0xFFFB, whose sign bit is set, so 0xFFFB - 0x10000 = -5.
  const uint64_t flipped = bigEndian(raw, length) ^ (uint64_t(1) << (length * 8 - 1));
  const uint64_t sign = uint64_t(1) << (length * 8 - 1);
  return (flipped & sign) ? int64_t(flipped) - int64_t(sign << 1) : int64_t(flipped);
}

void encodeInteger(unsigned char* raw, int length, int64_t value) {
  // The inverse of decodeInteger: -5 in 2 bytes is ...FFFB, flipping bit 15 leaves 0x7FFB, and the
  // low two bytes are written 0x7F 0xFB.
  uint64_t bits = uint64_t(value) ^ (uint64_t(1) << (length * 8 - 1));
  for (int i = length - 1; i >= 0; --i, bits >>= 8) raw[i] = bits & 0xFF;
}

double decodeDouble(const unsigned char* raw) {
  unsigned char b[8];
  std::memcpy(b, raw, 8);
  // A set top bit marks a stored positive value, so only the sign bit is cleared; a clear top bit
  // marks a negative one, stored with every bit inverted.
  if (b[0] & 0x80) {
    b[0] ^= 0x80;
  } else {
    for (unsigned char& c : b) c = ~c;
  }
  const uint64_t bits = bigEndian(b, 8);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// 1.0 (0x3FF0...) is stored as 0xBF 0xF0 ...; -1.0 (0xBFF0...) has its sign bit set, so all bytes
// are inverted to 0x40 0x0F 0xFF ..., which decodeDouble turns back.
void encodeDouble(unsigned char* raw, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int i = 7; i >= 0; --i, bits >>= 8) raw[i] = bits & 0xFF;
  if (raw[0] & 0x80) {
    for (int i = 0; i < 8; ++i) raw[i] = ~raw[i];
  } else {
    raw[0] ^= 0x80;
  }
}

// The header's DOS code page number is handed to iconv by this name, so a number iconv does not
// know fails in the constructor or writeTable with "unknown code page".
std::string codePageName(int codePage) { return "CP" + std::to_string(codePage); }

// Converts with iconv; a byte or character the other side lacks becomes `replacement`.
std::string convert(iconv_t cd, const std::string& in, const char* replacement, bool fromUtf8) {
  std::string out;
  // Room for every input byte to grow to four output bytes, plus some for the replacement text;
  // the output is cut to what was written at the end.
  out.resize(in.size() * 4 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  // Resets the conversion state, since the same descriptor is reused for every value of a table.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (srcLeft > 0) {
    // A complete conversion ends the loop; an error other than a bad or cut-off sequence also ends
    // it, keeping what was converted so far.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // Skip the offending byte, or the whole UTF-8 character when writing.
    size_t skip = 1;
    if (fromUtf8) {
      const unsigned char lead = static_cast<unsigned char>(*src);
      // The lead byte gives the length of the UTF-8 sequence (0xC0.. two bytes, 0xE0.. three,
      // 0xF0.. four), cut to what is left so the pointer never passes the end.
      skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      skip = std::min(skip, srcLeft);
    }
    src += skip;
    srcLeft -= skip;
    const size_t n = std::strlen(replacement);
    std::memcpy(dst, replacement, n);
    dst += n;
    dstLeft -= n;
  }
  out.resize(out.size() - dstLeft);
  return out;
}

// Holds the first message pxlib reports for one document, so a failed open or write can add it to
// the FormatError.
struct ErrorSink {
  std::string message;
};

void keepError(pxdoc_t* doc, int, const char* message, void* data) {
  auto* sink = static_cast<ErrorSink*>(data);
  // Only the first message is kept; later ones usually follow from it.
  if (sink && sink->message.empty()) sink->message = message ? message : "";
}

// Reaches the sink through the user data passed to PX_new3, which is how both the reader and its
// destructor find it.
ErrorSink& errorSinkOf(void* doc) {
  return *static_cast<ErrorSink*>(static_cast<pxdoc_t*>(doc)->errorhandler_user_data);
}

// PX_boot runs at most once per process, before the first reader or writer uses pxlib.
void bootOnce() {
  static bool booted = false;
  if (!booted) PX_boot();
  booted = true;
}

}  // namespace

// ------------------------------------------------------------------ dates

std::string isoDate(int64_t day) {
  int y = 0, m = 0, d = 0;
  // Day numbers count from kSdnOfDayOne, so isoDate and dayOfDate are each other's inverse.
  PX_SdnToGregorian(long(day + kSdnOfDayOne), &y, &m, &d);
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return out;
}

// Accepts "YYYY-MM-DD" or "DD-MM-YYYY" by the dash at index 4 or 2; returns 0 for anything else,
// and 0 also means "no date" to timestampOf.
int64_t dayOfDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char dash1 = 0, dash2 = 0;
  if (text.size() >= 10 && text[4] == '-' &&
      std::sscanf(text.c_str(), "%4d%c%2d%c%2d", &y, &dash1, &m, &dash2, &d) == 5) {
  } else if (text.size() >= 10 && text[2] == '-' &&
             std::sscanf(text.c_str(), "%2d%c%2d%c%4d", &d, &dash1, &m, &dash2, &y) == 5) {
  } else {
    return 0;
  }
  // Only ranges are checked: month 1 to 12, day 1 to 31, year at least 1.
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1) return 0;
  return int64_t(PX_GregorianToSdn(y, m, d)) - kSdnOfDayOne;
}

std::string isoTime(int64_t milliseconds) {
  // 45296000 ms is 45296 s: 45296 / 3600 = 12 hours, 45296 / 60 % 60 = 34 minutes and 45296 % 60 =
  // 56 seconds, giving "12:34:56"; hours wrap at 24.
  const int64_t seconds = milliseconds / 1000;
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                int(seconds % 60));
  return out;
}

std::string isoTimestamp(double milliseconds) {
  // A timestamp is milliseconds since day 0 of the same day numbering, so whole days go to isoDate
  // and the remainder of the day to isoTime.
  const int64_t ms = std::llround(milliseconds);
  const int64_t day = ms / 86400000;
  return isoDate(day) + " " + isoTime(ms % 86400000);
}

double timestampOf(const std::string& text) {
  const int64_t day = dayOfDate(text);
  if (day == 0) return 0;
  int h = 0, mi = 0, s = 0;
  // The time is read only from a text of at least 19 characters, "YYYY-MM-DD hh:mm:ss"; a date
  // alone gives midnight of that day.
  if (text.size() >= 19) std::sscanf(text.c_str() + 11, "%2d:%2d:%2d", &h, &mi, &s);
  return double(day) * 86400000.0 + ((h * 60 + mi) * 60 + s) * 1000.0;
}

// An existing memo file whose name is the table's stem plus ".mb" in any case is preferred, so an
// upper-case .MB next to a table is found and replaced.
fs::path memoFileOf(const fs::path& table) {
  const std::string stem = table.stem().string();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(table.parent_path(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == stem.size() + 3 && strncasecmp(name.c_str(), stem.c_str(), stem.size()) == 0 &&
        strcasecmp(name.c_str() + stem.size(), ".mb") == 0)
      return entry.path();
  }
  const std::string ext = table.extension().string();
  // With no such file, the case of the table's extension decides: "x.db" gives "x.mb" and "X.DB"
  // gives "X.MB".
  const bool lower = !ext.empty() && std::islower(static_cast<unsigned char>(ext.back()));
  return table.parent_path() / (stem + (lower ? ".mb" : ".MB"));
}

// ------------------------------------------------------------------ reading

TableReader::TableReader(const fs::path& file) : file_(file), memoFile_(memoFileOf(file)) {
  bootOnce();
  const std::string name = file.filename().string();
  // The sink lives on the heap as pxlib's user data; the destructor finds it through the document
  // and deletes it after PX_delete.
  auto* sink = new ErrorSink;
  pxdoc_t* doc = PX_new3(keepError, nullptr, nullptr, nullptr, sink);
  if (!doc) {
    delete sink;
    throw FormatError(name + ": out of memory");
  }
  doc_ = doc;
  if (PX_open_file(doc, file.c_str()) < 0) {
    const std::string why = errorSinkOf(doc_).message;
    throw FormatError(name + ": damaged header, not a readable Paradox table" +
                      (why.empty() ? std::string() : " (" + why + ")"));
  }
  const pxhead_t* head = doc->px_head;
  // A header that pxlib accepts may still be nonsense: the fields must fill the record,
  // and the blocks must be of a size Paradox uses.
  int sum = 0;
  // A maximum table size of 1 to 32 means blocks of 1 to 32 KiB; only the two data-file types are
  // read, never index files.
  bool sane = head && head->px_numfields > 0 && head->px_recordsize > 0 && head->px_numrecords >= 0 &&
              head->px_maxtablesize >= 1 && head->px_maxtablesize <= 32 && head->px_headersize > 0 &&
              (head->px_filetype == pxfFileTypIndexDB || head->px_filetype == pxfFileTypNonIndexDB);
  for (int i = 0; sane && i < head->px_numfields; ++i) {
    const pxfield_t& f = head->px_fields[i];
    sane = f.px_fname && f.px_flen > 0 && isKnownType(static_cast<unsigned char>(f.px_ftype)) &&
           (!isMemoOrBlob(static_cast<TypeKind>(f.px_ftype)) || f.px_flen >= kPointerBytes);
    if (sane) {
      sum += f.px_flen;
      fields_.push_back({f.px_fname, static_cast<TypeKind>(f.px_ftype), f.px_flen});
    }
  }
  // The field lengths must add up exactly to the record size, or decoding would read fields at the
  // wrong offsets.
  if (!sane || sum != head->px_recordsize)
    throw FormatError(name + ": damaged header, its fields do not describe its records");

  // pxlib reads a cut-off file without complaint: the blocks the header counts must all
  // be there, and they must hold at least the records the header counts.
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  // With a 2048-byte header, 3 blocks of 2 KiB and 100-byte records, the file needs 2048 + 3 ×
  // 2048 = 8192 bytes, and the header may count at most 3 × 20 = 60 records.
  const uintmax_t blockSize = uintmax_t(head->px_maxtablesize) * 1024;
  const uintmax_t needed = uintmax_t(head->px_headersize) + uintmax_t(head->px_fileblocks) * blockSize;
  const uintmax_t perBlock = blockSize / uintmax_t(head->px_recordsize);
  if (error || size < needed || uintmax_t(head->px_numrecords) > uintmax_t(head->px_fileblocks) * perBlock)
    throw FormatError(name + ": truncated file: " + std::to_string(size) + " bytes, where the " +
                      std::to_string(head->px_numrecords) + " rows its header counts need " + std::to_string(needed));

  recordCount_ = head->px_numrecords;
  codePage_ = head->px_doscodepage;
  encrypted_ = head->px_encryption != 0;
  buffer_.resize(head->px_recordsize);
  // Code page 0 or 65001 leaves toUtf8_ unset, so text passes through unchanged; the descriptor
  // must exist before the field names are converted just below.
  if (codePage_ > 0 && codePage_ != 65001) {
    iconv_t cd = iconv_open("UTF-8", codePageName(codePage_).c_str());
    if (cd == iconv_t(-1))
      throw FormatError(name + ": unknown code page " + std::to_string(codePage_));
    toUtf8_ = cd;
  }
  // Field names are in the table's code page too ("Lærer").
  for (FieldSpec& field : fields_) field.name = toUtf8(field.name, 0, "");
}

// Closes the descriptor and pxlib document the constructor opened, and frees the error sink last,
// since the document still points at it.
TableReader::~TableReader() {
  if (toUtf8_) iconv_close(static_cast<iconv_t>(toUtf8_));
  if (doc_) {
    auto* doc = static_cast<pxdoc_t*>(doc_);
    auto* sink = static_cast<ErrorSink*>(doc->errorhandler_user_data);
    PX_close(doc);
    PX_delete(doc);
    delete sink;
  }
}

std::string TableReader::toUtf8(const std::string& bytes, int, const std::string&) {
  // The row and field arguments are not used by the conversion; without a descriptor the bytes
  // come back as they are.
  if (!toUtf8_) return bytes;
  return convert(static_cast<iconv_t>(toUtf8_), bytes, "\xEF\xBF\xBD", false);
}

std::vector<Cell> TableReader::record(int index) {
  auto* doc = static_cast<pxdoc_t*>(doc_);
  // pxlib counts records from 0, while messages count rows from 1.
  const int row = index + 1;
  if (!PX_get_record(doc, index, reinterpret_cast<char*>(buffer_.data())))
    throw FormatError(file_.filename().string() + " row " + std::to_string(row) + ": cannot be read");
  std::vector<Cell> cells;
  cells.reserve(fields_.size());
  const unsigned char* raw = buffer_.data();
  // Each field's bytes follow the previous field's, in header order, so the cells come out in the
  // order of fields_.
  for (const FieldSpec& field : fields_) {
    cells.push_back(decode(field, raw, row));
    raw += field.length;
  }
  return cells;
}

// Every type returns a null Cell for a field with no value, so callers see null rather than zero,
// an empty text or false.
Cell TableReader::decode(const FieldSpec& field, const unsigned char* raw, int row) {
  const int length = field.length;
  Cell cell;
  switch (field.type) {
    case TypeKind::kAlpha: {
      const char* text = reinterpret_cast<const char*>(raw);
      // Alpha text ends at the first NUL or at the field's length when it fills the field; an
      // empty result is null.
      const size_t n = strnlen(text, length);
      if (n == 0) return cell;
      return Cell::ofText(toUtf8(std::string(text, n), row, field.name));
    }
    case TypeKind::kShort:
    case TypeKind::kLong:
    case TypeKind::kAutoIncrement:
      if (allZero(raw, length)) return cell;
      return Cell::ofInteger(decodeInteger(raw, length));
    case TypeKind::kDate:
      if (allZero(raw, length)) return cell;
      cell.kind = Cell::Kind::kDate;
      cell.integer = decodeInteger(raw, length);
      // A stored day of 0 or less is not a date this code can print, so the row is rejected
      // instead of decoded.
      if (cell.integer <= 0)
        throw FormatError(file_.filename().string() + " row " + std::to_string(row) + ": field " +
                          field.name + " holds no date");
      return cell;
    case TypeKind::kTime:
      if (allZero(raw, length)) return cell;
      cell.kind = Cell::Kind::kTime;
      cell.integer = decodeInteger(raw, length);
      return cell;
    case TypeKind::kNumber:
    case TypeKind::kCurrency:
      if (allZero(raw, length)) return cell;
      return Cell::ofReal(decodeDouble(raw));
    case TypeKind::kTimestamp:
      if (allZero(raw, length)) return cell;
      cell.kind = Cell::Kind::kTimestamp;
      cell.real = decodeDouble(raw);
      return cell;
    case TypeKind::kLogical:
      if (raw[0] == 0) return cell;
      // 0x80 gives false and 0x81 gives true; a zero byte is a field with no value.
      return Cell::ofLogical(raw[0] & 0x7F);
    case TypeKind::kBcd: {
      char* text = nullptr;
      if (allZero(raw, length)) return cell;
      // pxlib turns the BCD bytes into text, which is parsed as a double and then freed with the
      // document's own allocator.
      if (PX_get_data_bcd(static_cast<pxdoc_t*>(doc_), const_cast<unsigned char*>(raw), length, &text) <= 0 ||
          !text)
        return cell;
      const double v = std::strtod(text, nullptr);
      static_cast<pxdoc_t*>(doc_)->free(static_cast<pxdoc_t*>(doc_), text);
      return Cell::ofReal(v);
    }
    case TypeKind::kBytes:
      if (allZero(raw, length)) return cell;
      return Cell::ofBlob(std::string(reinterpret_cast<const char*>(raw), length));
    case TypeKind::kMemo:
    case TypeKind::kFormattedMemo:
    case TypeKind::kBlob:
    case TypeKind::kGraphic:
    case TypeKind::kOle: {
      // A memo, blob or similar field with length 0 in its pointer is null, like the other types.
      std::string value = blobValue(field, raw, row);
      if (value.empty()) return cell;
      if (isText(field.type)) {
        // A memo may end in a NUL; text stops there.
        value.resize(strnlen(value.data(), value.size()));
        if (value.empty()) return cell;
        return Cell::ofText(toUtf8(value, row, field.name));
      }
      return Cell::ofBlob(std::move(value));
    }
  }
  return cell;
}

std::string TableReader::blobValue(const FieldSpec& field, const unsigned char* raw, int row) {
  // The leader is the part of the field before the 10-byte pointer, holding the value's first
  // bytes.
  const int leader = field.length - kPointerBytes;
  const unsigned char* pointer = raw + leader;
  const uint32_t offset = littleEndian(pointer, 4);
  const uint32_t length = littleEndian(pointer + 4, 4);
  const std::string where = file_.filename().string() + " row " + std::to_string(row) + ", field " + field.name;
  if (length == 0) return {};
  // An offset of 0 means the whole value lives in the leader, which writeTable does for values no
  // longer than the leader.
  if (offset == 0) {
    if (length > uint32_t(leader)) throw FormatError(where + ": memo longer than its field and no .MB block");
    return std::string(reinterpret_cast<const char*>(raw), length);
  }
  // The .MB file is read whole on the first value that needs it and kept for the rest of the
  // table.
  if (!memoRead_) {
    std::ifstream in(memoFile_, std::ios::binary);
    if (!in) throw FormatError(where + ": the memo file " + memoFile_.filename().string() + " is missing");
    std::ostringstream all;
    all << in.rdbuf();
    memo_ = all.str();
    memoRead_ = true;
  }
  // Blocks start on 4096-byte boundaries, so the low byte of the offset is free to say where in
  // the block the value lies: offset 0x1203 is entry 3 of the shared block at 0x1200.
  const size_t block = offset & ~uint32_t(0xFF);
  const size_t index = offset & 0xFF;
  const auto bad = [&](const std::string& what) {
    return FormatError(where + ": " + what + " in " + memoFile_.filename().string());
  };
  // Checks the whole entry table and block header are in the file before any of its bytes are
  // read.
  if (block + kSharedDataAt > memo_.size()) throw bad("block beyond the end of the file");
  const unsigned char type = static_cast<unsigned char>(memo_[block]);
  size_t start = 0;
  if (index == 0xFF) {
    if (type != 2) throw bad("not a single-value block");
    start = block + 9;
  } else {
    if (type != 3 || index >= kSharedEntries) throw bad("not a shared block");
    const size_t entry = block + kSharedTableAt + index * 5;
    // Entry 3 of the block at 0x1200 lies at 0x1200 + 12 + 15; if its first byte is 21, the value
    // starts 336 bytes into the block.
    start = block + size_t(static_cast<unsigned char>(memo_[entry])) * 16;
  }
  // The length comes from the record's pointer, not from the block, so this check keeps a bad
  // length inside the file.
  if (start + length > memo_.size()) throw bad("value beyond the end of the file");
  return memo_.substr(start, length);
}

// ------------------------------------------------------------------ writing

namespace {

// The .MB file being written: a header chunk, then values in shared blocks (small ones)
// or blocks of their own.
class MemoWriter {
 public:
  // Chunk 0 is the header; values always start at 4096 or later, so offset 0 stays free to mean
  // "in the record".
  MemoWriter() : data_(kMemoChunk, '\0') {
    data_[0] = 0;  // header block
    data_[1] = 1;  // one chunk
  }

  // Stores a value and returns the offset for its field's pointer.
  uint32_t add(const std::string& value) {
    // Values of up to 2048 bytes share a block with others; larger ones get blocks of their own.
    if (value.size() <= 2048) return addShared(value);
    const size_t block = data_.size();
    // A block of one value holds a 9-byte header and the value, rounded up to whole chunks: 5000
    // bytes need (9 + 5000 + 4095) / 4096 = 2 chunks.
    const size_t chunks = (9 + value.size() + kMemoChunk - 1) / kMemoChunk;
    data_.resize(block + chunks * kMemoChunk, '\0');
    data_[block] = 2;
    putLittle(block + 1, chunks, 2);
    putLittle(block + 3, value.size(), 4);
    putLittle(block + 7, 1, 2);
    std::memcpy(&data_[block + 9], value.data(), value.size());
    // 0xFF in the low byte marks a block of one value to the reader; the block's own offset is a
    // multiple of 4096, so the low byte is free.
    return uint32_t(block) | 0xFF;
  }

  // True while only the header chunk exists, that is, when no value was long enough to leave its
  // record.
  bool empty() const { return data_.size() == kMemoChunk; }
  const std::string& bytes() const { return data_; }

 private:
  uint32_t addShared(const std::string& value) {
    const size_t paragraphs = (value.size() + 15) / 16;
    // A new shared block is started when none exists yet, when its 64 entries are used, or when
    // the value's paragraphs do not fit in what remains of the chunk.
    if (shared_ == 0 || sharedCount_ == kSharedEntries || sharedNext_ + paragraphs * 16 > kMemoChunk) {
      shared_ = data_.size();
      data_.resize(shared_ + kMemoChunk, '\0');
      data_[shared_] = 3;
      putLittle(shared_ + 1, 1, 2);
      sharedCount_ = 0;
      sharedNext_ = kSharedDataAt;
    }
    const size_t entry = shared_ + kSharedTableAt + sharedCount_ * 5;
    // The entry records the value's start in 16-byte paragraphs, its paragraph count, a
    // modification number and the bytes used in its last paragraph: a 40-byte value takes 3
    // paragraphs, the last holding 8 bytes.
    data_[entry] = char(sharedNext_ / 16);
    data_[entry + 1] = char(paragraphs);
    putLittle(entry + 2, 1, 2);
    data_[entry + 4] = char(value.size() - (paragraphs - 1) * 16);
    std::memcpy(&data_[shared_ + sharedNext_], value.data(), value.size());
    sharedNext_ += paragraphs * 16;
    // The entry number is below 64 and so never 0xFF; the reader takes it as the shared block's
    // entry.
    return uint32_t(shared_) | uint32_t(sharedCount_++);
  }

  void putLittle(size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) data_[at + i] = char(value & 0xFF);
  }

  std::string data_;
  // sharedCount_ is the next free entry and sharedNext_ the next free byte in the shared block,
  // both reset when a block is started.
  size_t shared_ = 0;  // the shared block being filled (0: none)
  size_t sharedCount_ = 0;
  size_t sharedNext_ = 0;
};

}  // namespace

// Builds every record in memory, then creates the table with pxlib and writes the .MB file last,
// only when some value did not fit in its field.
void writeTable(const fs::path& file, const std::vector<FieldSpec>& fields,
                const std::vector<std::vector<Cell>>& rows, int codePage, const std::string& password) {
  bootOnce();
  const std::string name = file.filename().string();
  iconv_t fromUtf8 = iconv_open(codePageName(codePage).c_str(), "UTF-8");
  if (fromUtf8 == iconv_t(-1)) throw FormatError(name + ": unknown code page " + std::to_string(codePage));
  struct Closer {
    iconv_t cd;
    ~Closer() { iconv_close(cd); }
  } closer{fromUtf8};

  // Build every record first: a value that does not fit leaves no file behind.
  MemoWriter memo;
  int recordSize = 0;
  for (const FieldSpec& f : fields) recordSize += f.length;
  std::vector<std::string> records;
  records.reserve(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<Cell>& row = rows[r];
    if (row.size() != fields.size())
      throw FormatError(name + " row " + std::to_string(r + 1) + ": wrong number of values");
    // A zeroed record leaves every null Cell's field all zero, which the reader decodes back as
    // null.
    std::string record(recordSize, '\0');
    auto* raw = reinterpret_cast<unsigned char*>(record.data());
    for (size_t i = 0; i < fields.size(); ++i) {
      const FieldSpec& f = fields[i];
      const Cell& c = row[i];
      const std::string where = name + " row " + std::to_string(r + 1) + ", field " + f.name;
      if (!c.isNull()) {
        switch (f.type) {
          case TypeKind::kAlpha: {
            const std::string text = convert(fromUtf8, c.bytes, "?", true);
            if (text.size() > size_t(f.length)) throw FormatError(where + ": text longer than the field");
            std::memcpy(raw, text.data(), text.size());
            break;
          }
          case TypeKind::kShort:
          case TypeKind::kLong:
          case TypeKind::kAutoIncrement:
          case TypeKind::kDate:
          case TypeKind::kTime:
            // An integer field given a real takes it rounded to the nearest whole number.
            encodeInteger(raw, f.length, c.kind == Cell::Kind::kReal ? std::llround(c.real) : c.integer);
            break;
          case TypeKind::kNumber:
          case TypeKind::kCurrency:
          case TypeKind::kTimestamp:
            encodeDouble(raw, c.kind == Cell::Kind::kReal || c.kind == Cell::Kind::kTimestamp ? c.real
                                                                                             : double(c.integer));
            break;
          case TypeKind::kLogical:
            // Writes 0x81 for true and 0x80 for false, the values decode reads back.
            raw[0] = 0x80 | (c.integer ? 1 : 0);
            break;
          case TypeKind::kBytes:
            if (c.bytes.size() > size_t(f.length)) throw FormatError(where + ": value longer than the field");
            std::memcpy(raw, c.bytes.data(), c.bytes.size());
            break;
          case TypeKind::kMemo:
          case TypeKind::kFormattedMemo:
          case TypeKind::kBlob:
          case TypeKind::kGraphic:
          case TypeKind::kOle: {
            // The leader always holds the value's first bytes; when the value is longer, the whole
            // value also goes to the .MB file and the pointer carries its offset.
            const std::string value = isText(f.type) ? convert(fromUtf8, c.bytes, "?", true) : c.bytes;
            const size_t leader = size_t(f.length - kPointerBytes);
            uint32_t offset = 0;
            if (value.size() > leader) offset = memo.add(value);
            std::memcpy(raw, value.data(), std::min(leader, value.size()));
            unsigned char* pointer = raw + leader;
            for (int b = 0; b < 4; ++b) pointer[b] = (offset >> (8 * b)) & 0xFF;
            for (int b = 0; b < 4; ++b) pointer[4 + b] = (value.size() >> (8 * b)) & 0xFF;
            // The modification number byte is 1 for a value stored in the .MB file and 0 for one
            // kept in the record, where the offset is also 0.
            pointer[8] = offset ? 1 : 0;
            break;
          }
          case TypeKind::kBcd:
            throw FormatError(where + ": BCD fields are not written");
        }
      }
      raw += f.length;
    }
    records.push_back(std::move(record));
  }

  std::error_code ignored;
  // Any older table is removed first, so pxlib creates the file afresh.
  fs::remove(file, ignored);
  ErrorSink sink;
  pxdoc_t* doc = PX_new3(keepError, nullptr, nullptr, nullptr, &sink);
  auto* specs = static_cast<pxfield_t*>(std::calloc(fields.size(), sizeof(pxfield_t)));
  for (size_t i = 0; i < fields.size(); ++i) {
    specs[i].px_fname = strdup(convert(fromUtf8, fields[i].name, "?", true).c_str());
    specs[i].px_ftype = static_cast<char>(fields[i].type);
    specs[i].px_flen = fields[i].length;
  }
  // Each step runs only when the ones before it succeeded, so the first failure stops the writing
  // and its message stays in the sink.
  bool ok = PX_create_file(doc, specs, int(fields.size()), file.c_str(), pxfFileTypNonIndexDB) >= 0;
  ok = ok && PX_set_value(doc, "codepage", float(codePage)) >= 0;
  ok = ok && PX_set_parameter(doc, "tablename", file.stem().c_str()) >= 0;
  if (ok && !password.empty()) ok = PX_set_parameter(doc, "password", password.c_str()) >= 0;
  for (std::string& record : records)
    if (ok) ok = PX_put_record(doc, record.data()) >= 0;
  PX_close(doc);
  PX_delete(doc);
  // On any failure the partly written table is removed before the error is thrown.
  if (!ok) {
    fs::remove(file, ignored);
    throw FormatError(name + ": cannot be written" + (sink.message.empty() ? "" : " (" + sink.message + ")"));
  }

  const fs::path memoFile = memoFileOf(file);
  // A stale memo file is always removed, so a table whose values all fit in their fields has no
  // .MB file next to it.
  fs::remove(memoFile, ignored);
  if (memo.empty()) return;
  std::ofstream out(memoFile, std::ios::binary | std::ios::trunc);
  out.write(memo.bytes().data(), std::streamsize(memo.bytes().size()));
  if (!out) throw FormatError(memoFile.filename().string() + ": cannot be written");
}

}  // namespace px
