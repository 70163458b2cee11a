// Shared tags and option lists.
#include "frame/common_tags.h"

#include "data/quote.h"
#include "frame/html.h"
#include "frame/workflow.h"

namespace frame {

// Answers the tags every page shares, from the request's settings and host; nullopt means the name
// is not a shared tag and the caller must answer it itself. "target", "menulaerer" and "hjemkald"
// come back empty.
std::optional<std::string> sharedTag(TWebModule1& m, const Tag& tag, std::string_view versionsdato) {
  const Settings& s = m.settings;
  const std::string& n = tag.name;
  if (n == "script") return s.scriptName;
  if (n == "pptop")
    return "<body " + s.bodyColorAttr + ">\r<center><table cellpadding=10 line-height= 30 border=1 " +
           s.tableBackgroundAttr + "  >";
  if (n == "farve") return s.farve;
  if (n == "startfarve") return convertColour(s.startfarve);
  if (n == "target" || n == "menulaerer" || n == "hjemkald") return std::string();
  if (n == "WEBkode") return s.webkodeLabel;
  if (n == "Versionsdato") return std::string(versionsdato);
  if (n == "logo") return logoTag(m);
  if (n == "host") return m.request.host();
  return std::nullopt;
}

std::optional<OptionListKind> optionListKindOf(std::string_view n) {
  if (n == "fagene") return OptionListKind::Fagene;
  if (n == "laererne") return OptionListKind::Laererne;
  if (n == "holdene") return OptionListKind::Holdene;
  if (n == "mine_hold") return OptionListKind::MineHold;
  return std::nullopt;
}

// Keeps the first blank of each run and writes every following blank as the two UTF-8 bytes of
// "¤": "A   B" becomes "A ¤¤B", while single blanks stay as they are.
std::string encodeBlankRuns(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool afterBlank = false;
  for (char c : name) {
    if (c == ' ' && afterBlank) {
      out += "\xC2\xA4";  // "¤"
      continue;
    }
    afterBlank = c == ' ';
    out += c;
  }
  return out;
}

// Builds option elements from the one column each query names felt, opening with an empty option.
// Only in workflow mode do the teacher and own-class lists mark the posted Laerer or Hold as
// selected.
std::string optionList(TWebModule1& m, OptionListKind kind, bool workflow, bool markBlankRuns) {
  data::Query q(m.session);
  std::string selected;
  switch (kind) {
    case OptionListKind::Fagene:
      q.setSql("select navn as felt from fag2 order by navn");
      break;
    case OptionListKind::Laererne:
      q.setSql("select laerer as felt from lptabel order by laerer");
      selected = m.contentValue("Laerer");
      break;
    case OptionListKind::Holdene:
      q.setSql("select hold as felt from holdfuld order by hold");
      break;
    case OptionListKind::MineHold: {
      const std::string teacher = m.contentValue("Laerer");
      // The workflow form compares the teacher through data::upperEquals; the other form uses
      // plain equality on the quoted initials.
      q.setSql(workflow ? "select distinct hold as felt from holdlaer where " + data::upperEquals("laerer", teacher) +
                              " order by hold"
                        : "select distinct hold as felt from holdlaer where laerer=\"" + data::quoteSql(teacher) +
                              "\" order by hold");
      selected = m.contentValue("Hold");
      // The posted class may carry "¤" marks, so it is decoded to compare against the unencoded
      // rows.
      if (markBlankRuns) selected = decodeBlankMarks(selected);
      break;
    }
  }
  q.open();
  std::string out = "<option></option>";
  for (; !q.eof(); q.next()) {
    std::string v = q.field("felt").asString();
    if (kind == OptionListKind::Laererne) v = data::upperDanish(v);
    if (workflow) {
      // Selection is decided on the plain value, before encodeBlankRuns changes it, so both sides
      // stay in decoded form.
      bool sel = (kind == OptionListKind::Laererne || kind == OptionListKind::MineHold) && v == selected;
      if (markBlankRuns && kind != OptionListKind::Laererne) v = encodeBlankRuns(v);
      out += std::string("<option") + (sel ? " selected " : "") + ">" + htmlEscape(v) + "</option>";
    } else {
      out += "<option>" + htmlEscape(v) + "</option>";
    }
  }
  return out;
}

}  // namespace frame
