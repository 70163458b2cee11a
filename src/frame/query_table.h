// Query table producer: the pages that are one HTML table of the rows of one query
// (student search, book search, teacher loans, orders, next-year orders, ...). The
// producer binds the request's form fields to the query's parameters, opens it, lets
// the page's hooks veto the table or rewrite cells, and writes header lines, the table
// and footer lines with exact bytes.
//
// Also here: the fixed set-up of the program's ten producers (query name, row limit,
// width, alignment, columns, caption, footer) so that every page builds its producer
// from one table, and the menu lines that request set-up adds to seven of them.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/db.h"
#include "frame/module.h"

namespace frame {

enum class HAlignKind { None, Left, Right, Center };
enum class VAlignKind { None, Top, Middle, Bottom, Baseline };
enum class CaptionAlignKind { None, Top, Bottom };

// " Align=\"left\"" ... ; empty for None.
std::string alignText(HAlignKind a);
// " VAlign=\"top\"" ... ; empty for None.
std::string valignText(VAlignKind v);

struct TableAttributes {
  int width = 100;  // percent; not written when 0 or less
  HAlignKind align = HAlignKind::None;
  int cellSpacing = -1;  // -1: not written
  int cellPadding = -1;
  int border = -1;
  std::string bgColor;
  std::string custom;
};

// Attributes of a row or of a column's cells.
struct CellAttributes {
  HAlignKind align = HAlignKind::None;
  VAlignKind valign = VAlignKind::None;
  std::string bgColor;
  std::string custom;
};

struct QueryColumn {
  std::string fieldName;      // field of the query shown in this column (may name none)
  CellAttributes attributes;  // for the column's data cells
  std::string title;          // header cell text; empty: the field's name, else fieldName
  CellAttributes titleAttributes;
};

class QueryTableProducer;

// Called after the query is opened; clearing `proceed` makes the content empty.
using CreateContentHook = std::function<void(QueryTableProducer& sender, bool& proceed)>;
// Called for every cell (header cells have row 0, data rows count from 1); may change
// every attribute and the cell text. A data cell's text arrives HTML-escaped (the field's
// display text as text); whatever the hook leaves there is written as it stands, so a
// hook can wrap it in markup.
using FormatCellHook = std::function<void(QueryTableProducer& sender, int cellRow, int cellColumn,
                                          std::string& bgColor, HAlignKind& align, VAlignKind& valign,
                                          std::string& customAttrs, std::string& cellData)>;

class QueryTableProducer {
 public:
  data::Query* query = nullptr;
  std::vector<QueryColumn> columns;  // empty: every field of the query in its order
  std::string caption;
  CaptionAlignKind captionAlign = CaptionAlignKind::None;
  std::vector<std::string> header;
  std::vector<std::string> footer;
  int maxRows = 20;
  TableAttributes tableAttributes;
  CellAttributes rowAttributes;
  CreateContentHook onCreateContent;
  FormatCellHook onFormatCell;
  // The columns (from 0) whose data cells the hook sees; empty: every column. The header
  // cells always go through it. The others are written as the column gives them.
  std::vector<int> formatColumns;
  // The rows are read as they are written (data::Query::openForward) instead of all
  // first: for a page whose hooks never ask for the number of rows or move the query.
  bool readForward = false;

  // The whole output: header lines, the table, footer lines (each line followed by
  // CR LF). Parameters are bound from the request's posted fields for POST, from its
  // query string for GET, and not at all for other methods or without a request.
  // Errors of the query or a hook propagate to the caller.
  std::string content(Request* request);

  // Sets query parameters from "name=value" lines: for every line in order, the first
  // parameter of that name (letters compared without case) gets the value as text.
  static void bindParams(data::Query& query, const std::vector<std::string>& lines);

 private:
  void table(std::string& out);
  void cell(std::string& out, const char* tag, int row, int column, const CellAttributes& attrs, std::string& data);
  // A data cell through the hook, without its end: `before` is what precedes it with the
  // column's own opening tag, `lead` the same without that tag.
  void dataCell(std::string& out, int row, int column, const CellAttributes& attrs, const std::string& before,
                std::string_view lead, std::string& data);
  static void openCell(std::string& out, const char* tag, HAlignKind align, VAlignKind valign, const std::string& bg,
                       const std::string& custom);
  std::string rowStart() const;

  std::string cellBgColor_, cellCustom_;  // a data cell's attributes as its hook leaves them
};

// Fixed set-up of one of the program's query table producers.
struct QueryTableSetup {
  const char* name;    // e.g. "QueryTableProducer1"
  const char* query;   // name of its query, e.g. "Query1"
  int maxRows;
  int width;
  HAlignKind align;
  std::vector<std::string> columns;  // empty: every field
  const char* caption;
  std::vector<std::string> header;  // lines before the menu lines
  std::vector<std::string> footer;
  bool carriesMenu;  // request set-up adds the menu lines to its header
};

// The ten producers. nullptr for an unknown name.
const QueryTableSetup* queryTableSetup(std::string_view name);

// Appends to a producer's header what request set-up puts there when the menu is
// shown: the stylesheet head line, the menu block with "<#script>" made relative
// ("."), and the table style block. Nothing when the menu is hidden.
void addMenuHeader(QueryTableProducer& producer, const Settings& settings);

// A producer made from its fixed settings for this request: the query, columns, caption,
// header and footer, row limit, width and alignment, Border 1, CellSpacing 3,
// CellPadding 1, the page colour as background, and the menu header where it has one.
// The page then sets its SQL and hooks. Throws std::logic_error for an unknown name.
QueryTableProducer makeQueryTableProducer(TWebModule1& m, std::string_view name, data::Query& query);

}  // namespace frame
