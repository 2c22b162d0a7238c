// qxDBFPopup: an HTML select list (drop-down or list box) from the records of the current
// table, with optional first and last options and a pre-selected entry.
//
// Contract:
// - It writes into the response it was created with, or into its own
//   qxResponseStringNoBuffer, whose text GetOutput returns.
// - BuildList reads the selected table from the top in its order and filter and leaves the
//   record pointer at the end. When the table cannot be read or an expression fails, the error
//   is raised on the runtime and nothing is written.
// - Inserted values are written as they are, as the response's other writers do.
#pragma once

#include <string>

#include "host/core/class_builder.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "http/response.h"

class qxDBFPopup : public host::Custom {
  HOST_CLASS(qxDBFPopup, host::Custom)

 public:
  static constexpr const char* kNoneMarker = "*#*";

  static host::Ref<qxDBFPopup> create(host::Ref<qxResponse> target = {});

  host::Ref<qxResponse> oHTML;
  std::string cFormVarName;
  int nHeight = 1;
  bool lMultiSelect = false;
  std::string cDisplayExpression;
  std::string cKeyValueExpression;
  std::string cAddFirstItem = kNoneMarker;
  std::string cAddLastItem = kNoneMarker;
  std::string cSelectedValue = kNoneMarker;
  std::string cSelectedDisplayValue = kNoneMarker;
  std::string cExtraSelectTags;

  bool Init(const host::Ref<qxResponse>& target = {});
  void BuildList();
  std::string GetOutput();
  // Ready for another list: the list settings back to their defaults, except that the first
  // item becomes empty (an empty first option) and the last item, the selected display text
  // and the extra tags are kept; the target response is emptied.
  void Reset();
};
