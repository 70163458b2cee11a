// Who a request acts for. Every write to the depot and every message sent needs the
// credential of the teacher it acts for, decided here once, before anything is written:
//   - the teacher's own code, typed in this request (compared exactly; empty opens nobody);
//   - a hand-over credential: bound to one teacher, valid for a school day, signed with the
//     depot's own secret (table webnoegle, never shown). Lectio, Ludus and the school code
//     typed as master code only ever mint such a credential; a page never carries the
//     school code, the Ludus signature or a stored code it did not receive.
// The action table marks the rows whose handlers write (Access below); the frame checks
// them before the handler runs, and the pages check the class or order a write touches
// with mayActOnClass.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "frame/module.h"

namespace frame {

// What a row of the action table needs before its producer or handler runs.
enum class AccessKind {
  kOpen,          // reads only, or a page whose writes check the workflow password itself
  kTeacherWrite,  // the handler writes: a valid credential of the posted teacher, or nothing runs
};

// The teacher whose stored code equals `code` exactly, or whom a valid hand-over
// credential names. An empty code names nobody, also not a teacher without a code.
std::optional<std::string> teacherOfCode(TWebModule1& m, std::string_view code);

// The teacher `initials` names (letters compared without case) when `secret` is that
// teacher's stored code or a valid hand-over credential of that teacher.
std::optional<std::string> teacherOfCredential(TWebModule1& m, std::string_view initials, std::string_view secret);

// Whether `value` is the school code the depot has set (webparam.lectiokode); an unset
// code matches nothing.
bool isSchoolCode(TWebModule1& m, std::string_view value);

// The credential of the request for the teacher in the posted field `teacherField`: the
// posted `password` (code or hand-over credential), else the posted `masterpassword`
// (a hand-over credential, or the school code, which mints one for that teacher).
Actor resolveActor(TWebModule1& m, std::string_view teacherField = "Laerer");

// A hand-over credential for a teacher (initials as kept in lptabel) or, with
// student=true, for a student handed over by Lectio. Valid for twelve hours.
std::string mintHandOver(TWebModule1& m, std::string_view identity, bool student = false);

// The identity a hand-over credential names when its signature holds and it has not
// expired; nullopt for anything else (a typed code among them).
std::optional<std::string> handOverIdentity(TWebModule1& m, std::string_view credential, bool student = false);

// Whether the teacher may act on the class: it is one of the teacher's classes
// (holdlaer, or holdfuld with the teacher alone or one entry of its comma list). An
// unknown class is nobody's.
bool mayActOnClass(TWebModule1& m, std::string_view teacher, std::string_view cls);

// Whether the teacher may set the recall or year-end code of a class loan: its class is
// one of the teacher's (mayActOnClass), or the teacher heads the loan's subject (fag2:
// ansvar, with the loan's subject as forkortelse).
bool mayRecallClassLoan(TWebModule1& m, std::string_view teacher, std::string_view cls, std::string_view fag);

// Whether the class is one of the teacher's next-year classes (holdfremtid, the teacher
// alone or one entry of its comma list of teachers).
bool mayActOnNextYearClass(TWebModule1& m, std::string_view teacher, std::string_view cls);

// The answer to a refused write: the message (kRefusalMessage when none) on a plain page;
// nothing has been written.
std::string refusalPage(TWebModule1& m, const char* message = nullptr);

// A write the teacher may not make (a class or order not the teacher's): recorded as a
// refusal in the teacher's name, and answered with refusalPage(m, message).
std::string refuse(TWebModule1& m, const char* message);

// The text of that page.
inline constexpr const char* kRefusalMessage = "Ikke korrekt lærer/password - intet er gemt eller sendt";

}  // namespace frame
