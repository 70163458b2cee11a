// The book holders page: for one title, the classes that hold it (copies per class,
// teacher, subject) or the students that hold it (all, only those whose copy has been
// recalled, or only those of one class). It reads only.
#pragma once
#include <string>
#include <string_view>
#include <vector>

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

// The class list statement for a book number, one line each.
std::vector<std::string> classHoldersSql(long long book);

// The student list statement for a book number and a student view (not Classes). The
// class enters only as a quoted literal; nameExpr is the student name expression.
std::string studentHoldersSql(long long book, HolderViewKind view, std::string_view cls, std::string_view nameExpr);

}  // namespace lookup
