/*
 * Copies what a window needs from a model control into a ControlView, so that the GUI thread can
 * draw from the copy without touching the model. snapshotTree walks a form and its members, kindOf
 * picks the kind for each control, and that kind decides which fields snapshot reads beyond the
 * common ones. The other functions convert fonts, captions and line ends for the display, and
 * modelOffset maps a position in the converted text back to the model's text.
 */
#include "host/ui/fltk_control_view.h"

#include <FL/Fl.H>

#include <algorithm>

#include "host/ui/containers.h"
#include "host/ui/controls.h"

namespace host::ui::native {

namespace {

// Null and undefined values show as empty text rather than as whatever text() would give for them.
std::string valueText(const Value& v) {
  if (v.isText()) return v.str();
  if (v.isNull() || v.isUndefined()) return {};
  return v.text();
}

}  // namespace

Fl_Font faceOf(const std::string& name, bool bold, bool italic) {
  std::string lowered = name;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
  Fl_Font base = FL_HELVETICA;
  // "serif" counts only at the start of the name, so "MS Sans Serif" stays Helvetica while "Serif"
  // becomes Times. The search runs on a lowercase copy.
  if (lowered.find("courier") != std::string::npos || lowered.find("mono") != std::string::npos)
    base = FL_COURIER;
  else if (lowered.find("times") != std::string::npos || lowered.find("serif") == 0)
    base = FL_TIMES;
  // FLTK's bold and italic faces lie at fixed offsets from the base face, so the flags can be
  // added.
  return base + (bold ? FL_BOLD : 0) + (italic ? FL_ITALIC : 0);
}

// A plain '&' is doubled because a single one marks a shortcut in FLTK labels: "\<Save & Exit"
// becomes "&Save && Exit".
std::string displayCaption(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      out += "&&";
    } else if (caption[i] == '\\' && i + 1 < caption.size() && caption[i + 1] == '<') {
      out += '&';
      ++i;
    } else {
      out += caption[i];
    }
  }
  return out;
}

// Counts display characters while stepping through the model's bytes, taking CR LF as one step. In
// "a", CR, LF, "b", display offset 2 gives model offset 3, the "b". An offset past the end gives
// the model's size.
size_t modelOffset(const std::string& model, size_t displayOffset) {
  size_t i = 0;
  for (size_t shown = 0; shown < displayOffset && i < model.size(); ++shown) {
    if (model[i] == '\r' && i + 1 < model.size() && model[i + 1] == '\n') ++i;
    ++i;
  }
  return i;
}

// Order matters where classes derive from one another: Form and Grid must come before Container,
// or one that is also a Container would be taken for a plain group. A ComboBox derives from
// ListBox and so becomes a Choice.
ControlView::Kind kindOf(Control& c) {
  using K = ControlView::Kind;
  if (dynamic_cast<Form*>(&c)) return K::Form;
  if (dynamic_cast<EditBox*>(&c)) return K::Edit;
  if (dynamic_cast<TextBox*>(&c)) return K::Text;
  if (dynamic_cast<Label*>(&c)) return K::Label;
  if (dynamic_cast<CommandButton*>(&c)) return K::Button;
  if (dynamic_cast<CheckBox*>(&c)) return K::Check;
  if (dynamic_cast<OptionButton*>(&c)) return K::Option;
  if (dynamic_cast<Grid*>(&c)) return K::Grid;
  if (dynamic_cast<ListBox*>(&c)) return K::Choice;
  if (dynamic_cast<Image*>(&c)) return K::Picture;
  if (dynamic_cast<Container*>(&c)) return K::Group;
  return K::Other;
}

std::string displayLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops the CR of a CR LF pair and turns a lone CR into LF, so each line end is one character,
    // as modelOffset expects.
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// The static casts below rely on kind matching the control's real class, so pass only what kindOf
// returned for this control.
ControlView snapshot(Control& c, ControlView::Kind kind) {
  using K = ControlView::Kind;
  ControlView view;
  view.id = &c;
  view.parent = c.parentControl();
  view.kind = kind;
  view.x = c.Left, view.y = c.Top, view.w = c.Width, view.h = c.Height;
  view.caption = c.Caption;
  view.tooltip = c.ToolTipText;
  view.picture = c.Picture;
  view.enabled = c.Enabled;
  view.visible = c.Visible;
  view.readOnly = c.ReadOnly;
  // The added 2 rounds up: 10 points give 42 / 3 = 14 pixels. Sizes that come out below 8 are
  // raised to 8.
  view.fontPixels = std::max(8, (c.FontSize * 4 + 2) / 3);  // points at 96 dots an inch
  view.bold = c.FontBold;
  view.italic = c.FontItalic;
  view.foreColor = c.ForeColor;
  view.fontName = c.FontName;
  switch (kind) {
    case K::Form: {
      auto& form = static_cast<Form&>(c);
      view.center = form.AutoCenter;
      view.closable = form.Closable;
      view.sizable = form.BorderStyle == 3;
      view.minW = form.MinWidth;
      view.minH = form.MinHeight;
      break;
    }
    case K::Label:
      view.wrap = static_cast<Label&>(c).WordWrap;
      break;
    case K::Edit:
      view.tabs = static_cast<EditBox&>(c).AllowTabs;
      view.text = valueText(c.value());
      break;
    case K::Text:
      view.text = valueText(c.value());
      break;
    case K::Check:
    case K::Option: {
      Value v = c.value();
      view.checked = v.isLogical() ? v.logical() : v.number() != 0;
      break;
    }
    case K::Button:
      view.cancel = static_cast<CommandButton&>(c).Cancel;
      view.isDefault = static_cast<CommandButton&>(c).Default;
      break;
    case K::Choice: {
      auto& list = static_cast<ListBox&>(c);
      for (int row = 1; row <= list.listCount(); ++row) {
        view.items.push_back(list.listItem(row));
        // Model rows count from 1 and the view from 0, with -1 for none. If several rows are
        // selected, the last one wins.
        if (list.selected(row)) view.selected = row - 1;
      }
      break;
    }
    case K::Grid: {
      auto& grid = static_cast<Grid&>(c);
      // The latest records: a log of millions is browsed from its end.
      view.grid = grid.visibleRows(1000);
      for (const auto& member : grid.members())
        if (Control* column = controlOf(member)) view.columnWidths.push_back(column->Width);
      view.rowHeight = grid.RowHeight;
      view.headerHeight = grid.HeaderHeight;
      break;
    }
    default:
      break;
  }
  return view;
}

ControlView snapshot(Control& c) { return snapshot(c, kindOf(c)); }

void snapshotTree(Control& c, std::vector<ControlView>& out) {
  // A control goes in before its members, so a reader of the list meets each parent first.
  out.push_back(snapshot(c));
  if (dynamic_cast<Grid*>(&c)) return;  // its columns are drawn by the grid itself
  if (auto* container = dynamic_cast<Container*>(&c))
    for (const auto& member : container->members())
      if (Control* child = controlOf(member)) snapshotTree(*child, out);
}

}  // namespace host::ui::native
