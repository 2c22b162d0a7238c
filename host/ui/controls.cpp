// The simple controls: their members, defaults and value rules.
#include "host/ui/controls.h"

#include <algorithm>

#include "host/core/array.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/lang/lang.h"
#include "host/ui/containers.h"

namespace host::ui {

namespace {

// A pointer such as &Control::Caption has the type of a pointer to a Control member, so each is
// cast to a pointer to a member of T to match the builder's class.
template <class T>
void textual(ClassBuilder<T>& c) {
  c.property("Caption", static_cast<std::string T::*>(&Control::Caption))
      .property("Alignment", static_cast<int T::*>(&Control::Alignment))
      .property("BackStyle", static_cast<int T::*>(&Control::BackStyle));
}

// The common set for controls that can be tied to a ControlSource. A control that needs fewer of
// these names, such as OptionButton, lists its own instead of calling this.
template <class T>
void bound(ClassBuilder<T>& c) {
  c.property("ControlSource", static_cast<std::string T::*>(&Control::ControlSource))
      .property("ReadOnly", static_cast<bool T::*>(&Control::ReadOnly))
      .property("SpecialEffect", static_cast<int T::*>(&Control::SpecialEffect))
      .property("BorderStyle", static_cast<int T::*>(&Control::BorderStyle))
      .property("BorderColor", static_cast<int T::*>(&Control::BorderColor))
      .property("Alignment", static_cast<int T::*>(&Control::Alignment))
      .property("BackStyle", static_cast<int T::*>(&Control::BackStyle));
}

// Goes through value() and setValue() rather than a member pointer, so the overrides in ListBox
// and OptionButton apply. A member pointer to the stored value would bypass the list's selection
// and the option group.
template <class T>
void withValue(ClassBuilder<T>& c) {
  c.property(
      "Value", [](const T& o) { return o.value(); },
      [](T& o, const Value& v, Error& err) { return o.setValue(v, err); });
}

}  // namespace

Label::Label() {
  Caption = "Label1";
  Width = 40;
  Height = 17;
  BackStyle = 1;
}

HOST_DEFINE_CLASS(Label, "Label")

void Label::describe(ClassBuilder<Label>& c) {
  textual(c);
  c.property("AutoSize", &Label::AutoSize).property("WordWrap", &Label::WordWrap);
}

TextBox::TextBox() {
  Width = 100;
  Height = 23;
  // 16777215 is 255 + 256 * 255 + 65536 * 255, white in the model's colour numbers.
  BackColor = 16777215;
  Alignment = 3;
  SpecialEffect = 0;
}

HOST_DEFINE_CLASS(TextBox, "TextBox")

void TextBox::describe(ClassBuilder<TextBox>& c) {
  bound(c);
  withValue(c);
  c.property("PasswordChar", &TextBox::PasswordChar)
      .property("InputMask", &TextBox::InputMask)
      .property("Format", &TextBox::Format)
      .property("MaxLength", &TextBox::MaxLength);
}

EditBox::EditBox() {
  Width = 100;
  Height = 53;
  BackColor = 16777215;
}

HOST_DEFINE_CLASS(EditBox, "EditBox")

void EditBox::describe(ClassBuilder<EditBox>& c) {
  bound(c);
  withValue(c);
  c.property("MaxLength", &EditBox::MaxLength)
      .property("ScrollBars", &EditBox::ScrollBars)
      .property("SelStart", &EditBox::SelStart)
      .property("SelLength", &EditBox::SelLength)
      .property("AllowTabs", &EditBox::AllowTabs);
}

ListBox::ListBox() {
  Width = 100;
  Height = 170;
  BackColor = 16777215;
}

// Rows can differ in length, because AddItem sizes a row to the column it fills, so the column is
// checked against this row and not against ColumnCount. In a row of "a" and "b", column 2 gives
// "b" and column 3 gives empty text.
std::string ListBox::listItem(int row, int column) const {
  if (row < 1 || row > listCount() || column < 1) return {};
  const auto& r = rows_[size_t(row - 1)];
  return size_t(column) <= r.size() ? r[size_t(column - 1)] : std::string();
}

// The bound comes from rows_ but the index goes into selected_, so the two vectors must keep the
// same length. Every method that adds or removes a row changes both.
bool ListBox::selected(int row) const {
  return row >= 1 && row <= listCount() && selected_[size_t(row - 1)];
}

void ListBox::setSelected(int row, bool on) {
  if (row < 1 || row > listCount()) return;
  // In a single selection list, turning a row on first clears the others, so a script need not
  // deselect the old row. Turning a row off leaves the other rows alone.
  if (on && !MultiSelect) std::fill(selected_.begin(), selected_.end(), false);
  selected_[size_t(row - 1)] = on;
}

// Either fills a cell of an existing row or makes a new row. With three rows, index 2 and column 3
// set the third cell of row 2 and add nothing, while index 2 and column 1 insert a row before row
// 2. An index outside 1 to listCount() appends a row, whatever the column. A column below 1 counts
// as 1.
void ListBox::AddItem(const std::string& text, int index, int column) {
  if (column < 1) column = 1;
  if (column > 1 && index >= 1 && index <= listCount()) {
    auto& r = rows_[size_t(index - 1)];
    // Only grows the row, so cells to the right of the column survive; cells skipped on the way
    // are empty text.
    if (r.size() < size_t(column)) r.resize(size_t(column));
    r[size_t(column - 1)] = text;
    return;
  }
  // The new row is as wide as the column given: column 3 makes two empty cells and then the text.
  std::vector<std::string> row(static_cast<size_t>(column));
  row[size_t(column - 1)] = text;
  if (index >= 1 && index <= listCount()) {
    rows_.insert(rows_.begin() + (index - 1), std::move(row));
    // The flag goes in at the same position as the row, so rows further down keep their own
    // selection as they move.
    selected_.insert(selected_.begin() + (index - 1), false);
  } else {
    rows_.push_back(std::move(row));
    selected_.push_back(false);
  }
}

void ListBox::Clear() {
  rows_.clear();
  selected_.clear();
}

// Erases the row and its flag together; otherwise the selection of every later row would shift by
// one. An index out of range is ignored.
void ListBox::RemoveItem(int index) {
  if (index < 1 || index > listCount()) return;
  rows_.erase(rows_.begin() + (index - 1));
  selected_.erase(selected_.begin() + (index - 1));
}

// Type 0 returns before Clear(), so rows added by AddItem survive a requery. For the other types
// the old rows and the selection are gone before the source is read, so a failure leaves the list
// empty or partly filled.
bool ListBox::Requery(Error& err) {
  if (RowSourceType == 0) return true;
  std::vector<bool> keep;
  Clear();
  if (RowSourceType == 1) {
    size_t from = 0;
    // The test is <= so that an empty item after a last comma is kept: "a,,b" gives three rows,
    // the second empty, and "a," gives two. Blanks around items are kept, and each item is a row
    // of one cell whatever ColumnCount is.
    while (from <= RowSource.size()) {
      size_t comma = RowSource.find(',', from);
      std::string item =
          RowSource.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      rows_.push_back({item});
      selected_.push_back(false);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    return true;
  }
  // The types from here on evaluate an expression or read a table, and both need the runtime; the
  // value list above works without one.
  Runtime* rt = Runtime::current();
  if (!rt) {
    err = makeError(kErrInvalidArgument);
    err.details = "no runtime to read RowSource " + RowSource;
    return false;
  }
  if (RowSourceType == 5) {
    Value v;
    // RowSource is evaluated as an expression, so its value has to be an array; a result without
    // one is reported as an error.
    if (!lang::evaluate(*rt, RowSource, v, err)) return false;
    Ref<Array> a = v.array();
    if (!a) {
      err = makeError(kErrInvalidArgument);
      err.details = "RowSource " + RowSource + " is not an array";
      return false;
    }
    for (size_t r = 1; r <= a->rows(); ++r) {
      std::vector<std::string> row;
      // An array that reports 0 columns is read as one column, through at(r) in place of at(r,
      // col). A missing cell becomes empty text, so the row keeps its width.
      for (size_t col = 1; col <= std::max<size_t>(1, a->columns()); ++col) {
        const Value* cell = a->columns() ? a->at(r, col) : a->at(r);
        row.push_back(std::string(trimRight(cell ? cell->text() : std::string())));
      }
      rows_.push_back(std::move(row));
      selected_.push_back(false);
    }
    return true;
  }
  if (RowSourceType == 2 || RowSourceType == 6) {
    std::string alias = RowSource, fieldList;
    if (RowSourceType == 6) {
      // Splits at the first dot: "cust.name,city" gives the alias "cust" and the fields
      // "name,city". Without a dot the whole text is the field list and the alias stays empty,
      // which selects the session's current table below.
      size_t dot = RowSource.find('.');
      alias = dot == std::string::npos ? std::string() : RowSource.substr(0, dot);
      fieldList = dot == std::string::npos ? RowSource : RowSource.substr(dot + 1);
    }
    data::DataSession& session = data::dataSession(*rt);
    data::Cursor* table = alias.empty() ? session.current() : session.find(alias);
    if (!table) {
      err = makeError(kErrInvalidArgument);
      err.details = "RowSource " + RowSource + " names no open table";
      return false;
    }
    std::vector<int> fields;
    if (fieldList.empty()) {
      // Without a field list the first ColumnCount fields are shown, but at least one and no more
      // than the table has. ColumnCount 3 on a table of two fields gives two cells a row.
      for (int i = 0; i < std::max(1, ColumnCount) && i < int(table->fields().size()); ++i)
        fields.push_back(i);
    } else {
      size_t from = 0;
      while (from <= fieldList.size()) {
        size_t comma = fieldList.find(',', from);
        // Field names are trimmed, unlike the items of a value list, so "name, city" finds both
        // fields.
        std::string f(trim(
            fieldList.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        int index = table->fieldIndex(f);
        // All names are resolved before the cursor moves, so an unknown field leaves the table on
        // its record.
        if (index < 0) {
          err = makeError(kErrInvalidArgument);
          err.details = "RowSource field " + f + " is not in " + table->alias();
          return false;
        }
        fields.push_back(index);
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    }
    // Reading the rows moves the table's own cursor, so its record number is kept and restored
    // after the loop. 0 stands for a table already at its end, which is where the loop leaves it,
    // so nothing needs restoring then.
    int64_t at = table->eof() ? 0 : table->recno();
    if (!table->goTop(err)) return false;
    while (!table->eof()) {
      std::vector<std::string> row;
      for (int f : fields) row.push_back(std::string(trimRight(table->field(f).text())));
      rows_.push_back(std::move(row));
      selected_.push_back(false);
      if (!table->skip(1, err)) return false;
    }
    if (at > 0 && !table->goTo(at, err)) return false;
    return true;
  }
  return true;
}

// With a ControlSource the value comes from the base class and the selection is not consulted.
// Otherwise it is the BoundColumn cell of the first selected row, even when several are selected,
// or empty text when none is.
Value ListBox::value() const {
  if (!ControlSource.empty()) return Control::value();
  for (int r = 1; r <= listCount(); ++r)
    if (selected(r)) return Value(listItem(r, BoundColumn));
  return Value(std::string());
}

bool ListBox::setValue(const Value& v, Error& err) {
  // The source is written first, so a failed write returns with the selection unchanged.
  if (!ControlSource.empty() && !Control::setValue(v, err)) return false;
  // Trailing blanks are dropped on both sides of the comparison, so a padded "Rome  " finds the
  // row "Rome". A value that is not text is compared by its text form.
  std::string text(trimRight(v.isText() ? v.str() : v.text()));
  // Clears the selection even with MultiSelect, then selects only the first matching row. A value
  // that matches no row leaves nothing selected and still counts as success.
  std::fill(selected_.begin(), selected_.end(), false);
  for (int r = 1; r <= listCount(); ++r) {
    if (trimRight(listItem(r, BoundColumn)) == text) {
      selected_[size_t(r - 1)] = true;
      break;
    }
  }
  return true;
}

// Setting RowSource reads the rows at once, but setting RowSourceType does not. Set the type
// first, or call Requery afterwards; otherwise the rows are those read under the old type.
template <class T>
void listMembers(ClassBuilder<T>& c) {
  bound(c);
  withValue(c);
  c.property(
       "RowSourceType", [](const T& o) { return Value(int64_t(o.RowSourceType)); },
       [](T& o, const Value& v, Error& err) {
         // The comma stores the error and makes false the result of the return.
         if (!v.isNumber()) return err = makeError(kErrTypeMismatch), false;
         o.RowSourceType = int(v.number());
         return true;
       })
      .property(
          "RowSource", [](const T& o) { return Value(o.RowSource); },
          [](T& o, const Value& v, Error& err) {
            if (!v.isText()) return err = makeError(kErrTypeMismatch), false;
            o.RowSource = v.str();
            // The new RowSource is kept even if reading it fails, so a later Requery tries the
            // same source again.
            return o.Requery(err);
          })
      .property("ColumnCount", static_cast<int T::*>(&ListBox::ColumnCount))
      .property("BoundColumn", static_cast<int T::*>(&ListBox::BoundColumn))
      .property("MultiSelect", static_cast<bool T::*>(&ListBox::MultiSelect))
      .property("TerminateRead", static_cast<bool T::*>(&ListBox::TerminateRead))
      .property("ListCount", [](const T& o) { return Value(int64_t(o.listCount())); });
  c.method("AddItem", static_cast<void (T::*)(const std::string&, int, int)>(&ListBox::AddItem))
      .method("Clear", static_cast<void (T::*)()>(&ListBox::Clear))
      .method("RemoveItem", static_cast<void (T::*)(int)>(&ListBox::RemoveItem))
      .method("List", static_cast<std::string (T::*)(int, int) const>(&ListBox::listItem))
      .method("ListItem", static_cast<std::string (T::*)(int, int) const>(&ListBox::listItem))
      .method("Selected", static_cast<bool (T::*)(int) const>(&ListBox::selected))
      .method("SetSelected", static_cast<void (T::*)(int, bool)>(&ListBox::setSelected));
  // A raw method has access to err and can return false, which lets a failed read reach the
  // caller; on success the script gets true.
  c.rawMethod("Requery", [](T& o, std::span<Value>, Value& result, Error& err) {
    if (!o.Requery(err)) return false;
    result = Value(true);
    return true;
  });
}

HOST_DEFINE_CLASS(ListBox, "ListBox")

void ListBox::describe(ClassBuilder<ListBox>& c) { listMembers(c); }

ComboBox::ComboBox() {
  // ListBox's constructor has already run, so this replaces its height of 170, while its BackColor
  // stays in force.
  Height = 24;
  Width = 100;
}

HOST_DEFINE_CLASS(ComboBox, "ComboBox")

void ComboBox::describe(ClassBuilder<ComboBox>& c) { c.property("Style", &ComboBox::Style); }

CheckBox::CheckBox() {
  Caption = "Check1";
  Width = 60;
  Height = 17;
  // Starts as the number 0, so an untouched check box reads as a number and the native window
  // shows it unchecked.
  value_ = Value(int64_t(0));
}

HOST_DEFINE_CLASS(CheckBox, "CheckBox")

void CheckBox::describe(ClassBuilder<CheckBox>& c) {
  textual(c);
  bound(c);
  withValue(c);
}

OptionButton::OptionButton() {
  Caption = "Option1";
  Width = 61;
  Height = 17;
  value_ = Value(int64_t(0));
}

// In a group the button's value is derived from the group on each read, so two buttons cannot
// disagree. When the group's value is 2, the button whose indexOf is 2 reads 1 and the others read
// 0. Outside a group the base class's value is used.
Value OptionButton::value() const {
  if (auto* group = dynamic_cast<OptionGroup*>(parentControl())) {
    Value g = group->value();
    int index = group->indexOf(*this);
    return Value(int64_t(g.isNumber() && int(g.number()) == index ? 1 : 0));
  }
  return Control::value();
}

bool OptionButton::setValue(const Value& v, Error& err) {
  if (auto* group = dynamic_cast<OptionGroup*>(parentControl())) {
    // A nonzero number or a logical true turns the button on; a value of another type counts as
    // off.
    bool on = (v.isNumber() && v.number() != 0) || (v.isLogical() && v.logical());
    if (on) return group->setValue(Value(int64_t(group->indexOf(*this))), err);
    // Only the selected button may reset the group to 0. Without this test, turning off a button
    // that is already off would clear the choice of another one.
    if (value().number() != 0) return group->setValue(Value(int64_t(0)), err);
    return true;
  }
  return Control::setValue(v, err);
}

HOST_DEFINE_CLASS(OptionButton, "OptionButton")

void OptionButton::describe(ClassBuilder<OptionButton>& c) {
  textual(c);
  withValue(c);
  // Takes only ControlSource from the names that bound() would add, as the rest of that set is not
  // described here.
  c.property("ControlSource", static_cast<std::string OptionButton::*>(&Control::ControlSource));
}

CommandButton::CommandButton() {
  Caption = "Command1";
  Width = 84;
  Height = 27;
}

HOST_DEFINE_CLASS(CommandButton, "CommandButton")

void CommandButton::describe(ClassBuilder<CommandButton>& c) {
  // Caption is listed here rather than through textual(), which would also add Alignment and
  // BackStyle.
  c.property("Caption", static_cast<std::string CommandButton::*>(&Control::Caption))
      .property("Picture", static_cast<std::string CommandButton::*>(&Control::Picture))
      .property("Default", &CommandButton::Default)
      .property("Cancel", &CommandButton::Cancel);
}

Spinner::Spinner() {
  Width = 120;
  Height = 24;
  BackColor = 16777215;
  value_ = Value(int64_t(0));
}

HOST_DEFINE_CLASS(Spinner, "Spinner")

void Spinner::describe(ClassBuilder<Spinner>& c) {
  bound(c);
  withValue(c);
  c.property("Increment", &Spinner::Increment)
      .property("SpinnerHighValue", &Spinner::SpinnerHighValue)
      .property("SpinnerLowValue", &Spinner::SpinnerLowValue);
}

Shape::Shape() {
  Width = 100;
  Height = 17;
  BackColor = 16777215;
}

HOST_DEFINE_CLASS(Shape, "Shape")

void Shape::describe(ClassBuilder<Shape>& c) {
  c.property("SpecialEffect", static_cast<int Shape::*>(&Control::SpecialEffect))
      .property("BorderWidth", static_cast<int Shape::*>(&Control::BorderWidth))
      .property("BorderColor", static_cast<int Shape::*>(&Control::BorderColor))
      .property("BorderStyle", static_cast<int Shape::*>(&Control::BorderStyle))
      .property("BackStyle", static_cast<int Shape::*>(&Control::BackStyle))
      .property("Curvature", &Shape::Curvature)
      .property("FillStyle", &Shape::FillStyle)
      .property("FillColor", &Shape::FillColor);
}

Image::Image() {
  Width = 100;
  Height = 100;
  BackStyle = 0;
}

HOST_DEFINE_CLASS(Image, "Image")

void Image::describe(ClassBuilder<Image>& c) {
  c.property("Picture", static_cast<std::string Image::*>(&Control::Picture))
      .property("BackStyle", static_cast<int Image::*>(&Control::BackStyle))
      .property("BorderStyle", static_cast<int Image::*>(&Control::BorderStyle))
      .property("Stretch", &Image::Stretch);
}

Line::Line() {
  Width = 100;
  // Without height the default line is horizontal, 100 wide.
  Height = 0;
}

HOST_DEFINE_CLASS(Line, "Line")

void Line::describe(ClassBuilder<Line>& c) {
  c.property("BorderWidth", static_cast<int Line::*>(&Control::BorderWidth))
      .property("BorderColor", static_cast<int Line::*>(&Control::BorderColor))
      .property("BorderStyle", static_cast<int Line::*>(&Control::BorderStyle))
      .property("LineSlant", &Line::LineSlant);
}

Timer::Timer() {
  Width = 23;
  Height = 23;
}

HOST_DEFINE_CLASS(Timer, "Timer")

void Timer::describe(ClassBuilder<Timer>& c) {
  c.property("Interval", &Timer::Interval).method("Reset", &Timer::Reset);
}

}  // namespace host::ui
