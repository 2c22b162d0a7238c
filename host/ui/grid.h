// The model's grid: columns over a record source, each with a header and a cell control
// (Text1) bound to the column's ControlSource; a child grid shows the records whose
// RelationalExpr matches the LinkMaster's current record.
#pragma once

#include <string>
#include <vector>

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
  int HeaderHeight = 19, RowHeight = 16;
  int ScrollBars = 3;  // 0 none, 1 horizontal, 2 vertical, 3 both
  int columnCount() const { return int(members().size()); }
  void setColumnCount(int n);

  // What a display shows: the column headers and, for each record of RecordSource up to the
  // last one (at most limit of them, the latest), the text of each column's ControlSource. The
  // record pointer is left where it was.
  struct Rows {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> cells;
  };
  Rows visibleRows(size_t limit) const;
};

}  // namespace host::ui
