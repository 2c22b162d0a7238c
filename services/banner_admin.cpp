// qxBanner's request handler and administration page.
//
// Every action but CLICK changes or shows the banner table: the handler that serves this page
// serves it to the administrator only. The actions that change the table (ADD, DELETE, REINDEX)
// are taken from a POST only, whose form carries the session's form token; the page's Delete and
// Reindex links, which a browser follows with a GET, get a form that posts the same action
// instead. Values the page shows are HTML-encoded
// (the banner markup itself, made of the administrator's image and link tags, stays as stored).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/path.h"
#include "http/request.h"
#include "http/request_context.h"
#include "http/request_origin.h"
#include "http/response_string_no_buffer.h"
#include "http/url_coding.h"
#include "services/qx_banner.h"

namespace services {

using host::Value;
using host::data::Cursor;

namespace {

// A value of another type counts as empty, so a numeric action or id argument is treated as not
// given and the query string is used.
std::string textOf(const Value& v) { return v.isText() ? v.str() : std::string(); }

// A column the table does not have reads as empty text instead of failing.
std::string storedText(const Cursor& c, std::string_view name) {
  const int i = c.fieldIndex(name);
  return i < 0 ? std::string() : textOf(c.field(i));
}

// A stored number in its plain text form.
std::string storedNumber(const Cursor& c, std::string_view name) {
  // A missing column shows as "0"; a present one is shown through its own text form, whatever its
  // type.
  const int i = c.fieldIndex(name);
  return i < 0 ? std::string("0") : c.field(i).text();
}

// The counterpart for arithmetic and sorting: a missing column or a value that is not a number
// counts as 0.
double storedValue(const Cursor& c, std::string_view name) {
  const int i = c.fieldIndex(name);
  return i < 0 || !c.field(i).isNumber() ? 0 : c.field(i).number();
}

// Pads on the left: "500" in a width of 10 gets seven blanks. Text already that wide is returned
// whole, not cut.
std::string rightAligned(std::string text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The link is encoded once and serves as both address and visible text, so "a&b" appears as
// "a&amp;b" in the markup in both places.
std::string anchor(std::string_view link) {
  const std::string shown = host::htmlEncoded(link);
  return "<A HREF=\"" + shown + "\">" + shown + "</A>";
}

// What a GET of an action that changes the table gets instead: a form that posts it.
std::string confirmationForm(const std::string& action, const std::string& label,
                             const std::string& tokenField) {
  // The arguments are placed as they are; callers encode any part that comes from a request.
  return "<FORM METHOD=\"POST\" ACTION=\"" + action + "\">" + tokenField +
         "<INPUT TYPE=\"Submit\" NAME=\"btnSubmit\" VALUE=\"" + label + "\"></FORM><p>";
}

// The session's form token field of the running handler's response, which the process checks on
// every post before a handler runs; empty without a session (or outside a handler).
std::string formTokenField() {
  host::Runtime* rt = host::Runtime::current();
  qxResponse* response = rt ? http::RequestContext::bound(*rt).response : nullptr;
  return response ? response->formTokenMarkup() : std::string();
}

}  // namespace

// Runs one action and returns the resulting page. Arguments that hold text win over the query
// string, and a request passed in wins over oRequest. Apart from CLICK, all paths end in
// adminPage, where an empty id means the list without an entry form.
std::string qxBanner::HandleHTMLRequest(const Value& request, const Value& action,
                                        const Value& id) {
  host::Ref<host::Object> requestObject = request.isObject() ? request.object() : oRequest;
  auto* r = dynamic_cast<http::qxRequest*>(requestObject.get());
  // The request is also where a logged click's browser and address come from.
  if (r && !oRequest) oRequest = requestObject;
  // Trimmed and upper-cased, so "delete " matches DELETE. The id below is trimmed but keeps its
  // case.
  const std::string act = host::upper(host::trim(
      !textOf(action).empty() ? textOf(action) : (r ? r->QueryString(Value("Action")) : "")));
  std::string bannerId(host::trim(
      !textOf(id).empty() ? textOf(id) : (r ? r->QueryString(Value("ID")) : std::string())));
  // True only with a request present, which is why the ADD branch uses r without a test. An ADD
  // that was not posted matches no branch and, like Edit, just shows the entry form for its id.
  const bool posted = r && http::changesState(*r);
  // Encoded for the URL first and then for the attribute that holds the URL: "A&B" becomes
  // "A%26B". It is taken here because the DELETE branch clears bannerId.
  const std::string encodedId = host::htmlEncoded(http::urlEncode(bannerId));
  std::string notice;

  if (act == "NEW") {
    // Supplies just an id. The entry form comes up blank for it, and the row is stored when that
    // form is posted.
    bannerId = newBannerId();
  } else if (act == "CLICK") {
    // Returns the click's own result; the administration page is not built.
    return ClickBanner(Value(bannerId));
  } else if (act == "ADD" && posted) {
    // The two submit buttons are told apart by the start of their label. "Add new Banner" stores
    // under the id in the URL, any other label under the id in the form's hidden field.
    const bool addButton = host::istartsWith(r->Form("btnSubmit"), "Add");
    const std::string storeAs = addButton ? r->QueryString(Value("ID")) : r->Form("BannerId");
    if (AddBanner(Value(r->Form("Image")), Value(r->Form("Link")), Value(r->Form("Redirect")),
                  Value(r->Form("ImgTags")), Value(r->Form("HREFTags")),
                  Value(host::parseNumber(r->Form("Order")), 0),
                  Value(host::upper(r->Form("Type"))),
                  Value(host::parseNumber(r->Form("MaxHits")), 0), Value(storeAs))) {
      // Clearing the id brings back the plain list. After a failure the id stays, so the entry
      // form returns with the notice above it, filled from the table and not from the posted
      // fields.
      bannerId.clear();
    } else {
      notice = "<p><b>The banner was not saved: " + host::htmlEncoded(cErrorMsg) + "</b><p>";
    }
  } else if (act == "DELETE") {
    if (posted)
      DeleteBanner(Value(bannerId));
    else
      notice = confirmationForm(cBaseUrl + "Action=Delete&ID=" + encodedId,
                                "Delete banner " + host::htmlEncoded(bannerId), formTokenField());
    // Cleared whether the row was deleted or the confirmation is being shown, so no entry form
    // appears for that banner.
    bannerId.clear();
  } else if (act == "REINDEX") {
    if (posted)
      Reindex();
    else
      notice = confirmationForm(cBaseUrl + "Action=Reindex", "Reindex the banner table",
                                formTokenField());
  }
  return adminPage(bannerId, notice);
}

// Reads everything it needs from the table inside one block, then writes the list after the block
// has put the session's selection back. The notice is written as markup, so it must arrive
// encoded.
std::string qxBanner::adminPage(const std::string& id, const std::string& notice) {
  auto page = host::make<qxResponseStringNoBuffer>();
  std::string fileName;
  std::vector<std::string> rows;
  {
    host::Runtime* rt = host::Runtime::current();
    // Remembered because using the banner table may change the selected work area. It is restored
    // at the end of the block, so a return added in between would leave the caller on another
    // selection.
    const int previous = rt ? host::data::dataSession(*rt).selected() : 0;
    // Without a table the page still comes out, with no file name, no entry form and an empty
    // list.
    Cursor* c = banners();
    if (c) fileName = host::lower(host::sys::justFileName(c->path()));
    // The form below reads the row found here, so it has to be written before the listing loop
    // moves the cursor.
    const bool positioned = c && findBanner(*c, id);

    page->HTMLHeader("Banner Administration", Value(), "#FFFFFF", Value("NONE"));
    // The table's file name only: no page shows where the server keeps its files.
    page->Write("<span style=\"Font:normal normal x-small Verdana\"><A HREF=\"" + cBaseUrl +
                "Action=New\">Add New Entry</A> | <A HREF=\"" + cBaseUrl +
                "\">Refresh</A> | <A HREF=\"" + cBaseUrl + "Action=Reindex\">Reindex</A> | " +
                fileName + "</span><p>");
    page->Write(notice);

    if (!id.empty() && c) {
      // Blank values when the id names no banner yet (the cursor is past the end).
      auto value = [&](std::string_view name) {
        // For a new banner the value is as many blanks as the column is wide. The width lookup
        // uses the column's index directly, so the names passed must be columns of the table.
        return host::htmlEncoded(
            positioned ? storedText(*c, name)
                       : std::string(size_t(c->fields()[size_t(c->fieldIndex(name))].width), ' '));
      };
      // Two forms of one id: for "A&B" the visible text is "A&amp;B", while the form's address
      // carries "A%26B".
      const std::string shownId = host::htmlEncoded(id);
      const std::string urlId = host::htmlEncoded(http::urlEncode(id));
      const std::string order = positioned ? storedNumber(*c, "ORDER") : "0";
      const std::string maxHits = positioned ? storedNumber(*c, "MAXHITS") : "0";
      page->WriteLn("<FORM METHOD=\"POST\" ACTION=\"" + cBaseUrl + "Action=Add&ID=" + urlId +
                    "\"><PRE>");
      page->WriteLn("   Image ID: <b>" + shownId + "</b>");
      page->WriteLn("      Image: <INPUT TYPE=\"TEXT\" NAME=\"Image\" SIZE=65 VALUE=\"" +
                    value("IMAGE") + "\" MAXSIZE=\"128\">");
      page->WriteLn("       Link: <INPUT TYPE=\"TEXT\" NAME=\"Link\" SIZE=65 VALUE=\"" +
                    value("LINK") + "\"MAXSIZE=\"128\"> ");
      page->WriteLn("Redirect to: <INPUT TYPE=\"TEXT\" NAME=\"Redirect\" SIZE=65 VALUE=\"" +
                    value("REDIRECT") + "\"MAXSIZE=\"128\"> ");
      page->WriteLn(
          " Image Tags: <INPUT TYPE=\"TEXT\" NAME=\"ImgTags\" SIZE=65 VALUE=\"" + value("IMGTAGS") +
          "\"MAXSIZE=\"128\" onMouseOver=\"self.status='Additional Image HTML tags like HSPACE=5 "
          "ALIGN=LEFT.';  return true\"> ");
      page->WriteLn("  HREF Tags: <INPUT TYPE=\"TEXT\" NAME=\"HREFTags\" SIZE=65 VALUE=\"" +
                    value("HREFTAGS") +
                    "\"MAXSIZE=\"128\" onMouseOver=\"self.status='Additional HREF tags like "
                    "target=qxWindow.';  return true\"> ");
      page->WriteLn("       Type: <INPUT TYPE=\"TEXT\" NAME=\"Type\" SIZE=15 VALUE=\"" +
                    value("TYPE") + "\"MAXSIZE=15>");
      page->Write("      Order: <INPUT TYPE=\"TEXT\" NAME=\"Order\" SIZE=2 VALUE=\"" + order +
                  "\"MAXSIZE=4>  Max Hits: <INPUT TYPE=\"TEXT\" NAME=\"MaxHits\" SIZE=10 VALUE=\"" +
                  rightAligned(maxHits, 10) + "\"MAXSIZE=10>\r\n");
      // Both buttons share one name, and HandleHTMLRequest looks for a label that starts with
      // "Add". Changing the wording changes which id a banner is stored under.
      page->WriteLn(
          "<INPUT TYPE=\"Submit\" NAME=\"btnSubmit\" VALUE=\"Update Banner\"> <INPUT "
          "TYPE=\"Submit\" NAME=\"btnSubmit\" VALUE=\"Add new Banner\"></PRE>");
      page->WriteLn("<INPUT TYPE=\"HIDDEN\" NAME=\"BANNERID\" VALUE=\"" + shownId + "\">");
      // Without a session there is no token and the field is left out.
      if (const std::string token = formTokenField(); !token.empty()) page->WriteLn(token);
      page->WriteLn("</FORM>");
      page->Write("<p>");
    }

    // Every banner, the highest order first.
    struct Listed {
      double order;
      std::string row;
    };
    std::vector<Listed> listed;
    host::Error err;
    // Starts again from the top, since the search above may have left the cursor on a row or past
    // the end.
    if (c) c->goTop(err);
    // A read error ends the loop, and the rows gathered up to then are still shown.
    for (; c && !err.number && !c->eof(); c->skip(1, err)) {
      if (c->isDeleted()) continue;
      const double hits = storedValue(*c, "HITS"), clicks = storedValue(*c, "CLICKS");
      char rate[64];
      // Clicks as a percentage of hits: 5 clicks on 200 hits give 5 / 200 * 100, shown as 2.500. A
      // banner without hits shows 0.000, which avoids a division by zero.
      std::snprintf(rate, sizeof rate, "%.3f", hits > 0 ? clicks / hits * 100 : 0.0);
      // Trailing blanks are removed before encoding; otherwise a column's padding would become
      // part of the id in the Delete and Edit links.
      const std::string bid =
          host::htmlEncoded(http::urlEncode(host::trimRight(storedText(*c, "BANNERID"))));
      std::string row = "<tr></td><td valign=top>" + anchor(host::trim(storedText(*c, "LINK"))) +
                        "<BR>" + anchor(host::trim(storedText(*c, "REDIRECT"))) +
                        "</td><td align=\"center\" valign=top >" + storedNumber(*c, "MAXHITS") +
                        "</td><td align=\"center\" valign=\"top\"> " + storedNumber(*c, "HITS") +
                        "</td><td align=\"center\" valign=top>" + storedNumber(*c, "CLICKS") +
                        "</td><td valign=top align=center> " + rate +
                        "% </td><td valign=top><A HREF=\"" + cBaseUrl + "Action=Delete&ID=" + bid +
                        "\">Delete</a> | <A HREF=\"" + cBaseUrl + "Action=Edit&ID=" + bid +
                        "\">Edit</a></td></TR>\r\n";
      // The picture goes in a second table row, appended to the same string so that sorting cannot
      // part it from its figures.
      row += "<tr><td colspan=6 valign=top align=center> <b>" +
             host::htmlEncoded(host::trim(storedText(*c, "IMAGE"))) + "</b><br> " +
             bannerMarkup(storedText(*c, "IMAGE"), storedText(*c, "LINK"),
                          storedText(*c, "IMGTAGS"), storedText(*c, "HREFTAGS")) +
             "<hr></td></tr>\r\n";
      // The order is kept as a number, so 10 ranks above 9, which a text comparison would reverse.
      listed.push_back({storedValue(*c, "ORDER"), std::move(row)});
    }
    // The stable sort leaves banners of equal order in the sequence in which the cursor delivered
    // them.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.order > b.order; });
    // The finished rows move to the outer vector, because listed ends with this block.
    for (auto& l : listed) rows.push_back(std::move(l.row));
    if (rt) host::data::dataSession(*rt).select(previous);
  }
  page->Write(
      "<table style=\"Font:normal normal x-small Tahoma\" border=1 align=center width=95% "
      ">\r\n\r\n");
  page->Write(
      "<tr style=\"color:white\"><th bgcolor=\"black\">Link & Redirect</th><th "
      "bgcolor=\"black\">Maxhits</th><th bgcolor=\"black\">Hits</th><th "
      "bgcolor=\"black\">Clicks</th><th "
      "bgcolor=\"black\">Clickthrough</th><th bgcolor=\"black\">Action</th></tr>\r\n");
  for (const auto& row : rows) page->Write(row);
  page->Write("</table>");
  page->HTMLFooter(cPageFoot);
  return page->GetOutput();
}

}  // namespace services
