/*
 * Pins down the small value types a scene is built from. Anchors turn a time or an index into a
 * candle index, and a resolver that carries state from one anchor to the next must give the same
 * answers as the stateless call. Pane targets are compared and hashed, bar styles are merged, and
 * nodes are asked for their render layer. The tests share nothing but the candle fixture.
 */
#include "jov_view_chart/core/visuals/jov_visual_anchor.h"
#include "jov_view_chart/core/visuals/jov_visual_bar_style.h"
#include "jov_view_chart/core/visuals/jov_visual_node.h"
#include "jov_view_chart/core/visuals/jov_visual_pane_target.h"
#include "jov_view_chart/visual_scene_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

using test::candlesAt;
using Snap = JovVisualAnchorSnap;

TEST(JovVisualAnchorTest, ResolvesTimesBySnap) {
  const auto three = candlesAt({1000, 2000, 3000});
  const auto six = candlesAt({1000, 2000, 3000, 4000, 5000, 6000});
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  struct Case {
    const std::vector<KLineEntity>* candles;
    qint64 target;
    Snap snap;
    // Empty when the anchor resolves to no candle, which in these cases happens with the exact
    // snap alone.
    std::optional<qint64> expected;
  };
  // For 2500 between 2000 and 3000, left gives candle 1, right gives 2, and nearest picks 1
  // because both are 500 away; 2600 is nearer to 3000 and gives 2. Outside the list the three
  // loose snaps stop at the first or last candle instead of giving nothing.
  const Case cases[] = {
      // On a candle: that candle, whatever the snap.
      {&three, 2000, Snap::left, 1},
      {&three, 2000, Snap::right, 1},
      {&three, 2000, Snap::nearest, 1},
      {&three, 2000, Snap::exact, 1},
      {&six, 6000, Snap::exact, 5},
      {&six, 1000, Snap::exact, 0},
      // Between candles.
      {&three, 2500, Snap::left, 1},
      {&three, 2500, Snap::right, 2},
      {&three, 2500, Snap::nearest, 1},  // a tie goes to the earlier candle
      {&three, 2500, Snap::exact, std::nullopt},
      {&three, 2600, Snap::nearest, 2},
      {&six, 4400, Snap::nearest, 3},
      {&six, 5999, Snap::nearest, 5},
      // Before the first and after the last candle.
      {&three, 500, Snap::left, 0},
      {&three, 500, Snap::right, 0},
      {&three, 500, Snap::nearest, 0},
      {&three, 500, Snap::exact, std::nullopt},
      {&three, 9000, Snap::left, 2},
      {&three, 9000, Snap::right, 2},
      {&three, 9000, Snap::nearest, 2},
      // Distances at the ends of the range do not overflow.
      {&three, kMin, Snap::nearest, 0},
      {&three, kMax, Snap::nearest, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JovVisualAnchor::atTime(c.target, c.snap).resolveIndex(*c.candles), c.expected)
        << "target " << c.target << " snap " << int(c.snap) << " over " << c.candles->size() << " candles";
  }
}

// An index anchor is passed through without a look at the candles, so the answer may be negative
// or past the end, and callers must check it before using it as a position. A time anchor needs
// candles: over an empty list it gives nothing.
TEST(JovVisualAnchorTest, IndexStandsAsGivenAndEmptyAnchorsResolveToNothing) {
  const auto candles = candlesAt({1000, 2000, 3000});
  EXPECT_EQ(JovVisualAnchor::atIndex(-3).resolveIndex(candles), -3);
  EXPECT_EQ(JovVisualAnchor::atIndex(10'000).resolveIndex(candles), 10'000);
  EXPECT_EQ(JovVisualAnchor::atIndex(1).resolveIndex({}), 1);
  EXPECT_EQ(JovVisualAnchor{}.resolveIndex(candles), std::nullopt);
  EXPECT_EQ(JovVisualAnchor::atTime(1000).resolveIndex({}), std::nullopt);
}

// A resolver answers every anchor of a sequence as resolveIndex does, over
// candles whose times rise, repeat or fall, whatever it found before.
TEST(JovVisualAnchorTest, ResolverAnswersAsResolveIndex) {
  // Searching by time normally relies on rising times. The other lists break that by repeating,
  // falling or mixing them, so a resolver that takes a short cut on sorted input is caught when it
  // does so on these. The expected answer is whatever resolveIndex gives.
  const auto rising = candlesAt({1000, 2000, 3000, 4000, 5000});
  const auto repeated = candlesAt({1000, 2000, 2000, 2000, 3000, 4000});
  const auto falling = candlesAt({5000, 4000, 3000, 2000, 1000});
  const auto shuffled = candlesAt({1000, 3000, 2000, 4000, 5000});
  const std::vector<KLineEntity> none;
  std::vector<JovVisualAnchor> anchors;
  // The times step forward, repeat, jump back and leave the list on both sides, so a position
  // remembered from the last anchor is sometimes useful and sometimes wrong.
  for (const qint64 t : {1000, 2000, 3000, 3000, 4000, 5000, 2000, 2000, 1000, 4000, 2500, 3000, 500, 9000, 5000}) {
    for (const Snap snap : {Snap::nearest, Snap::left, Snap::right, Snap::exact}) {
      anchors.push_back(JovVisualAnchor::atTime(t, snap));
    }
  }
  // An index anchor and an empty one come between time anchors, to show that they don't disturb
  // what the resolver remembers for the next time.
  anchors.push_back(JovVisualAnchor::atIndex(2));
  anchors.push_back(JovVisualAnchor{});
  anchors.push_back(JovVisualAnchor::atTime(4000));
  for (const std::vector<KLineEntity>* candles : {&rising, &repeated, &falling, &shuffled, &none}) {
    // One resolver answers the whole sequence for a list. Making a new one for each anchor would
    // leave its carried state untested.
    JovVisualAnchorResolver resolve(*candles);
    for (size_t i = 0; i < anchors.size(); ++i) {
      EXPECT_EQ(resolve(anchors[i]), anchors[i].resolveIndex(*candles))
          << "anchor " << i << " over " << candles->size() << " candles starting at "
          << (candles->empty() ? 0 : candles->front().timestamp);
    }
  }
  // A long rising list, with gaps between candles, and anchors that step on
  // by a few candles, far ahead, between candles, past the end and back.
  std::vector<qint64> times;
  // Candles are 1000 apart except after number 200, where the step is 1500: 200000 is followed by
  // 201500. The time 201000 used below falls in that gap, 1000 after one candle and 500 before the
  // next.
  for (qint64 i = 0; i < 400; ++i) times.push_back(1000 * i + (i > 200 ? 500 : 0));
  const auto longRising = candlesAt(times);
  std::vector<JovVisualAnchor> walk;
  for (const qint64 at : {0, 3, 4, 9, 17, 18, 250, 251, 399, 120, 121, 125, 140, 180, 300, 301, 302, 399, 0}) {
    walk.push_back(JovVisualAnchor::atTime(times[size_t(at)]));
  }
  // Holds times on a candle, halfway between two, in the wide gap, on the last candle (399500),
  // past the end and before the start.
  for (const qint64 t : {7000, 9500, 150'200, 201'000, 201'500, 395'000, 399'500, 500'000, -100}) {
    for (const Snap snap : {Snap::nearest, Snap::left, Snap::right, Snap::exact}) {
      walk.push_back(JovVisualAnchor::atTime(t, snap));
    }
    // Follows with an exact candle time about seven places on: 7000 leads to candle 14. The clamp
    // keeps the position in the list, as 500000 would give 507 and becomes 399.
    walk.push_back(JovVisualAnchor::atTime(times[size_t(std::clamp<qint64>(t / 1000 + 7, 0, 399))]));
  }
  // Twice through: the first searches are made before the resolver reads
  // the candles' order.
  JovVisualAnchorResolver resolve(longRising);
  // The modulo starts the walk over with the same resolver, so the second pass meets the same
  // anchors with different remembered state and must still agree.
  for (size_t i = 0; i < 2 * walk.size(); ++i) {
    const JovVisualAnchor& anchor = walk[i % walk.size()];
    EXPECT_EQ(resolve(anchor), anchor.resolveIndex(longRising)) << "long list, anchor " << i;
  }
}

// Equality and hash have to agree for a target to work as a key in a hash container, so equal
// targets are checked for equal hashes.
TEST(JovVisualPaneTargetTest, EqualsByKindAndIndexAndHashesAlike) {
  EXPECT_EQ(JovVisualPaneTarget::indicator(1), JovVisualPaneTarget::indicator(1));
  EXPECT_EQ(qHash(JovVisualPaneTarget::indicator(1)), qHash(JovVisualPaneTarget::indicator(1)));
  EXPECT_NE(JovVisualPaneTarget::indicator(std::nullopt), JovVisualPaneTarget::indicator(0));
  // Unequal targets may share a hash by the rules of hashing, but this check asks for more: a
  // missing index must not hash like index 0.
  EXPECT_NE(qHash(JovVisualPaneTarget::indicator(std::nullopt)), qHash(JovVisualPaneTarget::indicator(0)));
  EXPECT_NE(JovVisualPaneTarget::chart(), JovVisualPaneTarget::main());
  // A node built without a pane goes to the main one.
  EXPECT_EQ(JovVisualNodeCommon{}.pane, JovVisualPaneTarget::main());
}

// The receiver is the earlier style and the argument the later one, and the order matters: where
// both set a field, the later wins.
TEST(JovVisualBarStyleTest, MergeLaysTheLaterStyleOver) {
  const JovVisualBarStyle body{.bodyColor = 0xFF0000FF};
  const JovVisualBarStyle wick{.wickColor = 0xFF00FF00};
  const JovVisualBarStyle otherBody{.bodyColor = 0xFFFF0000};
  // Sets its own colour mode, and then the merge is no longer field by field: laid over body it
  // must come out unchanged, without body's colour.
  const JovVisualBarStyle trend{.upColor = 0xFF111111, .colorMode = JovVisualBarColorMode::trend};
  // The other direction: with this one as the earlier style, its body colour must not shine
  // through a later style that leaves that field unset.
  const JovVisualBarStyle theme{.bodyColor = 0xFF222222, .colorMode = JovVisualBarColorMode::theme};
  struct Case {
    const char* what;
    JovVisualBarStyle earlier;
    JovVisualBarStyle later;
    JovVisualBarStyle expected;
  };
  const Case cases[] = {
      {"two singles layer field by field", body, wick, {.bodyColor = 0xFF0000FF, .wickColor = 0xFF00FF00}},
      {"the later colour wins a field", body, otherBody, otherBody},
      {"an empty later style keeps the earlier", body, JovVisualBarStyle::empty(), body},
      {"a trend style over anything stays whole", body, trend, trend},
      {"anything over a theme style is the later style", theme, wick, wick},
  };
  for (const Case& c : cases) EXPECT_EQ(c.earlier.merge(c.later), c.expected) << c.what;
}

TEST(JovVisualNodeTest, BarColourAndTableNodesKeepTheirOwnLayer) {
  // Asks for the background on purpose. A bar colour node ends up on the overlay layer, which the
  // fill node below also reports with default settings, so with defaults an override could not be
  // told from the default.
  const JovVisualNodeCommon background{.layer = JovVisualRenderLayer::background};
  EXPECT_EQ(JovVisualNode(background, JovVisualBarColorNode{}).layer(), JovVisualRenderLayer::overlay);
  EXPECT_EQ(JovVisualNode(background, JovVisualTableNode{}).layer(), JovVisualRenderLayer::annotation);
  EXPECT_EQ(JovVisualNode(background, JovVisualPlotNode{}).layer(), JovVisualRenderLayer::background);
  EXPECT_EQ(JovVisualNode({}, JovVisualFillNode{}).layer(), JovVisualRenderLayer::overlay);
}

}  // namespace
}  // namespace kw
