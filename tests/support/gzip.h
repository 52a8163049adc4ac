#pragma once

#include "foundation/gzip.h"

namespace kw::test {

using kw::gunzip;
using kw::gzip;

}  // namespace kw::test
