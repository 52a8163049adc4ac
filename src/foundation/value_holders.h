#pragma once
// Reads and a write for a caller that knows who holds a value's container:
// a run object borrowed rather than shared, whether a container has other
// holders, and a slide of a real series beside one holder it does not
// count.
#include "foundation/value.h"

#include <span>

namespace kw {

// The run object `value` holds, borrowed: valid while the value holds it;
// null for other kinds. For a caller that only reads it, where asObject()
// shares it.
const RunObject* borrowedObject(const Value& value);

// Whether no other Value shares the container `value` holds; true for a
// value that holds none.
bool holdsAlone(const Value& value);

// series.mutableIntSeries(), where `alsoHolder` is not counted as another
// holder when it holds the very container of `series`: held by the two
// alone, the container is written in place and `alsoHolder` sees the
// write. For a caller that writes the result to `alsoHolder` again anyway,
// and knows that no other Value reaches `alsoHolder`.
IntSeries& mutableIntSeriesBeside(Value& series, const Value& alsoHolder);

// slideSeries, where `alsoHolder` is not counted as another holder when it
// holds the very container of `series`: held by the two alone, the
// container is moved on in place and `alsoHolder` then holds the moved
// series too. For a caller that writes the moved series to `alsoHolder`
// again anyway, and knows that no other Value reaches `alsoHolder`.
void slideSeries(Value& series, size_t drop, std::span<const double> appended, const Value& alsoHolder);

}  // namespace kw
