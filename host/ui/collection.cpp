// Member collections as scripts read them.
#include "host/ui/collection.h"

#include "host/core/class_builder.h"

namespace host::ui {

// Gives scripts a counted, 1-based view of a copied list of references, which collectionOf wraps
// as a Value.
Ref<Object> Collection::Item(int n) const {
  // With three items, 1 gives items[0] and 3 gives items[2]; 0 and 4 give null.
  return n >= 1 && size_t(n) <= items.size() ? items[size_t(n - 1)] : Ref<Object>();
}

Value collectionOf(std::vector<Ref<Object>> items) {
  Ref<Collection> c = make<Collection>();
  c->items = std::move(items);
  return Value(Ref<Object>(c));
}

HOST_DEFINE_CLASS(Collection, "Collection")

void Collection::describe(ClassBuilder<Collection>& c) {
  c.property("Count", [](const Collection& o) {
     return Value(int64_t(o.count()));
   }).method("Item", &Collection::Item);
}

}  // namespace host::ui
