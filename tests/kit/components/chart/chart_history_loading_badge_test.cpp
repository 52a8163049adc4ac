#include "kit/components/chart/chart_history_loading_badge.h"

#include "foundation/scheduler.h"
#include "support/golden_image.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

class ChartHistoryLoadingBadgeTest : public ::testing::Test {
 protected:
  ChartHistoryLoadingBadge* shown(bool loading, const QString& label = QStringLiteral("Loading history...")) {
    header_ = std::make_unique<QWidget>();
    badge_ = new ChartHistoryLoadingBadge({.isLoading = loading, .label = label});
    (new QVBoxLayout(header_.get()))->addWidget(badge_);
    header_->show();
    QApplication::processEvents();
    return badge_;
  }
  void setLoading(bool loading) {
    ChartHistoryLoadingBadgeOptions next = badge_->options();
    next.isLoading = loading;
    badge_->setOptions(next);
  }

  ScopedManualTime time_;
  std::unique_ptr<QWidget> header_;
  ChartHistoryLoadingBadge* badge_ = nullptr;
};

struct FadeStep {
  qint64 atMs;  // since the switch
  double low;
  double high;
};

TEST_F(ChartHistoryLoadingBadgeTest, FadesInEasingOutAndOutEasingInOver180Ms) {
  shown(false);
  EXPECT_EQ(badge_->size(), QSize(0, 0)) << "nothing shown takes no room";
  setLoading(true);
  const QSize pill = badge_->size();
  EXPECT_GT(pill.width(), 26);
  EXPECT_GT(pill.height(), 10);
  qint64 at = 0;
  // Ease-out: past half of the way at half of the time.
  for (const FadeStep& s : {FadeStep{0, 0, 0}, FadeStep{45, 0.3, 0.5}, FadeStep{90, 0.6, 0.8},
                            FadeStep{179, 0.99, 1}, FadeStep{180, 1, 1}}) {
    time_->advance(s.atMs - at);
    at = s.atMs;
    SCOPED_TRACE(::testing::Message() << "in, " << s.atMs << " ms");
    EXPECT_GE(badge_->opacity(), s.low);
    EXPECT_LE(badge_->opacity(), s.high);
    EXPECT_EQ(badge_->size(), pill);
  }
  time_->advance(KitAnimation::kFrameMs);
  EXPECT_FALSE(badge_->fade().isTicking()) << "a finished fade holds no frame timer";

  setLoading(false);
  at = 0;
  // Ease-in: under a third left at half of the time.
  for (const FadeStep& s : {FadeStep{0, 1, 1}, FadeStep{90, 0.2, 0.4}, FadeStep{179, 0, 0.01}}) {
    time_->advance(s.atMs - at);
    at = s.atMs;
    SCOPED_TRACE(::testing::Message() << "out, " << s.atMs << " ms");
    EXPECT_GE(badge_->opacity(), s.low);
    EXPECT_LE(badge_->opacity(), s.high);
    EXPECT_EQ(badge_->size(), pill) << "the fading pill keeps its room";
  }
  time_->advance(1);
  EXPECT_EQ(badge_->opacity(), 0);
  // The room goes with the next frame.
  time_->advance(KitAnimation::kFrameMs);
  EXPECT_EQ(badge_->size(), QSize(0, 0));
  EXPECT_FALSE(badge_->fade().isTicking());
}

TEST_F(ChartHistoryLoadingBadgeTest, ALabelChangeNeitherRestartsNorStartsTheFade) {
  shown(false, QStringLiteral("Loading"));
  setLoading(true);
  time_->advance(90);
  const double midway = badge_->opacity();
  const int narrow = badge_->width();
  badge_->setOptions({.isLoading = true, .label = QStringLiteral("Loading history, older candles...")});
  EXPECT_EQ(badge_->opacity(), midway);
  EXPECT_GT(badge_->width(), narrow) << "the pill grows with its label";
  time_->advance(90);
  EXPECT_EQ(badge_->opacity(), 1) << "done 180 ms after the switch, not after the label";
  badge_->setOptions({.isLoading = true, .label = QStringLiteral("Loading")});
  EXPECT_FALSE(badge_->fade().isRunning());
  EXPECT_EQ(badge_->width(), narrow);
}

TEST_F(ChartHistoryLoadingBadgeTest, AChartThatStartsLoadingShowsThePillAtOnceAndPassesPointers) {
  shown(true);
  EXPECT_EQ(badge_->opacity(), 1);
  EXPECT_FALSE(badge_->fade().isRunning());
  EXPECT_TRUE(badge_->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(badge_->objectName(), QString::fromLatin1(ChartHistoryLoadingBadge::kPillName));
}

TEST_F(ChartHistoryLoadingBadgeTest, SwitchedBackMidwayItReturnsFromWhereItWas) {
  shown(false);
  setLoading(true);
  time_->advance(60);
  setLoading(false);
  time_->advance(59);
  EXPECT_GT(badge_->opacity(), 0);
  time_->advance(1);
  EXPECT_EQ(badge_->opacity(), 0) << "back in as long as it took to get there";
  time_->advance(KitAnimation::kFrameMs);
  EXPECT_EQ(badge_->size(), QSize(0, 0));
}

TEST_F(ChartHistoryLoadingBadgeTest, MatchesItsGoldenPill) {
  shown(true);
  QImage image(badge_->size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(QColor(0xFF222222));
  badge_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(testing::matchesGoldenIn(image, QStringLiteral("kit/components/golden"),
                                       QStringLiteral("chart_history_loading_badge")));
}

}  // namespace
}  // namespace kw
