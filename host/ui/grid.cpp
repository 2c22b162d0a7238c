// Grids, columns and headers.
#include "host/ui/grid.h"

#include "host/ui/controls.h"

namespace host::ui {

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

HOST_DEFINE_CLASS(Grid, "Grid")

void Grid::describe(ClassBuilder<Grid>& c) {
  c.property(
       "ColumnCount", [](const Grid& o) { return Value(int64_t(o.columnCount())); },
       [](Grid& o, const Value& v, Error& err) {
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
      .property("RecordMark", &Grid::RecordMark);
  prop(c, "SpecialEffect", &Control::SpecialEffect);
  collection(c, "Columns");
}

}  // namespace host::ui
