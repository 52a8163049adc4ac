#include "jov_view_chart/core/indicators/indicator_instance.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/indicator_fixtures.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::FakeIndicatorRenderer;

// Far past the real clock, so ids follow the manual clock alone.
constexpr qint64 kStartMs = 4'000'000'000'000;

TEST(IndicatorInstanceTest, NamesComeFromTheArgumentTheShortNameOrTheKind) {
  struct Case {
    const char* what;
    QString kind;
    std::optional<QString> shortName;
    std::optional<QString> name;
    QString expected;
  };
  const std::vector<Case> cases{
      {"given name", "RSIRenderer", "R", "Mine", "Mine"},
      {"short name", "VolumeRenderer", "VOL", std::nullopt, "VOL"},
      {"kind less Renderer", "RSIRenderer", std::nullopt, std::nullopt, "RSI"},
      {"letter case of the kind kept", "BollRenderer", std::nullopt, std::nullopt, "Boll"},
      {"every Renderer taken out", "RendererXRenderer", std::nullopt, std::nullopt, "X"},
      {"an empty given name", "RSIRenderer", "R", "", ""},
  };
  ScopedManualTime time(kStartMs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto renderer = std::make_shared<FakeIndicatorRenderer>(c.kind, false, 80, c.shortName);
    const IndicatorInstancePtr instance = IndicatorInstance::fromRenderer(renderer, c.name);
    EXPECT_EQ(instance->name(), c.expected);
    EXPECT_TRUE(instance->id().startsWith(c.expected + u'_'));
  }
}

TEST(IndicatorInstanceTest, IdsCarryTheMicrosecondsAndNeverRepeat) {
  ScopedManualTime time(kStartMs);
  const IndicatorRendererPtr renderer = test::subPaneRenderer(indicator_kind::macd);
  const IndicatorInstancePtr first = IndicatorInstance::fromRenderer(renderer);
  ASSERT_GE(first->id().mid(5).toLongLong(), kStartMs * 1000);
  const qint64 firstMicros = first->id().mid(5).toLongLong();
  // Same microsecond: the next id moves past the last one.
  const IndicatorInstancePtr second = IndicatorInstance::fromRenderer(renderer);
  EXPECT_EQ(second->id(), "MACD_" + QString::number(firstMicros + 1));
  time->advanceUs(1000);
  const IndicatorInstancePtr later = IndicatorInstance::fromRenderer(renderer);
  EXPECT_EQ(later->id(), "MACD_" + QString::number(std::max(kStartMs * 1000 + 1000, firstMicros + 2)));
}

TEST(IndicatorInstanceTest, StateStartsFromTheRenderer) {
  ScopedManualTime time(kStartMs);
  const IndicatorInstancePtr sub = IndicatorInstance::fromRenderer(test::subPaneRenderer(indicator_kind::rsi, 80),
                                                                   std::nullopt, QString("badge"));
  EXPECT_FALSE(sub->isMain());
  EXPECT_EQ(sub->paneHeight(), 80);
  EXPECT_TRUE(sub->visible());
  EXPECT_FALSE(sub->maximized());
  EXPECT_EQ(sub->badge(), "badge");
  const IndicatorInstancePtr main = IndicatorInstance::fromRenderer(test::mainPaneRenderer());
  EXPECT_TRUE(main->isMain());
  EXPECT_EQ(main->paneHeight(), 0);
  EXPECT_EQ(main->badge(), std::nullopt);
  EXPECT_EQ(IndicatorInstance::fromRenderer(nullptr), nullptr);
}

TEST(IndicatorRendererTest, SerialsAreUniqueEvenWhenAnAddressComesBack) {
  std::vector<quint64> seen;
  for (int i = 0; i < 8; ++i) {
    // Each renderer dies before the next is made, so addresses are reused.
    seen.push_back(test::subPaneRenderer()->serial());
  }
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);

  const IndicatorRendererPtr a = test::subPaneRenderer();
  const IndicatorRendererPtr b = test::mainPaneRenderer();
  EXPECT_EQ(IndicatorRenderer::serialsOf({a, nullptr, b}), (std::vector<quint64>{a->serial(), 0, b->serial()}));
}

TEST(IndicatorRendererTest, TheBaseAnswersNothing) {
  test::FakeIndicatorRenderer renderer("VolumeProfileRenderer", true, 0, QString("VPVR"));
  const KLineList candles = test::flatCandles(3);
  renderer.updateData(candles);
  renderer.markDirty();
  EXPECT_EQ(renderer.boundsForRange(0, 3), std::nullopt);
  EXPECT_EQ(renderer.computeBounds(*candles), std::nullopt);
  EXPECT_EQ(renderer.crosshairValue(2, {1, 0}, QRectF(0, 0, 10, 10), 5), std::nullopt);
  EXPECT_TRUE(renderer.mainBadges(candles, 0, true, 2).empty());
  EXPECT_TRUE(renderer.paneBadges(candles, 0, true, 2).empty());
  EXPECT_TRUE(renderer.isKind(QLatin1String("VolumeProfileRenderer")));
  EXPECT_FALSE(renderer.isKind(indicator_kind::volume));
}

}  // namespace
}  // namespace kw
