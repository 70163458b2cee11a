// The next-year order lists and the subject heads' review:
//   /sommer_bestil      found titles, each with a multiple choice of the teacher's classes
//   /lav_sommerbestil   stores the chosen pairs (next-year orders, or with ?normalbestil
//                       immediate web orders) and shows a receipt
//   /sommer_oversigt    the teacher's next-year orders with cancel boxes
//   /fortryd_bestil     cancels the ticked orders
//   /search_fagansvar   a subject head's orders with a shortfall or stopped
//   /stop_bestil        stops or accepts the ticked orders and moves the book's shortfall
// The lists are query tables; the others are handlers that build their answer.
#include <string>
#include <vector>

#include "data/db.h"
#include "data/quote.h"
#include "frame/audit.h"
#include "frame/access.h"
#include "frame/html.h"
#include "frame/query_table.h"
#include "frame/registry.h"
#include "frame/workflow.h"
#include "pages/lookup/lookup_common.h"
#include "pages/orders/order_forms.h"
#include "pages/orders/summer_orders.h"
#include "pages/orders/title_search.h"

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

// ------------------------------------------------------------------ shared pieces

// The value of the first field of the request's form (query string for GET).
std::string firstFieldValue(TWebModule1& m) {
  const frame::Fields& f = m.request.method() == "GET" ? m.request.queryFields() : m.request.contentFields();
  return f.count() == 0 ? std::string() : frame::valueOfLine(f.line(0));
}

std::string bookLink(TWebModule1& m, const std::string& book) {
  return "<a HREF=\"" + m.settings.scriptName + "/recordbog?" + book + "\">" + book + "</a>";
}

// The posted form's lines in form order.
const std::vector<std::string>& postedLines(TWebModule1& m) { return m.request.contentFields().lines(); }

// ------------------------------------------------------------------ /sommer_bestil

// Titles by number, or by parts of title, author and subject, with the summed sizes of
// the next-year classes that ordered them. holdmidl is joined to the titles (not listed
// beside them), so the titles are found also while no class has ordered anything. An
// empty field holds for every title (a blank value too): it is tested first, so that no
// title's text is upper-cased and matched for a field the teacher left empty.
// Parameters in order: bognr, Titel, Titel, Forfatter, Forfatter, fag, fag, sort, laererkode.
void setTitleQuery(data::Query& q) {
  q.clearSql();
  for (const char* line : {
           "SELECT ",
           "  b.bognummer as mine_hold,",
           "  b.titel,  ",
           "  b.forfatter,",
           "  b.antal as udlånte,",
           "  b.total,",
           "  b.total as rest,",
           "  sum(h.antal) as bestilte,",
           "  b.bognummer as hvem_har",
           "FROM bog2.DB b left outer join holdmidl m on b.bognummer=m.bognummer left outer join holdfremtid h on "
           "m.holdnavn=h.holdnavn ",
           "WHERE ",
           "  b.bognummer= :bognr",
           "  OR ",
           "  (",
           "  ( :Titel = \"\" or upper(b.titel) like \"%\"+ upper( :Titel) +\"%\" )",
           "  AND ( :Forfatter = \"\" or upper(b.forfatter) like \"%\"+ upper( :Forfatter) +\"%\" )",
           "  AND ( :fag = \"\" or upper(b.fag) like \"%\"+ upper( :fag) +\"%\" )",
           "  )",
           "  and  b.bognummer<> :sort",
           "  and b.titel <> :laererkode  ",
           "group by b.bognummer,b.titel,b.forfatter,b.antal,b.total",
       })
    q.addSql(line);
}

// The teacher whose web password (or hand-over credential) is the posted code: the code
// alone names the teacher; empty when none has it. An empty code names no one.
std::string teacherOfCode(TWebModule1& m, const std::string& code) {
  return frame::teacherOfCode(m, code).value_or(std::string());
}

// The class choices of every title: "Vælg hold", the teacher's classes (next year's in
// summer mode, this year's in normal mode) and "Fortryd". The classes of a teacher list
// are those where the initials stand as one whole entry of the list.
std::string classChoices(TWebModule1& m, const std::string& teacher, bool summerMode) {
  const std::string t = data::upperDanish(teacher);
  data::Query q(m.session);
  if (summerMode)
    q.setSql("select holdnavn as hold from holdfremtid where \"" + data::quoteSql(t) +
             "\"<>\"\"  and ( upper(lærer)= \"" + data::quoteSql(t) + "\" or \",\"+upper(lærer)+\",\" like " +
             data::likePattern("%,", t, ",%") + ")");
  else
    q.setSql("select hold from holdlaer where upper(laerer)= \"" + data::quoteSql(t) + "\"");
  q.open();
  std::string out = "<Option selected value=\"0\">Vælg hold";
  for (; !q.eof(); q.next()) {
    const std::string cls = htmlEscape(q.field("hold").asString());
    out += "<option value=\"" + cls + "\">" + cls;
  }
  return out + "<Option value=\"0\">Fortryd";
}

// The head of the title list: the help chooser and the form that takes the choices on.
void addTitleListHeader(TWebModule1& m, frame::QueryTableProducer& p, const std::string& teacher,
                        const std::string& code, bool summerMode) {
  const std::string& css = m.settings.stylesheetHead;
  p.header.push_back(css.size() >= 7 ? css.substr(0, css.size() - 7) : std::string("<head>"));
  for (const char* line : {
           "<script type=\"text/javascript\">",
           "var messages = new Array(6);",
           "messages[0] = \"\";",
           "messages[1] = \"Klik på bognummeret i sidste kolonne for at se hvilke hold, der har den udleveret. Du kan "
           "vende tilbage ved at klikke på tilbage-knappen i browseren\";",
           "messages[2] = \"Du kan bestille en bog til en klasse, ved i første kolonne at vælge den klasse der skal "
           "have bogen. Når du har valgt hold til alle de titler, du vil bestille, klikker du på knappen nederst.\";",
           "messages[3] = \"Hvis du ønsker at udlevere den samme bog til flere hold, så skal du når du vælger i "
           "oversigten over dine hold, holde Ctrl-tasten nede samtidig med du klikker. Så bliver alle de hold, du "
           "klikker på, valgt.\";",
           "messages[4] = \"Hvis dine fremtidige hold ikke fremgår af oversigten, skyldes det at du ikke har benyttet "
           "det rigtige password i hovedbilledet. Gå tilbage og angiv din kode igen.\";",
           "messages[5] = \"\";",
           "function messageReveal()",
           "{",
           "var i = document.messageForm.messagePick.selectedIndex;",
           "document.messageForm.messageField.value = messages[i];",
           "}",
           "</script>",
           "</head>",
       })
    p.header.push_back(line);
  p.header.push_back("<Center><Table width=\"90%\" border=1 " + m.settings.tableBackgroundAttr +
                     "><tr><td align=\"Center\"><form name=\"messageForm\"><select name=\"messagePick\" "
                     "OnChange=\"messageReveal()\"><option>Se vejledning</option><option>Hvilke hold har "
                     "bogen?</option><option>Bestilling?</option><option>Valg af flere hold</option><option>Jeg kan "
                     "ikke se mine hold?</option></select><br><textarea name=\"messageField\" rows=4 "
                     "cols=30></textarea></form>");
  const std::string button = summerMode ? "Godkend bestillinger eller g&aring; til oversigt" : "Godkend bestillinger";
  const std::string action = summerMode ? "/lav_sommerbestil" : "/lav_sommerbestil?normalbestil";
  p.header.push_back("</td><td align=\"Center\"><form action=\"" + m.settings.scriptName + action +
                     "\" method=\"POST\">" + frame::hiddenInput("laerkode", teacher) +
                     (teacher.empty() ? std::string() : frame::hiddenInput("password", code)) +
                     "<input type=\"Submit\" Value=\"" + button + "\"></td></tr></Table>");
  p.footer.push_back("<Center><input type=\"Submit\" Value=\"" + button + "\"></Center>");
  p.caption = summerMode ? "<h2>&nbsp;<Br><b><Center>Valgte titler til sommerferiebestilling <br></b></h2><H4>(klik "
                           "på bognummer for oversigt over holdudl&aring;n eller bestil til n&aelig;ste &aring;rs "
                           "hold)</Center></h4>"
                         : "<h2>&nbsp;<Br><b><Center>Valgte titler til bestilling<br></b></h2><H4>(klik på bognummer "
                           "for oversigt over udl&aring;n eller bestil ved at vælge hold)</Center></h4>";
}

// /sommer_bestil (and ?normalbestil): the found titles, each with the teacher's classes
// to choose from, inside the form that posts the choices to /lav_sommerbestil.
std::string QueryTableProducerSommerbestil(TWebModule1& m) {
  const bool summerMode = m.settings.summerOrderingOpen;
  std::string teacher;
  std::string code;  // the posted code, carried on to the order form as its credential
  std::string choices;
  m.session.sortTextInDanish();  // by title or author unless the form asks for numbers
  data::Query q(m.session);
  setTitleQuery(q);
  q.beforeOpen = [&](data::Query& query) {
    enum { kBognr, kTitel, kTitel2, kForfatter, kForfatter2, kFag, kFag2, kSort, kKode };
    code = query.paramAt(kKode);
    teacher = teacherOfCode(m, code);
    for (size_t first : {kTitel, kForfatter, kFag}) query.setParamAt(first + 1, query.paramAt(first));
    // The number compares as a number when it is one; other text finds no book.
    if (auto n = orders::parseWholeNumber(query.paramAt(kBognr))) query.setParam("bognr", int64_t(*n));
    else if (query.paramAt(kBognr).empty()) query.setParam("bognr", int64_t(0));
    // With no title, author or subject only the book number can match.
    if (query.paramAt(kTitel).empty() && query.paramAt(kForfatter).empty() && query.paramAt(kFag).empty()) {
      query.setParamAt(kFag, std::string(1, '\x03'));
      query.setParamAt(kFag2, std::string(1, '\x03'));
    }
    choices = classChoices(m, teacher, summerMode);
    const std::string sortText = query.paramAt(kSort);
    const std::optional<long long> sort = sortText.empty() ? std::optional<long long>(0)
                                                           : orders::parseWholeNumber(sortText);
    if (!sort) return;  // not a number: no ordering
    query.setParam("sort", int64_t(*sort));
    const std::string line = lookup::bookSortLine(*sort);
    if (!line.empty()) query.addSql(line);
  };
  frame::QueryTableProducer p = frame::makeQueryTableProducer(m, "QueryTableProducerSommerbestil", q);
  p.readForward = true;
  p.onCreateContent = [&](frame::QueryTableProducer& sender, bool&) {
    sender.tableAttributes.bgColor = m.settings.farve;
    addTitleListHeader(m, sender, teacher, code, summerMode);
  };
  p.onFormatCell = [&](frame::QueryTableProducer& sender, int row, int column, std::string&, frame::HAlignKind&,
                       frame::VAlignKind&, std::string&, std::string& data) {
    if (row == 0) return;
    const data::Query& r = *sender.query;
    switch (column) {
      case 0: data = "<select multiple size=\"2\" name=\"" + data + "\">" + choices + "</select>"; break;
      case 5: data = std::to_string(r.field("total").asInteger() - r.field("udlånte").asInteger()); break;
      case 7: data = bookLink(m, data) + "\r"; break;
      default: break;
    }
  };
  return p.content(&m.request);
}

// ------------------------------------------------------------------ /lav_sommerbestil

const char* const kNotYourClass = "Holdet er ikke et af lærerens hold - intet er gemt";
const char* const kReceiptTable = "<br><Table Width=\"90%\" CellPadding=1 Border=1 color=\"";
const char* const kReceiptHeader = "<tr><th>Lærer</th><th>Hold</th><th>Antal</th><th>Bognr</th><th>Titel</th>";

// One chosen pair: the book number of the field's name and the class of its value.
struct ChosenOrder {
  long long book;
  std::string cls;
};

// Every field after the first that names a class (value neither "0" nor empty) is one
// order; its name must be a book number.
std::vector<ChosenOrder> chosenOrders(TWebModule1& m) {
  std::vector<ChosenOrder> out;
  const std::vector<std::string>& lines = postedLines(m);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t eq = line.find('=');
    const std::string cls = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (cls == "0" || cls.empty()) continue;
    out.push_back({orders::bookNumberOrThrow(line.substr(0, eq)), cls});
  }
  return out;
}

struct BookFacts {
  std::string title;
  std::string abbreviation;
};

BookFacts bookFacts(TWebModule1& m, long long book) {
  BookFacts f;
  data::Table books(m.session, "Bog2.DB");
  books.open();
  if (!books.locate("bognummer", {std::to_string(book)})) return f;
  f.title = books.field("titel").asString();
  const std::string subject = books.field("fag").asString();
  data::Table subjects(m.session, "fag2.DB");
  subjects.open();
  if (!subject.empty() && subjects.locate("navn", {subject})) f.abbreviation = subjects.field("forkortelse").asString();
  return f;
}

std::string receiptRow(const std::string& teacher, const std::string& cls, const std::string& size, long long book,
                       const std::string& title) {
  return "</td></tr><tr><td>" + htmlEscape(teacher) + "</td><td>" + htmlEscape(cls) + "</td><td>" + size +
         "</td><td>" + std::to_string(book) + "</td><td>" + htmlEscape(title);
}

// Summer mode: each pair becomes (or renews) a next-year order. A new order gets the
// next order number, so the teacher can delete it on the summer order page too.
std::string storeNextYearOrders(TWebModule1& m, const std::string& teacher, const std::vector<ChosenOrder>& chosen) {
  std::string out = m.settings.stylesheetHead + "<form action=\"" + m.settings.scriptName +
                    "/sommer_oversigt\" method=\"POST\"><input type=\"hidden\" name=\"laerer\" Value=\"" +
                    htmlEscape(teacher) + "\">" + frame::hiddenInput("password", m.actor.credential) + kReceiptTable + m.settings.farve +
                    "\"><caption><H4><center>F&oslash;lgende bestillinger for n&aelig;ste periode er overf&oslash;r "
                    "til bogdepotet</center></h4></caption>" +
                    kReceiptHeader;
  data::Transaction tx(m.session);
  data::Table classes(m.session, "Holdfremtid.DB");
  classes.open();
  data::Table orders(m.session, "holdmidl.DB");
  orders.open();
  for (const ChosenOrder& c : chosen) {
    const BookFacts book = bookFacts(m, c.book);
    std::string classFag;
    std::string size = "0";
    if (classes.locate("holdnavn;lærer", {c.cls, teacher}) || classes.locate("holdnavn", {c.cls})) {
      classFag = classes.field("fag").asString();
      size = std::to_string(classes.field("antal").asInteger());
    }
    const bool found = orders.locate("holdnavn;bognummer", {c.cls, std::to_string(c.book)});
    const bool numbered = found && !orders.field("resnr").isNull();
    long long resnr = 0;
    if (!numbered) {
      data::Query last(m.session);
      last.setSql("select max(resnr) as sidste from holdmidl");
      last.open();
      resnr = last.field("sidste").asInteger() + 1;
    }
    if (found)
      orders.edit();
    else
      orders.append();
    orders.setField("holdnavn", c.cls);
    orders.setField("fag", classFag.empty() ? book.abbreviation : classFag);
    orders.setFieldValue("bognummer", data::Value::integer(c.book));
    orders.setField("forceres", book.abbreviation != classFag ? "*" : "");
    if (!numbered) orders.setFieldValue("resnr", data::Value::integer(resnr));
    orders.post();
    out += receiptRow(teacher, c.cls, size, c.book, book.title);
  }
  tx.commit();
  return out;
}

// Normal mode: each pair becomes (or renews) the teacher's immediate web order of the
// class and book; a recall or another teacher's order of the same class and book stays
// as it is beside it. The receipt lets the teacher add a comment and ask for a sub-group
// before confirming.
std::string storeWebOrders(TWebModule1& m, const std::string& teacher, const std::vector<ChosenOrder>& chosen) {
  std::string out = m.settings.stylesheetHead + "<form action=\"" + m.settings.scriptName +
                    "/konfirmer\" method=\"POST\"><input type=\"hidden\" name=\"laerer\" Value=\"" +
                    htmlEscape(teacher) + "\">" + frame::hiddenInput("password", m.actor.credential) + kReceiptTable + m.settings.farve +
                    "\"><caption><H4><center>F&oslash;lgende bestillinger er sendt til "
                    "bogdepotet</center></h4></caption>" +
                    kReceiptHeader + "<th>Kommentar</th><th>Vælg undergruppe</th>";
  data::Transaction tx(m.session);
  data::Table classes(m.session, "Holdfuld.DB");
  classes.open();
  data::Table orders(m.session, "webbestil.db");
  orders.open();
  for (const ChosenOrder& c : chosen) {
    const BookFacts book = bookFacts(m, c.book);
    const long long size = classes.locate("hold", {c.cls}) ? classes.field("antal").asInteger() : 0;
    if (orders::locateWebOrder(orders, teacher, c.cls, std::to_string(c.book), true)) {
      orders.edit();
    } else {
      orders::deleteSubGroup(m.session, teacher, c.cls, std::to_string(c.book));  // a new order: the whole class
      orders.append();
    }
    orders.setField("holdnavn", c.cls);
    orders.setFieldValue("bognummer", data::Value::integer(c.book));
    orders.setField("udlever", "True");
    orders.setField("laerer", teacher);
    orders.setField("titel", book.title);
    orders.setFieldValue("antal", data::Value::integer(size));
    orders.post();
    const std::string comment = orders.field("kommentar").asString();
    out += receiptRow(teacher, c.cls, std::to_string(size), c.book, book.title) + "</td><td>" +
           "<input type=\"hidden\" name=\"hold\" Value=\"" + htmlEscape(c.cls) +
           "\"><input type=\"hidden\" name=\"bog\" Value=\"" + std::to_string(c.book) +
           "\"><input type=\"hidden\" name=\"niv\" Value=\"0\"><input type=\"text\" name=\"kommentar\" Value=\"" +
           htmlEscape(comment) + "\"></td><td><input type=\"checkbox\" name=\"undergruppe\">";
  }
  tx.commit();
  return out;
}

// /lav_sommerbestil (and ?normalbestil): stores the posted class choices of the teacher
// whose credential the frame has checked (the first posted field names the teacher). A
// class that is not one the teacher may order for (next year's classes in summer mode,
// this year's otherwise) refuses every choice; a book number that is no number ends the
// request with the error page. Either way none of the choices is stored.
void WebModule1Action_OK_sommerbestilAction(TWebModule1& m, bool&) {
  const std::string& teacher = m.actor.teacher;
  const std::vector<ChosenOrder> chosen = chosenOrders(m);
  const bool summerMode = m.settings.summerOrderingOpen;
  for (const ChosenOrder& c : chosen) {
    if (summerMode ? frame::mayActOnNextYearClass(m, teacher, c.cls) : frame::mayActOnClass(m, teacher, c.cls)) continue;
    m.response.content = frame::refuse(m, kNotYourClass);
    return;
  }
  std::string out = summerMode ? storeNextYearOrders(m, teacher, chosen) : storeWebOrders(m, teacher, chosen);
  m.response.content = out + "</td></tr></table><input type=\"Submit\" Value=\"Vis oversigt\">";
}

// ------------------------------------------------------------------ /sommer_oversigt

// The cell of the cancel (or stop) column: a box named "<bognummer>,<class>" (the cell's
// escaped text) and its label, or "Annulering ikke mulig" once the hand-out list is printed.
std::string boxCell(const std::string& name, const std::string& status, const std::string& label) {
  if (status == "UD") return "Annulering ikke mulig";
  return "<Input type=checkbox name=\"" + name + "\">" + label;
}

// Cells shared by the overview and the subject-head list.
void formatOrderCell(TWebModule1& m, const data::Query& r, int column, std::string& data, bool subjectHead) {
  switch (column) {
    case 2: data = bookLink(m, data); break;
    case 5: data = orders::summerStatusCaption(data); break;
    case 6: {
      const std::string status = r.field("status").asString();
      const std::string label =
          !subjectHead ? "Annuler bestilling" : status == "SF" ? "Accepter" : "Stop bestilling";
      data = boxCell(data, status, label);
      break;
    }
    default: break;
  }
}

// The look of the two next-year order overviews: the depot's colour, the posted
// initials closing the caption, the header lines (the form start) above the table, the
// submit button below it, and the order cells (with the subject head's stop boxes).
void setOrderOverviewLook(TWebModule1& m, frame::QueryTableProducer& p, std::vector<std::string> header,
                          const std::string& button, bool subjectHead) {
  p.onCreateContent = [&m, header = std::move(header), button](frame::QueryTableProducer& sender, bool&) {
    sender.tableAttributes.bgColor = m.settings.farve;
    sender.caption += htmlEscape(sender.query->paramAt(0)) + "</H2>";
    for (const std::string& line : header) sender.header.push_back(line);
    sender.footer.push_back("<input type=\"Submit\" Value=\"" + button + "\">");
  };
  p.onFormatCell = [&m, subjectHead](frame::QueryTableProducer& sender, int row, int column, std::string&,
                                     frame::HAlignKind&, frame::VAlignKind&, std::string&, std::string& data) {
    if (row > 0) formatOrderCell(m, *sender.query, column, data, subjectHead);
  };
}

// /sommer_oversigt: the teacher's next-year orders, each with a box to cancel it.
std::string QueryTableProducerSommer_oversigt(TWebModule1& m) {
  data::Query q(m.session);
  for (const char* line : {
           "select",
           "   h.holdnavn,f.antal,",
           "  h.bognummer, b.titel,",
           "  h.fag, h.status,",
           "  Cast(h.bognummer as char(6))+','+h.holdnavn as  annuler",
           "from holdmidl h, holdfremtid f, bog2 b",
           "where",
           "   (upper(lærer) = upper(:laerer) or \",\"+upper(lærer)+\",\" like \"%,\"+upper(:laerer)+\",%\") ",
           "and h.holdnavn=f.holdnavn",
           "and h.fag=f.fag",
           "and h.bognummer=b.bognummer",
           "order by h.resnr",  // in the order they were placed
       })
    q.addSql(line);
  // Both tests take the posted initials: a teacher of a class with several teachers
  // sees its orders too.
  q.beforeOpen = [](data::Query& query) { query.setParamAt(1, query.paramAt(0)); };
  frame::QueryTableProducer p = frame::makeQueryTableProducer(m, "QueryTableProducerSommer_oversigt", q);
  setOrderOverviewLook(m, p,
                       {"<form action=\"" + m.settings.scriptName + "/fortryd_bestil\" method=\"POST\">" +
                        frame::hiddenInput("laerer", m.contentValue("laerer")) +
                        frame::hiddenInput("password", m.contentValue("password"))},
                       "Annuler markerede bestillinger", false);
  return p.content(&m.request);
}

// ------------------------------------------------------------------ /fortryd_bestil

// /fortryd_bestil: deletes the next-year order of every ticked box. An order whose
// hand-out list is printed stays: the overview offers no box for it. Only the teacher's
// own orders (of the teacher's next-year classes) are cancelled: a box of another class
// refuses them all.
void WebModule1Action_fortrydbestilAction(TWebModule1& m, bool&) {
  std::vector<orders::OrderBox> boxes;
  for (const std::string& line : postedLines(m)) {
    if (data::equalsIgnoreCase(line.substr(0, line.find('=')), "laerer")) continue;
    boxes.push_back(orders::parseOrderBox(line));
    orders::bookNumberOrThrow(boxes.back().bookText);
    if (!frame::mayActOnNextYearClass(m, m.actor.teacher, boxes.back().className)) {
      m.response.content = frame::refuse(m, kNotYourClass);
      return;
    }
  }
  data::Transaction tx(m.session);
  data::Table orders(m.session, "holdmidl.DB");
  orders.open();
  for (const orders::OrderBox& box : boxes) {
    const long long book = orders::bookNumberOrThrow(box.bookText);
    if (orders.locate("holdnavn;bognummer", {box.className, std::to_string(book)}) &&
        orders.field("status").asString() != "UD")
      orders.deleteRecord();
  }
  orders.close();
  tx.commit();
  m.response.content = "<script language=\"javascript\"> alert(\"Ialt " + std::to_string(boxes.size()) +
                       " bestillinger er annuleret!\")\rhistory.go(-2)  </script>";
}

// ------------------------------------------------------------------ /search_fagansvar

// /search_fagansvar: the orders of the subject head's subjects that lack copies or are
// stopped, each with a box to stop or accept it.
std::string QueryTableProducer_fagansvar(TWebModule1& m) {
  data::Query q(m.session);
  for (const char* line : {
           "select",
           "   h.holdnavn,f.antal,",
           "  h.bognummer, b.titel,",
           "  h.fag, h.status,",
           "  Cast(h.bognummer as char(6))+','+h.holdnavn as  annuler, h.manko",
           "from holdmidl h, holdfremtid f, bog2 b, fag2 g",
           "where",
           "   upper(g.ansvar) = :laerer ",
           "and g.navn=b.fag",
           "and h.holdnavn=f.holdnavn",
           "and h.fag=f.fag",
           "and h.bognummer=b.bognummer",
           "and (h.manko>0 or h.status=\"SF\")",
           "order by h.resnr",  // in the order they were placed
       })
    q.addSql(line);
  frame::QueryTableProducer p = frame::makeQueryTableProducer(m, "QueryTableProducer_fagansvar", q);
  p.caption = "<H2>Oversigt over problematiske titler for fagansvarlig: ";
  setOrderOverviewLook(m, p,
                       {m.settings.stylesheetHead, "<form action=\"" + m.settings.scriptName +
                                                       "/stop_bestil\" method=\"POST\">" +
                                                       frame::hiddenInput("Laerer", firstFieldValue(m)) +
                                                       frame::hiddenInput("password", m.contentValue("password"))},
                       "Stop markerede bestillinger", true);
  return p.content(&m.request);
}

// ------------------------------------------------------------------ /stop_bestil

// /stop_bestil: every ticked order after the first field (the subject head) is stopped
// (new or ready: status "SF", the book's shortfall falls by the class size) or, when
// stopped, accepted again (status empty, the shortfall rises by the class size). Orders
// that cannot be handed out or whose list is printed stay as they are. The book's
// shortfall is kept equal on all its orders; all changes land together. The frame has
// checked the credential of the teacher in the first field.
void WebModule1Action_stopbestilAction(TWebModule1& m, bool&) {
  const std::vector<std::string>& lines = postedLines(m);
  const std::string head = firstFieldValue(m);
  data::Transaction tx(m.session);
  data::Table orders(m.session, "holdmidl.DB");
  orders.open();
  data::Table classes(m.session, "Holdfremtid.DB");
  classes.open();
  for (size_t i = 1; i < lines.size(); ++i) {
    const orders::OrderBox box = orders::parseOrderBox(lines[i]);
    const long long book = orders::bookNumberOrThrow(box.bookText);
    const std::string bookText = std::to_string(book);
    if (!orders.locate("holdnavn;bognummer", {box.className, bookText})) continue;
    const std::string fag = orders.field("fag").asString();
    const long long size = classes.locate("holdnavn;fag", {box.className, fag}) ? classes.field("antal").asInteger() : 0;
    const std::string status = orders.field("status").asString();
    const long long manko = orders.field("manko").asInteger();
    long long newManko;
    if (status == "SF") {
      orders.edit();
      orders.setField("status", "");
      newManko = manko + size;
    } else if (status.empty() || status == "OK") {
      orders.edit();
      orders.setField("status", "SF");
      newManko = manko - size;
    } else {
      continue;
    }
    orders.post();
    data::Query same(m.session);
    same.setSql("update holdmidl set manko=" + std::to_string(newManko) + " where bognummer=" + bookText);
    same.execSql();
  }
  orders.close();
  tx.commit();
  const size_t changed = lines.empty() ? 0 : lines.size() - 1;
  m.response.content = "Ialt " + std::to_string(changed) + " bestillinger er ændret!<form action=\"" +
                       m.settings.scriptName + "/search_fagansvar\" method=\"POST\">" +
                       frame::hiddenInput("Laerer", head) + frame::hiddenInput("password", m.actor.credential) + "<input type=\"Submit\" Value=\"Opdater oversigt\">";
}

const frame::PageRegistration kRegistration(
    {
        {"QueryTableProducerSommerbestil", &QueryTableProducerSommerbestil},
        {"QueryTableProducerSommer_oversigt", &QueryTableProducerSommer_oversigt},
        {"QueryTableProducer_fagansvar", &QueryTableProducer_fagansvar},
    },
    {
        {"WebModule1Action_OK_sommerbestilAction", &WebModule1Action_OK_sommerbestilAction},
        {"WebModule1Action_fortrydbestilAction", &WebModule1Action_fortrydbestilAction},
        {"WebModule1Action_stopbestilAction", &WebModule1Action_stopbestilAction},
    },
    {});

}  // namespace
