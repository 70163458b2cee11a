// Writes Paradox tables for the tests, as the depot's desktop system would have them:
//
//   paradox_fixture DIR < description
//
// The description names tables, their fields and rows, one item a line, fields of a row
// separated by tabs:
//
//   table Bog2.DB 865 [PASSWORD]      a table file, its code page, a password encrypts it
//   field titel A40                   name and type (the last word): A<n> alpha, S short, I long, + autoincrement, N number,
//                                     $ money, L logical, D date, T time, @ timestamp,
//                                     M<n> memo, F<n> formatted memo, B<n> blob, G<n> graphic,
//                                     Y<n> bytes (n: the field's bytes in the record)
//   row 17<TAB>Søren<TAB>\N          values as text in UTF-8: \N no value, \t \n \\ escapes;
//                                     dates 2026-08-01, timestamps 2026-08-01 10:15:00, times
//                                     10:15:00, logicals 0/1, blobs and bytes in hex
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tool/paradox.h"

namespace {

struct Table {
  std::string file;
  int codePage = 1252;
  std::string password;
  std::vector<px::FieldSpec> fields;
  std::vector<std::vector<px::Cell>> rows;
};

std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, by)) parts.push_back(part);
  if (!line.empty() && line.back() == by) parts.push_back("");
  return parts;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

px::FieldSpec fieldOf(const std::string& name, const std::string& type) {
  const int n = type.size() > 1 ? std::atoi(type.c_str() + 1) : 0;
  switch (type[0]) {
    case 'A': return {name, px::TypeKind::kAlpha, n};
    case 'S': return {name, px::TypeKind::kShort, 2};
    case 'I': return {name, px::TypeKind::kLong, 4};
    case '+': return {name, px::TypeKind::kAutoIncrement, 4};
    case 'N': return {name, px::TypeKind::kNumber, 8};
    case '$': return {name, px::TypeKind::kCurrency, 8};
    case 'L': return {name, px::TypeKind::kLogical, 1};
    case 'D': return {name, px::TypeKind::kDate, 4};
    case 'T': return {name, px::TypeKind::kTime, 4};
    case '@': return {name, px::TypeKind::kTimestamp, 8};
    case 'M': return {name, px::TypeKind::kMemo, n};
    case 'F': return {name, px::TypeKind::kFormattedMemo, n};
    case 'B': return {name, px::TypeKind::kBlob, n};
    case 'G': return {name, px::TypeKind::kGraphic, n};
    case 'Y': return {name, px::TypeKind::kBytes, n};
  }
  throw std::runtime_error("unknown field type " + type);
}

px::Cell cellOf(const px::FieldSpec& field, const std::string& text) {
  if (text == "\\N") return px::Cell::null();
  px::Cell cell;
  switch (field.type) {
    case px::TypeKind::kShort:
    case px::TypeKind::kLong:
    case px::TypeKind::kAutoIncrement:
      return px::Cell::ofInteger(std::stoll(text));
    case px::TypeKind::kNumber:
    case px::TypeKind::kCurrency:
      return px::Cell::ofReal(std::stod(text));
    case px::TypeKind::kLogical:
      return px::Cell::ofLogical(text == "1");
    case px::TypeKind::kDate:
      cell.kind = px::Cell::Kind::kDate;
      cell.integer = px::dayOfDate(text);
      return cell;
    case px::TypeKind::kTimestamp:
      cell.kind = px::Cell::Kind::kTimestamp;
      cell.real = px::timestampOf(text);
      return cell;
    case px::TypeKind::kTime: {
      int h = 0, m = 0, s = 0;
      std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s);
      cell.kind = px::Cell::Kind::kTime;
      cell.integer = ((h * 60 + m) * 60 + s) * 1000;
      return cell;
    }
    case px::TypeKind::kBlob:
    case px::TypeKind::kGraphic:
    case px::TypeKind::kOle:
    case px::TypeKind::kBytes:
      return px::Cell::ofBlob(fromHex(text));
    default:
      return px::Cell::ofText(unescape(text));
  }
}

void write(const std::string& dir, const Table& table) {
  if (!table.file.empty()) px::writeTable(dir + "/" + table.file, table.fields, table.rows, table.codePage, table.password);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: paradox_fixture DIR < description\n";
    return 2;
  }
  try {
    Table table;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t space = line.find(' ');
      const std::string word = line.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
      if (word == "table") {
        write(argv[1], table);
        table = Table{};
        const std::vector<std::string> parts = split(rest, ' ');
        table.file = parts.at(0);
        table.codePage = std::stoi(parts.at(1));
        if (parts.size() > 2) table.password = parts[2];
      } else if (word == "field") {
        // The type is the last word: a name may hold blanks ("postnr og by").
        const size_t last = rest.rfind(' ');
        if (last == std::string::npos) throw std::runtime_error("a field without a type: " + line);
        table.fields.push_back(fieldOf(rest.substr(0, last), rest.substr(last + 1)));
      } else if (word == "row") {
        const std::vector<std::string> values = split(rest, '\t');
        if (values.size() != table.fields.size())
          throw std::runtime_error(table.file + ": a row of " + std::to_string(values.size()) + " values for " +
                                   std::to_string(table.fields.size()) + " fields");
        std::vector<px::Cell> row;
        for (size_t i = 0; i < values.size(); ++i) row.push_back(cellOf(table.fields[i], values[i]));
        table.rows.push_back(std::move(row));
      } else {
        throw std::runtime_error("unknown line: " + line);
      }
    }
    write(argv[1], table);
  } catch (const std::exception& e) {
    std::cerr << "paradox_fixture: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
