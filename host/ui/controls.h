// The model's simple controls: labels, text and edit boxes, list and combo boxes, check boxes,
// option and command buttons, spinners, shapes, images, lines and timers.
#pragma once

#include <string>
#include <vector>

#include "host/ui/control.h"

namespace host::ui {

class Label : public Control {
  HOST_CLASS(Label, Control)

 public:
  Label();
  bool AutoSize = false, WordWrap = false;
};

class TextBox : public Control {
  HOST_CLASS(TextBox, Control)

 public:
  TextBox();
  std::string PasswordChar, InputMask, Format;
  int MaxLength = 0;
};

class EditBox : public Control {
  HOST_CLASS(EditBox, Control)

 public:
  EditBox();
  int MaxLength = 0;
  int ScrollBars = 2;
  // The selection in the text, in bytes of Value; a display reports it with each click of
  // the form, so a button's Click reads the selection the user made.
  int SelStart = 0, SelLength = 0;
  bool AllowTabs = false;
};

// List rows are the items added (RowSourceType 0), a value list (1), or, read when RowSource is
// set or Requery() is called, the records of an alias (2), a field list "alias.f1,f2" (6) or an
// array (5). Value is the first column of the selected row.
class ListBox : public Control {
  HOST_CLASS(ListBox, Control)

 public:
  ListBox();
  int RowSourceType = 0;
  std::string RowSource;
  int ColumnCount = 1, BoundColumn = 1;
  bool MultiSelect = false, TerminateRead = false;

  int listCount() const { return int(rows_.size()); }
  // Row and column 1-based; empty text out of range.
  std::string listItem(int row, int column = 1) const;
  bool selected(int row) const;
  void setSelected(int row, bool on);
  void AddItem(const std::string& text, int index, int column);
  void Clear();
  void RemoveItem(int index);
  // Reads the rows from RowSource; false with err when it cannot be read.
  bool Requery(Error& err);

  Value value() const override;
  bool setValue(const Value& v, Error& err) override;

 protected:
  std::vector<std::vector<std::string>> rows_;
  std::vector<bool> selected_;
};

class ComboBox : public ListBox {
  HOST_CLASS(ComboBox, ListBox)

 public:
  ComboBox();
  int Style = 0;
};

class CheckBox : public Control {
  HOST_CLASS(CheckBox, Control)

 public:
  CheckBox();
};

// In an option group, an option button's Value is 1 for the group's selected button, else 0.
class OptionButton : public Control {
  HOST_CLASS(OptionButton, Control)

 public:
  OptionButton();
  Value value() const override;
  bool setValue(const Value& v, Error& err) override;
};

class CommandButton : public Control {
  HOST_CLASS(CommandButton, Control)

 public:
  CommandButton();
  bool Default = false, Cancel = false;
};

class Spinner : public Control {
  HOST_CLASS(Spinner, Control)

 public:
  Spinner();
  double Increment = 1, SpinnerHighValue = 2147483647, SpinnerLowValue = -2147483647;
};

class Shape : public Control {
  HOST_CLASS(Shape, Control)

 public:
  Shape();
  int Curvature = 0, FillStyle = 1, FillColor = 0;
};

class Image : public Control {
  HOST_CLASS(Image, Control)

 public:
  Image();
  int Stretch = 0;
};

class Line : public Control {
  HOST_CLASS(Line, Control)

 public:
  Line();
  std::string LineSlant = "\\";
};

// A timer fires its Timer event every Interval milliseconds while Enabled, when something
// drives it (the desktop event loop); the model keeps its settings.
class Timer : public Control {
  HOST_CLASS(Timer, Control)

 public:
  Timer();
  int Interval = 0;
  void Reset() {}
};

}  // namespace host::ui
