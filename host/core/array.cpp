// Arrays of host values.
#include "host/core/array.h"

namespace host {

// Sizes and indexes arrays held in one row-by-row vector. A refused size falls back to a single
// element, so the array is never empty after construction.
Array::Array(size_t rows, size_t columns) {
  if (!dimension(rows, columns)) dimension(1);
}

bool Array::dimension(size_t rows, size_t columns) {
  if (rows == 0) return false;
  size_t n = rows * (columns == 0 ? 1 : columns);
  // The division catches a product that wrapped: with 64-bit sizes, 2^32 by 2^32 gives n = 0, and
  // 0 / 2^32 differs from rows.
  if (n > kMaxElements || (columns != 0 && n / columns != rows)) return false;
  rows_ = rows;
  columns_ = columns;
  elements_.resize(n);
  return true;
}

Value* Array::at(size_t index) {
  return index >= 1 && index <= elements_.size() ? &elements_[index - 1] : nullptr;
}
const Value* Array::at(size_t index) const { return const_cast<Array*>(this)->at(index); }

Value* Array::at(size_t row, size_t column) {
  size_t cols = columns_ == 0 ? 1 : columns_;
  if (row < 1 || row > rows_ || column < 1 || column > cols) return nullptr;
  return &elements_[(row - 1) * cols + (column - 1)];
}
const Value* Array::at(size_t row, size_t column) const {
  return const_cast<Array*>(this)->at(row, column);
}

}  // namespace host
