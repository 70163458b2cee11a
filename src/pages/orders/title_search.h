// The free-word title search that the order, reservation, individual-loan, recall,
// summer-order and book-holders pages share: a teacher types a few words (or
// "key=value" words) and picks one of the matching titles from a drop-down, whose
// chosen line comes back as `valgt` and names the book.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/db.h"
#include "frame/module.h"

namespace orders {

// Which posted `valgt` lines choose a book.
enum class ChoiceRuleKind {
  SkipHeaderLine,  // order page: a line beginning "Bog" is the column header, not a title
  AnyColonLine,    // the other pages: every line holding ":" is a title
};

// The outcome of the title tag: what the title box shows, the search text in force and
// the chosen book (0 when none).
struct TitleChoice {
  std::string titleBox;
  std::string searchText;
  long long chosenNumber = 0;
  std::string chosenTitle;  // the text after the first ":" of the chosen line
};

// The title choice from the posted fields:
//  1. `nysoeg` posted: everything empty, no book.
//  2. `valgt` holds ":" (and, with SkipHeaderLine, does not begin with "Bog") and no
//     `godkend`: the number is the text from the first character up to two characters
//     before the first ":" ("12 : (..." -> 12); box and search text become "Bognummer=12".
//     A line whose number part is no number chooses nothing and falls to step 3.
//  3. Otherwise box and search text are the posted `titel`, no book.
TitleChoice chooseTitle(std::string_view nysoeg, std::string_view valgt, std::string_view godkend,
                        std::string_view titel, ChoiceRuleKind rule);
TitleChoice chooseTitle(frame::TWebModule1& m, ChoiceRuleKind rule);

// The choice of a page's `titel` tag: chooseTitle(m, rule), with its search text and
// chosen book passed on to the page's later tags in m.wf.searchText and m.wf.chosenNumber.
TitleChoice takeTitleChoice(frame::TWebModule1& m, ChoiceRuleKind rule);

// The books table's column names upper-cased, each after a "," and the last followed by
// one: ",BOGNUMMER,TITEL,...,SVIND,". Keys of "key=value" words are checked against it.
std::string bookColumnList(data::Session& session);

// The word conditions of a search text, one SQL line per word. Words end at every single
// blank. Every word but the last:
//   plain word   upper(fag+" "+ titel+" "+forfatter+" "+forlag) like "%WORD%" and
//   key=value    Key=VALUE and                 (key BOGNUMMER, in any case)
//                upper(key) like "%VALUE%" and (a key found in the column list)
//                nothing                       (a key not found in it)
// The last word has no " and"; a plain last word also matches the barcode form "B0" +
// book number; an unknown key there gives "1=0". A key is known only as a whole column
// name ("tit", "forf" and an empty key are unknown). A word or value longer than any
// title's text (1,000 bytes) gives "1=0". Words and values are upper-cased.
// Request text enters as a literal only: inside LIKE patterns through data::quoteLike
// (with ESCAPE "\" added when a "%", "_" or "\" needed escaping), and a book number that
// is not a plain integer is compared as quoted text (it then matches no book).
std::vector<std::string> titleConditions(std::string_view searchText, std::string_view columnList);

// Puts head + the word conditions of the search text into the query (one line each).
void setTitleSearch(data::Query& q, std::string_view head, std::string_view searchText, std::string_view columnList);


// The plain drop-down of the pages without stock colours: "<option>Ingen titler
// matchede</option>" for no row; "<option>Ialt N titler matchede<option>" before several;
// one "<option>" + bognummer + " : " + titel + "</option>" per row (titles shown as text).
std::string plainTitleOptions(data::Query& q);

// The `match` tag of the pages with the plain drop-down: nothing while no title is
// searched (m.wf.searchText), else plainTitleOptions of the books the search matches.
std::string plainTitleMatch(frame::TWebModule1& m);

// "&nbsp " once for every character that the number's text is shorter than three:
// "5" -> "&nbsp &nbsp ", "20" -> "&nbsp ", "123" -> "".
std::string numberPadding(std::string_view number);
// The same appended to `out`.
void appendNumberPadding(std::string& out, std::string_view number);

}  // namespace orders
