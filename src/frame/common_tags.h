// Tags that most page templates answer alike (script, pptop, colours, logo, ...) and
// the four option lists (subjects, teachers, teams, the teacher's own teams).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "frame/module.h"

namespace frame {

// The shared tags: script, pptop, farve, startfarve, target, WEBkode, Versionsdato (with
// the handler's own date text), logo, host, menulaerer, hjemkald. nullopt for any other tag.
std::optional<std::string> sharedTag(TWebModule1& m, const Tag& tag, std::string_view versionsdato);

enum class OptionListKind { Fagene, Laererne, Holdene, MineHold };

// "<option></option>" followed by one <option> per row. The start-page variant writes
// "<option>VALUE</option>" and matches mine_hold on laerer="X"; the workflow variant
// compares upper(laerer) and marks the entry equal to the posted Laerer (laererne) or
// Hold (mine_hold) with " selected ". Teacher initials are shown upper-cased. Values are
// HTML-escaped; the posted Laerer enters the SQL only through the quoting helper.
std::string optionList(TWebModule1& m, OptionListKind kind, bool workflowVariant);
std::optional<OptionListKind> optionListKindOf(std::string_view tagName);

}  // namespace frame
