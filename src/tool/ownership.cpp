// Who owns what in a depot that the desktop system and the web pages share, table by
// table and column by column. This list is the one place that says it; `webmuno refresh`
// merges by it and the README repeats it for the depot's staff.
//
// The desktop system keeps students, titles, loans, classes and settings; the web pages
// write orders, recalls, reservations, next-year orders and passwords. A refresh reads
// the desktop's tables again and, for each kind of table:
//
//   desktop  the depot's rows become the desktop's rows. A column the desktop's table
//            lacks is left empty; a column it has and the depot lacks is added.
//   web      the rows stay as the web wrote them (the desktop fetches them through
//            /laesbestil or reads the export); only `webmuno import` reads them.
//   shared   rows are matched by their key (with repeated keys, the n-th row of a key
//            matches the n-th). Columns not listed as web columns are the desktop's and
//            take its value. A web column keeps the web's value when the web changed it
//            since the last refresh, else it takes the desktop's: when both changed, the
//            web wins, until the desktop's table shows the web's value (it has taken the
//            change up); then the desktop's later changes come through again. Rows:
//              - a row the desktop added is added; a row the desktop removed goes, even
//                when the web had changed it (the loan came back, the teacher left);
//              - a row the web added stays until the desktop's table has a row with its
//                key: then the desktop's row replaces it (the depot has taken it over);
//              - a row the web removed stays removed.
//   scratch  a page's working table: imported as it is, never refreshed.
//
// "Since the last refresh" is measured against the desktop's values at the last import
// or refresh, which the depot keeps in wm_paradox_base.
#include "tool/ownership.h"

#include <strings.h>

namespace tool {

const std::vector<TableOwnership>& depotOwnership() {
  static const std::vector<TableOwnership> tables = {
      // Students and staff, titles (antal: the desktop counts the copies out, web orders
      // included, once it hands them out), classes and teams, subjects, the teams of each
      // student, the barcodes and the barred students.
      {"elev2", OwnerKind::kDesktop, {}, {}, false},
      {"bog2", OwnerKind::kDesktop, {}, {}, false},
      {"holdfuld", OwnerKind::kDesktop, {}, {}, false},
      {"holdlaer", OwnerKind::kDesktop, {}, {}, false},
      {"holdfremtid", OwnerKind::kDesktop, {}, {}, false},
      {"fag2", OwnerKind::kDesktop, {}, {}, false},
      {"elevhold", OwnerKind::kDesktop, {}, {}, false},
      {"eannumre", OwnerKind::kDesktop, {}, {}, false},
      {"blacklst", OwnerKind::kDesktop, {}, {}, false},
      // The web's settings, start-page buttons and Ludus signature are set up in the
      // desktop system; the student pictures and the canteen come from it too.
      {"webparam", OwnerKind::kDesktop, {}, {}, false},
      {"webknapper", OwnerKind::kDesktop, {}, {}, false},
      {"ftp", OwnerKind::kDesktop, {}, {}, false},
      {"billeder", OwnerKind::kDesktop, {}, {}, false},
      {"kantinemenu", OwnerKind::kDesktop, {}, {}, false},
      {"varer", OwnerKind::kDesktop, {}, {}, false},

      // Loans of single copies: the desktop's, plus the individual loans a teacher
      // registers on the web, which stay until the desktop's table has the loan.
      {"ud2", OwnerKind::kShared, {"elevnummer", "bognummer"}, {}, false},
      // Class loans: the desktop's rows; the web writes the recall choice and the
      // year-end code (status, with the date of the change in aendret), the recall mark
      // (hjemkaldt, hjemdato) and the copies a web order adds (Hjem_antal), and adds the
      // row of a web order (status "BS") until the depot hands the order out. The
      // depot's fixed codes "AX" and "AF" always win: the web cannot change them.
      {"hold2win",
       OwnerKind::kShared,
       {"holdnr", "bognummer"},
       {{"status", "p.\"status\" IN ('AX', 'AF')"},
        {"aendret", ""},
        {"hjemkaldt", ""},
        {"hjemdato", ""},
        {"Hjem_antal", ""}},
       true},
      // Teachers: the desktop's rows; the web changes the password (kode) and stamps the
      // last year-end recall (seneste_aarsslut).
      {"lptabel", OwnerKind::kShared, {"laerer"}, {{"kode", ""}, {"seneste_aarsslut", ""}}, true},
      // Next-year orders: made on the web; the depot sets their status (OK, EJ, UD) and
      // shortfall, the subject head stops them (SF) on the web, the teacher cancels them.
      {"holdmidl",
       OwnerKind::kShared,
       {"resnr", "holdnavn", "bognummer"},
       {{"fag", ""}, {"status", ""}, {"manko", ""}, {"forceres", ""}},
       true},

      // Web orders and recalls, their sub-groups and individual loans: the desktop fetches
      // them through /laesbestil and removes them through /sletbestil and /sletenkelt.
      {"webbestil", OwnerKind::kWeb, {}, {}, false},
      {"webbestil_elev", OwnerKind::kWeb, {}, {}, false},
      // Reservations are made, dated and deleted ("SL") on the web.
      {"reservation", OwnerKind::kWeb, {}, {}, true},

      // The sub-group confirmation's list of ticked students.
      {"rave", OwnerKind::kScratch, {}, {}, false},
  };
  return tables;
}

const TableOwnership* ownershipOf(std::string_view table) {
  for (const TableOwnership& entry : depotOwnership())
    if (entry.table.size() == table.size() && strncasecmp(entry.table.data(), table.data(), table.size()) == 0)
      return &entry;
  return nullptr;
}

}  // namespace tool
