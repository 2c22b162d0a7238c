// qxDBFPopup: the select list builder and its class description.
#include "render/dbf_popup.h"

#include "host/core/runtime.h"
#include "http/response_string_no_buffer.h"
#include "http/response_table.h"
#include "http/select_list.h"

// Builds an HTML select list from the current table and writes it into a response. Init binds the
// target, the properties are then set, and BuildList copies them into an http::SelectList, has the
// whole text made and only then writes it. GetOutput returns all the text of the target, and Reset
// prepares the object for another list. describe publishes these members by name, which lets
// scripts use them.
HOST_DEFINE_CLASS(qxDBFPopup, "qxDBFPopup")
void qxDBFPopup::describe(host::ClassBuilder<qxDBFPopup>& c) {
  using P = qxDBFPopup;
  c.property("oHTML", &P::oHTML)
      .property("cFormVarName", &P::cFormVarName)
      .property("nHeight", &P::nHeight)
      .property("lMultiSelect", &P::lMultiSelect)
      .property("cDisplayExpression", &P::cDisplayExpression)
      .property("cKeyValueExpression", &P::cKeyValueExpression)
      .property("cAddFirstItem", &P::cAddFirstItem)
      .property("cAddLastItem", &P::cAddLastItem)
      .property("cSelectedValue", &P::cSelectedValue)
      .property("cSelectedDisplayValue", &P::cSelectedDisplayValue)
      .property("cExtraSelectTags", &P::cExtraSelectTags)
      .method("Init", &P::Init)
      .method("BuildList", &P::BuildList)
      .method("GetOutput", &P::GetOutput)
      .method("Reset", &P::Reset);
}

host::Ref<qxDBFPopup> qxDBFPopup::create(host::Ref<qxResponse> target) {
  // Init is called here so that oHTML is bound before the caller gets the object.
  auto popup = host::make<qxDBFPopup>();
  popup->Init(target);
  return popup;
}

bool qxDBFPopup::Init(const host::Ref<qxResponse>& target) {
  oHTML = target ? target : host::Ref<qxResponse>(host::make<qxResponseStringNoBuffer>());
  return true;
}

void qxDBFPopup::BuildList() {
  static constexpr http::SelectListRules kRules{kNoneMarker, true, true, true, true};
  host::Runtime* rt = host::Runtime::current();
  std::unique_ptr<host::CurrentTable> table = host::currentTable();
  if (!table) {
    host::Error error = host::makeError(host::kErrInvalidArgument);
    error.message = "qxDBFPopup needs a selected table.";
    // The method returns no status, so a caller learns of a failure only from the error raised on
    // the runtime; with no current runtime it just returns.
    if (rt) rt->raise(error);
    return;
  }
  http::SelectList list;
  list.formVarName = cFormVarName;
  list.height = std::to_string(nHeight);
  list.multiSelect = lMultiSelect;
  list.displayExpression = cDisplayExpression;
  list.keyExpression = cKeyValueExpression;
  list.firstItem = cAddFirstItem;
  list.lastItem = cAddLastItem;
  list.selectedValue = cSelectedValue;
  list.selectedDisplayValue = cSelectedDisplayValue;
  list.extraSelectTags = cExtraSelectTags;
  // Only the property receives the first field's name; list keeps its empty expression for this
  // build. The next BuildList on this object then passes the name explicitly, even if the table
  // has changed.
  if (list.displayExpression.empty() && table->fieldCount() > 0)
    cDisplayExpression = table->fieldName(0);

  std::string text;
  host::Error error;
  if (!http::buildSelectList(*table, list, kRules, text, error)) {
    if (rt) rt->raise(error);
    return;
  }
  if (!oHTML) return;
  // The select tag goes out as a write; the options, the bulk of it, as fast writes.
  const size_t tagEnd = text.find('>') + 1;
  // The two pieces join to the whole text wherever the first > falls, even inside an extra tag's
  // value. Without any > the sum wraps from npos to 0, and the fast write takes everything.
  oHTML->Write(std::string_view(text).substr(0, tagEnd));
  oHTML->FastWrite(std::string_view(text).substr(tagEnd));
}

std::string qxDBFPopup::GetOutput() { return oHTML ? oHTML->GetOutput() : std::string(); }

void qxDBFPopup::Reset() {
  lMultiSelect = false;
  nHeight = 1;
  cFormVarName.clear();
  cDisplayExpression.clear();
  cKeyValueExpression.clear();
  cAddFirstItem.clear();
  cSelectedValue = kNoneMarker;
  // This also discards text that others wrote into a response handed to Init.
  if (oHTML) oHTML->Rewind();
}
