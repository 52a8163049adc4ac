#pragma once

#include "foundation/errors.h"

namespace kw {

// A blueprint package that cannot be read. The message is shown to the user
// inside the caller's own failure notice.
class BlueprintFormatError : public Error {
 public:
  using Error::Error;
};

}  // namespace kw
