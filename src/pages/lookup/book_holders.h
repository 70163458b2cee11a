// The book holders page: for one title, the classes that hold it (copies per class,
// teacher, subject) or the students that hold it (all, only those whose copy has been
// recalled, or only those of one class). It reads only.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/db.h"

namespace lookup {

// The lists the page can show, chosen by the radio buttons "art".
enum class HolderViewKind {
  Classes,      // "hold"
  AllStudents,  // "alle"
  Recalled,     // "hjem"
  FromClass,    // "fra_hold": the students of the chosen class
};

// The view in force: the posted `art` when it names one; else the students' list when
// the page was entered through the "elever" link (first query field, any case), else
// the classes.
HolderViewKind holderViewOf(std::string_view art, std::string_view firstQueryField);

// The radio value of a view: "hold", "alle", "hjem", "fra_hold".
const char* holderViewValue(HolderViewKind view);

// The tables and conditions of a list of the classes that hold a title (/recordbog, the
// class view here), one line each: every class of hold2win that holds the title (the book
// number as posted, quoted here) with every loan of it (ud2) to one of the class's students
// (elev2), whose class list holds the class as one whole entry. byEntries: the classes
// lead, each class's students come from the index of the lists' entries (wm_elevklasse),
// and only their loans of the title are read instead of every pair of class and loan; a
// person listed twice in a class still counts each loan once. Without it every loan of the
// title is tested against the list of each class: needed when one of the title's classes
// is blank or holds a comma (see classesSpanEntries), which the index does not list.
std::vector<std::string> classLoansSql(std::string_view book, bool byEntries);

// Whether a class that holds the title is blank or holds a comma: such a class spans
// entries of a class list (",," or ",1a,2b,"), so its students are not in the index of
// the lists' entries.
bool classesSpanEntries(data::Session& session, std::string_view book);

// The class list statement for a book number, one line each (byEntries as classLoansSql).
std::vector<std::string> classHoldersSql(long long book, bool byEntries);
// The same, by the index of the lists' entries unless a class of the title spans entries.
std::vector<std::string> classHoldersSql(data::Session& session, long long book);

// The student list statement for a book number and a student view (not Classes). The
// class enters only as a quoted literal; nameExpr is the student name expression.
std::string studentHoldersSql(long long book, HolderViewKind view, std::string_view cls, std::string_view nameExpr);

}  // namespace lookup
