// The recall page (/Hjemkaldelse, /ludus_Hjemkaldelse, /form_laerer_u) and the year-end
// recall page (/aarsslutning, /ludus_aarsslutning): the rules of their posted forms that
// need no database, and the recall record that the depot fetches, kept here so that the
// two pages and their tests share them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/db.h"

namespace orders {

// The first entry of the recall pages' class lists: every class of the teacher.
inline constexpr const char* kAllMyClasses = "Alle mine hold";

// The from, where and order lines of the recall pages' loan lists: the class loans
// (hold2win) with their books (bog2) and the teachers of their class and subject
// (holdlaer), for the teacher (initials upper-cased on both sides) and the class. An empty
// teacher, and an empty class or kAllMyClasses, stand for any. The loans come by class,
// then book number, then teacher.
void addClassLoansFromWhere(data::Query& q, std::string_view teacher, std::string_view cls);

// The form lines a page acts on after its "Godkend" button: every line after the last
// one whose name (text before "="), upper-cased, begins with "GODKEND". None when no
// such line was posted. {"Laerer=AB", "godkend=Godkend", "1a&5=on"} -> {"1a&5=on"}.
std::vector<std::string> linesAfterGodkend(const std::vector<std::string>& lines);

// One ticked box of the recall page. A recall box is named "{hold}&{bognr}"; a box that
// cancels a next-year order is named "fraholdmidl¤{resnr}¤{hold}&{bognr}".
struct RecallTick {
  bool cancelNextYear = false;  // a next-year order, not a loan
  std::string cls;              // the class (next year's class for a cancellation)
  long long book = 0;
  long long resnr = 0;  // the next-year order's number
};

// Reads a posted box line ("1a&5=on", "fraholdmidl¤12¤2b&7=on") as the class-loan list's
// boxes are read (splitRecallBox): the book number follows the last "&", so a class named
// "R&D" stays whole. Throws data::DbError when the book number or the order number is not
// a whole number or the class is missing (a line that is no box at all).
RecallTick parseRecallTick(std::string_view line);

// The recall the depot fetches: the webbestil row of this teacher, class and book with
// Udlever false (a recall, not a hand-out), titel and antal from bog2 and holdfuld (empty
// and 0 when the book or the class is unknown), no kommentar and no order number; Dato is
// set when `dato` is not empty. A waiting recall of the same teacher, class and book is
// rewritten; a waiting order of theirs is left as it is (a web row never changes kind).
void writeRecallOrder(data::Session& session, const std::string& teacher, const std::string& cls, long long book,
                      const std::string& dato);

// The link value of a class, title or number inside an href's query string: characters
// that would end or change the value ("&", "#", "%", "+", quotes, "<", ">") are percent-
// encoded, everything else stays as it is ("Fysik & kemi" -> "Fysik %26 kemi").
std::string hrefValue(std::string_view text);

}  // namespace orders
