// What the user did in a native window, as the model's events (model thread).
#include <algorithm>

#include "host/ui/containers.h"
#include "host/ui/controls.h"
#include "host/ui/fltk_native_window.h"
#include "host/ui/grid.h"

namespace host::ui::native {

// Calls the named event on the control's outer object with no arguments; whatever the handler
// returns lands in ignored and is dropped.
void FltkFormWindow::callEvent(Control& c, const char* name) {
  Value ignored;
  c.outer().callMethod(name, {}, ignored);
}

// Each function made here may be called on the GUI thread: modelTask only posts the body, which
// later runs on the model's thread and is skipped once the window is gone. That check comes before
// the captured this is used, and find then drops ids of controls no longer in the form.
FltkFormWindow::ModelEvents FltkFormWindow::modelEvents() {
  ModelEvents e;
  e.clicked = modelTask([this](Control* id) {
    if (Control* c = find(id)) callEvent(*c, "Click");
  });
  e.rightClicked = modelTask([this](Control* id) {
    if (Control* c = find(id)) callEvent(*c, "RightClick");
  });
  e.closeBox = modelTask([this](Control*) { callEvent(form_, "QueryUnload"); });
  e.edited = modelTask([this](Control* id, std::string text) {
    if (Control* c = find(id)) {
      // A box bound to a number takes the number typed; text that is none leaves it alone.
      Value typed(text);
      if (Value old = c->value(); old.isNumber()) {
        std::optional<double> n = typed.toNumber();
        if (!n) return;
        typed = Value(*n, 0);
      }
      Error err;
      // The value is stored before the event, so the handler already reads what was typed.
      c->setValue(typed, err);
      callEvent(*c, "InteractiveChange");
    }
  });
  e.toggled = modelTask([this](Control* id, bool on) {
    if (Control* c = find(id)) {
      Error err;
      // An option button reports only being switched on. Its own Click comes first, then
      // InteractiveChange on the group around it, if it has one.
      if (dynamic_cast<OptionButton*>(c)) {
        if (!on) return;
        c->setValue(Value(int64_t(1)), err);
        callEvent(*c, "Click");
        if (Control* group = c->parentControl()) callEvent(*group, "InteractiveChange");
        return;
      }
      c->setValue(Value(on), err);
      callEvent(*c, "InteractiveChange");
      callEvent(*c, "Click");
    }
  });
  e.chosen = modelTask([this](Control* id, int row) {
    if (auto* list = dynamic_cast<ListBox*>(find(id))) {
      // Rows count from 1, so the third item arrives as 3. Each row is set, which clears the
      // former choice as well; row 0 matches none and leaves nothing selected.
      for (int r = 1; r <= list->listCount(); ++r) list->setSelected(r, r == row);
      callEvent(*list, "InteractiveChange");
    }
  });
  e.gridRightClicked = modelTask([this](Control* id, int column) {
    auto* grid = dynamic_cast<Grid*>(find(id));
    // The column counts from 0 and was read on the GUI thread, so it is checked against the
    // members the grid has now.
    if (!grid || column < 0 || size_t(column) >= grid->members().size()) return;
    if (auto* col = dynamic_cast<Column*>(controlOf(grid->members()[size_t(column)])))
      if (Control* cell = col->cellControl()) callEvent(*cell, "RightClick");
  });
  e.selected = modelTask([this](Control* id, size_t start, size_t end) {
    if (auto* edit = dynamic_cast<EditBox*>(find(id))) {
      Value v = edit->value();
      std::string text = v.isText() ? v.str() : std::string();
      // The two ends come in either order, as the cursor may stand before or after the mark. With
      // 8 and 3, from is converted from 3 and to from 8, so the length is not negative.
      size_t from = modelOffset(text, std::min(start, end));
      size_t to = modelOffset(text, std::max(start, end));
      edit->SelStart = int(from);
      edit->SelLength = int(to - from);
    }
  });
  // The new size is in the form's fields before Resize runs, so the handler can lay out by it.
  e.resized = modelTask([this](int width, int height) {
    form_.Width = width;
    form_.Height = height;
    callEvent(form_, "Resize");
  });
  return e;
}

}  // namespace host::ui::native
