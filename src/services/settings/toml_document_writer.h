#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

// Writes a TOML document of top-level tables in the order given, each
// table's keys in their insertion order (toml++ would sort them). Each table
// holds scalars only: strings, booleans, integers and reals; anything else
// is an error (kw::Error). Tables are separated by one blank line and the
// text ends with a line break.
QString writeTomlDocument(const Value& tables);

}  // namespace kw
