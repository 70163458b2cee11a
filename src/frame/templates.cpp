// The template store and the one expander.
#include "frame/templates.h"

#include <stdexcept>

namespace frame {
namespace generated {
// The generated table of name and source pairs ends at an entry with an empty name. source() and
// hasTemplate() scan it in order up to that entry, so the first entry with a given name wins.
extern const std::pair<std::string_view, std::string_view> kTemplates[];
}

namespace {

// Names for which produceTemplate puts the request's menu block, with the stylesheet head, in
// front of the template's own lines. A template not listed here never gets the menu or the
// stylesheet head.
constexpr std::string_view kMenuTemplates[] = {
    "PageProducer1",        "PageProducer1e",        "PageProducer1LE",     "PageProducer1LH",
    "PageProducer1LU",      "PageProducer1b",        "PageProducer1b_s",    "PageProducerRes",
    "PageProducerBestil",   "PageProducerHjemkald",  "PageProducerElevlaan", "PageProducerUdEnkelt",
    "PageProducerPassword", "PageProducerLaerer",    "PageProducerResultat", "PageProducerSommerBestilling",
    "PageProducerAarsslut", "PageProducerBogHoldElev", "PageProducerBogOversigt", "PageProducerBilleder",
};

// A linear scan of the generated table. An unknown name throws, so templateLines() and
// produceTemplate() throw for it too.
std::string_view source(std::string_view name) {
  for (size_t i = 0; !generated::kTemplates[i].first.empty(); ++i)
    if (generated::kTemplates[i].first == name) return generated::kTemplates[i].second;
  throw std::runtime_error("Ukendt sideskabelon " + std::string(name));
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Splits on blanks and tabs; a name runs up to "=", a blank or a tab. A name without "=" gets an
// empty value, and a quote left open takes the rest of the text. Example: a=1 b="x y" c gives
// (a,"1"), (b,"x y"), (c,"").
void parseParams(std::string_view text, Tag& tag) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= text.size()) break;
    std::string name, value;
    while (i < text.size() && text[i] != '=' && text[i] != ' ' && text[i] != '\t') name += text[i++];
    if (i < text.size() && text[i] == '=') {
      ++i;
      if (i < text.size() && text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') value += text[i++];
        if (i < text.size()) ++i;
      } else {
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') value += text[i++];
      }
    }
    tag.params.emplace_back(std::move(name), std::move(value));
  }
}

}  // namespace

// The first pair with that key wins. An absent key and an empty value both give "".
std::string Tag::param(std::string_view key) const {
  for (auto& [k, v] : params)
    if (k == key) return v;
  return {};
}

bool hasTemplate(std::string_view name) {
  for (size_t i = 0; !generated::kTemplates[i].first.empty(); ++i)
    if (generated::kTemplates[i].first == name) return true;
  return false;
}

// Splits at LF and drops one trailing CR per line. A final LF adds no empty line, because the loop
// stops once start reaches the end. Example: "a\r\nb\n" gives ["a","b"]; an empty source gives no
// lines.
std::vector<std::string> templateLines(std::string_view name) {
  std::string_view src = source(name);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < src.size()) {
    size_t end = src.find('\n', start);
    if (end == std::string_view::npos) end = src.size();
    std::string_view line = src.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Each line costs its length plus 2 for CR LF, so the reserve covers the whole result.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  size_t n = 0;
  for (auto& l : lines) n += l.size() + 2;
  out.reserve(n);
  for (auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

bool templateHasMenu(std::string_view name) {
  for (auto n : kMenuTemplates)
    if (n == name) return true;
  return false;
}

// The scan resumes in the document after each placeholder's ">", never in the handler's output, so
// replacements are not expanded again. A placeholder without a closing ">" swallows the rest of
// the document. With no handler, every placeholder is dropped.
std::string expandTemplate(TWebModule1& m, std::string_view doc, TagHandlerFn handler) {
  std::string out;
  out.reserve(doc.size() + doc.size() / 4);
  size_t i = 0;
  while (i < doc.size()) {
    size_t lt = doc.find("<#", i);
    if (lt == std::string_view::npos) {
      out.append(doc.substr(i));
      break;
    }
    out.append(doc.substr(i, lt - i));
    size_t p = lt + 2;
    Tag tag;
    while (p < doc.size() && isNameChar(doc[p])) tag.name += doc[p++];
    size_t gt = doc.find('>', p);
    if (gt == std::string_view::npos) gt = doc.size();
    std::string_view params = doc.substr(p, gt - p);
    parseParams(params, tag);
    if (handler) out += handler(m, tag);
    // gt equals the document's size only when no ">" was found; that case ends the loop.
    i = gt == doc.size() ? gt : gt + 1;
  }
  return out;
}

// adjust sees only the template's own lines, before the menu is prepended, so its line indexes are
// not shifted by the menu. The menu lines are expanded with the rest, which resolves the
// "<#script>" links in the menu tail.
std::string produceTemplate(TWebModule1& m, std::string_view name, TagHandlerFn handler,
                            const std::function<void(std::vector<std::string>&)>& adjust) {
  std::vector<std::string> own = templateLines(name);
  if (adjust) adjust(own);
  std::vector<std::string> lines;
  if (templateHasMenu(name) && !m.settings.menuLines.empty()) {
    lines = m.settings.menuLines;
    lines.front() = m.settings.stylesheetHead + lines.front();
  }
  lines.insert(lines.end(), own.begin(), own.end());
  return expandTemplate(m, joinLines(lines), handler);
}

}  // namespace frame
