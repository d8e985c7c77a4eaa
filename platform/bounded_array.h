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

  BoundedArray() : slots_(Upper - Lower + 1) {}

  T& operator[](int index) { return slots_[Offset(index)]; }
  const T& operator[](int index) const { return slots_[Offset(index)]; }

 private:
  static std::size_t Offset(int index) {
    if (index < Lower || index > Upper) Raise(kSubscriptOutOfRange);
    return static_cast<std::size_t>(index - Lower);
  }

  std::vector<T> slots_;
};

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_BOUNDED_ARRAY_H_
