// host::Array: one- or two-dimensional, 1-based arrays of values, shared by reference.
#pragma once

#include <cstddef>
#include <vector>

#include "host/core/ref.h"
#include "host/core/value.h"

namespace host {

// Elements are stored row by row. A one-dimensional array has columns() == 0. Redimensioning
// keeps elements in their linear order, as the language's DIMENSION does; new elements are .F.
class Array : public RefCounted {
 public:
  static constexpr size_t kMaxElements = 16'777'184;

  Array() : elements_(1) {}
  Array(size_t rows, size_t columns = 0);

  // False (and nothing changed) when rows is 0 or the size exceeds kMaxElements.
  bool dimension(size_t rows, size_t columns = 0);

  size_t rows() const { return rows_; }
  size_t columns() const { return columns_; }
  size_t size() const { return elements_.size(); }

  // 1-based access; nullptr when out of range.
  Value* at(size_t index);
  const Value* at(size_t index) const;
  Value* at(size_t row, size_t column);
  const Value* at(size_t row, size_t column) const;

  std::vector<Value>& elements() { return elements_; }
  const std::vector<Value>& elements() const { return elements_; }

 private:
  size_t rows_ = 1, columns_ = 0;
  std::vector<Value> elements_;
};

}  // namespace host
