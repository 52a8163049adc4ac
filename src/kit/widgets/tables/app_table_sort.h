#pragma once

#include "foundation/value.h"
#include "kit/widgets/tables/app_table_column.h"

#include <QString>

#include <functional>
#include <vector>

namespace kw {

// The row order of an AppTable.
class AppTableSort {
 public:
  // The default ascending order of two cell values, a total order for any
  // input: numbers by value, then NaN, then every other present value by its
  // text in code-unit order (numeric texts sort as text), then absent (null)
  // values last.
  static int defaultCompare(const Value& a, const Value& b);

  // The display order of rows (indices into rows) sorted by their values
  // under key: with comparator, or defaultCompare without one; descending
  // negates it. Rows that compare equal keep their given order. The sort
  // stays in bounds and ends whatever the comparator answers.
  static std::vector<int> order(const ValueList& rows, const QString& key, const AppTableComparator& comparator,
                                bool ascending);

  // Stable merge sort of the indices 0 .. count-1 by compare(i, j) < 0.
  // Its bounds never depend on compare's answers, unlike std::sort and
  // std::stable_sort, whose behaviour is undefined for an inconsistent order.
  static std::vector<int> stableIndexSort(int count, const std::function<int(int, int)>& compare);
};

}  // namespace kw
