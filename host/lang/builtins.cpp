// The table of standard functions, looked up by name at parse time.
#include "host/lang/builtins.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/lang/parser.h"

namespace host::lang {
namespace {

const std::vector<const Builtin*>& sortedBuiltins() {
  static const std::vector<const Builtin*> all = [] {
    std::vector<const Builtin*> v;
    for (auto group : {textBuiltins(), numberDateBuiltins(), valueBuiltins(), systemBuiltins()})
      for (const Builtin& b : group) v.push_back(&b);
    std::sort(v.begin(), v.end(), [](const Builtin* a, const Builtin* b) {
      return std::string_view(a->name) < std::string_view(b->name);
    });
    return v;
  }();
  return all;
}

}  // namespace

const Builtin* findBuiltin(std::string_view name) {
  const auto& all = sortedBuiltins();
  auto it = std::lower_bound(
      all.begin(), all.end(), name,
      [](const Builtin* b, std::string_view n) { return std::string_view(b->name) < n; });
  if (it != all.end() && std::string_view((*it)->name) == name) return *it;
  // A name shortened to four letters or more, when it is the start of exactly one function.
  if (name.size() < 4) return nullptr;
  const Builtin* match = nullptr;
  for (; it != all.end() && std::string_view((*it)->name).substr(0, name.size()) == name; ++it) {
    if (match) return nullptr;
    match = *it;
  }
  return match;
}

}  // namespace host::lang
