#include "blueprint_core/services/runtime/runtime_text_block_memo.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw::runtime {
namespace {

// A memo of one pair of slots, which every text meets on, answering each
// text's length and counting what it had to work out.
struct CountedMemo {
  TextBlockMemo<qsizetype, 2> memo;
  std::vector<QString> made;

  qsizetype ask(const QString& text, std::uintptr_t salt = 0) {
    return memo.of(text, salt, [&](const QString& t) {
      made.push_back(t);
      return t.size() * 10 + static_cast<qsizetype>(salt);
    });
  }
};

// Asked in turn at every step, two texts that meet on one pair of slots
// both stay; a third takes the slot asked less lately; the answers are the
// made ones throughout.
TEST(RuntimeTextBlockMemoTest, TwoTextsOnOnePairBothStay) {
  const QString a = QStringLiteral("node_a");
  const QString b = QStringLiteral("node_bb");
  const QString c = QStringLiteral("node_ccc");
  CountedMemo m;
  for (int step = 0; step < 5; ++step) {
    ASSERT_EQ(m.ask(a), 60);
    ASSERT_EQ(m.ask(b), 70);
  }
  EXPECT_EQ(m.made, (std::vector<QString>{a, b}));
  // b was asked last: c takes a's slot, and a then b's.
  EXPECT_EQ(m.ask(c), 80);
  EXPECT_EQ(m.ask(c), 80);
  EXPECT_EQ(m.ask(a), 60);
  EXPECT_EQ(m.ask(c), 80);
  EXPECT_EQ(m.made, (std::vector<QString>{a, b, c, a}));
}

// The salt and the block tell entries apart: one text under two salts is
// two entries, and a copy of it in another block one more.
TEST(RuntimeTextBlockMemoTest, SaltAndBlockTellEntriesApart) {
  const QString a = QStringLiteral("node_a");
  CountedMemo m;
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(m.ask(a, 1), 61);
    ASSERT_EQ(m.ask(a, 2), 62);
  }
  EXPECT_EQ(m.made.size(), 2u);
  const QString copy(a.data(), a.size());
  EXPECT_EQ(m.ask(copy, 1), 61);
  EXPECT_EQ(m.made.size(), 3u);
  // A null text is never kept.
  EXPECT_EQ(m.ask(QString()), 0);
  EXPECT_EQ(m.ask(QString()), 0);
  EXPECT_EQ(m.made.size(), 5u);
}

}  // namespace
}  // namespace kw::runtime
