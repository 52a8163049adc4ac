#include "blueprint_core/services/runtime/runtime_placed_entry.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace kw::runtime {
namespace {

// Reads and writes through a place give what the map's own get and member
// give, wherever the entry stands: where it stood last, moved by an entry
// taken out before it or by a map of another order, missing, in a map whose
// key texts are blocks of their own, and in a value that is no map. The
// place then names the entry.
TEST(RuntimePlacedEntryTest, APlacedReadOrWriteIsTheMapsOwnWhereverTheEntryStands) {
  const Key key(QStringLiteral("b.key"));
  const auto abc = [] {
    return Value::object({{QStringLiteral("a"), 1}, {QStringLiteral("b.key"), 2}, {QStringLiteral("c"), 3}});
  };
  const struct {
    const char* name;
    std::function<Value()> map;
    std::uint32_t place;
  } cases[] = {
      {"where it stood", abc, 1},
      {"a place past the end", abc, 7},
      {"another entry there", abc, 2},
      {"moved up by a removal",
       [&] {
         Value v = abc();
         v.remove(QStringLiteral("a"));
         return v;
       },
       1},
      {"another order",
       [] {
         return Value::object({{QStringLiteral("b.key"), 2}, {QStringLiteral("c"), 3}, {QStringLiteral("a"), 1}});
       },
       1},
      {"missing",
       [] {
         return Value::object({{QStringLiteral("a"), 1}});
       },
       0},
      {"empty", [] { return Value::map(); }, 0},
      // The key's text made apart: equal texts in other blocks.
      {"a key text of its own",
       [] {
         return Value::object({{QStringLiteral("a"), 1}, {QString::fromUtf8("b.key"), 2}});
       },
       1},
      {"no map", [] { return Value(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value map = c.map();
    std::uint32_t place = c.place;
    EXPECT_EQ(placedGet(map, key, place), map.get(key));
    if (map.contains(key)) {
      EXPECT_EQ(map.asMap().nth(place)->first, key.text());
      EXPECT_EQ(&placedGet(map, key, place), map.find(key));
    }
    Value written = c.map();
    Value want = c.map();
    std::uint32_t writePlace = c.place;
    Value& slot = placedMember(written, key, writePlace);
    EXPECT_EQ(slot, want.member(key));
    slot = 9;
    want.member(key) = 9;
    EXPECT_EQ(written, want);
    QStringList order, wantOrder;
    for (const auto& [k, v] : written.asMap()) order << k;
    for (const auto& [k, v] : want.asMap()) wantOrder << k;
    EXPECT_EQ(order, wantOrder);
    EXPECT_EQ(written.asMap().nth(writePlace)->first, key.text());
  }
}

}  // namespace
}  // namespace kw::runtime
