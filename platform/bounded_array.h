// Lists with fixed slots, as the pages and the gateway hand them around: an
// index outside the slots raises subscript out of range, so every capacity
// rule holds by construction.
#ifndef QUILLOW_PLATFORM_BOUNDED_ARRAY_H_
#define QUILLOW_PLATFORM_BOUNDED_ARRAY_H_

#include <vector>

#include "platform/errors.h"

namespace quillow {

// Slots Lower..Upper, each holding a default T until written.
template <class T, int Lower, int Upper>
class BoundedArray {
  static_assert(Lower <= Upper);

 public:
  static constexpr int kLower = Lower;
  static constexpr int kUpper = Upper;

  T& operator[](int index) { return Slot(index); }
  const T& operator[](int index) const { return Slot(index); }

 private:
  // The slots are made on first use: a program starts once per request, and a
  // large table that its page never touches (every context of the model) must
  // cost it nothing.
  T& Slot(int index) const {
    if (index < Lower || index > Upper) Raise(kSubscriptOutOfRange);
    if (slots_.empty()) slots_.resize(Upper - Lower + 1);
    return slots_[static_cast<std::size_t>(index - Lower)];
  }

  mutable std::vector<T> slots_;
};

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_BOUNDED_ARRAY_H_
