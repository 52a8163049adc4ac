#pragma once
// A map its maker keeps between the times it makes it, refilled in place
// instead of built anew; and, for a keeper that knows who holds a value's
// container, reads and writes that go by those holders.
#include "foundation/value.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace kw {

// `slot` = `value` for a refill: a number or flag written over a number, flag
// or null, and anything written over null, in line. A refill writes mostly
// those, and the assignment's general form is a call that goes through both
// values' kinds for each.
[[gnu::always_inline]] inline void refillEntry(Value& slot, const Value& value) {
  const Value::Kind was = slot.kind();
  if (was == Value::Kind::null || was == Value::Kind::boolean || was == Value::Kind::integer ||
      was == Value::Kind::real) {
    // Neither holds anything: the old value's life ends with nothing to do.
    // The new one is read first, in case it is the slot itself.
    const auto write = [&slot](auto scalar) {
      std::destroy_at(&slot);
      std::construct_at(&slot, scalar);
    };
    switch (value.kind()) {
      case Value::Kind::boolean:
        write(value.toBool());
        return;
      case Value::Kind::integer:
        write(value.toInt());
        return;
      case Value::Kind::real:
        write(value.toDouble());
        return;
      default:
        // A null slot (a kept map lets go of its containers and texts
        // between refills) takes any value by a copy alone, made without
        // throwing, as the value's own replacements in place: a copy that
        // cannot be made (no memory left) ends the program instead of
        // leaving the slot unmade.
        if (was == Value::Kind::null && &slot != &value) {
          [&slot, &value]() noexcept {
            std::destroy_at(&slot);
            std::construct_at(&slot, value);
          }();
          return;
        }
        break;
    }
  }
  slot = value;
}

// Whether the `n` characters at `a` and `b` are alike, for n of at most
// eight: compared as their first and last words (overlapping), in line,
// where memcmp is a call.
[[gnu::always_inline]] inline bool sameFewChars(const QChar* a, const QChar* b, qsizetype n) {
  const auto word = [](const QChar* at, auto bits) {
    std::memcpy(&bits, at, sizeof bits);
    return bits;
  };
  if (n >= 4)
    return word(a, std::uint64_t{}) == word(b, std::uint64_t{}) &&
           word(a + n - 4, std::uint64_t{}) == word(b + n - 4, std::uint64_t{});
  if (n >= 2)
    return word(a, std::uint32_t{}) == word(b, std::uint32_t{}) &&
           word(a + n - 2, std::uint32_t{}) == word(b + n - 2, std::uint32_t{});
  return n == 0 || *a == *b;
}

// Whether a map's key text is `given`: keys spelled by the same constant
// share their text, so most checks end at the pointers, told in line before
// the texts are compared. A key a document spelled (a node's parameters,
// its ports) has a text of its own: a short one is compared in line too.
[[gnu::always_inline]] inline bool sameKeyText(const QString& held, const QString& given) {
  const qsizetype n = held.size();
  if (n != given.size()) return false;
  const QChar* a = held.constData();
  const QChar* b = given.constData();
  if (a == b) return true;
  return n <= 8 ? sameFewChars(a, b, n) : QStringEqual{}(held, given);
}

// a.sameRef(b), told in line for two real or two integer series by their
// containers' addresses (a series value that holds none reads as the one
// empty series, as sameRef finds two such alike); other kinds ask sameRef.
[[gnu::always_inline]] inline bool sameSeriesRef(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.isRealSeries()) return &a.asRealSeries() == &b.asRealSeries();
  if (a.isIntSeries()) return &a.asIntSeries() == &b.asIntSeries();
  return a.sameRef(b);
}

// Value::object of the `count` entries keyAt(i), valueAt(i), made through
// `kept`: a map there with the same keys in the same order is refilled in
// place (under copy-on-write a map someone else still holds is copied
// first), so a maker that gives the same keys again builds and frees no
// map. `kept` then holds the result. With shared references a holder of
// the kept map sees the refill: there only a maker that knows nobody holds
// it may pass one.
//
// refillKeptMapWith does the same and leaves the result in `kept` alone, for
// a maker that reads it there (no copy of it is made to be let go of).
template <class KeyAt, class ValueAt>
inline void refillKeptMapWith(Value& kept, size_t count, KeyAt keyAt, ValueAt valueAt) {
  if (kept.isMap() && std::as_const(kept).asMap().size() == count) {
    const ValueMap& map = std::as_const(kept).asMap();
    size_t i = 0;
    while (i < count && sameKeyText(map.nth(i)->first, keyAt(i))) ++i;
    if (i == count) {
      ValueMap& out = kept.mutableMap();
      for (i = 0; i < count; ++i) refillEntry(out.nth(i).value(), valueAt(i));
      return;
    }
  }
  ValueMap map;
  map.reserve(count);
  for (size_t i = 0; i < count; ++i) map.insert_or_assign(keyAt(i), valueAt(i));
  kept = Value(std::move(map));
}
template <class KeyAt, class ValueAt>
inline Value refillMapWith(Value& kept, size_t count, KeyAt keyAt, ValueAt valueAt) {
  refillKeptMapWith(kept, count, keyAt, valueAt);
  return kept;
}

// The same over entries given as pairs.
inline Value refillMap(Value& kept, std::span<const std::pair<QString, Value>> entries) {
  return refillMapWith(
      kept, entries.size(), [&](size_t i) -> const QString& { return entries[i].first; },
      [&](size_t i) -> const Value& { return entries[i].second; });
}

// refillMap over keys and values held apart (`values` points at them): a
// maker whose keys are constants and whose values stand elsewhere makes no
// pair of copies per entry for it.
inline Value refillMap(Value& kept, std::span<const QString> keys, std::span<const Value* const> values) {
  return refillMapWith(
      kept, keys.size(), [&](size_t i) -> const QString& { return keys[i]; },
      [&](size_t i) -> const Value& { return *values[i]; });
}
inline void refillKeptMap(Value& kept, std::span<const QString> keys, std::span<const Value* const> values) {
  refillKeptMapWith(
      kept, keys.size(), [&](size_t i) -> const QString& { return keys[i]; },
      [&](size_t i) -> const Value& { return *values[i]; });
}

// The two maps a maker of one flag output gives, {key: false} and
// {key: true}, made once for a key its maker spells by one constant: each
// output is a copy of one, read and never written (a writer under
// copy-on-write copies it first), where a map was made or refilled for
// each. A thread keeps its own: a copy counts its holders.
class FlagMaps {
 public:
  explicit FlagMaps(const QString& key) : maps_{Value::object({{key, false}}), Value::object({{key, true}})} {}
  const Value& of(bool flag) const { return maps_[flag]; }

 private:
  std::array<Value, 2> maps_;  // false, true
};

// ---- Holders ------------------------------------------------------------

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
