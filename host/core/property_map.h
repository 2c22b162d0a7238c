// An ordered map of named values, looked up without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/value.h"

namespace host {

// Keeps insertion order (the order objects list their properties in). Small maps, the common
// case, are searched linearly; an index is built once a map grows.
class PropertyMap {
 public:
  Value* find(std::string_view name);
  const Value* find(std::string_view name) const;
  // Adds the name, or overwrites its value when present. Returns the stored value.
  Value& set(std::string_view name, Value v);
  bool remove(std::string_view name);
  void clear();

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::string& nameAt(size_t i) const { return entries_[i].first; }
  Value& valueAt(size_t i) { return entries_[i].second; }
  const Value& valueAt(size_t i) const { return entries_[i].second; }

 private:
  static constexpr size_t kIndexThreshold = 12;
  long indexOf(std::string_view name) const;
  void rebuildIndex();

  std::vector<std::pair<std::string, Value>> entries_;
  std::vector<std::pair<size_t, size_t>> index_;  // (hash, position), sorted by hash
};

}  // namespace host
