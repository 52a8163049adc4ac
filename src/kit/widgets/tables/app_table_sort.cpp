/*
 * Computes the display order of table rows as a list of indices, leaving the rows where they are.
 * A key or value is read once per row before sorting starts, and a bottom-up merge sort then
 * compares those by index. A caller's comparator decides the order when present; otherwise a value
 * is reduced to a rank plus a number or a text.
 */
#include "kit/widgets/tables/app_table_sort.h"

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// Rank of a value in the default order; values of one rank compare by
// number or by text.
enum class Rank { number, notANumber, text, absent };

struct SortKey {
  Rank rank = Rank::absent;
  double number = 0;
  QString text;
};

SortKey keyOf(const Value& v) {
  if (v.isNull()) return {};
  if (v.isNumber()) {
    const double d = v.toDouble();
    // NaN is neither below nor above any number, so under the number rank it would tie with all of
    // them, and 1, NaN and 2 would have no single order.
    if (std::isnan(d)) return {Rank::notANumber, 0, {}};
    return {Rank::number, d, {}};
  }
  return {Rank::text, 0, v.isString() ? v.stringRef() : textForm(v)};
}

int compareKeys(const SortKey& a, const SortKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  switch (a.rank) {
    case Rank::number:
      return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    case Rank::text:
      return QString::compare(a.text, b.text, Qt::CaseSensitive) < 0 ? -1 : (a.text == b.text ? 0 : 1);
    case Rank::notANumber:
    case Rank::absent:
      return 0;
  }
  return 0;
}

}  // namespace

int AppTableSort::defaultCompare(const Value& a, const Value& b) { return compareKeys(keyOf(a), keyOf(b)); }

std::vector<int> AppTableSort::stableIndexSort(int count, const std::function<int(int, int)>& compare) {
  std::vector<int> order(static_cast<size_t>(std::max(0, count)));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  std::vector<int> merged(order.size());
  const size_t n = order.size();
  // Each pass merges neighbouring sorted runs and doubles their length. With count 5, run 1 leaves
  // two pairs and a single, run 2 gives 4 + 1, and run 4 merges the rest.
  for (size_t run = 1; run < n; run *= 2) {
    for (size_t left = 0; left < n; left += 2 * run) {
      const size_t mid = std::min(left + run, n);
      const size_t right = std::min(left + 2 * run, n);
      size_t a = left;
      size_t b = mid;
      size_t out = left;
      // The right run's head goes first only when strictly before: ties keep
      // their given order.
      while (a < mid && b < right) merged[out++] = compare(order[b], order[a]) < 0 ? order[b++] : order[a++];
      while (a < mid) merged[out++] = order[a++];
      while (b < right) merged[out++] = order[b++];
    }
    order.swap(merged);
  }
  return order;
}

std::vector<int> AppTableSort::order(const ValueList& rows, const QString& key, const AppTableComparator& comparator,
                                     bool ascending) {
  const int count = static_cast<int>(rows.size());
  const int sign = ascending ? 1 : -1;
  if (comparator) {
    std::vector<Value> values;
    values.reserve(rows.size());
    for (const Value& row : rows) values.push_back(row.value(key));
    return stableIndexSort(count, [&](int i, int j) {
      const int c = comparator(values[static_cast<size_t>(i)], values[static_cast<size_t>(j)]);
      // Only the sign of the answer is used, since negating INT_MIN would overflow. Descending
      // flips the comparison, not the finished list, so ties keep their given order both ways.
      return c < 0 ? -sign : (c > 0 ? sign : 0);
    });
  }
  std::vector<SortKey> keys;
  keys.reserve(rows.size());
  for (const Value& row : rows) keys.push_back(keyOf(row.value(key)));
  return stableIndexSort(count, [&](int i, int j) {
    return sign * compareKeys(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]);
  });
}

}  // namespace kw
