/*
 * Trims and extracts RawBytes in whichever storage holds them, the owned vector or the lent view.
 */
#include "platform/raw_bytes.h"

#include <algorithm>

namespace kivo::platform {

void RawBytes::shrink_to(std::size_t size) {
  if (size >= this->size()) return;
  if (lender_)
    lent_ = lent_.first(size);
  else
    owned_.resize(size);
}

Bytes RawBytes::take() && {
  if (!lender_) return std::move(owned_);
  Bytes copy(lent_.begin(), lent_.end());
  // Lets go of the lender here, so the lent buffer comes back once no other copy holds it.
  lent_ = {};
  lender_.reset();
  return copy;
}

bool operator==(const RawBytes& a, const Bytes& b) { return std::ranges::equal(a.view(), b); }

}  // namespace kivo::platform
