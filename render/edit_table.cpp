// qxShowCursor list-and-edit page: the list with Show, Edit and Delete links, the record view,
// the edit form, and saving and deleting, chosen by the request's Action and ID.
//
// Every change ends in a redirect to the list, so reloading the list never repeats a change.
// Changes come only from posted forms (the process checked their token before the page ran): a
// link or page load that names Save or Delete changes nothing. The page checks nobody's rights:
// the handler that runs it decides who may reach it.
#include <sqlite3.h>

#include <cmath>
#include <string>

#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "http/request_origin.h"
#include "http/url_coding.h"
#include "render/show_cursor.h"

using host::Value;
using host::data::Cursor;

namespace {

constexpr size_t kActionWidth = 254;
// The one form of the list that its rows' Delete buttons post, with the session's form token.
constexpr std::string_view kDeleteFormId = "qxDeleteForm";

std::string keyText(const Value& v) {
  if (v.isText()) return std::string(host::trimRight(v.str()));
  // A whole number without decimals reads the same in every setting.
  // (In range first: converting a number past int64's range, or NaN, is undefined.)
  const double x = v.number();
  if (v.type() == host::Type::Numeric && v.decimals() == 0 && std::abs(x) < 1e15 &&
      x == std::trunc(x))
    return std::to_string(int64_t(x));
  const host::Runtime* rt = host::Runtime::current();
  return rt ? v.text(rt->settings().date) : v.text();
}

}  // namespace

bool qxShowCursor::findRecord(Cursor& table, const std::string& id) {
  const int index = table.fieldIndex(cKeyField);
  if (cKeyField.empty() || index < 0) return false;
  host::Error err;
  if (cKeyType == "N") {
    const double wanted = host::parseNumber(id);
    table.locate(
        [&](Cursor& c) {
          const Value& v = c.field(index);
          return v.isNumber() && v.number() == wanted;
        },
        err);
  } else {
    const std::string wanted(host::trimRight(id));
    table.locate(
        [&](Cursor& c) {
          const Value& v = c.field(index);
          return v.isText() ? host::trimRight(v.str()) == wanted : keyText(v) == wanted;
        },
        err);
  }
  return table.found() && !table.eof();
}

void qxShowCursor::invalidKeyPage(const std::string& header, const Value& httpHeader) {
  if (oHTML) oHTML->StandardPage(header, {}, httpHeader);
}

void qxShowCursor::redirectToList(qxResponse* response) {
  if (!response) response = oHTML.get();
  if (response) response->Redirect(cBaseUrl);
}

bool qxShowCursor::EditTable() { return EditTable(context()); }

bool qxShowCursor::EditTable(const http::RequestContext& context) {
  ContextScope scope(*this, context);
  const http::qxRequest* request = context.request;
  const std::string action = request ? host::upper(request->QueryNamed("Action")) : std::string();
  const std::string id = request ? request->QueryNamed("ID") : std::string();
  auto begins = [&](std::string_view word) { return action.starts_with(word); };
  const std::string tokenField =
      context.response ? context.response->formTokenMarkup() : std::string();
  if ((begins("SAVE") || begins("DELETE")) && request && http::readOnlyMethod(*request)) {
    write("Sorry! Records are changed only by posting the page's form...");
    return true;
  }
  Cursor* table = current();
  if (!table) return true;
  const std::string editFailed = "Couldn't edit record. Invalid Key Field...";

  if (begins("EDIT") || begins("ADD")) {
    // The id goes back into the form's link URL-encoded: as it came, it could close the
    // attribute and add markup to the page. Ordinary ids read the same either way.
    const std::string formId = http::urlEncode(id);
    if (!lAllowAdd) {
      write("Sorry! Adding is not allowed at this time...");
      return true;
    }
    host::Error err;
    if (begins("ADD")) {
      table->goBottom(err);
      if (!table->eof()) table->skip(1, err);
      write("<form action=\"" + cBaseUrl + "&Action=SaveNew&ID=" + formId +
            "\" method=\"POST\">\r\n" + tokenField);
    } else {
      if (!findRecord(*table, id)) {
        invalidKeyPage(editFailed, Value("NONE"));
        return true;
      }
      write("<form action=\"" + cBaseUrl + "&Action=Save&ID=" + formId + "\" method=\"POST\">\r\n" +
            tokenField);
    }
    write("<input type=\"submit\" name=\"btnSubmit\" value=\" Save \" ACCESSKEY=\"S\"><p>");
    EditRecord();
    write("<p><input type=\"submit\" name=\"btnSubmit\" value=\" Save \">");
    write("</form>\r\n");
    return true;
  }

  if (begins("SHOW")) {
    if (!findRecord(*table, id))
      invalidKeyPage(editFailed, Value("NONE"));
    else
      ShowRecord();
    return true;
  }

  if (begins("SAVE")) {
    // Saving is editing or adding, so it is refused whenever the forms are: otherwise a post
    // made by hand would change the table that lAllowAdd closes.
    if (!lAllowAdd) {
      write("Sorry! Adding is not allowed at this time...");
      return true;
    }
    const bool asNew = begins("SAVENEW");
    if (!asNew && !findRecord(*table, id)) {
      invalidKeyPage(editFailed, Value("NONE"));
      return true;
    }
    host::Error err;
    if (!storePosted(request, *table, asNew, err)) {
      // The record stays as it was; the page says why instead of going back to the list.
      if (oHTML)
        oHTML->StandardPage("Couldn't save record. Invalid Value...", err.message, Value("NONE"));
      return true;
    }
    redirectToList(context.response);
    return true;
  }

  if (begins("DELETE")) {
    if (!lAllowDelete) {
      write("Sorry! Deleting is not allowed at this time...");
      return true;
    }
    if (!findRecord(*table, id)) {
      invalidKeyPage("Couldn't delete record. Invalid Key Field...", Value());
      return true;
    }
    host::Error err;
    if (!table->deleteRecord(err)) {
      if (oHTML) oHTML->StandardPage("Couldn't delete record.", err.message, Value());
      return true;
    }
    redirectToList(context.response);
    return true;
  }

  if (lAllowAdd) write("<a href=\"" + cBaseUrl + "Action=Add\">Add a new record</a><p>");
  showList(*table);
  if (lAllowDelete)
    write("<form id=\"" + std::string(kDeleteFormId) + "\" method=\"POST\">" + tokenField +
          "</form>\r\n");
  return true;
}

std::string qxShowCursor::actionLinks(const Value& keyValue) const {
  const std::string key = keyText(keyValue);
  std::string links;
  links.reserve(3 * (cBaseUrl.size() + key.size()) + 110);
  links.append("<a href=\"").append(cBaseUrl).append("Action=SHOW&ID=").append(key);
  links.append("\">Show</a> | <a href=\"")
      .append(cBaseUrl)
      .append("Action=EDIT&Id=")
      .append(key)
      .append("\">Edit</a>");
  if (lAllowDelete)
    links.append(" | <button type=\"submit\" form=\"")
        .append(kDeleteFormId)
        .append("\" formaction=\"")
        .append(cBaseUrl)
        .append("Action=DELETE&Id=")
        .append(key)
        .append("\">Delete</button>");
  if (links.size() > kActionWidth) links.resize(kActionWidth);
  return links;
}

namespace {
// The records SET DELETED lets a query see; -1 when the table cannot be counted.
int64_t visibleRecords(Cursor& table, host::Error& err) {
  sqlite3_stmt* count =
      table.keptStatement("SELECT count(*) FROM " + table.sqlTable() + " WHERE _deleted = 0", err);
  if (!count) return -1;
  const int64_t n = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
  sqlite3_reset(count);
  return n;
}
}  // namespace

void qxShowCursor::showList(Cursor& table) {
  auto* s = session();
  const std::string alias = table.alias();
  const int keyIndex = cKeyField.empty() ? -1 : table.fieldIndex(cKeyField);
  const auto savedFields = aFieldList;
  const int savedCount = nFieldCount;
  host::Error err;

  // The whole table, or the shown page of it, in record order as a table page: its rows are
  // rendered as they are read, with the links made from the key column, instead of being copied
  // into a list cursor (and the page into a page cursor) first. The page and its links are the
  // ones the list cursor would have had.
  const int64_t columns = int64_t(table.fields().size()) + 1;
  if (cTableFieldList.empty() && cTableSortColumn.empty() && keyIndex >= 0 &&
      nPage_ItemsPerPage >= 0 && !table.hasFilter() && table.order().empty()) {
    int64_t visible = table.recordCount();
    if (nPage_ItemsPerPage > 0 && rt_ && rt_->settings().deleted)
      visible = visibleRecords(table, err);
    int64_t first = 1, last = visible;
    if (visible >= 0 && nPage_ItemsPerPage > 0) {
      resolveShowPage(context());
      if (visible > nPage_ItemsPerPage) {
        cPage_OldAlias = show_cursor_names::kList;
        if (!pageRange(visible, first, last)) first = 1, last = visible;
      }
    }
    if (visible >= 0 && fitsTable(last - first + 1, columns)) {
      takeFieldList();
      aFieldList.push_back({"ACTION", 'C', int(kActionWidth), 0, {}});
      nFieldCount = int(aFieldList.size());
      actionColumn_ = nFieldCount - 1;
      actionKeyColumn_ = keyIndex;
      renderTable(table, nFieldCount, first - 1, nPage_ItemsPerPage > 0 ? last - first + 1 : -1);
      actionColumn_ = actionKeyColumn_ = -1;
      aFieldList = savedFields;
      nFieldCount = savedCount;
      if (nPage_ItemsPerPage > 0) s->select(alias, err);
      return;
    }
    err = host::Error{};
  }

  // The list's rows with the record key as a last column, from which the Action links are made.
  host::data::Query q;
  q.sql = "SELECT " + (cTableFieldList.empty() ? std::string("*") : cTableFieldList) + ", " +
          (keyIndex < 0 ? std::string("NULL")
                        : host::data::quoteName(table.fields()[size_t(keyIndex)].name)) +
          " AS \"QXSC_KEY\" FROM " + host::data::quoteName(alias);
  if (!cTableSortColumn.empty()) q.sql += " ORDER BY " + cTableSortColumn;
  q.sources = {{alias, alias, ""}};
  q.cursor = show_cursor_names::kListSource;
  if (s->runQuery(q, err) < 0) {
    raise(err);
    s->select(alias, err);
    return;
  }
  Cursor* rows = s->current();
  const std::string rowsAlias = rows->alias();
  host::data::FieldList fields = rows->fields();
  fields.pop_back();
  const size_t dataColumns = fields.size();
  fields.push_back({"ACTION", host::Type::Character, int(kActionWidth), 0, false});

  // Whole rows in field order, appended in one go: one statement and one transaction.
  std::vector<std::vector<Value>> listRows;
  for (bool ok = rows->goTop(err); ok && !rows->eof(); ok = rows->skip(1, err)) {
    std::vector<Value> values;
    values.reserve(dataColumns + 1);
    for (size_t i = 0; i < dataColumns; ++i) values.push_back(rows->field(int(i)));
    values.emplace_back(actionLinks(rows->field(int(dataColumns))));
    listRows.push_back(std::move(values));
  }
  s->close(rowsAlias);

  if (!s->createCursor(show_cursor_names::kList, fields, err)) {
    raise(err);
    s->select(alias, err);
    return;
  }
  Cursor* list = s->current();
  const std::string listAlias = list->alias();
  if (!listRows.empty() && !list->appendRows(listRows, err)) raise(err);

  const std::string savedFieldList = cTableFieldList;
  cTableFieldList.clear();
  takeFieldList();
  actionColumn_ = int(dataColumns);
  ShowCursor();
  actionColumn_ = -1;
  cTableFieldList = savedFieldList;
  aFieldList = savedFields;
  nFieldCount = savedCount;
  s->close(listAlias);
  s->select(alias, err);
}
