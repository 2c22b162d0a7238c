// The model's grid: columns over a record source, each with a header and a cell control
// (Text1) bound to the column's ControlSource; a child grid shows the records whose
// RelationalExpr matches the LinkMaster's current record.
#pragma once

#include <string>

#include "host/ui/container.h"

namespace host::ui {

class Header : public Control {
  HOST_CLASS(Header, Control)

 public:
  Header();
};

class Column : public Container {
  HOST_CLASS(Column, Container)

 public:
  Column();
  // The cell control: the second member (after the header), or null.
  Control* cellControl() const;
  Control* header() const;
  void setControlSource(const std::string& source);
};

class Grid : public Container {
  HOST_CLASS(Grid, Container)

 public:
  Grid();
  std::string RecordSource, LinkMaster, RelationalExpr, ChildOrder;
  int RecordSourceType = 1;
  bool DeleteMark = true, RecordMark = true;
  int columnCount() const { return int(members().size()); }
  void setColumnCount(int n);
};

}  // namespace host::ui
