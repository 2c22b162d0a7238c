// A control's snapshot shown in its widget: text, state, font, colour, place and size.
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "host/ui/fltk_native_window.h"

namespace host::ui::native {

// Runs at the end of making each widget, and a snapshot of a control without a widget is ignored.
// The static casts below rely on build having made the widget for this same kind, so a new kind
// has to be handled in both places.
void FltkFormWindow::apply(GuiSide& gui, const ControlView& view) {
  auto it = gui.widgets.find(view.id);
  if (it == gui.widgets.end()) return;
  Fl_Widget* w = it->second;
  using K = ControlView::Kind;
  if (view.kind == K::Form) {
    // FLTK's plain label() keeps only the pointer; copy_label is needed because the snapshot's
    // string does not outlive the call.
    gui.window->copy_label(view.caption.c_str());
    // FormWin::resize reports size changes to the model unless this is set; without it the model's
    // own change would come back as a Resize event.
    gui.window->applying = true;
    if (view.w != gui.window->w() || view.h != gui.window->h()) gui.window->size(view.w, view.h);
    gui.window->applying = false;
    if (view.sizable)
      gui.window->size_range(view.minW > 0 ? view.minW : 50, view.minH > 0 ? view.minH : 30);
    else
      gui.window->size_range(view.w, view.h, view.w, view.h);
    if (!view.center && (view.x != gui.window->x() || view.y != gui.window->y()))
      gui.window->position(view.x, view.y);
    // A centred form is placed only as it goes from hidden to shown, so later snapshots leave it
    // where the user moved it.
    if (view.visible && !gui.window->shown()) {
      if (view.center) gui.window->position((Fl::w() - view.w) / 2, (Fl::h() - view.h) / 2);
      gui.window->show();
    }
    if (!view.visible && gui.window->shown()) gui.window->hide();
    return;
  }
  if (auto parent = gui.origins.find(view.parent); parent != gui.origins.end()) {
    // The model places a control relative to its container, FLTK relative to the window: a
    // container at (10, 40) and a control at (5, 8) give (15, 48).
    int x = parent->second.first + view.x, y = parent->second.second + view.y;
    if (x != w->x() || y != w->y() || view.w != w->w() || view.h != w->h())
      w->resize(x, y, view.w, view.h);
  }
  if (view.kind == K::Text || view.kind == K::Edit) {
    auto* input = static_cast<Fl_Input_*>(w);
    std::string text = view.kind == K::Edit ? displayLines(view.text) : view.text;
    // Setting the text also moves the cursor, so it is skipped when the widget already shows this
    // text, as when the user's own typing comes back from the model.
    if (text != input->value()) {
      input->value(text.c_str());
      if (view.kind == K::Edit) input->position(input->size());  // the newest line in sight
    }
    input->readonly(view.readOnly);
    if (view.readOnly) input->visible_focus(0);
  } else if (view.kind == K::Check || view.kind == K::Option) {
    static_cast<Fl_Button*>(w)->value(view.checked);
    w->copy_label(displayCaption(view.caption).c_str());
  } else if (view.kind == K::Choice) {
    auto* choice = static_cast<Fl_Choice*>(w);
    // The menu is filled anew for each snapshot. The selection is an index from 0, and a negative
    // one selects no row.
    choice->clear();
    for (const auto& item : view.items) {
      // Menu texts treat '/', '&' and '_' specially: each row is added as one plain item.
      int at = choice->add("x");
      choice->replace(at, item.c_str());
    }
    if (view.selected >= 0) choice->value(view.selected);
  } else if (view.kind == K::Grid) {
    static_cast<GridTable*>(w)->show(view);
  } else if (view.kind == K::Picture) {
    std::string picture = view.picture;
    // The name is compared in lower case, so "Red.bmp" colours the box red; a name without "red"
    // in it gives dark grey.
    std::transform(picture.begin(), picture.end(), picture.begin(), ::tolower);
    w->color(picture.find("red") != std::string::npos ? FL_RED : FL_DARK3);
  } else {
    w->copy_label(displayCaption(view.caption).c_str());
  }
  w->labelsize(view.fontPixels);
  w->labelfont(view.bold ? FL_HELVETICA_BOLD : FL_HELVETICA);
  // The colour number holds red in its lowest byte, then green, then blue: 255 is pure red and
  // 16711680 (0xFF0000) pure blue.
  w->labelcolor(fl_rgb_color(uchar(view.foreColor & 0xff), uchar((view.foreColor >> 8) & 0xff),
                             uchar((view.foreColor >> 16) & 0xff)));
  if (auto* input = dynamic_cast<Fl_Input_*>(w)) {
    input->textsize(view.fontPixels);
    input->textfont(faceOf(view.fontName, view.bold, view.italic));
  }
  if (auto* choice = dynamic_cast<Fl_Choice*>(w)) choice->textsize(view.fontPixels);
  if (view.tooltip.empty())
    w->tooltip(nullptr);
  else
    w->copy_tooltip(view.tooltip.c_str());
  if (view.enabled)
    w->activate();
  else
    w->deactivate();
  if (view.visible)
    w->show();
  else
    w->hide();
  w->redraw();
  // A widget without a box of its own is drawn over what lies beneath: that part of the
  // window is drawn again (not the whole window, which a busy server changes often).
  if (gui.window && w->box() == FL_NO_BOX)
    gui.window->damage(FL_DAMAGE_ALL, w->x(), w->y(), w->w(), w->h());
}

}  // namespace host::ui::native
