// Who owns which table and column of the depot: the desktop system, the web pages, or
// both (see ownership.cpp for the list and the rules). `webmuno refresh` merges by it and
// `webmuno export-paradox` writes the tables the web owns a part of.
#pragma once
#include <string_view>
#include <vector>

namespace tool {

enum class OwnerKind {
  kDesktop,  // the desktop system's table: a refresh takes it as the desktop has it
  kWeb,      // rows made on the web: a refresh leaves them alone
  kShared,   // the desktop's rows with columns and rows the web writes: merged row by row
  kScratch,  // a page's scratch table: never read from nor written to the desktop
};

// A column the web writes in a shared table.
struct WebColumn {
  std::string_view name;
  // SQL over the desktop's new row `p`: when true the desktop's value wins even over a
  // change made on the web (codes only the depot sets). Empty: the usual rule.
  std::string_view desktopWinsWhen;
};

struct TableOwnership {
  std::string_view table;
  OwnerKind owner;
  std::vector<std::string_view> key;   // kShared: the columns that identify a row
  std::vector<WebColumn> webColumns;   // kShared: the columns the web writes
  bool exported;                       // written by export-paradox
};

// Every depot table the desktop system has, in the order the depot lists them.
const std::vector<TableOwnership>& depotOwnership();

// The entry of a table (matched without regard to case), or null for a table the
// depot's desktop system does not have.
const TableOwnership* ownershipOf(std::string_view table);

}  // namespace tool
