// Page frames, grids and list views as HTML.
#include "forms/html_lists.h"

#include <vector>

#include "host/core/class_builder.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/lang/lang.h"
#include "host/ui/containers.h"
#include "host/ui/grid.h"
#include "host/ui/list_view.h"

using host::Value;

// --- page frames

std::string qxHTMLPageFrame::GetHTML() {
  // A control that is not a page frame produces no output at all.
  auto* frame = dynamic_cast<host::ui::PageFrame*>(host::ui::controlOf(oReference));
  if (!frame) return {};
  bool js = javaScript();
  std::string hidden = visible() ? "" : ";DISPLAY:none;";
  std::string s;
  // This box lies 2 pixels right of and below the frame and is written first, so the white box
  // written next covers most of it and leaves a dark edge at the right and bottom.
  if (number("SpecialEffect") == 0) {
    s += "<DIV STYLE=\"POSITION:ABSOLUTE;LEFT:" + plainNumber(frame->Left + 2) +
         ";TOP:" + plainNumber(frame->Top + 2) + ";WIDTH:" + plainNumber(frame->Width) +
         ";HEIGHT:" + plainNumber(frame->Height) + ";BORDER:2px solid ;Color:Black" + hidden +
         "\"></DIV>\r\n";
  }
  s += "<DIV STYLE=\"POSITION:ABSOLUTE;" + PositionStyle() +
       ";BORDER:1px solid ;Color: WHITE;BACKGROUND:WHITE" + hidden + "\"></DIV>\r\n";
  int count = frame->pageCount();
  // A frame without pages ends here with its boxes alone. The return also protects the division by
  // count further down.
  if (count == 0) {
    Send(s);
    return {};
  }
  // The JavaScript page keeps the shown tab in a field, so that a post-back keeps it too.
  if (js)
    s += "<INPUT TYPE=\"HIDDEN\" NAME=\"" + cFullObjectName + "_ActivePage\" ID=\"" +
         cFullObjectName + "_ActivePage\" VALUE=\"" + std::to_string(frame->ActivePage) + "\">\r\n";
  // The tab width is cut to whole pixels. With Width 300 and 3 pages it is 100: the tabs start 1,
  // 101 and 201 pixels right of the frame's Left and are 99 wide, which leaves a gap of 1 pixel.
  int w = int((frame->Width + 1) / count);
  std::vector<host::Ref<host::Object>> pages;
  // The pages are collected once because each tab's script has to name all of them. pageInOrder
  // counts from 1, the vector from 0.
  for (int x = 1; x <= count; ++x) pages.push_back(frame->pageInOrder(x));
  const std::string& frameName = cFullObjectName;
  // The tabs are written from last to first. Their places do not depend on this order, since each
  // Left is computed from x.
  for (int x = count; x >= 1; --x) {
    host::Object& page = *pages[size_t(x - 1)];
    // This id names the page's own element, and "btn_" in front of it names the tab. The element
    // that holds the page's controls must carry exactly this ID, or the click script finds nothing
    // to show.
    std::string id = frameName + "_" + text("Name", &page);
    s += "\r\n<DIV NAME=btn_" + id + " ID=btn_" + id;
    // JavaScript needs the handler bound in the tag. VBScript binds a Sub named after the element
    // and the event by itself, so its markup has no onclick.
    if (js) s += " onclick=\"btn_" + id + "_OnClick()\"";
    s += " STYLE=\"POSITION:ABSOLUTE;COLOR:BLACK;Height:24;Width:" + plainNumber(w - 1) + ";" +
         FontStyle(&page) + ";Left:" + plainNumber(frame->Left + (x - 1) * w + 1) +
         ";Top:" + plainNumber(frame->Top + 1) + ";BACKGROUND:" + (x == 1 ? "DarkGray" : "Silver");
    if (js) s += ";CURSOR:pointer";
    // The access-key marker "\<" is removed, so "\<General" shows as "General".
    s += "\"><DIV STYLE=\"POSITION:RELATIVE;TOP:5;\"><CENTER>" +
         host::replaceAll(text("Caption", &page), "\\<", "") + "</CENTER></DIV></DIV>";
    if (js) {
      s += "\r\n\r\n<script type=\"text/javascript\"><!--\r\nfunction btn_" + id +
           "_OnClick() {\r\n";
      // Stores the number of the clicked page in the hidden field written above, so the next post
      // tells the server which tab was open.
      s += "document.getElementById(\"" + frameName + "_ActivePage\").value=\"" +
           std::to_string(x) + "\";\r\n";
    } else {
      s += "\r\n\r\n<script language=\"VBScript\"><!--\r\nSub btn_" + id + "_OnClick()\r\n";
    }
    // Each handler sets the state of all pages, not just of the clicked one, so it does not need
    // to know which tab was open before. The script grows with the square of the page count: 4
    // pages give 4 handlers of 16 style statements each.
    for (const host::Ref<host::Object>& other : pages) {
      std::string idY = frameName + "_" + text("Name", other.get());
      bool clicked = other.get() == &page;
      // Writes one style assignment in the page's language. VBScript reaches the element by its ID
      // as a global name, while JavaScript looks it up and ends the line with a semicolon.
      auto statement = [&](const std::string& element, const char* property, const char* value) {
        if (js) {
          s += "document.getElementById(\"" + element + "\").style." + property + "=\"" + value +
               "\";\r\n";
        } else {
          s += element + ".style." + property + "=\"" + value + "\"\r\n";
        }
      };
      // Visibility and display are set together, so a page hidden by either of them comes back.
      // The empty display value removes the inline setting and restores the element's default.
      statement(idY, "visibility", clicked ? "visible" : "hidden");
      statement(idY, "display", clicked ? "" : "None");
      // Style names are case-sensitive in JavaScript, so it must be backgroundColor there;
      // VBScript ignores case.
      statement("btn_" + idY, js ? "backgroundColor" : "backgroundcolor",
                clicked ? "darkgray" : "silver");
      statement("btn_" + idY, "height", clicked ? "25px" : "24px");
    }
    s += js ? "}\r\n--></script>\r\n\r\n" : "End Sub\r\n--></script>\r\n\r\n";
  }
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLPageFrame, "qxHTMLPageFrame")
void qxHTMLPageFrame::describe(host::ClassBuilder<qxHTMLPageFrame>&) {}

// --- the list support script

std::string listSupportScript(bool listView, bool javaScript) {
  // The name must match the variable that the _Load script fills: the grid's GetHTML sets oList,
  // the list view's sets oxList.
  std::string list = listView ? "oxList" : "oList";
  // The functions share the globals oRow and oItems, which _Load must set before the first
  // AddItem. AddItem starts a new row at column 1 and appends to that row for later columns, so
  // the cells of a row must come in order from 1. AddColumn calls must come before the items,
  // because a cell takes its right alignment from the header above it.
  if (javaScript) {
    // Texts are set through textContent, so data cannot turn into markup in the browser. A click
    // on a header sorts its column as text, upwards, which puts "10" before "9". SortList needs no
    // clearing step, since appending a row that is already in the body moves it. The header's
    // index is read before the cell is appended, so it counts from 0.
    return "<script type=\"text/javascript\">\r\n"
           "var " +
           list +
           " = null, oRow = null, oItems = null, nColumns = 0;\r\n"
           "function AddItem(lcValue, lcKey, lnColumn) {\r\n"
           "  if (lnColumn == 1) {\r\n"
           "    oRow = oItems.insertRow(-1);\r\n"
           "    if (lcKey) oRow.setAttribute(\"data-key\", lcKey);\r\n"
           "  }\r\n"
           "  var cell = oRow.insertCell(-1);\r\n"
           "  cell.textContent = lcValue;\r\n"
           "  var head = " +
           list +
           ".tHead.rows[0].cells[lnColumn - 1];\r\n"
           "  if (head && head.getAttribute(\"data-align\") == \"1\") cell.style.textAlign = "
           "\"right\";\r\n"
           "}\r\n"
           "function AddColumn(lcText, lnWidth, lnAlign) {\r\n"
           "  nColumns = nColumns + 1;\r\n"
           "  var head = document.createElement(\"th\");\r\n"
           "  head.textContent = lcText;\r\n"
           "  if (lnWidth != 0) {\r\n"
           "    head.style.width = lnWidth + \"px\";\r\n"
           "    head.setAttribute(\"data-align\", String(lnAlign));\r\n"
           "  }\r\n"
           "  var table = " +
           list + ", index = " + list +
           ".tHead.rows[0].cells.length;\r\n"
           "  head.onclick = function() { SortList(table, index); };\r\n"
           "  " +
           list +
           ".tHead.rows[0].appendChild(head);\r\n"
           "}\r\n"
           "function SortList(table, index) {\r\n"
           "  var body = table.tBodies[0], rows = Array.prototype.slice.call(body.rows);\r\n"
           "  rows.sort(function(a, b) {\r\n"
           "    var x = a.cells[index] ? a.cells[index].textContent : \"\";\r\n"
           "    var y = b.cells[index] ? b.cells[index].textContent : \"\";\r\n"
           "    return x < y ? -1 : x > y ? 1 : 0;\r\n"
           "  });\r\n"
           "  for (var i = 0; i < rows.length; i++) body.appendChild(rows[i]);\r\n"
           "}\r\n"
           "</script>\r\n";
  }
  // The same two functions for the list object. Column 1 creates the list item and the later
  // columns fill its SubItems, which count from 1 for the second column; hence lnColumn - 1. A
  // width of 0 leaves out width and alignment, and the object then uses its defaults.
  return "<script language=\"VBScript\">\r\n"
         "set " +
         list +
         " = Nothing\r\n"
         "set oRow = Nothing\r\n"
         "set oItems = Nothing\r\n"
         "Dim nColumns\r\n"
         "nColumns = 0\r\n"
         "Function AddItem(lcValue, lcKey, lnColumn)\r\n"
         "  if lnColumn = 1 then\r\n"
         "    set oRow = oItems.Add(, lcKey, lcValue)\r\n"
         "  else\r\n"
         "    oRow.SubItems(lnColumn - 1) = lcValue\r\n"
         "  end if\r\n"
         "End Function\r\n"
         "Function AddColumn(lcText, lnWidth, lnAlign)\r\n"
         "  nColumns = nColumns + 1\r\n"
         "  if lnWidth = 0 then\r\n"
         "    " +
         list +
         ".ColumnHeaders.Add , , lcText\r\n"
         "  else\r\n"
         "    " +
         list +
         ".ColumnHeaders.Add , , lcText, lnWidth, lnAlign\r\n"
         "  end if\r\n"
         "End Function\r\n"
         "</script>\r\n";
}

// --- grids

void qxHTMLGrid::writeListObject() {
  const std::string& n = cFullObjectName;
  // The grid and the list view both use this element. Its id is the control's full name, which the
  // load script looks up as a member of Document.
  std::string s = "<OBJECT id=" + n + " STYLE=\"position:absolute;" + PositionStyle();
  if (!visible()) s += ";DISPLAY:none;";
  s += "\"\r\n";
  s += "    name=" + n + "\r\n";
  s += "    classid=\"clsid:BDD1F04B-858B-11D1-B16A-00C0F0283628\"\r\n";
  // The browser uses this address to fetch the list control when it is not installed on the
  // client.
  s += "    codebase=\"" + cListControlCodeBase + "\"\r\n";
  s += "    align=\"baseline\"\r\n";
  s += "    border=\"0\"\r\n";
  s += "    width=\"" + plainNumber(number("Width")) + "\"\r\n";
  s += "    height=\"" + plainNumber(number("Height")) + "\">\r\n";
  s += "    <PARAM NAME=\"_ExtentX\" VALUE=\"7064\">\r\n";
  s += "    <PARAM NAME=\"_ExtentY\" VALUE=\"7064\">\r\n";
  s += "    <PARAM NAME=\"ForeColor\" VALUE=\"0\">\r\n";
  s += "    <PARAM NAME=\"BackColor\" VALUE=\"16777215\">\r\n";
  s += "\t<PARAM NAME=\"AllowReorder\" VALUE=\"-1\">\r\n";
  s += "</object>";
  oHTML->Write(s);
}

void qxHTMLGrid::writeListTable() {
  const std::string& n = cFullObjectName;
  // The outer DIV takes the position and the scrolling and has the ID with "_Frame". The plain
  // name belongs to the table inside, because the load script looks that one up.
  std::string s = "<DIV ID=\"" + n + "_Frame\" STYLE=\"position:absolute;" + PositionStyle() +
                  ";overflow:auto;BACKGROUND:#FFFFFF;BORDER:1px solid #808080";
  if (!visible()) s += ";DISPLAY:none;";
  // The empty header row and the TBODY must be there from the start: AddColumn appends to
  // tHead.rows[0] and AddItem inserts into tBodies[0].
  s += "\"><TABLE ID=\"" + n +
       "\" CLASS=\"qxList\" CELLSPACING=\"0\" CELLPADDING=\"2\" BORDER=\"1\" STYLE=\"" +
       FontStyle() +
       ";border-collapse:collapse;min-width:100%\"><THEAD><TR></TR></THEAD><TBODY></TBODY></"
       "TABLE></DIV>";
  oHTML->Write(s);
}

namespace {

// A cell's text as the list shows it.
std::string cellText(const Value& v, const host::DateSettings& dates) {
  switch (v.type()) {
    case host::Type::Null:
      // Null gets a visible text, so it can be told from an empty value.
      return "n/a";
    case host::Type::Character:
      return std::string(host::trimRight(v.str()));
    case host::Type::Memo: {
      // A memo shows just its first line: "first\r\nsecond" gives "first", and a memo that starts
      // with a line break gives an empty cell.
      std::string t = v.str();
      size_t end = t.find_first_of("\r\n");
      return end == std::string::npos ? t : t.substr(0, end);
    }
    case host::Type::Logical:
      return v.logical() ? "True" : "False";
    case host::Type::Date:
      return v.text(dates);
    case host::Type::DateTime:
      return host::lower(v.text(dates));
    default:
      return v.isNumber() ? v.text(dates) : std::string();
  }
}

// Turns a field-like caption into words: "CUST_NAME" becomes "Cust Name". A letter is raised at
// the start and after a blank or underscore and lowered elsewhere. Just ASCII letters change case.
std::string properWords(std::string_view text) {
  std::string out(text);
  bool start = true;
  for (char& ch : out) {
    if (ch == '_') ch = ' ';
    if (ch == ' ') {
      start = true;
    } else {
      ch = start ? host::asciiUpper(ch) : host::asciiLower(ch);
      start = false;
    }
  }
  return out;
}

// Used just for header alignment. A null sample is not numeric here, so its column stays
// left-aligned.
bool isNumericType(const Value& v) {
  host::Type t = v.type();
  return t == host::Type::Integer || t == host::Type::Numeric || t == host::Type::Double ||
         t == host::Type::Currency;
}

}  // namespace

std::string qxHTMLGrid::GetHTML() {
  auto* grid = dynamic_cast<host::ui::Grid*>(host::ui::controlOf(oReference));
  host::Runtime* rt = host::Runtime::current();
  // The runtime supplies the data session, the date settings and the expression evaluation. The
  // test comes before the first output, so a failure leaves no half-written list.
  if (!grid || !rt) return {};
  bool js = javaScript();
  const std::string& n = cFullObjectName;
  // The element is written directly to the response, while the script is collected in s and sent
  // at the end. The list is therefore in the page before the script that refers to it.
  if (js) {
    writeListTable();
  } else {
    writeListObject();
  }
  std::string s;
  if (js) {
    s = "<script type=\"text/javascript\">\r\nfunction " + n + "_Load() {\r\n";
    s += "oList = document.getElementById(\"" + n + "\");\r\n";
    s += "oRow = null;\r\n";
    s += "oItems = oList.tBodies[0];\r\n";
  } else {
    s = "<script language=\"VBScript\">\r\nSub " + n + "_Load()\r\n";
    s += "set oList = Document." + n + "\r\n";
    s += "set oRow = nothing\r\n";
    s += "oList.Font.Name = \"" + grid->FontName + "\"\r\n";
    s += "oList.Font.Size = " + plainNumber(grid->FontSize) + "\r\n";
    s += "oList.View = 3\r\n";
    s += "oList.FullRowSelect = True\r\n";
    s += "oList.GridLines = True\r\n";
    s += "set oItems = oList.ListItems\r\n";
  }
  host::data::DataSession& session = host::data::dataSession(*rt);
  // Rendering changes the selected work area, so the current one is noted here and selected again
  // at the end. An early return added in between would leave the calling program in another area.
  int previous = session.selected();
  // If the record source is not open, table is null: the headers are still written, but no rows.
  host::data::Cursor* table = session.find(grid->RecordSource);
  std::vector<host::ui::Column*> columns;
  for (const host::Ref<host::Object>& m : grid->members())
    if (auto* col = dynamic_cast<host::ui::Column*>(host::ui::controlOf(m))) columns.push_back(col);
  host::Error err;
  // The record source's area must be selected before cells and expressions are read, since
  // expressions work on the selected area.
  if (table) session.select(session.areaOf(grid->RecordSource));
  // Column headers; a numeric column after the first is right-aligned.
  for (size_t x = 0; x < columns.size(); ++x) {
    host::ui::Column& col = *columns[x];
    // The column's type is judged by its value in the current record. At the end of the table or
    // without a cell control there is no sample, and the header is left-aligned.
    Value sample =
        col.cellControl() && table && !table->eof() ? col.cellControl()->value() : Value();
    int align = x > 0 && isNumericType(sample) ? 1 : 0;
    for (const host::Ref<host::Object>& m : col.members()) {
      host::ui::Control* h = host::ui::controlOf(m);
      if (!h || !host::iequals(h->baseClass(), "Header")) continue;
      std::string caption = properWords(h->Caption);
      s += js ? "AddColumn(" + javaScriptString(caption) + ", " + plainNumber(col.Width) + ", " +
                    std::to_string(align) + ");\r\n"
              : "AddColumn \"" + caption + "\", " + plainNumber(col.Width) + ", " +
                    std::to_string(align) + "\r\n";
    }
  }
  if (table) {
    host::DateSettings dates = rt->settings().date;
    // The position is read before goTop moves the table. Record numbers start at 1, so 0 can stand
    // for "was at the end".
    int64_t remembered = table->eof() ? 0 : table->recno();
    // The master's key, when the grid is linked; compared as a value with each row's key.
    bool linked = !grid->LinkMaster.empty() && !grid->RelationalExpr.empty();
    Value masterKey;
    bool haveMaster = false;
    if (linked) {
      int masterArea = session.areaOf(grid->LinkMaster);
      host::data::Cursor* master = session.find(grid->LinkMaster);
      if (masterArea && master && !master->eof()) {
        // The same RelationalExpr is evaluated in the master's area for the key and later in the
        // grid's area for each row. With cust_id as the expression and a master record holding 7,
        // just the rows whose cust_id is 7 are listed. The grid's area is selected again at once,
        // because the row loop depends on it.
        session.select(masterArea);
        haveMaster = host::lang::evaluate(*rt, grid->RelationalExpr, masterKey, err);
        session.select(session.areaOf(grid->RecordSource));
      }
    }
    // A linked grid whose master is missing, at its end or without a usable key lists no rows,
    // instead of showing all of them.
    if ((!linked || haveMaster) && table->goTop(err)) {
      while (!table->eof()) {
        bool take = true;
        if (linked) {
          Value key;
          // A row whose key cannot be evaluated is left out, and the loop goes on with the next
          // one.
          take = host::lang::evaluate(*rt, grid->RelationalExpr, key, err) &&
                 host::compare(key, masterKey, true) == host::Order::Equal;
        }
        for (size_t x = 0; take && x < columns.size(); ++x) {
          // Values are read through the column's control, which follows the current record, so
          // moving the table is what changes them. A column without a control still writes an
          // empty cell, which keeps the later columns in place.
          host::ui::Control* cell = columns[x]->cellControl();
          Value v = cell ? cell->value() : Value();
          std::string t = cellText(v, dates);
          if (js) {
            s += "AddItem(" + javaScriptString(t) + ", \"\", " + std::to_string(x + 1) + ");\r\n";
          } else {
            // A double quote would end the VBScript string, so it becomes an apostrophe: 5" pipe
            // is listed as 5' pipe. Line breaks become blanks because a VBScript string cannot run
            // over lines.
            if (v.isText()) t = host::replaceAll(t, "\"", "'");
            t = host::replaceAll(t, "\r\n", " ");
            s += "AddItem \"" + t + "\", \"\", " + std::to_string(x + 1) + "\r\n";
          }
        }
        // A failed move ends the loop; without this the same row would be written endlessly.
        if (!table->skip(1, err)) break;
      }
    }
    // Puts the record pointer back where the user had it. A table that was at its end is not moved
    // back, and the upper bound keeps goTo within the existing records.
    if (remembered > 0 && remembered <= table->recordCount()) table->goTo(remembered, err);
  }
  session.select(previous);
  if (js) {
    s += "}\r\n</script>\r\n";
  } else {
    s += "end sub\r\n";
    // The list object sorts itself when a header is clicked. Header indexes count from 1 and
    // SortKey from 0, so the third header gives 2. The JavaScript list needs nothing here, as
    // AddColumn attaches the click.
    s += "Sub " + n + "_ColumnClick(ColumnHeader)\r\n";
    s += n + ".Sorted = True\r\n";
    s += n + ".SortKey = ColumnHeader.Index - 1\r\n";
    s += "End Sub\r\n";
    s += "</script>\r\n";
  }
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLGrid, "qxHTMLGrid")
void qxHTMLGrid::describe(host::ClassBuilder<qxHTMLGrid>& c) {
  c.property("cListControlCodeBase", &qxHTMLGrid::cListControlCodeBase);
}

// --- list views

std::string qxHTMLListView::GetHTML() {
  // Any other kind of control writes nothing, neither the list element nor its script.
  auto* view = dynamic_cast<host::ui::ListView*>(host::ui::controlOf(oReference));
  if (!view) return {};
  bool js = javaScript();
  const std::string& n = cFullObjectName;
  std::string s;
  if (js) {
    writeListTable();
    s = "<script type=\"text/javascript\">\r\nfunction " + n + "_Load() {\r\n";
    s += "oxList = document.getElementById(\"" + n + "\");\r\n";
    s += "oRow = null;\r\n";
    s += "oItems = oxList.tBodies[0];\r\n";
  } else {
    writeListObject();
    s = "<script language=\"VBScript\">\r\nSub " + n + "_Load()\r\n";
    s += "set oxList = Document." + n + "\r\n";
    s += "set oRow = nothing\r\n";
    // Font, view mode and grid lines are set by script just for the list object. The HTML table
    // gets its font from the style that writeListTable writes.
    s += "oxList.Font.Name = \"" + view->font->Name + "\"\r\n";
    s += "oxList.Font.Size = " + plainNumber(view->font->Size) + "\r\n";
    s += "oxList.View = " + std::to_string(view->View) + "\r\n";
    s += std::string("oxList.FullRowSelect = ") + (view->FullRowSelect ? "True" : "False") + "\r\n";
    s += std::string("oxList.GridLines = ") + (view->GridLines ? "True" : "False") + "\r\n";
    s += "set oItems = oxList.ListItems\r\n";
  }
  // Captions and alignments are taken as the list view holds them, without the word casing and
  // type check that the grid applies.
  for (const auto& h : view->columnHeaders) {
    s += js ? "AddColumn(" + javaScriptString(h->Text) + ", " + plainNumber(h->Width) + ", " +
                  std::to_string(h->Alignment) + ");\r\n"
            : "AddColumn \"" + h->Text + "\", " + plainNumber(h->Width) + ", " +
                  std::to_string(h->Alignment) + "\r\n";
  }
  size_t columns = view->columnHeaders.size();
  for (const auto& item : view->listItems) {
    // At least one cell is written per item, so a list view without headers still shows its texts;
    // AddItem in JavaScript allows for the missing header. Column 1 is the item's own text and
    // column 2 is SubItems(1).
    for (size_t y = 1; y <= std::max<size_t>(columns, 1); ++y) {
      std::string t = y == 1 ? item->Text : item->SubItems(int(y - 1));
      s += js ? "AddItem(" + javaScriptString(t) + ", \"\", " + std::to_string(y) + ");\r\n"
              : "AddItem \"" + t + "\", \"\", " + std::to_string(y) + "\r\n";
    }
  }
  if (js) {
    s += "}\r\n</script>";
  } else {
    s += "end sub\r\n";
    s += "Sub " + n + "_ColumnClick(ColumnHeader)\r\n";
    s += n + ".Sorted = True\r\n";
    s += n + ".SortKey = ColumnHeader.Index - 1\r\n";
    s += "End Sub\r\n";
    s += "</script>";
  }
  Send(s);
  return {};
}

HOST_DEFINE_CLASS(qxHTMLListView, "qxHTMLListView")
void qxHTMLListView::describe(host::ClassBuilder<qxHTMLListView>&) {}
