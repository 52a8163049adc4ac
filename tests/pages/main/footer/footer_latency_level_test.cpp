#include "pages/main/footer/footer_latency_level.h"

#include "pages/main/footer/main_footer_style.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct LatencyCase {
  std::optional<qint64> ms;
  const char* icon;
  const char* text;
  KitColor color;
};

class FooterLatencyLevelTest : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(FooterLatencyLevelTest, PicksTheSignalTextAndColour) {
  const LatencyCase& c = GetParam();
  const FooterLatencyLevel level = FooterLatencyLevel::of(c.ms);
  EXPECT_EQ(level.iconPath, QString::fromLatin1(c.icon));
  EXPECT_EQ(level.text, QString::fromLatin1(c.text));
  EXPECT_EQ(level.color, c.color);
}

const MainFooterStyle& st = kMainFooterStyle;

INSTANTIATE_TEST_SUITE_P(
    Bounds, FooterLatencyLevelTest,
    ::testing::Values(LatencyCase{std::nullopt, "assets/svg/signal_0.svg", "--", st.latencyNone},
                      LatencyCase{0, "assets/svg/signal_4.svg", "0ms", st.latencyGood},
                      LatencyCase{86, "assets/svg/signal_4.svg", "86ms", st.latencyGood},
                      LatencyCase{499, "assets/svg/signal_4.svg", "499ms", st.latencyGood},
                      LatencyCase{500, "assets/svg/signal_3.svg", "500ms", st.latencyGood},
                      LatencyCase{999, "assets/svg/signal_3.svg", "999ms", st.latencyGood},
                      LatencyCase{1000, "assets/svg/signal_2.svg", "1000ms", st.latencySlow},
                      LatencyCase{2999, "assets/svg/signal_2.svg", "2999ms", st.latencySlow},
                      LatencyCase{3000, "assets/svg/signal_1.svg", "3000ms", st.latencyBad},
                      LatencyCase{120000, "assets/svg/signal_1.svg", "120000ms", st.latencyBad}));

// The colours of the levels are those of the status line's design.
TEST(FooterLatencyColoursTest, GreenOrangeRedAndGrey) {
  EXPECT_EQ(st.latencyGood.resolve(), QColor::fromRgba(0xFF5ECC89));
  EXPECT_EQ(st.latencyBad.resolve(), QColor::fromRgba(0xFFED201D));
  EXPECT_EQ(st.latencySlow.resolve(KitPalette::dark()), QColor::fromRgba(0xFFFF5714));
  EXPECT_EQ(st.latencyNone.resolve(KitPalette::dark()), QColor::fromRgba(0xFF808080));
  // Green and red are palette roles: another palette repaints them.
  KitPalette other = KitPalette::dark();
  other[KitColorRole::signalGood] = Qt::cyan;
  other[KitColorRole::signalBad] = Qt::magenta;
  EXPECT_EQ(st.latencyGood.resolve(other), QColor(Qt::cyan));
  EXPECT_EQ(st.latencyBad.resolve(other), QColor(Qt::magenta));
}

}  // namespace
}  // namespace kw
