// The model's list view: an OLE control (BaseClass OleControl, OleClass
// "MSComctlLib.ListViewCtrl") with column headers and list items, each item a text and its
// sub-items.
#pragma once

#include <string>
#include <vector>

#include "host/ui/control.h"

namespace host::ui {

class OleControl : public Control {
  HOST_CLASS(OleControl, Control)

 public:
  std::string OleClass;
  // What a web browser control ("Shell.Explorer") shows: the body of its document.
  std::string DocumentBody;
};

class ListViewFont : public Custom {
  HOST_CLASS(ListViewFont, Custom)

 public:
  std::string Name = "MS Sans Serif";
  double Size = 8;
  bool Bold = false, Italic = false;
};

class ColumnHeader : public Custom {
  HOST_CLASS(ColumnHeader, Custom)

 public:
  std::string Text, Key;
  double Width = 0;
  int Alignment = 0;
  int Index = 0;
};

class ListItem : public Custom {
  HOST_CLASS(ListItem, Custom)

 public:
  std::string Text, Key;
  int Index = 0;
  std::vector<std::string> subItems;
  // Sub-item n (1-based); empty when not set.
  std::string SubItems(int n) const;
  void SetSubItem(int n, const std::string& text);
};

class ListView : public OleControl {
  HOST_CLASS(ListView, OleControl)

 public:
  ListView();
  int View = 3;
  bool FullRowSelect = false, GridLines = false;
  Ref<ListViewFont> font;
  std::vector<Ref<ColumnHeader>> columnHeaders;
  std::vector<Ref<ListItem>> listItems;
  std::string_view baseClass() const override { return "OleControl"; }

  Ref<ColumnHeader> AddColumnHeader(const std::string& text, double width, int alignment);
  Ref<ListItem> AddListItem(const std::string& text, const std::string& key);
};

}  // namespace host::ui
