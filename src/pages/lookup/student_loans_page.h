// The student search of the workflow pages: a teacher types parts of a student's name
// (or class, user name, number) and picks the student from a drop-down of matches. The
// student loans page (/form_elev, /elevlaan, /ludus_elevlaan) and the individual loan
// page share it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "data/db.h"

namespace lookup {

// The word conditions of a student search, one SQL line each. Words end at every single
// blank. Every word but the last must occur in class, first name and surname joined with
// blanks, and is followed by the line "and":
//   upper(stamklasse+" "+fornavn+" "+ efternavn) like "%WORD%"
// the last word may also occur in "E0" + the student number or the user name:
//   upper("E0"+cast(elevnr as char(8))+" "+bruger+" "+stamklasse+" "+fornavn+" "+ efternavn) like "%WORD%"
// Words are upper-cased (Danish letters too) and enter the patterns as literals only.
// "2b han" -> the class line with "%2B%", "and", the barcode line with "%HAN%".
std::vector<std::string> studentConditions(std::string_view searchText);

// Puts head + the word conditions of the search text into the query, one line each.
void setStudentSearch(data::Query& q, const std::string& head, std::string_view searchText);

// The last word of a search text (the text after its last blank): what the student
// loans page keeps of the search text once the match list is built.
std::string lastWord(std::string_view searchText);

// The student number of a picked drop-down line "NUMBER : NAME": the characters from the
// first up to two before the first ":". Throws data::DbError "'x' is not a valid integer
// value" when that text is no integer (a forged line). "101 : Anna Hansen 2b" -> 101.
long long pickedStudentNumber(std::string_view line);

// The drop-down of the matching students: `none` for no row; "<option>Ialt N elever
// matchede<option>" before several; one "<option>" + elevnr + " : " + navn + "</option>"
// per row (names shown as text). `single` gets the student number of a sole match.
std::string studentOptions(data::Query& q, const char* none, long long& single);

}  // namespace lookup
