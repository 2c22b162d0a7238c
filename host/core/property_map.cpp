// Ordered case-insensitive property maps.
#include "host/core/property_map.h"

#include <algorithm>

#include "host/core/text.h"

namespace host {

// Stores named values in insertion order and finds them through one lookup that reading, setting
// and removing share. An empty index_ means a linear scan; from 12 entries on, index_ holds a
// (hash, position) pair for each entry. Code that adds, removes or moves entries must therefore
// update index_ as well.
long PropertyMap::indexOf(std::string_view name) const {
  if (index_.empty()) {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (iequals(entries_[i].first, name)) return long(i);
    return -1;
  }
  size_t h = CaseInsensitiveHash{}(name);
  // Position 0 sorts before any other pair with this hash, so the scan starts at the first
  // candidate and compares names to tell collisions apart.
  auto it = std::lower_bound(index_.begin(), index_.end(), std::make_pair(h, size_t(0)));
  for (; it != index_.end() && it->first == h; ++it)
    if (iequals(entries_[it->second].first, name)) return long(it->second);
  return -1;
}

void PropertyMap::rebuildIndex() {
  index_.clear();
  if (entries_.size() < kIndexThreshold) return;
  index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i)
    index_.emplace_back(CaseInsensitiveHash{}(entries_[i].first), i);
  std::sort(index_.begin(), index_.end());
}

Value* PropertyMap::find(std::string_view name) {
  long i = indexOf(name);
  return i < 0 ? nullptr : &entries_[size_t(i)].second;
}

const Value* PropertyMap::find(std::string_view name) const {
  long i = indexOf(name);
  return i < 0 ? nullptr : &entries_[size_t(i)].second;
}

Value& PropertyMap::set(std::string_view name, Value v) {
  long i = indexOf(name);
  // Overwriting keeps the entry's position and original spelling, so the index stays valid.
  if (i >= 0) return entries_[size_t(i)].second = std::move(v);
  entries_.emplace_back(std::string(name), std::move(v));
  if (entries_.size() >= kIndexThreshold) {
    if (index_.empty()) {
      rebuildIndex();
    } else {
      size_t h = CaseInsensitiveHash{}(name);
      auto pos = std::make_pair(h, entries_.size() - 1);
      index_.insert(std::upper_bound(index_.begin(), index_.end(), pos), pos);
    }
  }
  return entries_.back().second;
}

bool PropertyMap::remove(std::string_view name) {
  long i = indexOf(name);
  if (i < 0) return false;
  entries_.erase(entries_.begin() + i);
  // Erasing shifts the later positions, so every stored index pair could be stale; going from 12
  // entries to 11 drops the index.
  rebuildIndex();
  return true;
}

void PropertyMap::clear() {
  entries_.clear();
  index_.clear();
}

}  // namespace host
