// The provider of the current table for the response's data widgets.
#include "http/response_table.h"

#include <utility>

namespace host {
namespace {

CurrentTableProvider& providerSlot() {
  static CurrentTableProvider provider;
  return provider;
}

}  // namespace

void setCurrentTableProvider(CurrentTableProvider provider) {
  providerSlot() = std::move(provider);
}

bool hasCurrentTableProvider() { return bool(providerSlot()); }

std::unique_ptr<CurrentTable> currentTable() {
  const auto& provider = providerSlot();
  return provider ? provider() : nullptr;
}

}  // namespace host
