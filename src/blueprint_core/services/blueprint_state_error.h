#pragma once

#include "foundation/errors.h"

namespace kw {

// An operation asked of a blueprint in a state that does not allow it (a
// protected export of a blueprint that does not compile).
class BlueprintStateError : public Error {
 public:
  using Error::Error;
};

}  // namespace kw
