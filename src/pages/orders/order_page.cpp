// The immediate order page: a teacher finds a title and orders it for one of the
// teacher's classes. The order becomes a `webbestil` row (fetched by the depot's desktop
// system) and a `hold2win` row with status "BS"; the page lists the teacher's open
// orders, which can be deleted or narrowed to a sub-group of the class.
//
// The page is the template PageProducerBestil on the workflow frame; its tags run in
// document order and pass the class size, the title choice and the messages along in
// one OrderPageState per request.
#include "pages/orders/order_page.h"

#include <set>
#include <vector>

#include "data/db.h"
#include "data/quote.h"
#include "frame/clock.h"
#include "frame/common_tags.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "pages/orders/order_forms.h"
#include "pages/orders/title_search.h"

namespace orders {

std::string composeOrderComment(std::string_view choice, std::string_view wantedDate, std::string_view today,
                                std::string_view text) {
  std::string comment(text);
  if (!wantedDate.empty() && wantedDate != today) comment = "Udleveres: " + std::string(wantedDate) + "; " + comment;
  if (!choice.empty()) comment = std::string(choice) + "; " + comment;
  return comment;
}

std::string choiceOptions(std::string_view items, std::string_view posted) {
  if (items.empty()) return {};
  std::string out = "<option></option>";
  size_t start = 0;
  for (size_t end = items.find('$'); end != std::string_view::npos; end = items.find('$', start)) {
    std::string_view item = items.substr(start, end - start);
    out += (item == posted ? "<option selected>" : "<option>") + std::string(item) + "</option>";
    start = end + 1;
  }
  return out;
}

void appendCandidateOption(std::string& out, std::string_view number, std::string_view rest, std::string_view total,
                           std::string_view kind, std::string_view title, bool ebook, bool tooFew) {
  out += "<option";
  if (ebook) out += " style=\"color:Blue;\" ";
  if (tooFew) out += " style=\"color:Red;\" ";
  out += ">";
  out.append(number).append(" : (");
  appendNumberPadding(out, rest);
  out.append(rest).append("/");
  appendNumberPadding(out, total);
  out.append(total).append(") ").append(kind);
  out.append("&nbsp &nbsp &nbsp").append(title).append("</option>");
}

std::string candidateOption(std::string_view number, std::string_view rest, std::string_view total,
                            std::string_view kind, std::string_view title, bool ebook, bool tooFew) {
  std::string out;
  appendCandidateOption(out, number, rest, total, kind, title, ebook, tooFew);
  return out;
}

}  // namespace orders

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

const frame::WorkflowPage kBestilPage{
    {
        "Bestillingssystemet benyttes til at bestille bøger, som skal udleveres med det samme",
        "Man skal angive lærer, password og hold samt fremfinde titlen.",
        "",
        "Titlen fremsøges ved at angive lidt af et frit valg af titel, fag og forfatter",
        "F.eks. vil en søgning på: dansk ols rom",
        "finde titler i faget dansk af en forfatter med ols i navnet og med rom i titlen.",
        "",
        "Man kan også søge i et bestemt felt ved at skrive feltnavn=tekst, f.eks. fag=dansk eller forfatter=olsen",
        "",
        "Derefter kan man oprette en ny bestilling.",
    },
    false,
};

const char* const kPasswordMessage =
    "Ikke korrekt lærer/password\rHusk at password skelner mellem store og små bogstaver";

// The site settings of the optional page features, read from webparam on first use.
struct PageFeatures {
  int columns = 0;
  bool datovalg = false;
  std::string valg;
  bool art = false;
  std::string valgtekst;
};

// What the tags of one page pass on to later tags.
struct OrderPageState {
  long long classSize = 0;    // set by `antal`
  orders::TitleChoice title;  // set by `titel`
  std::string overviewMessage;
  std::vector<std::string> subGroupForms;  // the keys of the overview's orders, set by `bestilling`
  bool featuresRead = false;
  PageFeatures features;
};

// The state of the page being produced on this thread.
OrderPageState& page() { return frame::PageStateScope<OrderPageState>::current(); }

const PageFeatures& features(TWebModule1& m) {
  OrderPageState& st = page();
  if (st.featuresRead) return st.features;
  st.featuresRead = true;
  data::Query q(m.session);
  q.setSql("select * from webparam");
  q.open();
  PageFeatures& f = st.features;
  f.columns = int(q.fieldCount());
  if (f.columns < 34) return f;
  auto text = [&](const char* name) { return q.hasField(name) ? q.field(name).asString() : std::string(); };
  auto flag = [&](const char* name) { return q.hasField(name) && q.field(name).asBoolean(); };
  f.datovalg = flag("datovalg");
  f.valg = text("valg");
  f.art = flag("art");
  if (f.columns >= 38) f.valgtekst = text("valgtekst");
  return f;
}

// The posted class with "¤" turned back into blanks.
std::string postedClass(TWebModule1& m) { return frame::decodeBlankMarks(m.contentValue("Hold")); }

// ------------------------------------------------------------------ tags before the lists

// `antal`: the class's size from holdfuld, remembered for the colours and the order.
std::string tagAntal(TWebModule1& m) {
  OrderPageState& st = page();
  st.classSize = 0;
  data::Table classes(m.session, "Holdfuld.DB");
  classes.open();
  if (!classes.locate("hold", {postedClass(m)})) return {};
  st.classSize = classes.field("antal").asInteger();
  return "  (Antal=" + classes.field("antal").asString() + ")";
}

// `titel`: the search text and the chosen book; yields the title box.
std::string tagTitel(TWebModule1& m) {
  OrderPageState& st = page();
  st.title = orders::takeTitleChoice(m, orders::ChoiceRuleKind::SkipHeaderLine);
  return htmlEscape(st.title.titleBox);
}

// `match`: the candidate titles; the tag closes the select's start tag itself.
std::string tagMatch(TWebModule1& m) {
  const std::string& search = m.wf.searchText;
  if (search.empty()) return {};
  const long long classSize = page().classSize;
  data::Query q(m.session);
  orders::setTitleSearch(q, "select bognummer,titel,Total,Total-antal as rest,art,ebog from bog2 where ", search,
                         orders::bookColumnList(m.session));
  q.open();
  if (q.isEmpty()) return "><option>Ingen titler matchede</option>";
  std::string out;
  if (q.recordCount() == 1) {
    out = q.field("rest").asInteger() < classSize ? "style=\"color:Red;\" >" : ">";
  } else {
    out = "><option  style=\"color:Red;\" >Ialt " + std::to_string(q.recordCount()) +
          " titler matchede (rød=ikke nok, blå=e-bog)<option><option>Bognr &nbsp: (Rest/Total) &nbsp   Titel</option>";
  }
  const bool showKinds = features(m).columns >= 34 && features(m).art;
  const size_t numberAt = q.fieldPosition("bognummer"), titleAt = q.fieldPosition("titel"),
               totalAt = q.fieldPosition("Total"), restAt = q.fieldPosition("rest"), artAt = q.fieldPosition("art"),
               ebookAt = q.fieldPosition("ebog");
  out.reserve(out.size() + q.recordCount() * 160);
  std::string number, rest, total, kind, title, scratch;
  for (; !q.eof(); q.next()) {
    kind.clear();
    if (showKinds) {
      const std::string_view art = q.field(artAt).display(scratch);
      if (!art.empty()) {
        kind = "(";
        frame::htmlEscapeAppend(kind, art);
        kind += ") ";
      }
    }
    number.assign(q.field(numberAt).display(scratch));
    const data::Field restField = q.field(restAt);
    rest.assign(restField.display(scratch));
    total.assign(q.field(totalAt).display(scratch));
    title.clear();
    frame::htmlEscapeAppend(title, q.field(titleAt).display(scratch));
    orders::appendCandidateOption(out, number, rest, total, kind, title, q.field(ebookAt).asBoolean(),
                                  restField.asInteger() < classSize);
  }
  return out;
}

std::string tagIdag(TWebModule1& m) {
  std::string wanted = m.contentValue("datobestil");
  std::string today = frame::formatNow("%d-%m-%Y");
  return htmlEscape(wanted != today ? wanted : today);
}

std::string tagDatofelt(TWebModule1& m) {
  const PageFeatures& f = features(m);
  if (f.columns >= 34 && f.datovalg) return "Dato for udlevering :<br><input type=\"text\" ";
  return "<input type=\"hidden\" ";
}

std::string tagValgfelt(TWebModule1& m) {
  const PageFeatures& f = features(m);
  if (f.columns < 34 || f.valg.empty()) return "<input type=\"hidden\" ";
  std::string caption = f.valgtekst.empty() ? std::string("Vælg evt") : f.valgtekst;
  return caption + " :<br><select type=\"text\" ";
}

std::string tagValg(TWebModule1& m) { return orders::choiceOptions(features(m).valg, m.contentValue("valgbestil")); }

// ------------------------------------------------------------------ order actions

// Creates the order of the posted form: one webbestil row with the next order number
// and, unless the class already has an order of the book waiting to be handed out, one
// hold2win row with status "BS", written together or not at all. The teacher's own
// waiting order of the class and book is left alone; a recall, or another teacher's
// order, of the same class and book waits beside the new order. The row carries the
// initials as the depot keeps them, whatever letter case was typed.
void createOrder(TWebModule1& m) {
  OrderPageState& st = page();
  const std::string posted = m.contentValue("Laerer");
  const std::string cls = postedClass(m);
  const std::string comment = orders::composeOrderComment(m.contentValue("valgbestil"), m.contentValue("datobestil"),
                                                          frame::formatNow("%d-%m-%Y"), m.contentValue("Kommentar"));
  if (!orders::acceptCreateForm(m, posted, cls, kPasswordMessage)) return;
  const std::string teacher = orders::depotInitials(m.session, posted);
  const long long book = m.wf.chosenNumber;
  const std::string bookText = std::to_string(book);

  data::Query title(m.session);
  title.setSql("select titel from bog2 where bognummer=:bognummer");
  title.setParam("bognummer", int64_t(book));
  title.open();
  const std::string bookTitle = title.eof() ? std::string() : title.field("titel").asString();

  data::Transaction tx(m.session);
  data::Table orders(m.session, "webbestil.db");
  orders.open();
  if (!orders::locateWebOrder(orders, teacher, cls, bookText, true)) {
    // The next order number follows the highest one; rows of the older order form
    // carry none and must not make two orders share a number.
    data::Query last(m.session);
    last.setSql("select max(resnr) as sidste from webbestil");
    last.open();
    const long long resnr = last.field("sidste").asInteger() + 1;

    orders.append();
    orders.setFieldValue("resnr", data::Value::integer(resnr));
    orders.setField("laerer", teacher);
    orders.setField("holdnavn", cls);
    orders.setFieldValue("bognummer", data::Value::integer(book));
    orders.setField("titel", bookTitle);
    orders.setFieldValue("antal", data::Value::integer(st.classSize));
    orders.setField("udlever", "True");
    orders.setField("kommentar", comment);
    orders.setField("Dato", frame::formatNow("%Y-%m-%d %H:%M:%S"));
    orders.post();
    // A new order goes to the whole class: students left from an earlier order of the
    // class and book are no sub-group of this one.
    orders::deleteSubGroup(m.session, teacher, cls, bookText);

    data::Table loans(m.session, "Hold2win.DB");
    loans.open();
    if (!loans.locate("holdnr;bognummer;status", {cls, bookText, "BS"}))
      loans.appendRecord({data::Value::text(cls), data::Value::integer(book), data::Value::text(""),
                          data::Value::text("BS"), data::Value::text(teacher), data::Value::text(""),
                          data::Value::text(frame::formatNow("%Y-%m-%d")), data::Value::null(),
                          data::Value::integer(0)});
    loans.close();
  }
  orders.close();
  tx.commit();
  m.wf.pageMessage.clear();
}

// Deletes the ticked order of the posted teacher with its sub-group. The class-loan row
// written with the order stays.
void deleteOrder(TWebModule1& m) {
  OrderPageState& st = page();
  const std::optional<std::string> resnr = orders::tickedForDeletion(m, st.overviewMessage, kPasswordMessage);
  if (!resnr) return;
  const bool deleted = orders::deleteOwnWebOrder(m.session, *resnr, m.contentValue("Laerer"));
  st.overviewMessage = deleted ? std::string() : orders::kNothingChosenMessage;
}

// ------------------------------------------------------------------ the overview

const char* const kSubGroupScript =
    "<SCRIPT LANGUAGE=\"JavaScript\">\n"
    "<!-- Begin\n"
    "function changeDisplay(elem,elem_a,elem_b,displayMode)\n"
    "{\n"
    "var ids=[elem,elem_a,elem_b];\n"
    "for (var i=0;i<ids.length;i++) { var e=document.getElementById(ids[i]); if (e) e.style.display=displayMode; }\n"
    "var box=document.getElementById(elem+\"g\"); if (box) box.checked=(displayMode==\"block\");\n"
    "}\n"
    "function changeVisibility(elem,visibilityMode)\n"
    "{\n"
    "var e=document.getElementById(elem); if (e) e.style.visibility=visibilityMode;\n"
    "}\n"
    "function copyAll(hold,n,ant)\n"
    "{\n"
    "var f=document.forms[\"undergruppeform\"+n];\n"
    "for (var j=1;j<=ant;j++) { f.elements[hold+\"_\"+j].checked=f.elements[hold+\"_\"+j+\"_\"+n].checked; }\n"
    "}\n"
    "//  End -->\n"
    "</script>";

// Every order of the overview has a sub-group form of its own, "undergruppeform" + the
// order's key, posting to /Konfirmer_under. The overview's table lies inside the page's
// own form, where no form may begin, so the order's forms are written empty after the
// page's form (tag `undergrupper`) and each field names its form with a form attribute.
std::string subGroupFormName(const std::string& n) { return "undergruppeform" + n; }

// One field of an order's sub-group form.
std::string subGroupField(const std::string& n, const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" form=\"" + subGroupFormName(n) + "\" name=\"" + name + "\" Value=\"" +
         htmlEscape(value) + "\">";
}

// The fields that open an order's sub-group form, ahead of its student boxes: whose
// order it is, and its class and book. A field every order's form needs goes here.
std::string subGroupFormFields(const std::string& n, const std::string& teacher, const std::string& cls,
                               const std::string& book) {
  return subGroupField(n, "laerer", teacher) + subGroupField(n, "hold", cls) + subGroupField(n, "bog", book);
}

// The credential the page was signed in with, carried by every sub-group form.
std::string subGroupCredential(TWebModule1& m, const std::string& n) {
  return subGroupField(n, "password", m.actor.credential);
}

// The sub-group block of one order: the class's students in two columns, each ticked
// when it belongs to the order's sub-group (or when the order has none: the whole class).
// The list shows while the order's "Grp." box is ticked.
std::string subGroupBlock(TWebModule1& m, const std::string& n, const std::string& teacher, const std::string& cls,
                          const std::string& book, const std::string& rowKey) {
  std::string out = kSubGroupScript;
  out += subGroupFormFields(n, teacher, cls, book) + subGroupCredential(m, n);
  const std::string mode = m.contentValue(rowKey + "_0") == "on" ? "block" : "none";

  data::Query students(m.session);
  students.setSql("select elevnr as elevnummer, " + m.settings.studentNameExpr +
                  " as navn from elev2 where " + data::classMember("elev2.klasse", cls));
  students.open();

  data::Query chosen(m.session);
  chosen.setSql("select elevnummer from webbestil_elev where laerer=:laerer and hold=:hold and bognummer=:bognummer");
  chosen.setParam("laerer", teacher);
  chosen.setParam("hold", cls);
  chosen.setParam("bognummer", book);
  chosen.open();
  std::set<long long> group;
  for (; !chosen.eof(); chosen.next()) group.insert(chosen.field("elevnummer").asInteger());

  const std::string form = " form=\"" + subGroupFormName(n) + "\"";
  out += "</td></tr><tr><td colspan=4></td><td colspan=1><div id=\"div" + n + "\" style=\"display: " + mode + "\">\r";
  const size_t half = students.recordCount() / 2;
  size_t r = 0;
  for (; !students.eof(); students.next()) {
    ++r;
    bool ticked = group.empty() || group.count(students.field("elevnummer").asInteger());
    out += "<input type=\"checkbox\"" + form + (ticked ? " checked name=\"" : " name=\"") + htmlEscape(rowKey) + "_" +
           std::to_string(r) + "\">" + htmlEscape(students.field("navn").asString()) + "<br>\r";
    if (r == half) out += "</div></td><td colspan=2><div id=\"div" + n + "a\" style=\"display: " + mode + "\">";
  }
  out += "\n</div>\r</td><td><div id=\"div" + n + "b\" style=\"display: " + mode + "\"><button   type=\"Submit\"" +
         form + " name=\"ok\" Value=\"Godkend undergrupper\">OK</button></div><br></td></tr>" +
         subGroupField(n, "laerer", "Slut");
  return out;
}

// The teacher's open orders with the delete button, one row per order and its sub-group.
// The rows stay inside the page's form, so every order's delete box and "Grp." box is
// posted with it; the sub-group boxes belong to the order's own form.
std::string overview(TWebModule1& m) {
  OrderPageState& st = page();
  const std::string teacher = orders::depotInitials(m.session, m.contentValue("laerer"));
  std::string out =
      "</tr><tr><td align=right><input type=\"Submit\" name=\"Delete\"  onclick=\"return confirmSubmit('Er du sikker "
      "på, at du vil slette den valgte bestilling?')\" Value=\"Slet valgte post\"><B>&nbsp&nbsp" +
      st.overviewMessage +
      "&nbsp&nbsp&nbsp</B><input type=\"Submit\" name=\"retdato\"  Value=\"Opdater oversigt\"><BR><BR>";

  data::Query q(m.session);
  q.setSql("select * from webbestil where Udlever=True and laerer=\"" + data::quoteSql(teacher) + "\"");
  q.open();

  if (!m.wf.pageMessage.empty())
    out += "<br><B>" + m.wf.pageMessage + "</B><br><table style=\"border-collapse: collapse\"  border=1><tr>";
  else
    out += "<br><table cellpadding=5 style=\"border-collapse: collapse\"  border=1><tr>";
  if (!q.isEmpty()) {
    out += "<td></td><td colspan=6><h2>Oversigt over de bestillinger, du har lavet</h2></td></tr><tr><td></td>";
    for (size_t c = 1; c <= 6 && c < q.fieldCount(); ++c) out += "<td>" + htmlEscape(q.fieldName(c)) + "</td>";
    out += "<td>Grp.</td>";
  }
  out += "</tr>";

  const std::string postedResnr = m.contentValue("resnr");
  const frame::WorkflowPage& pageDef = kBestilPage;
  for (size_t row = 1; !q.eof(); q.next(), ++row) {
    const std::string resnr = q.field(size_t(0)).asString();
    // The key of the order's list and form; an order of the older form has no number.
    const std::string n = resnr.empty() ? "_" + std::to_string(row) : resnr;
    const std::string rowTeacher = q.field(size_t(1)).asString();
    const std::string cls = q.field(size_t(2)).asString();
    const std::string book = q.field(size_t(3)).asString();
    const std::string comment = q.hasField("kommentar") ? q.field("kommentar").asString() : std::string();
    std::string rowKey = "ho" + book + cls;
    for (size_t p = rowKey.find(' '); p != std::string::npos; p = rowKey.find(' ', p + 2)) rowKey.replace(p, 1, "§");

    if (resnr == postedResnr)
      out += "<tr><td colspan=1><input type=checkbox checked name=\"resnr\" value=\"" + resnr + "\" ></td>";
    else
      out += "<tr><td><input type=checkbox name=\"resnr\" value=\"" + resnr + "\" ></td>";
    for (size_t c = 1; c <= 6 && c < q.fieldCount(); ++c) {
      out += "<td title=\"" + htmlEscape(comment) + "\">" + htmlEscape(q.field(c).asString());
      if (c == 1 && !comment.empty())
        out += "&nbsp;&nbsp;<img src=\"" + m.makerUrl("/info.gif") +
               "\" width=\"16\" height=\"16\" align=\"top\" alt=\"" + htmlEscape(comment) + "\">";
      out += "</td>";
    }
    // The "Grp." box shows the order's student list while ticked; it is posted with the
    // page, so a reload keeps each list as the teacher left it. The arrows only fold.
    const std::string ids = "'div" + n + "','div" + n + "a','div" + n + "b'";
    const bool shown = m.contentValue(rowKey + "_0") == "on";
    out += "</td><td><input type=\"checkbox\"" + std::string(shown ? " checked" : "") + " id=\"div" + n +
           "g\" name=\"" + htmlEscape(rowKey) + "_0\" onclick=\"changeDisplay(" + ids +
           ",this.checked?'block':'none')\">";
    out += "\n <button type=\"button\" onclick=\"changeDisplay(" + ids +
           ",'block')\">&darr;</button>\n<button type=\"button\" onclick=\"changeDisplay(" + ids +
           ",'none')\">&uarr;</button></tr>\r";
    out += frame::scriptBlock(m, pageDef);
    out += subGroupBlock(m, n, rowTeacher, cls, book, rowKey);
    st.subGroupForms.push_back(n);
  }
  out += "</table><br>";
  return out;
}

// `undergrupper`: the sub-group forms of the overview's orders, after the page's form.
std::string tagUndergrupper(TWebModule1& m) {
  std::string out;
  for (const std::string& n : page().subGroupForms)
    out += "<form name=\"" + subGroupFormName(n) + "\" id=\"" + subGroupFormName(n) + "\" action=\"" +
           m.settings.scriptName + "/Konfirmer_under\" method=\"POST\"></form>";
  return out;
}

// `bestilling`: the message and script block while no title is searched, then the
// posted delete or order, then the teacher's overview.
std::string tagBestilling(TWebModule1& m) {
  std::string out = frame::titleFormHead(m, frame::scriptBlock(m, kBestilPage));
  if (frame::isPosted(m, "Delete")) deleteOrder(m);
  if (frame::isPosted(m, "opret")) createOrder(m);
  if (frame::isPosted(m, "laerer") && m.wf.passwordAccepted) out += overview(m);
  return out;
}

// `grid1`: the script block while a title is searched; reads the chosen book's stock.
std::string tagGrid1(TWebModule1& m) {
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend")) return {};
  data::Query stock(m.session);
  stock.setSql("select total,antal from bog2 where bognummer=:bognummer");
  stock.setParam("bognummer", int64_t(m.wf.chosenNumber));
  stock.open();
  m.wf.stockTotal = stock.field("total").asInteger();
  m.wf.stockOut = stock.field("antal").asInteger();
  return frame::scriptBlock(m, kBestilPage);
}

const char* const kTitelPopup =
    "Title=\"Angiv her lidt af:&#10;&#13;Titel&#10;&#13;Forfatter&#10;&#13;Forlag&#10;&#13;Fag&#10;&#13; adskilt af "
    "mellemrum, og afslut med at taste Enter/Retur\"";
const char* const kKommentarPopup =
    "Title=\"Skriv evt. en kommentar til bogdepotet her&#10;&#13;Kommentaren skrives INDEN man klikker på  Bestil "
    "nu.\"";
const char* const kDatoPopup = "Title=\"Skriv evt. en dato for hvornår bogen skal bruges&#10;&#13;Datoen skrives INDEN "
                               "man klikker på Bestil nu.\"";

std::string PageProducerBestilHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "antal") return tagAntal(m);
  if (n == "titelpopup") return kTitelPopup;
  if (n == "kommentarpopup") return kKommentarPopup;
  if (n == "datopopup") return kDatoPopup;
  if (n == "titel") return tagTitel(m);
  if (n == "match") return tagMatch(m);
  if (n == "idag") return tagIdag(m);
  if (n == "datofelt") return tagDatofelt(m);
  if (n == "valgfelt") return tagValgfelt(m);
  if (n == "valg") return tagValg(m);
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1") return tagGrid1(m);
  if (n == "undergrupper") return tagUndergrupper(m);
  if (n == "fejltekst") return frame::pageMessageAlert(m);
  if (n == "valgt" || n == "godkend" || n == "valgpopup") return {};
  if (auto kind = frame::optionListKindOf(n); kind && *kind != frame::OptionListKind::Laererne)
    return frame::optionList(m, *kind, true, true);
  return frame::workflowTag(m, t, kBestilPage).value_or("");
}

// The page with fresh page state: the tags of one request share it, no other request does.
std::string PageProducerBestil(TWebModule1& m) {
  frame::PageStateScope<OrderPageState> scope;
  return frame::produceTemplate(m, "PageProducerBestil", &PageProducerBestilHTMLTag);
}

const frame::PageRegistration kRegistration({{"PageProducerBestil", &PageProducerBestil}}, {}, {});

}  // namespace
