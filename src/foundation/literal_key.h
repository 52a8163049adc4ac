#pragma once

#include "foundation/value.h"

namespace kw {

// The Key of a field name spelled as a string literal in the code, made on
// its first use on this thread and kept: a reader that looks fields up by
// literal names builds no QString and hashes nothing per look-up. Only for
// literals (the pointer is the identity); a computed name wants a Key of
// its own.
const Key& literalKey(const char* literal);

}  // namespace kw
