// The query table producer and the set-up of the program's ten producers. See query_table.h.
#include "frame/query_table.h"

#include <algorithm>
#include <stdexcept>

#include "frame/html.h"

namespace frame {
namespace {

// An empty colour adds no attribute; any other value becomes ` BgColor="value"` with its leading
// space, so the result can be appended straight after a tag name.
std::string bgColorText(const std::string& c) { return c.empty() ? std::string() : " BgColor=\"" + c + "\""; }
// Free-form attributes are appended as they stand, after one space, or not at all when empty.
std::string customText(const std::string& c) { return c.empty() ? std::string() : " " + c; }

// The name of a "name=value" line (the whole line when it has no "=").
std::string_view lineName(std::string_view line) { return line.substr(0, line.find('=')); }

}  // namespace

// Each non-None alignment gives its attribute text with a leading space; None, and any value
// outside the enumerators (the return after the switch), give nothing.
std::string alignText(HAlignKind a) {
  switch (a) {
    case HAlignKind::None: return {};
    case HAlignKind::Left: return " Align=\"left\"";
    case HAlignKind::Right: return " Align=\"right\"";
    case HAlignKind::Center: return " Align=\"center\"";
  }
  return {};
}

// Same scheme as alignText, for the vertical alignment attribute.
std::string valignText(VAlignKind v) {
  switch (v) {
    case VAlignKind::None: return {};
    case VAlignKind::Top: return " VAlign=\"top\"";
    case VAlignKind::Middle: return " VAlign=\"middle\"";
    case VAlignKind::Bottom: return " VAlign=\"bottom\"";
    case VAlignKind::Baseline: return " VAlign=\"baseline\"";
  }
  return {};
}

// Only lines whose name is a parameter of the query are used. The value is the text after the
// first "=", and a line without "=" sets the parameter to an empty string: "klasse=2b" sets klasse
// to "2b". Lines are applied in order, one setParam each.
void QueryTableProducer::bindParams(data::Query& q, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string_view name = lineName(line);
    if (!q.hasParam(name)) continue;
    size_t eq = line.find('=');
    q.setParam(name, eq == std::string::npos ? std::string() : line.substr(eq + 1));
  }
}

// Returns nothing without a query. Otherwise the query is closed and re-bound from the request's
// body (POST) or address (GET), then opened. The page's hook runs next, and the header lines, the
// table and the footer lines follow in that order.
std::string QueryTableProducer::content(Request* request) {
  if (!query) return {};
  query->close();
  if (request && !query->paramNames().empty()) {
    if (request->method() == "POST") bindParams(*query, request->contentFields().lines());
    else if (request->method() == "GET") bindParams(*query, request->queryFields().lines());
  }
  // The table shows at most maxRows rows: the query reads no more than that.
  if (readForward) query->openForward();
  else query->open(size_t(std::max(maxRows, 0)));
  // The hook may clear proceed to suppress the whole output; the query has already been opened by
  // then.
  bool proceed = true;
  if (onCreateContent) onCreateContent(*this, proceed);
  if (!proceed) return {};
  std::string out;
  // Every header and footer line ends with CR LF, including an empty line, which yields a blank
  // line.
  for (const std::string& line : header) {
    out += line;
    out += "\r\n";
  }
  table(out);
  for (const std::string& line : footer) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// The row's attributes are written in the same order openCell uses: align, valign, BgColor,
// custom.
std::string QueryTableProducer::rowStart() const {
  const CellAttributes& r = rowAttributes;
  return "<TR" + alignText(r.align) + valignText(r.valign) + bgColorText(r.bgColor) + customText(r.custom) + ">";
}

// Writes a complete cell, including its closing tag; table uses it for the header row.
void QueryTableProducer::cell(std::string& out, const char* tag, int row, int column, const CellAttributes& attrs,
                              std::string& data) {
  // A page's hook may change the cell's attributes and text; without one they are the
  // column's, written straight into the answer.
  if (onFormatCell) {
    // The hook works on copies, so the column's own attributes stay as configured for the next
    // row.
    std::string bg = attrs.bgColor, custom = attrs.custom;
    HAlignKind align = attrs.align;
    VAlignKind valign = attrs.valign;
    onFormatCell(*this, row, column, bg, align, valign, custom, data);
    openCell(out, tag, align, valign, bg, custom);
  } else {
    openCell(out, tag, attrs.align, attrs.valign, attrs.bgColor, attrs.custom);
  }
  out += data;
  out += "</";
  out += tag;
  out += '>';
}

// Writes the opening of a hooked data cell and its text but not its end; the next column's prefix
// or rowEnd closes it. When the hook leaves all four attributes alone, the prefix built once in
// table is reused; otherwise `lead` (row start or "</TD>") is written followed by a fresh opening
// tag.
void QueryTableProducer::dataCell(std::string& out, int row, int column, const CellAttributes& attrs,
                                  const std::string& before, std::string_view lead, std::string& data) {
  cellBgColor_ = attrs.bgColor;
  cellCustom_ = attrs.custom;
  HAlignKind align = attrs.align;
  VAlignKind valign = attrs.valign;
  // The hook's colour and custom text land in the members cellBgColor_ and cellCustom_, which are
  // overwritten for every cell.
  onFormatCell(*this, row, column, cellBgColor_, align, valign, cellCustom_, data);
  if (align == attrs.align && valign == attrs.valign && cellBgColor_ == attrs.bgColor && cellCustom_ == attrs.custom) {
    out += before;
  } else {
    out += lead;
    openCell(out, "TD", align, valign, cellBgColor_, cellCustom_);
  }
  out += data;
}

// Writes "<TAG" plus each attribute that is set, then ">"; a None alignment or an empty string
// adds nothing.
void QueryTableProducer::openCell(std::string& out, const char* tag, HAlignKind align, VAlignKind valign,
                                  const std::string& bg, const std::string& custom) {
  out += '<';
  out += tag;
  if (align != HAlignKind::None) out += alignText(align);
  if (valign != VAlignKind::None) out += valignText(valign);
  if (!bg.empty()) {
    out += " BgColor=\"";
    out += bg;
    out += '"';
  }
  if (!custom.empty()) {
    out += ' ';
    out += custom;
  }
  out += '>';
}

// A width of 0 or less omits Width, and a negative spacing, padding or border omits that
// attribute; a positive width is written as a percentage.
void QueryTableProducer::table(std::string& out) {
  const TableAttributes& t = tableAttributes;
  out += "<Table";
  if (t.width > 0) out += " Width=\"" + std::to_string(t.width) + "%\"";
  out += alignText(t.align);
  if (t.cellSpacing >= 0) out += " CellSpacing=" + std::to_string(t.cellSpacing);
  if (t.cellPadding >= 0) out += " CellPadding=" + std::to_string(t.cellPadding);
  if (t.border >= 0) out += " Border=" + std::to_string(t.border);
  out += bgColorText(t.bgColor) + customText(t.custom) + ">";
  // A caption is written only when it is non-empty; its alignment picks one of three fixed opening
  // tags.
  if (!caption.empty()) {
    switch (captionAlign) {
      case CaptionAlignKind::None: out += "<Caption >"; break;
      case CaptionAlignKind::Top: out += "<Caption  Align=\"Top\">"; break;
      case CaptionAlignKind::Bottom: out += "<Caption  Align=\"Bottom\">"; break;
    }
    out += caption + "</Caption>";
  }
  out += "\r\n";

  // The columns shown: the configured ones, or every field of the query.
  std::vector<QueryColumn> cols = columns;
  // With no configured columns, every field of the query becomes a column, titled by its field
  // name.
  if (cols.empty())
    for (size_t i = 0; i < query->fieldCount(); ++i) cols.push_back(QueryColumn{query->fieldName(i), {}, {}, {}});
  // Column names are matched to fields case-insensitively, with the first match winning. An empty
  // name or an unmatched one gives -1, and that column then shows empty data cells.
  std::vector<int> fieldIndex;
  for (const QueryColumn& c : cols) {
    int idx = -1;
    for (size_t i = 0; i < query->fieldCount() && !c.fieldName.empty(); ++i)
      if (data::equalsIgnoreCase(query->fieldName(i), c.fieldName)) {
        idx = int(i);
        break;
      }
    fieldIndex.push_back(idx);
  }

  // The header row passes row 0 to the hook; data rows count from 1.
  const std::string tr = rowStart();
  out += tr;
  std::string data;
  for (size_t c = 0; c < cols.size(); ++c) {
    data = cols[c].title;
    // A column without a title is headed by the query's spelling of the field name, or by the
    // configured name when no field matched.
    if (data.empty()) data = fieldIndex[c] >= 0 ? query->fieldName(size_t(fieldIndex[c])) : cols[c].fieldName;
    cell(out, "TH", 0, int(c), cols[c].titleAttributes, data);
  }
  out += "</TR>\r\n";

  // What comes before each data cell, made once: the row's start (first column) or the
  // end of the cell before, then the column's opening tag. A cell whose attributes the
  // hook leaves as they are (or that has no hook) gets it as it stands.
  std::vector<std::string> before(cols.size());
  // Column 0 with centred alignment, for example, gets `<TR>` followed by `<TD Align="center">`;
  // every later column starts with "</TD>" and its own opening tag.
  for (size_t c = 0; c < cols.size(); ++c) {
    const CellAttributes& a = cols[c].attributes;
    before[c] = c == 0 ? tr : "</TD>";
    openCell(before[c], "TD", a.align, a.valign, a.bgColor, a.custom);
  }
  // With no columns the loop writes no cells, so each row is an empty "<TR ...></TR>" pair;
  // otherwise rowEnd closes the last cell and the row.
  const std::string rowEnd = cols.empty() ? tr + "</TR>\r\n" : "</TD></TR>\r\n";
  // With a hook, every column is hooked unless formatColumns lists some, in which case only the
  // listed column indexes are.
  std::vector<bool> hooked(cols.size(), bool(onFormatCell));
  if (onFormatCell && !formatColumns.empty())
    for (size_t c = 0; c < cols.size(); ++c)
      hooked[c] = std::find(formatColumns.begin(), formatColumns.end(), int(c)) != formatColumns.end();

  // Room for the rows, judged by the first ones: a long list then grows the answer once
  // or twice instead of at every doubling. A list read forward does not know its length:
  // once it has more than a few rows it gets room for as many as it may show (room not
  // written to costs no page of memory).
  const size_t rows =
      readForward ? size_t(std::max(maxRows, 0)) : std::min(query->recordCount(), size_t(std::max(maxRows, 0)));
  // A reusable buffer handed to display() for every field value.
  std::string scratch;
  // Where the data rows begin, so that the size of the first eight rows can be measured.
  size_t start = out.size();
  query->first();
  // At most maxRows rows are written; a maxRows of 0 or less writes the header row only.
  for (int row = 1; row <= maxRows && !query->eof(); ++row, query->next()) {
    // After eight rows the rest is estimated from their average. If those eight took 800 bytes and
    // rows is 2000, this reserves about 100 × 1992 + 1024 bytes more.
    if (row == 9 && rows > 8) out.reserve(out.size() + (out.size() - start) / 8 * (rows - 8) + 1024);
    for (size_t c = 0; c < cols.size(); ++c) {
      // A stored value is shown as text: the hook gets it escaped and adds its own markup.
      if (!hooked[c]) {
        out += before[c];
        // An unmatched column writes only its prefix, leaving the cell empty.
        if (fieldIndex[c] >= 0) htmlEscapeAppend(out, query->field(size_t(fieldIndex[c])).display(scratch));
        continue;
      }
      data.clear();
      if (fieldIndex[c] >= 0) htmlEscapeAppend(data, query->field(size_t(fieldIndex[c])).display(scratch));
      // The lead is what a changed cell writes in place of its prefix: the row start for the first
      // column, the end of the previous cell for the rest.
      dataCell(out, row, int(c), cols[c].attributes, before[c], c == 0 ? std::string_view(tr) : "</TD>", data);
    }
    out += rowEnd;
  }
  out += "</Table>";
}

// ---------------------------------------------------------------- the ten producers

namespace {

// Each entry gives, in order, the producer's name, a query name, maxRows, width in percent,
// alignment, column names (empty: every field), caption, header lines, footer lines, and whether
// the menu header is added.
const std::vector<QueryTableSetup>& specs() {
  using H = HAlignKind;
  static const std::vector<QueryTableSetup> kSpecs = {
      {"QueryTableProducer1", "Query1", 2000, 90, H::Center, {"elevnr", "fornavn", "efternavn", "klasse"},
       "<h2><b>Valgte elever</b></h2>", {}, {}, true},
      {"QueryTableProducer2", "QueryBog", 2000, 90, H::Center,
       {"bognummer", "titel", "forfatter", "udlånte", "total", "rest", "bestil"},
       "<h2><b>Valgte titler (klik på bognummer for oversigt over holdudl&aring;n)</b></h2>", {}, {}, true},
      {"QueryTableProducer3", "QueryBog", 2000, 90, H::None,
       {"bognummer", "titel", "forfatter", "udlånte", "total", "rest", "bestil"},
       "<h2><b>Valgte Titler (klik på bognummer for oversigt over enkelt-udl&aring;n)</b></h2>", {}, {}, true},
      // The teacher-loans header starts with one empty line, before the menu lines.
      {"QueryTableProducer4", "QueryLaerer", 2000, 90, H::None,
       {"lærer", "holdnr", "bognummer", "titel", "fag", "Hjemkaldes"}, "<h2><b>Oversigt over hold-udl&aring;n</b></h2>",
       {""}, {}, true},
      {"QueryTableProducerBestil", "QueryBestil", 20, 90, H::None, {},
       "<h2><b>F&oslash;lgende titler er bestilt via e-mail hos boginspektor</b></h2>", {},
       {"<h3>FEJL : Oplysningerne p&aring; foreg&aring;ende side ikke korrekt udfyldt.<Br>",
        "Enten er kodeord forkert eller l&aelig;reren har ikke det angivne hold</h3>"},
       false},
      {"QueryTableProducer_adresse", "Query_adresse", 200, 100, H::None, {},
       "<h2><b>Oversigt over hold-udl&aring;n</b></h2>", {}, {}, true},
      {"QueryTableProducerSommerbestil", "QuerySommerbestil", 2000, 90, H::Center,
       {"mine_hold", "titel", "forfatter", "udlånte", "total", "rest", "bestilte", "hvem_har"},
       "<h2>&nbsp;<Br><b><Center>Valgte titler <br></b></h2><H4>(klik på bognummer for oversigt over holdudl&aring;n "
       "eller bestil til n&aelig;ste &aring;rs hold)</Center></h4>",
       {}, {}, true},
      {"QueryTableProducerSommer_oversigt", "QuerySommer_oversigt", 200, 90, H::None,
       {"holdnavn", "antal", "bognummer", "titel", "fag", "status", "annuler"},
       "<H2>Oversigt over bestilte bøger for : ", {}, {}, true},
      {"QueryTableProducer_fagansvar", "Query_fagransvar", 20, 90, H::None,
       {"holdnavn", "antal", "bognummer", "titel", "fag", "status", "annuler", "manko"},
       "<H2>Oversigt over bestilte bøger for : ", {}, {}, false},
      {"QueryTableProducerHvemhar", "QueryHvemhar", 20, 90, H::Center, {"elevnr", "navn", "harbog"}, "", {}, {},
       false},
  };
  // Built once on first use, then shared by every lookup.
  return kSpecs;
}

}  // namespace

// Exact, case-sensitive match on the producer's name; nullptr when no entry carries that name.
const QueryTableSetup* queryTableSetup(std::string_view name) {
  for (const QueryTableSetup& s : specs())
    if (name == s.name) return &s;
  return nullptr;
}

// Does nothing unless the menu is shown. Otherwise it appends, after the setup's own header lines,
// the stylesheet head, each menu line with every "<#script>" replaced by ".", and the table style
// block.
void addMenuHeader(QueryTableProducer& p, const Settings& s) {
  if (!s.menuShown) return;
  p.header.push_back(s.stylesheetHead);
  for (std::string line : s.menuLines) {
    for (size_t at = line.find("<#script>"); at != std::string::npos; at = line.find("<#script>", at + 1))
      line.replace(at, 9, ".");
    p.header.push_back(std::move(line));
  }
  p.header.push_back(s.tableStyleBlock);
}

// Throws std::logic_error for a name missing from the table. The producer keeps a pointer to
// `query`, which must outlive it; border 1, spacing 3 and padding 1 are fixed, and the table
// colour comes from settings.farve.
QueryTableProducer makeQueryTableProducer(TWebModule1& m, std::string_view name, data::Query& query) {
  const QueryTableSetup* setup = queryTableSetup(name);
  if (!setup) throw std::logic_error("Ukendt tabelproducent " + std::string(name));
  QueryTableProducer p;
  p.query = &query;
  for (const std::string& c : setup->columns) p.columns.push_back(QueryColumn{c, {}, {}, {}});
  p.caption = setup->caption;
  p.header = setup->header;
  p.footer = setup->footer;
  p.maxRows = setup->maxRows;
  p.tableAttributes.width = setup->width;
  p.tableAttributes.align = setup->align;
  p.tableAttributes.border = 1;
  p.tableAttributes.cellSpacing = 3;
  p.tableAttributes.cellPadding = 1;
  p.tableAttributes.bgColor = m.settings.farve;
  if (setup->carriesMenu) addMenuHeader(p, m.settings);
  return p;
}

}  // namespace frame
