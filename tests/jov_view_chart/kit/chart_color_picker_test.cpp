#include "foundation/scheduler.h"
#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_color_palette_view.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_color_picker_palette.h"
#include "jov_view_chart/kit/chart_color_picker_panel.h"
#include "jov_view_chart/kit/chart_text_widget.h"
#include "jov_view_chart/kit/drawing_toolbar_dropdown.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "support/golden_image.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kw {
namespace {

// A window whose presses on the ground are counted.
class PickerWindow : public QWidget {
 public:
  class Ground : public QWidget {
   public:
    using QWidget::QWidget;
    int presses = 0;

   protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  };

  explicit PickerWindow(QSize size) {
    resize(size);
    ground = new Ground(this);
    ground->setGeometry(rect());
  }
  Ground* ground = nullptr;
};

// A fixed-size popup that records where it stood when first shown.
class ProbePopup : public QWidget {
 public:
  explicit ProbePopup(QSize size) { setFixedSize(size); }
  std::optional<QPoint> shownAt;

 protected:
  void showEvent(QShowEvent*) override {
    if (!shownAt) shownAt = pos();
  }
};

TEST(DrawingToolbarDropdownNudge, KeepsThePopupInsideTheWindowLeftAndTopEdgesWinning) {
  struct Row {
    const char* name;
    QRectF rect;
    QPointF nudge;
  };
  const QSizeF window(400, 300);
  const Row rows[] = {
      {"inside", {100, 100, 50, 50}, {0, 0}},
      {"past the right edge", {370, 100, 50, 50}, {-28, 0}},
      {"past the left edge", {-20, 100, 50, 50}, {28, 0}},
      {"past the bottom", {100, 280, 50, 50}, {0, -38}},
      {"wider than the window", {50, 10, 500, 50}, {-42, 0}},
      {"taller than the window", {10, 50, 50, 400}, {0, -42}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DrawingToolbarDropdown::nudgeInside(row.rect, window, 8), row.nudge);
  }
}

class DrawingToolbarDropdownTest : public ::testing::Test {
 protected:
  DrawingToolbarDropdownTest() : window_(QSize(400, 300)) { window_.show(); }

  DrawingToolbarDropdown* make(QRect at, QSize popupSize) {
    auto* dropdown = new DrawingToolbarDropdown(
        {.builder =
             [this](const DrawingToolbarDropdown::Toggle& toggle, bool isOpen) -> QWidget* {
               builds_.push_back(isOpen);
               return new ChartButtonWidget({.type = ButtonWidgetType::child, .onTap = toggle});
             },
         .popupBuilder =
             [this, popupSize](const DrawingToolbarDropdown::Close& close) -> QWidget* {
               close_ = close;
               popup_ = new ProbePopup(popupSize);
               return popup_;
             }},
        &window_);
    dropdown->setGeometry(at);
    dropdown->show();
    return dropdown;
  }
  void clickTrigger(DrawingToolbarDropdown* dropdown) {
    QTest::mouseClick(dropdown->trigger(), Qt::LeftButton, {}, QPoint(3, 3));
  }

  PickerWindow window_;
  std::vector<bool> builds_;
  DrawingToolbarDropdown::Close close_;
  QPointer<ProbePopup> popup_;
};

TEST_F(DrawingToolbarDropdownTest, APopupNearTheRightEdgeIsShownOnlyAtItsShiftedPlace) {
  DrawingToolbarDropdown* dropdown = make(QRect(360, 20, 30, 24), QSize(100, 50));
  clickTrigger(dropdown);
  ASSERT_TRUE(dropdown->isOpen());
  ASSERT_TRUE(popup_);
  EXPECT_EQ(popup_->geometry(), QRect(292, 20 + 24 + 8, 100, 50)) << "right edge 8 px from the window's";
  ASSERT_TRUE(popup_->shownAt.has_value());
  EXPECT_EQ(*popup_->shownAt, QPoint(292, 52)) << "never shown at the unshifted place";
  EXPECT_EQ(dropdown->nudge(), QPointF(-68, 0));

  // The window narrows: the popup follows.
  window_.resize(380, 300);
  EXPECT_EQ(popup_->geometry().right(), 380 - 8 - 1);
  // A hidden trigger hides its popup, until it shows again.
  dropdown->hide();
  EXPECT_FALSE(popup_->isVisible());
  dropdown->show();
  EXPECT_TRUE(popup_->isVisible());
}

TEST_F(DrawingToolbarDropdownTest, PressesOutsideCloseAndGoOnTheTriggerOnlyCloses) {
  DrawingToolbarDropdown* dropdown = make(QRect(20, 20, 30, 24), QSize(120, 60));
  clickTrigger(dropdown);
  ASSERT_TRUE(dropdown->isOpen());
  EXPECT_EQ(popup_->pos(), QPoint(20, 52));
  QTest::mouseClick(popup_, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(dropdown->isOpen()) << "presses on the popup stay with it";

  const int before = window_.ground->presses;
  QTest::mouseClick(window_.ground, Qt::LeftButton, {}, QPoint(300, 250));
  EXPECT_FALSE(dropdown->isOpen());
  EXPECT_EQ(window_.ground->presses, before + 1);

  clickTrigger(dropdown);
  ASSERT_TRUE(dropdown->isOpen());
  clickTrigger(dropdown);
  EXPECT_FALSE(dropdown->isOpen()) << "the trigger's tap does not open it again";
  clickTrigger(dropdown);
  EXPECT_TRUE(dropdown->isOpen()) << "and the next tap opens it";

  // The trigger is built again on each change, except for a quiet close.
  builds_.clear();
  close_(false);
  EXPECT_FALSE(dropdown->isOpen());
  EXPECT_TRUE(builds_.empty());
  clickTrigger(dropdown);
  close_(true);
  EXPECT_EQ(builds_, (std::vector<bool>{true, false}));

  clickTrigger(dropdown);
  QPointer<ProbePopup> open = popup_;
  delete dropdown;
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->isVisible()) << "gone with its dropdown";
  close_(true);  // a late close from the popup does nothing
}

TEST(ChartColorPickerPalette, TheHundredAndTwentyColoursTheirNamesAndCodes) {
  const std::vector<QRgb> expected = {
      0xFF292929, 0xFF383838, 0xFF474747, 0xFF575757, 0xFF666666, 0xFF7A7A7A, 0xFF8F8F8F, 0xFFA3A3A3, 0xFFB8B8B8, 0xFFCCCCCC, 0xFFE0E0E0, 0xFFF0F0F0,
      0xFF4C0D06, 0xFF681208, 0xFF85160A, 0xFFA11B0C, 0xFFBE200E, 0xFFE42611, 0xFFEF422E, 0xFFF26454, 0xFFF5867A, 0xFFF8A9A0, 0xFFFBCBC6, 0xFFFDE5E3,
      0xFF4D2205, 0xFF692E07, 0xFF863B09, 0xFFA3470A, 0xFFC0540C, 0xFFE6650F, 0xFFF27B2C, 0xFFF49352, 0xFFF6AB79, 0xFFF9C39F, 0xFFFBDBC5, 0xFFFDEDE2,
      0xFF4E3704, 0xFF6B4C06, 0xFF886107, 0xFFA57609, 0xFFC28B0A, 0xFFE9A60C, 0xFFF4B72A, 0xFFF6C451, 0xFFF8D177, 0xFFFADE9E, 0xFFFCEBC5, 0xFFFDF5E2,
      0xFF35480A, 0xFF49630D, 0xFF5D7E11, 0xFF719915, 0xFF85B418, 0xFFA0D71D, 0xFFB1E43A, 0xFFBFE95D, 0xFFCDEE81, 0xFFDCF3A5, 0xFFEAF8C9, 0xFFF4FBE4,
      0xFF0D4518, 0xFF125E21, 0xFF17782A, 0xFF1C9233, 0xFF21AB3C, 0xFF27CE48, 0xFF43DB61, 0xFF65E27E, 0xFF87E89A, 0xFFA9EFB7, 0xFFCCF5D4, 0xFFE5FAE9,
      0xFF104238, 0xFF155B4D, 0xFF1B7462, 0xFF218C77, 0xFF27A58C, 0xFF2FC6A8, 0xFF49D4B9, 0xFF6ADCC5, 0xFF8BE4D2, 0xFFACECDF, 0xFFCDF3EC, 0xFFE6F9F5,
      0xFF0B3746, 0xFF104B60, 0xFF145F7B, 0xFF187495, 0xFF1D88AF, 0xFF22A4D3, 0xFF3EB4E0, 0xFF61C2E5, 0xFF84D0EB, 0xFFA7DDF1, 0xFFCAEBF6, 0xFFE5F5FB,
      0xFF091E49, 0xFF0C2A64, 0xFF10357F, 0xFF13409A, 0xFF164BB6, 0xFF1B5BDA, 0xFF3772E6, 0xFF5C8BEB, 0xFF80A5EF, 0xFFA4BFF4, 0xFFC9D8F8, 0xFFE4ECFC,
      0xFF450C42, 0xFF5F115A, 0xFF791573, 0xFF931A8B, 0xFFAD1FA4, 0xFFD025C5, 0xFFDD40D3, 0xFFE363DB, 0xFFEA86E3, 0xFFF0A8EB, 0xFFF6CBF3, 0xFFFAE5F9,  };
  EXPECT_EQ(ChartColorPickerPalette::colors(), expected);

  const auto named = ChartColorPickerPalette::swatchesAndNames(JovChartLocalizations::english());
  ASSERT_EQ(named.size(), 120u);
  EXPECT_EQ(named[119].second, QStringLiteral("Color 10-12"));
  EXPECT_EQ(named[14].second, QStringLiteral("Color 2-03"));
  EXPECT_EQ(named[14].first, 0xFF85160Au);
  EXPECT_EQ(ChartColorPickerPalette::swatchesAndNames(*JovChartZhCnLocalizations::shared())[0].second,
            JovChartZhCnLocalizations::shared()->color + QStringLiteral(" 1-01"));

  EXPECT_EQ(ChartColorPickerPalette::formatColor(QColor::fromRgba(0xFF2196F3)), QStringLiteral("#FF2196F3"));
  EXPECT_EQ(ChartColorPickerPalette::formatColor(QColor::fromRgba(0x0000000A)), QStringLiteral("#0000000A"));
}

TEST(ChartColorPickerPanel, TheBoxKeepsInsideSmallWindows) {
  struct Row {
    QSize window;
    QSize box;
  };
  const Row rows[] = {
      {{300, 1200}, {276, 520}},
      {{1000, 300}, {360, 300}},
      {{200, 200}, {240, 300}},
      {{1000, 600}, {360, 432}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ChartColorPickerPanel::boxSize(row.window, 360, 520), row.box) << row.window.width() << "x"
                                                                             << row.window.height();
  }
}

class ChartColorPickerTest : public ::testing::Test {
 protected:
  ChartColorPickerTest() : window_(QSize(1000, 800)) {
    picker_ = new ChartColorPickerDropdown({.color = QColor::fromRgba(0xFF2196F3),
                                            .onChanged = [this](QColor c) { reported_.push_back(c.rgba()); },
                                            .style = std::make_shared<const JovChartStyle>(),
                                            .child = new ChartTextWidget({.text = QStringLiteral("pen")})},
                                           &window_);
    picker_->setGeometry(480, 40, 40, 20);
    window_.show();
  }
  ChartColorPickerPanel* open() {
    QTest::mouseClick(picker_->dropdown()->trigger(), Qt::LeftButton, {}, QPoint(20, 10));
    return picker_->panel();
  }
  void pick(ChartColorPickerPanel* panel, int index) {
    QTest::mouseClick(panel->paletteView(), Qt::LeftButton, {}, panel->paletteView()->swatchRect(index).center());
  }

  PickerWindow window_;
  ChartColorPickerDropdown* picker_ = nullptr;
  std::vector<QRgb> reported_;
};

TEST_F(ChartColorPickerTest, OnlyConfirmReportsAndEachOpeningStartsFromTheColourInUse) {
  ChartColorPickerPanel* panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->headerCode(), QStringLiteral("#FF2196F3"));
  EXPECT_EQ(panel->paletteView()->checkedIndex(), std::nullopt) << "not a palette colour";
  EXPECT_EQ(panel->geometry(), QRect(500 - 180, 40 + 20 + 8, 360, 520)) << "centred under the trigger";

  pick(panel, 0);
  EXPECT_EQ(panel->headerCode(), QStringLiteral("#FF292929"));
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(picker_->panel(), nullptr);
  EXPECT_TRUE(reported_.empty()) << "Close reports nothing";

  panel = open();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->headerCode(), QStringLiteral("#FF2196F3")) << "the draft is not kept";
  pick(panel, 0);
  QTest::mouseClick(window_.ground, Qt::LeftButton, {}, QPoint(900, 700));
  EXPECT_EQ(picker_->panel(), nullptr);
  EXPECT_TRUE(reported_.empty()) << "a press outside reports nothing";

  panel = open();
  pick(panel, 0);
  EXPECT_EQ(panel->paletteView()->checkedIndex(), 0);
  QTest::mouseClick(panel->confirmButton(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(reported_, std::vector<QRgb>{0xFF292929});
  EXPECT_EQ(picker_->panel(), nullptr);
}

TEST_F(ChartColorPickerTest, TheOpacitySliderSetsTheAlphaOfTheConfirmedColour) {
  ChartColorPickerPanel* panel = open();
  ASSERT_NE(panel, nullptr);
  ChartColorPaletteView* view = panel->paletteView();
  pick(panel, 14);
  const QPointF half = view->sliderTrack().center();
  QTest::mouseClick(view, Qt::LeftButton, {}, half.toPoint());
  EXPECT_EQ(panel->headerCode(), QStringLiteral("#8085160A")) << "the alpha digits first";
  pick(panel, 15);
  EXPECT_EQ(panel->draftColor().rgb(), QColor::fromRgb(0xFFA11B0C).rgb()) << "a swatch keeps the opacity";
  QTest::mouseClick(panel->confirmButton(), Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0], 0x80A11B0Cu);
}

TEST(ChartColorPickerPanelGolden, ThePanel) {
  ChartColorPickerPanel panel({.color = QColor::fromRgba(0xFF3772E6),
                               .style = std::make_shared<const JovChartStyle>(),
                               .windowSize = QSize(1000, 800)});
  QImage picture(panel.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(0x20, 0x20, 0x20));
  panel.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(testing::matchesGoldenIn(picture, QStringLiteral("jov_view_chart/golden"),
                                       QStringLiteral("chart_color_picker_panel")));
}

}  // namespace
}  // namespace kw
