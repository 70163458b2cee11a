// The shared free-word title search: the title choice from the posted form, the word
// conditions of the candidate-title statement, and the plain drop-down. See title_search.h.
#include "pages/orders/title_search.h"

#include <cstdlib>

#include "data/quote.h"
#include "data/schema.h"
#include "frame/html.h"

namespace orders {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A whole decimal integer with an optional sign, as a book number typed by a teacher.
bool isInteger(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A word longer than this cannot occur in a title's texts; it matches no title (and never
// reaches the store, which refuses LIKE patterns of some 50,000 bytes).
constexpr size_t kLongestWord = 1000;
constexpr const char* kNoTitle = "1=0";
constexpr const char* kSomeNumberIsText = "(select max(bognummer) from bog2) > 9e999";

// A word is found in a title's search text: subject, title, author and publisher joined
// by blanks and upper-cased, which the depot keeps in each row (bog2.wm_soegetekst). The
// last word may also be found in the barcode text "B0" + book number. A word holds no
// blank, so it is found in "barcode text, blank, search text" exactly when it is found
// in one of the two.
// The stored text holds ASCII letters and those of data::kSearchTextCapitals as capitals
// whoever wrote the title; a word with another Latin-1 capital is looked for in the text
// upper-cased again, since a plain writer may have left that letter small.
bool foundInStoredText(std::string_view upperWord) {
  const std::string_view certain = data::kSearchTextCapitals;
  for (size_t i = 0; i + 1 < upperWord.size(); ++i) {
    const unsigned char lead = upperWord[i], next = upperWord[i + 1];
    if (lead != 0xC3 || next < 0x80 || next > 0x9E || next == 0x97) continue;
    if (certain.find(upperWord.substr(i, 2)) == std::string_view::npos) return false;
  }
  return true;
}

std::string inSearchText(std::string_view upperWord) {
  const char* text = foundInStoredText(upperWord) ? "wm_soegetekst" : "upper(wm_soegetekst)";
  return "instr(" + std::string(text) + ", \"" + data::quoteSql(upperWord) + "\") > 0";
}

// The barcode text of a book number that is a number holds only "B", digits and the
// characters of a number's text (sign, point, exponent, infinity); a word with any other
// character is looked for there only when the book number is stored as text. Text and
// blobs sort above every number, so the highest book number (read once, from its index)
// lies above infinity (9e999) exactly when some title has such a number: a depot without
// one asks no row for the kind of its number.
std::string inBarcodeText(std::string_view upperWord) {
  const std::string found =
      "instr(upper(\"B0\"+cast(bognummer as char(6))), \"" + data::quoteSql(upperWord) + "\") > 0";
  if (upperWord.find_first_not_of("B0123456789-+.EINF") == std::string_view::npos) return found;
  return kSomeNumberIsText + std::string(" and typeof(bognummer) in ('text', 'blob') and ") + found;
}

// The condition of one "key=value" word, without the trailing " and"; empty when the key
// is not the whole name of a column of the books table ("tit", "forf" and "" are not).
std::string keyCondition(std::string_view word, std::string_view columnList) {
  size_t eq = word.find('=');
  std::string_view key = word.substr(0, eq);
  std::string_view value = word.substr(eq + 1);
  std::string upperKey = data::upperDanish(key);
  if (upperKey.empty() || columnList.find("," + upperKey + ",") == std::string_view::npos) return {};
  if (value.size() > kLongestWord) return kNoTitle;
  std::string upperValue = data::upperDanish(value);
  if (upperKey == "BOGNUMMER") {
    if (isInteger(upperValue)) return std::string(key) + "=" + upperValue;
    return std::string(key) + "=\"" + data::quoteSql(upperValue) + "\"";
  }
  return "upper(" + std::string(key) + ") like " + data::likePattern("%", upperValue, "%");
}

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (true) {
    size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) {
      words.push_back(text.substr(start));
      return words;
    }
    words.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
}

}  // namespace

TitleChoice chooseTitle(std::string_view nysoeg, std::string_view valgt, std::string_view godkend,
                        std::string_view titel, ChoiceRuleKind rule) {
  TitleChoice c;
  if (!nysoeg.empty()) return c;
  size_t colon = valgt.find(':');
  bool choosable = colon != std::string_view::npos && godkend.empty() &&
                   !(rule == ChoiceRuleKind::SkipHeaderLine && startsWith(valgt, "Bog"));
  if (choosable) {
    std::string_view number = valgt.substr(0, colon >= 1 ? colon - 1 : 0);
    if (isInteger(number)) {
      c.chosenNumber = std::strtoll(std::string(number).c_str(), nullptr, 10);
      c.searchText = "Bognummer=" + std::to_string(c.chosenNumber);
      c.titleBox = c.searchText;
      c.chosenTitle = std::string(valgt.substr(colon + 1));
      return c;
    }
  }
  c.titleBox = std::string(titel);
  c.searchText = std::string(titel);
  return c;
}

TitleChoice chooseTitle(frame::TWebModule1& m, ChoiceRuleKind rule) {
  return chooseTitle(m.contentValue("nysoeg"), m.contentValue("valgt"), m.contentValue("godkend"),
                     m.contentValue("titel"), rule);
}

TitleChoice takeTitleChoice(frame::TWebModule1& m, ChoiceRuleKind rule) {
  TitleChoice choice = chooseTitle(m, rule);
  m.wf.searchText = choice.searchText;
  m.wf.chosenNumber = choice.chosenNumber;
  return choice;
}

std::string bookColumnList(data::Session& session) {
  data::Table books(session, "Bog2.DB");
  books.open();
  std::string list = ",";
  for (size_t i = 0; i < books.fieldCount(); ++i) {
    std::string name = data::upperDanish(books.fieldName(i));
    if (name.rfind("WM_", 0) == 0) continue;  // the depot's own columns are no search keys
    list += name + ",";
  }
  books.close();
  return list;
}

std::vector<std::string> titleConditions(std::string_view searchText, std::string_view columnList) {
  std::vector<std::string> lines;
  std::vector<std::string_view> words = splitWords(searchText);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    std::string_view w = words[i];
    if (w.find('=') == std::string_view::npos && w.size() > kLongestWord) {
      lines.push_back(std::string(kNoTitle) + " and");
    } else if (w.find('=') == std::string_view::npos) {
      lines.push_back(inSearchText(data::upperDanish(w)) + " and");
      continue;
    }
    std::string cond = keyCondition(w, columnList);
    if (!cond.empty()) lines.push_back(cond + " and");
  }
  std::string_view last = words.back();
  if (last.find('=') == std::string_view::npos && last.size() > kLongestWord) {
    lines.push_back(kNoTitle);
  } else if (last.find('=') == std::string_view::npos) {
    const std::string word = data::upperDanish(last);
    lines.push_back("(" + inSearchText(word) + " or " + inBarcodeText(word) + ")");
  } else {
    std::string cond = keyCondition(last, columnList);
    lines.push_back(cond.empty() ? kNoTitle : cond);
  }
  return lines;
}

void setTitleSearch(data::Query& q, std::string_view head, std::string_view searchText, std::string_view columnList) {
  q.clearSql();
  q.addSql(std::string(head));
  for (std::string& line : titleConditions(searchText, columnList)) q.addSql(std::move(line));
}

std::string plainTitleOptions(data::Query& q) {
  if (q.isEmpty()) return "<option>Ingen titler matchede</option>";
  std::string out;
  if (q.recordCount() > 1) out = "<option>Ialt " + std::to_string(q.recordCount()) + " titler matchede<option>";
  const size_t numberAt = q.fieldPosition("bognummer"), titleAt = q.fieldPosition("titel");
  std::string scratch;
  for (q.first(); !q.eof(); q.next()) {
    out += "<option>";
    q.field(numberAt).appendString(out);
    out += " : ";
    frame::htmlEscapeAppend(out, q.field(titleAt).display(scratch));
    out += "</option>";
  }
  return out;
}

std::string plainTitleMatch(frame::TWebModule1& m) {
  if (m.wf.searchText.empty()) return {};
  data::Query q(m.session);
  setTitleSearch(q, "select bognummer,titel,Total,Total-antal as rest from bog2 where ", m.wf.searchText,
                 bookColumnList(m.session));
  q.open();
  return plainTitleOptions(q);
}

void appendNumberPadding(std::string& out, std::string_view number) {
  for (size_t n = number.size(); n < 3; ++n) out += "&nbsp ";
}

std::string numberPadding(std::string_view number) {
  std::string out;
  appendNumberPadding(out, number);
  return out;
}

}  // namespace orders
