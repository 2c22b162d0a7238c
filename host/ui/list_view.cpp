// List views: headers and items as scripts add them.
#include "host/ui/list_view.h"

#include "host/ui/collection.h"

namespace host::ui {

// Binds the list view classes to the script side. Each describe names the fields and methods a
// script may use, and the Add methods build the header and item objects. A ListView owns its font,
// headers and items through Refs, so a script that keeps the returned header or item changes the
// same object the list holds. Sub-items live in each ListItem and are numbered from 1.
HOST_DEFINE_CLASS(OleControl, "OleControl")

void OleControl::describe(ClassBuilder<OleControl>& c) {
  c.property("OleClass", &OleControl::OleClass);
}

HOST_DEFINE_CLASS(ListViewFont, "ListViewFont")

void ListViewFont::describe(ClassBuilder<ListViewFont>& c) {
  c.property("Name", &ListViewFont::Name)
      .property("Size", &ListViewFont::Size)
      .property("Bold", &ListViewFont::Bold)
      .property("Italic", &ListViewFont::Italic);
}

HOST_DEFINE_CLASS(ColumnHeader, "ColumnHeader")

void ColumnHeader::describe(ClassBuilder<ColumnHeader>& c) {
  c.property("Text", &ColumnHeader::Text)
      .property("Key", &ColumnHeader::Key)
      .property("Width", &ColumnHeader::Width)
      .property("Alignment", &ColumnHeader::Alignment)
      .property("Index", &ColumnHeader::Index);
}

// Position n maps to subItems[n - 1]. With two texts stored, n = 2 returns the second, while 0, -1
// and 3 give an empty string instead of an error.
std::string ListItem::SubItems(int n) const {
  return n >= 1 && size_t(n) <= subItems.size() ? subItems[size_t(n - 1)] : std::string();
}

void ListItem::SetSubItem(int n, const std::string& text) {
  // The upper bound keeps one call with a huge n from growing the vector without limit; a position
  // outside 1 to 1024 is ignored silently.
  if (n < 1 || n > 1024) return;
  // Grows only, and fills the gap with empty strings: setting position 3 on a new item leaves
  // positions 1 and 2 empty.
  if (subItems.size() < size_t(n)) subItems.resize(size_t(n));
  subItems[size_t(n - 1)] = text;
}

HOST_DEFINE_CLASS(ListItem, "ListItem")

void ListItem::describe(ClassBuilder<ListItem>& c) {
  c.property("Text", &ListItem::Text)
      .property("Key", &ListItem::Key)
      .property("Index", &ListItem::Index)
      .method("SubItems", &ListItem::SubItems)
      .method("SetSubItem", &ListItem::SetSubItem);
}

ListView::ListView() : font(make<ListViewFont>()) {
  OleClass = "MSComctlLib.ListViewCtrl";
  Width = 200;
  Height = 150;
}

Ref<ColumnHeader> ListView::AddColumnHeader(const std::string& text, double width, int alignment) {
  Ref<ColumnHeader> h = make<ColumnHeader>();
  h->Text = text;
  h->Width = width;
  h->Alignment = alignment;
  // Taken before the push, so the first header gets 1. AddListItem numbers its items the same way.
  h->Index = int(columnHeaders.size() + 1);
  columnHeaders.push_back(h);
  return h;
}

Ref<ListItem> ListView::AddListItem(const std::string& text, const std::string& key) {
  Ref<ListItem> item = make<ListItem>();
  item->Text = text;
  item->Key = key;
  item->Index = int(listItems.size() + 1);
  listItems.push_back(item);
  return item;
}

HOST_DEFINE_CLASS(ListView, "ListView")

void ListView::describe(ClassBuilder<ListView>& c) {
  c.property("View", &ListView::View)
      .property("FullRowSelect", &ListView::FullRowSelect)
      .property("GridLines", &ListView::GridLines)
      .property("Font", [](const ListView& o) { return Value(Ref<Object>(o.font)); })
      .property("ColumnHeaders",
                [](const ListView& o) {
                  // Built anew at each read from the Refs held at that moment, so the vector
                  // itself is not handed out; headers are added through AddColumnHeader.
                  return collectionOf({o.columnHeaders.begin(), o.columnHeaders.end()});
                })
      .property("ListItems",
                [](const ListView& o) {
                  return collectionOf({o.listItems.begin(), o.listItems.end()});
                })
      .method("AddColumnHeader", &ListView::AddColumnHeader)
      .method("AddListItem", &ListView::AddListItem);
}

}  // namespace host::ui
