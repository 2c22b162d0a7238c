// qxShowCursor record views: a record or an object as a two-column table, a record as plain
// text lines, the edit form rows of a record, and the saving of a posted form into it.
#include <algorithm>
#include <string>

#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "render/render_text.h"
#include "render/show_cursor.h"

using host::Value;
using host::data::Cursor;

namespace {

// The row loops and collectPosted run to this bound, so an index below it is valid in aFieldList
// whatever nFieldCount holds: with 9 fields, an nFieldCount of 12 gives 9 and one of -1 gives 0.
int columnCount(const qxShowCursor& sc) {
  return std::clamp(sc.nFieldCount, 0, int(sc.aFieldList.size()));
}

// Dates take the format of the current runtime's settings; with no current runtime the value's
// default text is used.
std::string valueText(const Value& v) {
  const host::Runtime* rt = host::Runtime::current();
  return rt ? v.text(rt->settings().date) : v.text();
}

// Tells whether a value would show as nothing: text that trims to nothing and empty dates do.
// Numbers, logicals and null give false, so recordValueCell settles null before asking.
bool isBlank(const Value& v) {
  if (v.isText()) return host::trimRight(v.str()).empty();
  if (v.isDate()) return v.date().empty();
  if (v.isDateTime()) return v.dateTime().empty();
  return false;
}

// The platform's multi-line text for HTML: every line break (CR LF, CR or LF) becomes <br>.
std::string multiLineHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // Steps over the LF of a CR LF pair, which would otherwise give a second break for the same
      // line end.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "<br>";
    } else if (text[i] == '\n') {
      out += "<br>";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The key's plain text form: texts without trailing blanks, anything else its text.
std::string keyText(const Value& v) {
  if (v.isText()) return std::string(host::trimRight(v.str()));
  return valueText(v);
}

}  // namespace

// Runs fieldList over the current record alone and leaves the result selected under cursorName. On
// false, ShowRecord and EditRecord return before they write anything, so a failed query leaves no
// half table.
bool qxShowCursor::queryCurrentRecord(const std::string& fieldList, const std::string& cursorName) {
  auto* s = session();
  Cursor* source = s ? s->current() : nullptr;
  if (!source) return false;
  // The alias is kept because createCursor moves the selection; the failure paths below need it to
  // select the source again.
  const std::string sourceAlias = source->alias();
  // The record is copied into a one-row cursor first: the query engine sees a table's fields
  // but not its record numbers, and the record view shows exactly the current record.
  std::vector<std::pair<int, Value>> record;
  // At end of file there is no record to copy, so the copy stays empty and the query runs over no
  // rows.
  if (!source->eof())
    for (size_t i = 0; i < source->fields().size(); ++i)
      record.emplace_back(int(i), source->field(int(i)));
  host::Error err;
  if (!s->createCursor(show_cursor_names::kRecordSource, source->fields(), err)) {
    raise(err);
    return false;
  }
  // Relies on createCursor leaving the new cursor selected: current() is now the copy and no
  // longer source.
  Cursor* copy = s->current();
  const std::string copyAlias = copy->alias();
  if (!record.empty() && !copy->append(record, err)) {
    raise(err);
    s->close(copyAlias);
    s->select(sourceAlias, err);
    return false;
  }
  host::data::Query q;
  q.sql = "SELECT " + fieldList + " FROM " + host::data::quoteName(copyAlias);
  q.sources = {{copyAlias, copyAlias, ""}};
  q.cursor = cursorName;
  // A negative result is the failure; zero rows count as success, which an empty copy needs.
  const bool ok = s->runQuery(q, err) >= 0;
  if (!ok) raise(err);
  // Closed on success and on failure alike, so the one-row copy never outlives the query that
  // reads it.
  s->close(copyAlias);
  if (!ok) {
    // A separate error object, so a failed reselect does not overwrite the query error that was
    // raised just before.
    host::Error ignored;
    s->select(sourceAlias, ignored);
    return false;
  }
  // The selection moves to the result and stays there after the view is written. A Cursor pointer
  // taken before this call no longer means the current cursor, so callers ask current() again.
  s->select(cursorName, err);
  if (Cursor* result = s->current()) result->goTop(err);
  // Has to follow the select, so that aFieldList describes the query's columns and index i means
  // the same column in the list and in the cursor.
  takeFieldList();
  return true;
}

// Sets the caption of each field in aFieldList and returns whether a database supplied captions.
// The row writers use that result for the label layout, so a caption chosen in fieldCaptions still
// gets the colon when it is true.
bool qxShowCursor::hasDatabaseCaptions() {
  databaseCaptions_.clear();
  Cursor* table = current();
  const auto& source = databaseCaptionSource();
  // A temporary cursor belongs to no database.
  const bool fromDatabase =
      table && !table->isTemporary() && source && source(*table, databaseCaptions_);
  // A caption source that returns false may already have filled part of the vector, so its entries
  // are dropped.
  if (!fromDatabase) databaseCaptions_.clear();
  // Cuts or pads the list to one entry per field; without this, index i could run past its end
  // here and in ShowASCIIRecord.
  databaseCaptions_.resize(aFieldList.size());
  for (size_t i = 0; i < aFieldList.size(); ++i) {
    auto& f = aFieldList[i];
    const std::string& db = databaseCaptions_[i];
    // A field without a database caption falls back to its name: for the captions "member key" and
    // "", PK shows as Member Key and FIRST_NAME as First Name.
    f.caption = fromDatabase ? render::captionOf(db.empty() ? render::properCase(f.name) : db)
                             : render::captionOf(f.name);
    // Comes last so that a chosen caption wins over both other origins, and it is used as written,
    // without captionOf.
    if (auto chosen = fieldCaptions.find(f.name); chosen != fieldCaptions.end())
      f.caption = chosen->second;
  }
  return fromDatabase;
}

// Also opens the CENTER element when lCenterTable is set, so a caller has to write the closing tag
// for it as well as for the table.
std::string qxShowCursor::tableTag() const {
  return std::string(lCenterTable ? "<CENTER>\r\n" : "") + "<TABLE BGCOLOR=\"" + cTableBgColor +
         "\" CELLPADDING=" + cCellPadding + " CELLSPACING=" + cCellSpacing +
         " BORDER=" + cTableBorder + " WIDTH=" + cTableWidth + " " + cExtraTableTags + ">";
}

// The field's type letter picks the format. Null is settled first, since the branches below read
// the value itself.
std::string qxShowCursor::recordValueCell(const ShowCursorField& f, const Value& v) {
  if (v.isNull()) return "<TD>n/a</TD>";
  switch (f.type) {
    case 'C':
    case 'M':
      // Blank text gets a line break as filler. Other text keeps its trailing blanks, so Ann in a
      // field of width 8 is written with five blanks after it.
      if (!v.isText() || isBlank(v)) return "<TD><BR></TD>";
      return "<TD>" + memoHtml(v.str()) + "</TD>";
    case 'N':
    case 'F':
    case 'B':
    case 'Y':
      // The decimals come from the field and not from the value: 12.5 in a field with two decimals
      // shows as 12.50.
      return "<TD>" + render::plainNumber(v.number(), f.decimals) + "</TD>";
    case 'I':
      return "<TD>" + valueText(v) + "</TD>";
    case 'L':
      return v.isLogical() && v.logical() ? "<TD>True</TD>" : "<TD>False</TD>";
    case 'D':
    case 'T':
      if (isBlank(v)) return "<TD><BR></TD>";
      return "<TD>" + valueText(v) + "</TD>";
    // An unlisted type gives no cell at all, so its row holds the label only.
    default:
      return {};
  }
}

// With cTableRecordFieldList set, the view shows the query's result and that cursor stays selected
// afterwards; without it the current cursor is shown as it is.
void qxShowCursor::ShowRecord() {
  if (!cTableRecordFieldList.empty() &&
      !queryCurrentRecord(cTableRecordFieldList, show_cursor_names::kRecord))
    return;
  // Fetched only now, because the query may have changed the selection.
  Cursor* table = current();
  if (!table) return;
  // Must run before the rows are built, since it fills the captions they print.
  const bool fromDatabase = hasDatabaseCaptions();
  write(tableTag());
  for (int i = 0; i < columnCount(*this); ++i) {
    const auto& f = aFieldList[size_t(i)];
    std::string row = fromDatabase
                          ? "<TR><TD  VALIGN=TOP BGCOLOR=" + cHeaderBgColor + "><b><font color=\"" +
                                cHeaderColor + "\">" + f.caption + ":</font></b></TD>"
                          : "<TR><TD VALIGN=TOP BGCOLOR=" + cHeaderBgColor + "><b><font color=\"" +
                                cHeaderColor + "\">" + f.caption + "</font></b></TD>";
    row += recordValueCell(f, table->field(i));
    row += "</TR>\r\n";
    write(row);
  }
  write("</TABLE>\r\n");
  if (lCenterTable) write("</CENTER>\r\n");
}

// The text counterpart of recordValueCell: trailing blanks are cut and blank text gives an empty
// string, not a filler. Memos still pass through memoHtml, so their line breaks become HTML breaks
// and the field stays on one output line.
std::string qxShowCursor::asciiValue(const ShowCursorField& f, const Value& v) {
  if (v.isNull()) return "n/a";
  switch (f.type) {
    case 'C':
      return v.isText() ? std::string(host::trimRight(v.str())) : std::string();
    case 'M':
      return v.isText() ? memoHtml(host::trimRight(v.str())) : std::string();
    case 'N':
    case 'F':
    case 'B':
    case 'Y':
    case 'I':
      return render::plainNumber(v.number(), f.decimals);
    case 'L':
      return v.isLogical() && v.logical() ? "True" : "False";
    case 'D':
    case 'T':
      return valueText(v);
    default:
      return {};
  }
}

// Runs no field list query, so it shows the fields of whichever cursor is selected, including one
// left by an earlier ShowRecord.
void qxShowCursor::ShowASCIIRecord() {
  Cursor* table = current();
  if (!table) return;
  const bool fromDatabase = hasDatabaseCaptions();
  for (int i = 0; i < columnCount(*this); ++i) {
    const auto& f = aFieldList[size_t(i)];
    // Labels are padded on the left, to 25 places with database captions and otherwise to
    // nASCIILeftColumns, where a negative setting counts as 0. At 20, Pk gets 18 blanks before it.
    // Captions from fieldCaptions are not used here.
    std::string line =
        fromDatabase
            ? render::padLeft(render::properCase(databaseCaptions_[size_t(i)]), 25)
            : render::padLeft(render::properCase(f.name), size_t(std::max(nASCIILeftColumns, 0)));
    line += ": " + asciiValue(f, table->field(i)) + "\r\n";
    write(line);
  }
}

// Rows follow the order of propertyNames, and a null reference writes nothing. No cursor is
// involved, so captions play no part and names are only put in proper case: cName shows as Cname.
void qxShowCursor::ShowObject(const host::Ref<host::Object>& object) {
  if (!object) return;
  write(tableTag());
  for (const std::string& name : object->propertyNames()) {
    Value v;
    object->getProperty(name, v);
    std::string shown;
    // Null is tested before the kinds of value. A nested object is shown as a word and not opened,
    // so objects that refer to each other cannot cause endless recursion.
    if (v.isNull())
      shown = "null";
    else if (v.isText())
      shown = v.str().empty() ? "&nbsp;" : multiLineHtml(v.str());
    else if (v.isDate() || v.isDateTime())
      shown = valueText(v);
    else if (v.isLogical())
      shown = v.logical() ? "True" : "False";
    else if (v.isObject())
      shown = "Object";
    else if (v.isUndefined())
      shown = "Undefined";
    else
      shown = valueText(v);
    write("<TR><TD VALIGN=TOP BGCOLOR=" + cHeaderBgColor + "><b><font color=\"" + cHeaderColor +
          "\">" + render::properCase(name) + ":</font></b></TD><td>" + shown + "</td></tr>\r\n");
  }
  if (lCenterTable) write("</CENTER>\r\n");
  write("</TABLE>\r\n");
}

// The name attribute is the field name that collectPosted looks up in the posted form, so a change
// to it here would make the saving miss the field.
std::string qxShowCursor::inputCell(const ShowCursorField& f, const Value& v) {
  // A null value shows as an empty input.
  auto text = [&](const Value& x) { return x.isNull() ? std::string() : valueText(x); };
  // Encoded, a value holding " or < reads back as it is stored and saves unchanged.
  auto stored = [&](const Value& x) {
    // Text bypasses valueText and goes out as held, trailing blanks included.
    std::string t = x.isText() ? x.str() : text(x);
    return lEncodeValues ? host::htmlEncoded(t) : t;
  };
  const std::string open = "<td><input type=\"text\" name=\"" + f.name + "\" size=";
  switch (f.type) {
    case 'C':
      return open + std::to_string(f.width) + " value=\"" + stored(v) + "\"></td>";
    case 'M':
      return "<TD><textArea wrap=virtual cols=55 rows=5 name=\"" + f.name + "\">" + stored(v) +
             "</textarea></TD>";
    case 'N':
    case 'F':
    case 'B':
    case 'Y':
    case 'I':
      // The input is one place wider than the field: width 5 gives size 6.
      return open + std::to_string(f.width + 1) + " value=\"" + text(v) + "\"></td>";
    case 'L':
      // Writes the letters that collectPosted reads back, where a leading capital T means true.
      return open + "1 value=\"" + (v.isNull() ? "" : (v.isLogical() && v.logical() ? "T" : "F")) +
             "\"></td>";
    case 'D':
      return open + "10 value=\"" + text(v) + "\"></td>";
    case 'T':
      // Lower case changes the day half: 01:05:00 PM goes out as 01:05:00 pm.
      return open + "15 value=\"" + host::lower(text(v)) + "\"></td>";
    default:
      return {};
  }
}

void qxShowCursor::EditRecord() {
  Cursor* table = current();
  if (!table) return;
  // The key is read before the field list query replaces the current cursor, so the hidden input
  // can carry it even when the list leaves the key field out.
  Value key;
  bool hasKey = false;
  if (!cKeyField.empty()) {
    host::Error ignored;
    // A key field that cannot be read is no failure here: the error is dropped and the form simply
    // gets no hidden key.
    hasKey = table->field(cKeyField, key, ignored);
  }
  if (!cTableEditFieldList.empty() &&
      !queryCurrentRecord(cTableEditFieldList, show_cursor_names::kEdit))
    return;
  table = current();
  if (!table) return;

  write(tableTag() + "\r\n");
  const bool fromDatabase = hasDatabaseCaptions();
  for (int i = 0; i < columnCount(*this); ++i) {
    const auto& f = aFieldList[size_t(i)];
    std::string row =
        fromDatabase ? "<TR><TD  VALIGN=TOP BGCOLOR=\"" + cHeaderBgColor + "\"><b><font color=\"" +
                           cHeaderColor + "\">" + f.caption + ":</font></b></TD>\r\n"
                     : "<TR><TD VALIGN=TOP BGCOLOR=\"" + cHeaderBgColor + "\"><b><font color=\"" +
                           cHeaderColor + "\">" + f.caption + "</font></b></TD>\r\n";
    // Names are compared without regard to case, so a cKeyField of pk matches PK. The key then
    // shows as text, and the hidden input below is what posts it.
    if (lKeyReadOnly && !cKeyField.empty() && host::upper(f.name) == host::upper(cKeyField)) {
      const std::string shown = keyText(table->field(i));
      row += "<td class=\"key\">" + (lEncodeValues ? host::htmlEncoded(shown) : shown) + "</td>";
    } else {
      row += inputCell(f, table->field(i));
    }
    row += "</tr>\r\n";
    write(row);
  }
  // A numeric key of 0 is as good as none: the record has no key yet.
  const bool keyEmpty =
      !hasKey || key.isNull() || (key.isNumber() ? key.number() == 0 : key.isEmpty());
  // The hidden input carries cKeyField as it is spelled, while the visible inputs use the cursor's
  // field names: pk here, PK there.
  if (!keyEmpty)
    write("<input type=\"hidden\" name=\"" + cKeyField + "\" value=\"" +
          (lEncodeValues ? host::htmlEncoded(keyText(key)) : keyText(key)) + "\">");
  write("</TABLE>");
  if (lCenterTable) write("</CENTER>\r\n");
  write("\r\n");
}

// Turns posted text into pairs of field index and value. The field list says which names to look
// for, but index, type and decimals come from the table that will be written.
bool qxShowCursor::collectPosted(const http::qxRequest& request, Cursor& table,
                                 std::vector<std::pair<int, Value>>& values) {
  for (int i = 0; i < columnCount(*this); ++i) {
    const auto& f = aFieldList[size_t(i)];
    const int index = table.fieldIndex(f.name);
    // A field absent from the post is skipped and keeps its stored value, whereas one posted empty
    // goes on and clears it.
    if (index < 0 || !request.WasPosted(f.name)) continue;
    const std::string text = request.Form(f.name);
    const auto& def = table.fields()[size_t(index)];
    Value v;
    switch (def.type) {
      case host::Type::Character:
        v = Value(text);
        break;
      case host::Type::Memo:
        v = Value::memo(text);
        break;
      case host::Type::Numeric:
      case host::Type::Float:
      case host::Type::Double:
      case host::Type::Currency:
      case host::Type::Integer:
        v = Value(host::parseNumber(text), def.decimals);
        break;
      case host::Type::Logical:
        // Just the first letter counts, and it must be a capital T: True saves as true, t as
        // false.
        v = Value(!text.empty() && text[0] == 'T');
        break;
      case host::Type::Date:
        // Text that is not a date becomes an empty date and not an error, so posting notadate
        // clears the field.
        v = Value(Value(text).toDate().value_or(host::Date()));
        break;
      case host::Type::DateTime:
        v = Value(Value(text).toDateTime().value_or(host::DateTime()));
        break;
      // Fields of other types are left out of the list, so their stored contents stay as they are.
      default:
        continue;
    }
    values.emplace_back(index, std::move(v));
  }
  return true;
}

// Writes the posted values into a new record or the current one. Failures are returned in err and
// not raised, which leaves raising to the caller.
bool qxShowCursor::storePosted(const http::qxRequest* request, Cursor& table, bool asNewRecord,
                               host::Error& err) {
  if (!request) {
    err = host::makeError(host::kErrServiceMethod, "There is no current request to save from.");
    return false;
  }
  std::vector<std::pair<int, Value>> values;
  collectPosted(*request, table, values);
  // Every value is checked before anything is written, so a refused value changes nothing.
  if (asNewRecord) return table.append(values, err);
  // When the post holds none of the table's fields there is nothing to write, and the save counts
  // as done.
  return values.empty() || table.replace(values, err);
}

bool qxShowCursor::SaveRecord() { return SaveRecord(context()); }

// Writes into the record the current cursor stands on, so that record must be selected beforehand.
// With no cursor it returns false and raises nothing; a failed store is also raised.
bool qxShowCursor::SaveRecord(const http::RequestContext& context) {
  Cursor* table = current();
  if (!table) return false;
  host::Error err;
  if (!storePosted(context.request, *table, false, err)) {
    raise(err);
    return false;
  }
  return true;
}
