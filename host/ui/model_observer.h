// host::ui::ModelObserver: what a display of a form model (a native window backend) is told.
//
// A form has at most one observer. It hears of every property a script or a native caller sets
// through the members by name (setProperty; the name in the case the caller used, the language
// upper-cases it), and of members added and removed, anywhere in the form's tree. Fields that
// C++ code assigns directly are not reported: such code tells the observer itself when a display
// must follow.
#pragma once

#include <string_view>

namespace host::ui {

class Control;
class Container;

class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void propertyChanged(Control& control, std::string_view property) = 0;
  virtual void membersChanged(Container& container) = 0;
};

}  // namespace host::ui
