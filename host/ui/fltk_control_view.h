// What a native window shows of a model control: a snapshot taken on the model's thread, and the
// conversions between the model's text and the display's.
#pragma once

#include <FL/Enumerations.H>

#include <string>
#include <vector>

#include "host/ui/grid.h"

namespace host::ui {
class Control;
}

namespace host::ui::native {

// What the window shows of one control, read on the model's thread.
struct ControlView {
  enum class Kind {
    Form,
    Group,
    Label,
    Text,
    Edit,
    Button,
    Check,
    Option,
    Choice,
    Picture,
    Grid,
    Other
  };
  Control* id = nullptr;
  Control* parent = nullptr;
  Kind kind = Kind::Other;
  int x = 0, y = 0, w = 0, h = 0;
  std::string caption, text, tooltip, picture;
  bool enabled = true, visible = true, readOnly = false, checked = false;
  std::vector<std::string> items;
  int selected = -1;
  bool cancel = false, isDefault = false;
  bool wrap = false, center = false, bold = false, italic = false;
  int fontPixels = 12;
  std::string fontName;
  int foreColor = 0;  // the model's colour number: red + 256 green + 65536 blue
  // Forms: a close box, a size the user may change, the least size.
  bool closable = true, sizable = false;
  int minW = -1, minH = -1;
  // Edit boxes: the tab key types a tab.
  bool tabs = false;
  // Grids: headers, rows of cells, column widths and the row and header heights.
  Grid::Rows grid;
  std::vector<int> columnWidths;
  int rowHeight = 16, headerHeight = 19;
};

// The display's face for a model font name, with its bold and italic variants.
Fl_Font faceOf(const std::string& name, bool bold, bool italic);

// A caption as the display draws it: the model's hot key mark "\<" before a letter becomes
// the display's underlined shortcut, a plain '&' stays one.
std::string displayCaption(const std::string& caption);

// The byte offset in the model's text (CR LF or CR line ends) of an offset in the display's
// text (LF line ends).
size_t modelOffset(const std::string& model, size_t displayOffset);

ControlView::Kind kindOf(Control& c);

// The model's line ends (CR, CR LF) as the display's (LF).
std::string displayLines(const std::string& text);

// What the window needs of a control, read on the model's thread; kind is kindOf(c). Kept
// cheap, as a busy server's window is told of several changes per request: the work of turning
// it into the display's form (line ends, faces) is done on the GUI thread.
ControlView snapshot(Control& c, ControlView::Kind kind);
ControlView snapshot(Control& c);
// The control and, below it, its members (a grid's columns are drawn by the grid).
void snapshotTree(Control& c, std::vector<ControlView>& out);

}  // namespace host::ui::native
