// The widgets of a native window, one per control by its kind, each wired to the model's events.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Return_Button.H>

#include "host/ui/fltk_native_window.h"

namespace host::ui::native {

// Sends one event for each multi-line box, including those with nothing selected, where position
// and mark are equal. The two are passed as they stand; the model side puts them in order.
void FltkFormWindow::reportSelections(GuiSide& gui, const ModelEvents& events) {
  for (const auto& [id, widget] : gui.widgets)
    if (auto* edit = dynamic_cast<Fl_Multiline_Input*>(widget))
      events.selected(id, size_t(edit->position()), size_t(edit->mark()));
}

// Depends on the order of the views: the form comes first, since a control met before it ends the
// build, and a container comes before its contents, since a control whose parent has no origin yet
// is skipped. The callbacks hold copies of events, so the caller's object need not outlive this
// call.
void FltkFormWindow::build(GuiSide& gui, const std::vector<ControlView>& views,
                           const ModelEvents& events) {
  using K = ControlView::Kind;
  // The callbacks keep this bare pointer, so the GuiSide has to live as long as the widgets can
  // still call back.
  GuiSide* side = &gui;
  for (const auto& view : views) {
    if (view.kind == K::Form) {
      gui.window = new FormWin(view.w, view.h);
      // A new FLTK group takes in widgets created after it until end() is called; here they are
      // added explicitly once they are ready.
      gui.window->end();
      gui.window->onResized = [events](int w, int h) { events.resized(w, h); };
      auto* route = own(gui, view.id, [side, events, id = view.id](Fl_Widget*) {
        // Esc presses the cancel button; the close box asks the model (QueryUnload).
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape && side->cancel) {
          // With the cancel button disabled Esc does nothing; it does not go on to the close box.
          if (side->cancel->active_r()) side->cancel->do_callback();
          return;
        }
        events.closeBox(id);
      });
      gui.window->callback(dispatch, route);
      gui.widgets[view.id] = gui.window;
      // Coordinates of the form's direct children are already window coordinates.
      gui.origins[view.id] = {0, 0};
      apply(gui, view);
      continue;
    }
    if (!gui.window) return;
    auto parent = gui.origins.find(view.parent);
    if (parent == gui.origins.end()) continue;
    int x = parent->second.first + view.x, y = parent->second.second + view.y;
    Fl_Widget* widget = nullptr;
    switch (view.kind) {
      case K::Group:
        widget = new Fl_Box(FL_NO_BOX, x, y, view.w, view.h, nullptr);
        // Kept in window coordinates, so nesting adds up: a group at (10, 20) inside one at (100,
        // 50) is recorded at (110, 70). The group is a mere box; its contents are added to the
        // window itself and find their place through this origin.
        gui.origins[view.id] = {x, y};
        break;
      case K::Label: {
        widget = new ClickBox(FL_NO_BOX, x, y, view.w, view.h, nullptr);
        widget->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | (view.wrap ? FL_ALIGN_WRAP : 0));
        auto* route = own(gui, view.id, [events, id = view.id](Fl_Widget*) { events.clicked(id); });
        widget->callback(dispatch, route);
        break;
      }
      case K::Text:
      case K::Edit: {
        auto* input = view.kind == K::Edit ? new Fl_Multiline_Input(x, y, view.w, view.h)
                                           : new Fl_Input(x, y, view.w, view.h);
        // The callback runs on each change of the text, not only when the box loses focus.
        input->when(FL_WHEN_CHANGED);
        // With tab_nav on, Tab moves to the next widget; off, it types a tab into the text.
        if (view.kind == K::Edit) input->tab_nav(view.tabs ? 0 : 1);
        auto* route = own(gui, view.id, [events, id = view.id](Fl_Widget* w) {
          events.edited(id, std::string(static_cast<Fl_Input_*>(w)->value()));
        });
        input->callback(dispatch, route);
        widget = input;
        break;
      }
      case K::Button: {
        Fl_Button* button = view.isDefault ? new Fl_Return_Button(x, y, view.w, view.h)
                                           : new Fl_Button(x, y, view.w, view.h);
        // The selections are posted ahead of the click, so a model thread that runs its tasks in
        // order has SelStart and SelLength set when the Click handler starts.
        auto* route = own(gui, view.id, [side, events, id = view.id](Fl_Widget*) {
          reportSelections(*side, events);
          events.clicked(id);
        });
        button->callback(dispatch, route);
        if (view.cancel) gui.cancel = button;
        widget = button;
        break;
      }
      case K::Check:
      case K::Option: {
        auto* check = new RightClickable<Fl_Check_Button>(x, y, view.w, view.h);
        if (view.kind == K::Option) {
          check->type(FL_RADIO_BUTTON);
          check->down_box(FL_ROUND_DOWN_BOX);
        }
        auto* route = own(gui, view.id, [events, id = view.id](Fl_Widget* w) {
          events.toggled(id, static_cast<Fl_Button*>(w)->value() != 0);
        });
        // Kept on the route so that FltkFormWindow::rightClick can find it by control; the mouse
        // handler below calls the same function. The route belongs to gui.routes, not to the
        // widget.
        route->onRightClick = [events, id = view.id] { events.rightClicked(id); };
        check->onRightClick = [route](int, int) { route->onRightClick(); };
        check->callback(dispatch, route);
        widget = check;
        break;
      }
      case K::Choice: {
        auto* choice = new Fl_Choice(x, y, view.w, view.h);
        auto* route = own(gui, view.id, [events, id = view.id](Fl_Widget* w) {
          // FLTK counts menu rows from 0 and the model from 1, so the first item is sent as 1;
          // with nothing chosen FLTK gives -1, sent as 0.
          events.chosen(id, static_cast<Fl_Choice*>(w)->value() + 1);
        });
        choice->callback(dispatch, route);
        widget = choice;
        break;
      }
      case K::Grid: {
        auto* table = new GridTable(x, y, view.w, view.h);
        // The table has no route: a right click on a cell is the one event it sends to the model,
        // with the column counted from 0.
        table->onRightClick = [events, id = view.id](int column) {
          events.gridRightClicked(id, column);
        };
        widget = table;
        break;
      }
      case K::Picture:
        widget = new Fl_Box(FL_OVAL_BOX, x, y, view.w, view.h, nullptr);
        break;
      default:
        // Goes on to the next view, so a kind without a widget never reaches add() with a null
        // pointer.
        continue;
    }
    gui.window->add(widget);
    // Registered before apply, which looks the widget up in this map and would otherwise do
    // nothing.
    gui.widgets[view.id] = widget;
    apply(gui, view);
  }
}

// FLTK keeps the returned address as callback data. Each route is allocated separately, so that
// address stays valid when the vector grows.
EventRoute* FltkFormWindow::own(GuiSide& gui, Control* id,
                                std::function<void(Fl_Widget*)> onEvent) {
  gui.routes.push_back(std::make_unique<EventRoute>(EventRoute{id, std::move(onEvent), {}}));
  return gui.routes.back().get();
}

// The callback data has to be an EventRoute made by own; every widget given this callback in build
// is passed one.
void FltkFormWindow::dispatch(Fl_Widget* w, void* data) {
  static_cast<EventRoute*>(data)->onEvent(w);
}

}  // namespace host::ui::native
