// host::ui::Collection: a snapshot of a container's members (Objects, Pages, Buttons, Columns,
// Controls) as scripts read it: Count and Item(n), 1-based.
#pragma once

#include <vector>

#include "host/core/object.h"

namespace host::ui {

class Collection : public Custom {
  HOST_CLASS(Collection, Custom)

 public:
  std::vector<Ref<Object>> items;

  int count() const { return int(items.size()); }
  // Null past the ends.
  Ref<Object> Item(int n) const;
};

Value collectionOf(std::vector<Ref<Object>> items);

}  // namespace host::ui
