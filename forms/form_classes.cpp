// Class-table registration of the form and control renderers.
#include "forms/form_classes.h"

#include "forms/dhtml_form.h"
#include "forms/html_controls.h"
#include "forms/html_lists.h"
#include "host/core/class_table.h"

namespace forms {

void registerFormClasses() {
  // The list puts base classes ahead of those derived from them: qxHTMLControl comes first, and
  // qxDHTMLForm precedes qxDHTMLWebForm. A new renderer that belongs in the global table needs its
  // own line here, below its base class.
  host::ClassTable& t = host::ClassTable::global();
  t.add<qxHTMLControl>();
  t.add<qxHTMLLabel>();
  t.add<qxHTMLTextBox>();
  t.add<qxHTMLEditBox>();
  t.add<qxHTMLButton>();
  t.add<qxHTMLListBox>();
  t.add<qxHTMLCheckBox>();
  t.add<qxHTMLRadio>();
  t.add<qxHTMLShape>();
  t.add<qxHTMLImage>();
  t.add<qxHTMLPageFrame>();
  t.add<qxHTMLGrid>();
  t.add<qxHTMLWebBrowser>();
  t.add<qxHTMLListView>();
  t.add<qxHTMLWebButton>();
  t.add<qxHTMLWebHyperLink>();
  t.add<qxDHTMLForm>();
  t.add<qxDHTMLWebForm>();
}

}  // namespace forms
