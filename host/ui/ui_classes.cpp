// Class-table registration of the form object model.
#include "host/ui/ui_classes.h"

#include "host/core/class_table.h"
#include "host/ui/collection.h"
#include "host/ui/containers.h"
#include "host/ui/controls.h"
#include "host/ui/grid.h"
#include "host/ui/list_view.h"

namespace host::ui {

// Enters the form model's classes in the global class table, the one place a new control class
// must be added for this model. ListViewFont, ColumnHeader and ListItem are left out, since
// ListView makes those objects itself.
void registerUiClasses() {
  ClassTable& t = ClassTable::global();
  t.add<Form>();
  t.add<PlainContainer>();
  t.add<PageFrame>();
  t.add<Page>();
  t.add<CommandGroup>();
  t.add<OptionGroup>();
  t.add<Label>();
  t.add<TextBox>();
  t.add<EditBox>();
  t.add<ListBox>();
  t.add<ComboBox>();
  t.add<CheckBox>();
  t.add<OptionButton>();
  t.add<CommandButton>();
  t.add<Spinner>();
  t.add<Shape>();
  t.add<Image>();
  t.add<Line>();
  t.add<Timer>();
  t.add<Grid>();
  t.add<Column>();
  t.add<Header>();
  t.add<OleControl>();
  t.add<ListView>();
  t.add<Collection>();
}

}  // namespace host::ui
