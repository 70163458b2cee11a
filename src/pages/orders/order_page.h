// The immediate order page (/bestilling, /ludus_bestilling, /form_bestil): the small
// rules of its tags that need no database, kept here so they can be tested alone.
#pragma once
#include <string>
#include <string_view>

namespace orders {

// The comment of a new order: the typed text, after "Udleveres: DATE; " when a wanted
// date other than today was given, after "CHOICE; " when an extra choice was made.
// ("Kopi", "03-05-2026", "01-05-2026", "ok") -> "Kopi; Udleveres: 03-05-2026; ok".
std::string composeOrderComment(std::string_view choice, std::string_view wantedDate, std::string_view today,
                                std::string_view text);

// The options of the extra choice: nothing for an empty list; otherwise
// "<option></option>" and one option per item ended by "$" (text after the last "$" is
// ignored), "<option selected>" for the item equal to the posted choice.
std::string choiceOptions(std::string_view items, std::string_view posted);

// One candidate line of the match list: "<option", blue for an e-book, red when fewer
// copies remain than the class has students, ">", number " : (", padded rest "/" padded
// total ") ", the kind, "&nbsp &nbsp &nbsp" and the title (already escaped), "</option>".
std::string candidateOption(std::string_view number, std::string_view rest, std::string_view total,
                            std::string_view kind, std::string_view title, bool ebook, bool tooFew);
// The same line appended to `out`, for the long match lists.
void appendCandidateOption(std::string& out, std::string_view number, std::string_view rest, std::string_view total,
                           std::string_view kind, std::string_view title, bool ebook, bool tooFew);

}  // namespace orders
