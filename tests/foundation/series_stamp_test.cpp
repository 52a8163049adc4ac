#include "foundation/kept_map.h"
#include "foundation/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kw {
namespace {

RealSeries elements(const Value& v) { return v.asRealSeries(); }

// What each writer does to the stamp: a slide of a container nobody else
// holds keeps the lineage and copies nothing; one of a shared container
// copies once, leaves the holder's series as it was and forks; any other
// write ends the lineage.
TEST(SeriesStampTest, EachWriterLeavesTheStampItsRuleGives) {
  EXPECT_EQ(seriesStamp(Value(RealSeries{1.0, 2.0})).lineage, 0u);  // made the plain way
  EXPECT_EQ(seriesStamp(Value(IntSeries{1})).lineage, 0u);
  EXPECT_EQ(seriesStamp(Value()).lineage, 0u);

  Value series = stampedSeries({1.0, 2.0, 3.0}, 5);
  const SeriesStamp made = seriesStamp(series);
  EXPECT_NE(made.lineage, 0u);
  EXPECT_EQ(made.dropped, 5u);
  EXPECT_NE(seriesStamp(stampedSeries({1.0})).lineage, made.lineage);

  const auto copies = detail::containerCopies();
  const double four = 4.0;
  slideSeries(series, 1, {&four, 1});
  EXPECT_EQ(detail::containerCopies(), copies);
  EXPECT_EQ(elements(series), (RealSeries{2.0, 3.0, 4.0}));
  const SeriesStamp slid = seriesStamp(series);
  EXPECT_EQ(slid.lineage, made.lineage);
  EXPECT_EQ(slid.dropped, 6u);
  EXPECT_EQ(slid.dropsSince(made, 3, 3), 1u);

  const Value held = series;
  const double five[] = {5.0, 6.0};
  slideSeries(series, 0, five);
  EXPECT_EQ(detail::containerCopies(), copies + 1);
  EXPECT_EQ(elements(held), (RealSeries{2.0, 3.0, 4.0}));
  EXPECT_EQ(seriesStamp(held).lineage, made.lineage);
  const SeriesStamp forked = seriesStamp(series);
  EXPECT_NE(forked.lineage, made.lineage);
  EXPECT_EQ(forked.parent, made.lineage);
  EXPECT_EQ(forked.forkEnd, 9u);
  EXPECT_EQ(forked.dropped, 6u);
  EXPECT_EQ(forked.dropsSince(slid, 3, 5), 0u);
  EXPECT_EQ(forked.dropsSince(made, 3, 5), 1u);

  series.mutableRealSeries()[0] = 9.0;
  const SeriesStamp written = seriesStamp(series);
  EXPECT_NE(written.lineage, forked.lineage);
  EXPECT_EQ(written.parent, 0u);
  EXPECT_FALSE(written.dropsSince(forked, 5, 5));

  // A copy-on-write copy is a container of its own, without a stamp; shared
  // references write the one container, whose history ends.
  const SeriesStamp before = seriesStamp(series);
  Value copy = series;
  copy.mutableRealSeries().push_back(7.0);
  if (detail::copiesOnWrite()) {
    EXPECT_EQ(seriesStamp(copy).lineage, 0u);
    EXPECT_EQ(seriesStamp(series).lineage, before.lineage);
  } else {
    EXPECT_NE(seriesStamp(series).lineage, before.lineage);
  }
}

// A sliding window of 35,000 bars moved on one bar at a time, by a slide and
// by an erase of the head as the indicators trim their kept outputs: the
// kept elements stay where they are, except when the dead head is compacted
// (once per window's length of drops) or the storage grows, and the window
// holds exactly the bars a plain vector would.
TEST(SeriesStampTest, MovingAWindowOnMovesNoKeptElement) {
  constexpr size_t kBars = 35'000;
  constexpr size_t kSteps = 3 * kBars;
  std::vector<double> bars(kBars + kSteps);
  for (size_t i = 0; i < bars.size(); ++i) bars[i] = 0.5 * static_cast<double>(i);
  const std::function<void(Value&, size_t)> writers[] = {
      [&](Value& window, size_t step) { slideSeries(window, 1, {&bars[kBars + step], 1}); },
      [&](Value& window, size_t step) {
        RealSeries& series = window.mutableRealSeries();
        series.erase(series.begin());
        series.push_back(bars[kBars + step]);
      },
  };
  for (const auto& write : writers) {
    Value window = stampedSeries(RealSeries(bars.begin(), bars.begin() + kBars));
    const SeriesStamp made = seriesStamp(window);
    size_t moved = 0;
    for (size_t step = 0; step < kSteps; ++step) {
      const double* secondKept = std::as_const(window).asRealSeries().data() + 1;
      write(window, step);
      moved += std::as_const(window).asRealSeries().data() != secondKept;
    }
    EXPECT_LE(moved, 5u);  // the first growth and one compaction per 35,000 drops
    const RealSeries& kept = window.asRealSeries();
    ASSERT_EQ(kept.size(), kBars);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), bars.begin() + kSteps));
    EXPECT_EQ(seriesStamp(window).lineage == made.lineage, &write == &writers[0]);  // only a slide keeps it
  }
}

// A holder the caller does not count: held by it and the series alone, the
// container moves on in place and the holder sees the moved series; held by
// a third Value too, or the holder holding another container (or being the
// series itself), the slide copies as ever and every other holder keeps its
// series as it was.
TEST(SeriesStampTest, ASlideBesideAnUncountedHolderMovesOnInPlaceOnlyWhenTheTwoAloneHoldIt) {
  const double four = 4.0;
  {
    Value series = stampedSeries({1.0, 2.0, 3.0});
    const Value holder = series;
    const SeriesStamp made = seriesStamp(series);
    const auto copies = detail::containerCopies();
    slideSeries(series, 1, {&four, 1}, holder);
    EXPECT_EQ(detail::containerCopies(), copies);
    EXPECT_TRUE(holder.sameRef(series));
    EXPECT_EQ(elements(holder), (RealSeries{2.0, 3.0, 4.0}));
    EXPECT_EQ(seriesStamp(series).lineage, made.lineage);
    EXPECT_EQ(seriesStamp(series).dropped, 1u);
  }
  // Each case: the series, a Value holding its old container besides, and
  // the holder handed to the slide.
  enum class Holder { besideAThird, ofAnotherContainer, theSeriesItself, ofAnotherKind };
  for (const Holder given :
       {Holder::besideAThird, Holder::ofAnotherContainer, Holder::theSeriesItself, Holder::ofAnotherKind}) {
    SCOPED_TRACE(static_cast<int>(given));
    Value series = stampedSeries({1.0, 2.0, 3.0});
    const Value other = given == Holder::ofAnotherKind ? Value(IntSeries{7}) : stampedSeries({7.0});
    const Value kept = series;
    const Value holder = given == Holder::besideAThird ? series : other;
    slideSeries(series, 1, {&four, 1}, given == Holder::theSeriesItself ? series : holder);
    EXPECT_EQ(elements(series), (RealSeries{2.0, 3.0, 4.0}));
    EXPECT_EQ(elements(kept), (RealSeries{1.0, 2.0, 3.0}));
    if (given == Holder::ofAnotherKind) {
      EXPECT_EQ(holder.asIntSeries(), (IntSeries{7}));
    } else {
      EXPECT_EQ(elements(holder), given == Holder::besideAThird ? (RealSeries{1.0, 2.0, 3.0}) : (RealSeries{7.0}));
    }
  }
}

// The integer series written beside an uncounted holder: in place when the
// two alone hold it, else the series' own copy as mutableIntSeries() gives.
TEST(SeriesStampTest, AnIntegerSeriesBesideAnUncountedHolderIsWrittenInPlaceOnlyWhenTheTwoAloneHoldIt) {
  {
    Value series(IntSeries{1, 2});
    const Value holder = series;
    const auto copies = detail::containerCopies();
    mutableIntSeriesBeside(series, holder).push_back(3);
    EXPECT_EQ(detail::containerCopies(), copies);
    EXPECT_TRUE(holder.sameRef(series));
    EXPECT_EQ(holder.asIntSeries(), (IntSeries{1, 2, 3}));
  }
  for (const bool third : {true, false}) {
    SCOPED_TRACE(third ? "held by a third" : "a holder of another series");
    Value series(IntSeries{1, 2});
    const Value kept = series;
    const Value holder = third ? series : Value(IntSeries{1, 2});
    mutableIntSeriesBeside(series, holder).push_back(3);
    EXPECT_EQ(series.asIntSeries(), (IntSeries{1, 2, 3}));
    // With shared references a write reaches every holder of the series.
    if (detail::copiesOnWrite() || !third) {
      EXPECT_EQ(holder.asIntSeries(), (IntSeries{1, 2}));
    }
    if (detail::copiesOnWrite()) {
      EXPECT_EQ(kept.asIntSeries(), (IntSeries{1, 2}));
    }
  }
}

TEST(SeriesStampTest, ASlideStampsNullAndPlainSeriesAndRefusesOtherKinds) {
  const double one = 1.0;
  Value null;
  slideSeries(null, 3, {&one, 1});
  EXPECT_EQ(elements(null), (RealSeries{1.0}));
  EXPECT_NE(seriesStamp(null).lineage, 0u);
  EXPECT_EQ(seriesStamp(null).dropped, 0u);

  Value plain(RealSeries{1.0, 2.0});
  slideSeries(plain, 5, {&one, 1});  // drops all it holds
  EXPECT_EQ(elements(plain), (RealSeries{1.0}));
  EXPECT_NE(seriesStamp(plain).lineage, 0u);
  EXPECT_EQ(seriesStamp(plain).parent, 0u);

  Value map = Value::map();
  EXPECT_THROW(slideSeries(map, 0, {&one, 1}), std::logic_error);
}

// The stamp rides in the series' storage: storage made from a stamped one's
// elements (copied out, moved out, copied or moved into a new value, or
// swapped in by a write) is a container of its own and carries none, and a
// write that swaps other elements into a stamped container ends its history.
TEST(SeriesStampTest, StorageMadeFromAStampedSeriesCarriesNoStamp) {
  const Value stamped = stampedSeries({1.0, 2.0, 3.0}, 4);
  const SeriesStamp made = seriesStamp(stamped);
  ASSERT_NE(made.lineage, 0u);

  RealSeries copied = stamped.asRealSeries();
  EXPECT_EQ(seriesStamp(Value(copied)).lineage, 0u);
  EXPECT_EQ(seriesStamp(Value(RealSeries(stamped.asRealSeries()))).lineage, 0u);
  RealSeries assigned{9.0};
  assigned = stamped.asRealSeries();
  EXPECT_EQ(seriesStamp(Value(std::move(assigned))).lineage, 0u);

  Value source = stampedSeries({5.0, 6.0});
  const SeriesStamp sourceStamp = seriesStamp(source);
  RealSeries moved = std::move(source.mutableRealSeries());
  EXPECT_EQ(moved, (RealSeries{5.0, 6.0}));
  EXPECT_EQ(seriesStamp(Value(std::move(moved))).lineage, 0u);
  EXPECT_NE(seriesStamp(source).lineage, sourceStamp.lineage);  // written: its history ended

  Value swapped = stampedSeries({7.0});
  const SeriesStamp before = seriesStamp(swapped);
  RealSeries other{8.0, 8.5};
  swapped.mutableRealSeries().swap(other);
  EXPECT_EQ(elements(swapped), (RealSeries{8.0, 8.5}));
  EXPECT_NE(seriesStamp(swapped).lineage, before.lineage);
  EXPECT_FALSE(seriesStamp(swapped).dropsSince(before, 1, 2));
  EXPECT_EQ(seriesStamp(Value(std::move(other))).lineage, 0u);

  // The stamped one itself is as it was.
  EXPECT_EQ(seriesStamp(stamped).lineage, made.lineage);
  EXPECT_EQ(seriesStamp(stamped).dropped, 4u);
}

// A later series continues an earlier one only within one history, never
// starting before it nor ending before it, and a fork only up to where the
// parent stood at the fork.
TEST(SeriesStampTest, DropsSinceAcceptsOnlyAContinuedHistory) {
  const SeriesStamp earlier{7, 10, 0, 0};  // elements 10..14 of lineage 7, with 5 elements
  const struct {
    SeriesStamp next;
    size_t size;
    std::optional<size_t> want;
  } cases[] = {
      {{7, 10, 0, 0}, 5, 0},     {{7, 10, 0, 0}, 6, 0},      {{7, 12, 0, 0}, 3, 2},  {{7, 12, 0, 0}, 2, {}},
      {{7, 9, 0, 0}, 8, {}},     {{7, 15, 0, 0}, 2, 5},     {{7, 16, 0, 0}, 1, {}},     {{8, 10, 0, 0}, 5, {}}, {{8, 11, 7, 15}, 5, 1},
      {{8, 11, 7, 14}, 5, {}},   {{0, 10, 0, 0}, 5, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.next.dropsSince(earlier, 5, c.size), c.want)
        << c.next.lineage << " " << c.next.dropped << " " << c.next.parent << " " << c.next.forkEnd << " " << c.size;
  }
  EXPECT_FALSE((SeriesStamp{7, 10, 0, 0}).dropsSince(SeriesStamp{}, 0, 5));
}

}  // namespace
}  // namespace kw
