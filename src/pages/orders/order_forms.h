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

// Whether the create button's form may be carried out: the password accepted for a named
// teacher (else the page message becomes passwordMessage), then a class and a title
// chosen (else "Mangler at vælge titel eller hold").
bool acceptCreateForm(frame::TWebModule1& m, std::string_view teacher, std::string_view cls,
                      const char* passwordMessage);

// The order ticked for the delete button: the posted `resnr` when the password is
// accepted for the posted teacher and a box is ticked. Otherwise nullopt, and the
// overview's message becomes passwordMessage or kNothingChosenMessage.
std::optional<std::string> tickedForDeletion(frame::TWebModule1& m, std::string& overviewMessage,
                                             const char* passwordMessage);

// Deletes the web order (webbestil) that the text numbers when the teacher placed it
// (initials compared without case), in a transaction of its own; only that row goes.
// False when the text is no whole number that fits or names no order of the teacher: a
// forged number must not remove another teacher's order or a recall.
bool deleteOwnWebOrder(data::Session& session, const std::string& resnr, const std::string& teacher);

}  // namespace orders
