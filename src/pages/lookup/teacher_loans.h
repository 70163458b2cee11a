// Recall choices posted from the class-loan table: one form field per class and book,
// named "{holdnr}&{bognummer}", whose value picks the recall status.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lookup {

struct RecallChoice {
  std::string holdnr;    // the class
  std::string bognummer; // the book number as posted
  std::string choice;    // the posted value ("0", "1", "2", or anything a browser sent)
};

// Splits one posted line "{holdnr}&{bognummer}={choice}". The choice is the text after the
// last "=", the book the text between the last "&" and that "=", the class what comes
// before: "1y DA&520850=2" -> {"1y DA", "520850", "2"}; "2b&7=on" -> {"2b", "7", "on"}.
// A line without "=" or "&" gives empty parts for what it lacks.
RecallChoice splitRecallField(std::string_view line);

// The status a choice stores: "0" none (empty), "1" "AL" (all students), "2" the class's
// subject in upper case (students who do not continue). nullopt for any other value: such
// a field (a ticked checkbox posts "on") names no status and changes nothing.
std::optional<std::string> statusOfChoice(std::string_view choice, std::string_view fag);

// Statuses the depot has fixed ("AX", "AF"); the web never changes them.
bool isFixedStatus(std::string_view status);

// A loan ordered on the web and not yet handed out ("BS"). It has no year-end code: the
// pages offer no choice for it and a posted choice never overwrites the mark, which the
// depot needs to hand the books out.
bool isOrderedStatus(std::string_view status);

// What the year-end choice cell shows for an ordered loan.
inline constexpr const char* kOrderedCellText = "Bestilt: Kan ikke ændres";

} // namespace lookup
