// The create and delete buttons of the teacher pages that order, reserve or lend a title
// (ordering, summer ordering, reservations, student loans): the checks of the posted
// form before anything is written, and the deletion of a teacher's own web order.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "data/db.h"
#include "frame/module.h"

namespace orders {

// The overview's message when the delete button finds no order of the teacher ticked.
inline constexpr const char* kNothingChosenMessage = "Du har ikke valgt en post, der skal slettes";

// The page message when the chosen class is not one of the teacher's.
inline constexpr const char* kNotYourClassMessage = "Holdet er ikke et af lærerens hold - intet er gemt";

// Whether the create button's form may be carried out: the password accepted for a named
// teacher (else the page message becomes passwordMessage), then a class and a title
// chosen (else "Mangler at vælge titel eller hold"), and the class one the teacher may
// act on, next year's when nextYear (else kNotYourClassMessage).
bool acceptCreateForm(frame::TWebModule1& m, std::string_view teacher, std::string_view cls,
                      const char* passwordMessage, bool nextYear = false);

// The order ticked for the delete button: the posted `resnr` when the password is
// accepted for the posted teacher and a box is ticked. Otherwise nullopt, and the
// overview's message becomes passwordMessage or kNothingChosenMessage.
std::optional<std::string> tickedForDeletion(frame::TWebModule1& m, std::string& overviewMessage,
                                             const char* passwordMessage);

// Deletes the web order (webbestil, udlever true) that the text numbers when the teacher
// placed it (initials compared without case), with the students of its sub-group, in a
// transaction of its own. False when the text is no whole number that fits or names no
// order of the teacher: a forged number must not remove another teacher's order, and a
// recall (which the order overview never shows) is not an order.
bool deleteOwnWebOrder(data::Session& session, const std::string& resnr, const std::string& teacher);

// The teacher's initials as the depot keeps them in lptabel, looked up without regard to
// letter case ("ab" -> "AB"); the text as given when no teacher has them. Rows are written
// and found under these, so an order typed as "ab" is in AB's overview and export.
std::string depotInitials(data::Session& session, const std::string& posted);

// Positions the open webbestil table on the waiting row of this teacher, class, book and
// kind (order: udlever true; recall: false). An order and a recall, or the rows of two
// teachers, for one class and book wait side by side; no path turns one into another.
bool locateWebOrder(data::Table& webOrders, const std::string& teacher, const std::string& cls,
                    const std::string& book, bool order);

// Removes the students of the teacher's sub-group of the class and book (webbestil_elev;
// an individual loan is never one). Called when the order itself goes, so that a later
// order for the same class and book starts as a whole-class order again.
void deleteSubGroup(data::Session& session, const std::string& teacher, const std::string& cls,
                    const std::string& book);

}  // namespace orders
