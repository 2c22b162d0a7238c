// Grids, columns and headers.
#include "host/ui/grid.h"

#include <algorithm>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/ui/control_source.h"
#include "host/ui/controls.h"

namespace host::ui {

// Builds a grid's parts and reads the text it displays. A column owns a header and a text box,
// found again by position, and the text box serves as the context in which the column's
// ControlSource is read. visibleRows moves the cursor named by RecordSource through its last
// records, reads one cell per column at each stop, and then puts the cursor back. The describe
// functions expose the fields as properties, with setters where a value needs checking or passing
// on.
Header::Header() {
  Caption = "Header1";
  Alignment = 0;
}

HOST_DEFINE_CLASS(Header, "Header")

void Header::describe(ClassBuilder<Header>& c) {
  c.property("Caption", static_cast<std::string Header::*>(&Control::Caption))
      .property("Alignment", static_cast<int Header::*>(&Control::Alignment));
}

Column::Column() {
  Width = 75;
  // The header must be added before the text box: header() takes member 0 and cellControl() member
  // 1.
  addOwn<Header>("Header1");
  TextBox& cell = addOwn<TextBox>("Text1");
  cell.BorderStyle = 0;
}

Control* Column::cellControl() const {
  return members().size() >= 2 ? controlOf(members()[1]) : nullptr;
}

Control* Column::header() const { return members().empty() ? nullptr : controlOf(members()[0]); }

void Column::setControlSource(const std::string& source) {
  ControlSource = source;
  // The cell keeps its own copy of the source, so a change made through here reaches both.
  if (Control* cell = cellControl()) cell->ControlSource = source;
}

HOST_DEFINE_CLASS(Column, "Column")

void Column::describe(ClassBuilder<Column>& c) {
  c.property(
       "ControlSource", [](const Column& o) { return Value(o.ControlSource); },
       [](Column& o, const Value& v, Error& err) {
         if (!v.isText()) return err = makeError(kErrTypeMismatch), false;
         o.setControlSource(v.str());
         return true;
       })
      .property("Alignment", static_cast<int Column::*>(&Control::Alignment));
}

Grid::Grid() {
  Width = 320;
  Height = 200;
  BackColor = 16777215;
}

void Grid::setColumnCount(int n) {
  int before = columnCount();
  resizeOwn<Column>(n, "Column");
  (void)before;
}

Grid::Rows Grid::visibleRows(size_t limit) const {
  Rows rows;
  std::vector<Column*> columns;
  for (const auto& member : members())
    if (auto* column = dynamic_cast<Column*>(controlOf(member))) {
      columns.push_back(column);
      Control* header = column->header();
      rows.headers.push_back(header ? header->Caption : std::string());
    }
  Runtime* rt = Runtime::current();
  if (!rt || RecordSource.empty() || limit == 0) return rows;
  data::Cursor* cursor = data::dataSession(*rt).find(RecordSource);
  if (!cursor) return rows;
  // The position is saved first because the walk below moves the session's own cursor, which other
  // code finds by the same alias.
  const bool atEnd = cursor->eof();
  const int64_t at = cursor->recno();
  Error err;
  if (!cursor->goBottom(err) || cursor->eof()) {
    if (!atEnd) cursor->goTo(at, err);
    return rows;
  }
  // Walks backwards from the last record, so the limit keeps the newest end of the table: with 10
  // records and a limit of 3 it reads 10, 9, 8, and the reverse below gives 8, 9, 10.
  while (!cursor->bof() && rows.cells.size() < limit) {
    std::vector<std::string>& row = rows.cells.emplace_back();
    for (Column* column : columns) {
      Value v;
      Error ignored;
      Control* cell = column->cellControl();
      if (cell && readControlSource(*cell, column->ControlSource, v, ignored))
        row.push_back(v.isText() ? v.str() : v.isNull() ? std::string() : v.text());
      else
        row.emplace_back();
    }
    if (!cursor->skip(-1, err)) break;
  }
  std::reverse(rows.cells.begin(), rows.cells.end());
  // Past the end there is no record to return to by number, so that state is restored separately.
  if (atEnd)
    cursor->goPastEnd();
  else
    cursor->goTo(at, err);
  return rows;
}

HOST_DEFINE_CLASS(Grid, "Grid")

void Grid::describe(ClassBuilder<Grid>& c) {
  c.property(
       "ColumnCount", [](const Grid& o) { return Value(int64_t(o.columnCount())); },
       [](Grid& o, const Value& v, Error& err) {
         // The bounds are tested before the cast, which drops any fraction: 2.7 gives 2 columns.
         if (!v.isNumber() || v.number() < -1 || v.number() > 255) {
           err = makeError(kErrInvalidArgument);
           err.details = "ColumnCount takes -1 to 255";
           return false;
         }
         o.setColumnCount(int(v.number()));
         return true;
       })
      .property("RecordSource", &Grid::RecordSource)
      .property("RecordSourceType", &Grid::RecordSourceType)
      .property("LinkMaster", &Grid::LinkMaster)
      .property("RelationalExpr", &Grid::RelationalExpr)
      .property("ChildOrder", &Grid::ChildOrder)
      .property("DeleteMark", &Grid::DeleteMark)
      .property("RecordMark", &Grid::RecordMark)
      .property("HeaderHeight", &Grid::HeaderHeight)
      .property("RowHeight", &Grid::RowHeight)
      .property("ScrollBars", &Grid::ScrollBars);
  prop(c, "SpecialEffect", &Control::SpecialEffect);
  collection(c, "Columns");
}

}  // namespace host::ui
