#include "foundation/scheduler.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_dropdown.h"
#include "jov_view_chart/kit/chart_dropdown_menu.h"
#include "jov_view_chart/kit/chart_icon_widget.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_select_widget.h"
#include "jov_view_chart/kit/chart_shadow_entry.h"
#include "jov_view_chart/kit/chart_text_controller.h"
#include "jov_view_chart/kit/chart_text_widget.h"
#include "jov_view_chart/kit/chart_tip_watcher.h"
#include "jov_view_chart/widget/top_overlay_host.h"

#include <QApplication>
#include <QEnterEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kw {
namespace {

// A window with room for the kit's controls; its presses are counted.
class KitWindow : public QWidget {
 public:
  KitWindow() {
    resize(400, 300);
    ground = new PressCounter(this);
    ground->setGeometry(rect());
  }
  class PressCounter : public QWidget {
   public:
    using QWidget::QWidget;
    int presses = 0;

   protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
  };
  PressCounter* ground = nullptr;
};

class ChartKitTest : public ::testing::Test {
 protected:
  void SetUp() override { window_.show(); }

  void enter(QWidget* widget) {
    QEnterEvent event(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &event);
  }
  void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
  }
  std::vector<QWidget*> visibleMenus() {
    std::vector<QWidget*> out;
    for (QWidget* entry : TopOverlayHost::of(&window_)->entries()) {
      if (entry->isVisible() && dynamic_cast<ChartDropdownMenu*>(entry)) out.push_back(entry);
    }
    return out;
  }

  ScopedManualTime time_;
  KitWindow window_;
};

struct ButtonRow {
  const char* name;
  ButtonWidgetType type;
  bool enabled;
  bool tapOnPointerDown;
  int tapsAfterPress;
  int tapsAfterRelease;
  Qt::CursorShape cursor;
};

TEST_F(ChartKitTest, AButtonTapsOncePerClickOnPressOrReleaseAndNeverWhenDisabled) {
  const ButtonRow rows[] = {
      {"primary on release", ButtonWidgetType::primary, true, false, 0, 1, Qt::PointingHandCursor},
      {"icon on press", ButtonWidgetType::icon, true, true, 1, 1, Qt::PointingHandCursor},
      {"disabled secondary", ButtonWidgetType::secondary, false, false, 0, 0, Qt::ForbiddenCursor},
      {"disabled on press", ButtonWidgetType::icon, false, true, 0, 0, Qt::ForbiddenCursor},
  };
  for (const ButtonRow& row : rows) {
    SCOPED_TRACE(row.name);
    int taps = 0;
    auto* button = new ChartButtonWidget({.type = row.type,
                                          .onTap = [&taps] { ++taps; },
                                          .child = new ChartTextWidget({.text = QStringLiteral("Go")}),
                                          .width = 80,
                                          .height = 30,
                                          .isEnabled = row.enabled,
                                          .tapOnPointerDown = row.tapOnPointerDown},
                                         &window_);
    button->show();
    EXPECT_EQ(button->size(), QSize(80, 30));
    EXPECT_EQ(button->cursor().shape(), row.cursor);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, row.tapsAfterPress);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, row.tapsAfterRelease);
    // A press that ends outside the button is no tap.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(taps, row.tapsAfterRelease + row.tapsAfterPress);
    delete button;
  }
}

TEST_F(ChartKitTest, ADisabledButtonWearsAWhiteVeil) {
  auto* enabled = ChartButtonWidget::secondary(QString(), {}, 30, 82, {}, &window_);
  auto* disabled = ChartButtonWidget::secondary(QString(), {}, 30, 82, {.isEnabled = false}, &window_);
  enabled->show();
  disabled->show();
  const QColor plain = enabled->grab().toImage().pixelColor(40, 15);
  const QColor veiled = disabled->grab().toImage().pixelColor(40, 15);
  EXPECT_GT(veiled.lightness(), plain.lightness() + 40);
}

TEST_F(ChartKitTest, TextsAndIconsSizeThemselves) {
  EXPECT_EQ(ChartTextWidget({.text = QString()}).sizeHint(), QSize(0, 0)) << "an empty text takes no room";
  EXPECT_EQ(ChartTextWidget({.text = QString()}).heightForWidth(100), 0);
  ChartTextWidget label({.text = QStringLiteral("Confirm")});
  EXPECT_GT(label.sizeHint().width(), 0);
  std::unique_ptr<ChartTextWidget> button(ChartTextWidget::button(QStringLiteral("OK")));
  EXPECT_EQ(button->resolvedStyle().fontSize, 13);
  EXPECT_EQ(button->resolvedStyle().fontWeight, 500);
  EXPECT_FALSE(button->hasHeightForWidth()) << "no soft wrap";
  // A button without a fixed size takes its label and the padding.
  std::unique_ptr<ChartButtonWidget> sized(ChartButtonWidget::primary(QStringLiteral("OK"), {}, {}, {}));
  EXPECT_EQ(sized->size(), button->sizeHint() + QSize(2 * ChartButtonWidget::kPaddingX, 2 * ChartButtonWidget::kPaddingY));

  // The chart's resources hold the icons, and a colour tints them.
  const QImage tinted = ChartIconWidget::render(
      {.type = IconWidgetType::svg, .path = QStringLiteral("assets/svg/check_active.svg"), .size = 16,
       .color = QColor(0, 200, 0)});
  EXPECT_EQ(tinted.pixelColor(3, 8).rgb(), QColor(0, 200, 0).rgb());
  const QImage missing =
      ChartIconWidget::render({.type = IconWidgetType::svg, .path = QStringLiteral("assets/svg/none.svg")});
  EXPECT_EQ(missing.pixelColor(8, 8).alpha(), 0) << "a missing asset draws nothing";
}

TEST_F(ChartKitTest, ACheckReportsTheOppositeAndKeepsNoValueOfItsOwn) {
  std::vector<bool> reported;
  auto* check = new ChartCheckWidget(false, [&](bool v) { reported.push_back(v); }, &window_);
  check->show();
  EXPECT_EQ(check->size(), QSize(20, 20));
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(reported, (std::vector<bool>{true, true})) << "the caller did not set the new value";
  check->setValue(true);
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(reported.back(), false);
}

TEST_F(ChartKitTest, ATipShowsAfterTheRestForThreeSecondsAndLetsThePointerThrough) {
  // A button with a tooltip, its top left at (100, y).
  const auto tipped = [this](int y, const char* message) {
    auto* button = new ChartButtonWidget(
        {.type = ButtonWidgetType::child, .tooltip = QString::fromLatin1(message), .width = 40, .height = 20},
        &window_);
    button->move(100, y);
    button->show();
    return button;
  };
  ChartButtonWidget* tip = tipped(100, "Colour");
  enter(tip);
  time_->advance(ChartTipWatcher::kRestMs - 1);
  EXPECT_EQ(tip->tipWatcher()->shownTip(), nullptr);
  time_->advance(1);
  QWidget* shown = tip->tipWatcher()->shownTip();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(shown->y(), 120 + ChartTipWatcher::kGap) << "below the button";
  time_->advance(ChartTipWatcher::kShowMs);
  EXPECT_EQ(tip->tipWatcher()->shownTip(), nullptr);

  // Leaving before the rest is over shows nothing.
  enter(tip);
  time_->advance(100);
  leave(tip);
  time_->advance(1000);
  EXPECT_EQ(tip->tipWatcher()->shownTip(), nullptr);

  // Near the bottom the tip goes above.
  ChartButtonWidget* low = tipped(275, "Low");
  enter(low);
  time_->advance(ChartTipWatcher::kRestMs);
  ASSERT_NE(low->tipWatcher()->shownTip(), nullptr);
  EXPECT_LT(low->tipWatcher()->shownTip()->geometry().bottom(), 275 - ChartTipWatcher::kGap + 1);
}

// Two dropdowns of ints side by side, their choices recorded.
class ChartDropdownTest : public ChartKitTest {
 protected:
  ChartDropdown<int>* makeDropdown(QPoint at) {
    auto* dropdown = new ChartDropdown<int>(&window_);
    dropdown->setChild(new ChartTextWidget({.text = QStringLiteral("Trigger")}));
    dropdown->setItems({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {3, QStringLiteral("Three")}});
    dropdown->setOnChanged([this](const int& v) { chosen_.push_back(v); });
    dropdown->setOnOpenChanged([this](bool open) { openReports_.push_back(open); });
    dropdown->setGeometry(QRect(at, QSize(80, 20)));
    dropdown->show();
    return dropdown;
  }
  std::vector<int> chosen_;
  std::vector<bool> openReports_;
};

TEST_F(ChartDropdownTest, OneMenuOpenAtATimeAndItsTriggerOnlyClosesIt) {
  ChartDropdown<int>* a = makeDropdown({10, 10});
  ChartDropdown<int>* b = makeDropdown({200, 10});
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(a->isOpen());
  EXPECT_EQ(ChartDropdownBase::openDropdown(), a);
  ASSERT_NE(a->menu(), nullptr);
  EXPECT_EQ(a->menu()->geometry().topLeft(), QPoint(10, 10 + 20 + ChartDropdownBase::kMenuGap));
  EXPECT_GE(a->menu()->width(), 80) << "at least the trigger's width";
  // Its shadows lie just beneath it, let the pointer through and go with it.
  const std::vector<QWidget*> entries = TopOverlayHost::of(&window_)->entries();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries.back(), a->menu());
  QPointer<QWidget> shadow = dynamic_cast<ChartShadowEntry*>(entries[entries.size() - 2]);
  ASSERT_TRUE(shadow);
  EXPECT_TRUE(shadow->geometry().contains(a->menu()->geometry()));
  EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));

  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(a->isOpen());
  EXPECT_TRUE(b->isOpen());
  EXPECT_EQ(visibleMenus().size(), 1u);

  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(b->isOpen()) << "the trigger of the open menu closes it and does not reopen it";
  EXPECT_EQ(ChartDropdownBase::openDropdown(), nullptr);
  EXPECT_TRUE(visibleMenus().empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(shadow);
  EXPECT_EQ(openReports_, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ChartDropdownTest, ChoosingReportsTheValueAndAnOutsidePressClosesAndGoesOn) {
  ChartDropdown<int>* a = makeDropdown({10, 10});
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 5));
  ChartDropdownMenu* menu = a->menu();
  ASSERT_NE(menu, nullptr);
  QTest::mouseMove(menu, menu->itemRect(1).center());
  EXPECT_EQ(menu->hoveredIndex(), 1);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(1).center());
  EXPECT_EQ(chosen_, std::vector<int>{2});
  EXPECT_FALSE(a->isOpen());

  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(a->isOpen());
  const int before = window_.ground->presses;
  QTest::mouseClick(window_.ground, Qt::LeftButton, {}, QPoint(300, 250));
  EXPECT_FALSE(a->isOpen());
  EXPECT_EQ(window_.ground->presses, before + 1) << "the press reaches what lies beneath";
  EXPECT_EQ(chosen_.size(), 1u);

  // A dropdown that goes away with its menu open takes the menu with it.
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 5));
  QPointer<ChartDropdownMenu> open = a->menu();
  delete a;
  EXPECT_EQ(ChartDropdownBase::openDropdown(), nullptr);
  ASSERT_FALSE(open.isNull());
  EXPECT_FALSE(open->isVisible());
}

TEST_F(ChartDropdownTest, NearTheBottomTheMenuOpensUpwards) {
  struct Row {
    int triggerTop;
    bool upwards;
  };
  for (const Row row : {Row{20, false}, Row{200, true}, Row{270, true}}) {
    SCOPED_TRACE(row.triggerTop);
    ChartDropdown<int>* d = makeDropdown({10, row.triggerTop});
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(d->menu(), nullptr);
    const QRect menu = d->menu()->geometry();
    if (row.upwards) {
      EXPECT_LE(menu.bottom(), row.triggerTop - ChartDropdownBase::kMenuGap);
      EXPECT_GE(menu.top(), ChartDropdownBase::kEdgeMargin);
    } else {
      EXPECT_GT(menu.top(), row.triggerTop);
    }
    EXPECT_EQ(menu.height(), d->menu()->naturalSize().height()) << "room for all three items";
    d->close();
    delete d;
  }
}

TEST_F(ChartDropdownTest, ASelectShowsItsValueTurnsItsArrowAndClosesTheOtherMenu) {
  ChartDropdown<int>* other = makeDropdown({10, 10});
  auto* select = new ChartSelectWidget<QString>(
      [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("none")); }, &window_);
  select->setItems({{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}});
  std::vector<QString> chosen;
  select->setOnChanged([&](const QString& v) { chosen.push_back(v); });
  select->setGeometry(200, 10, 120, 28);
  select->show();
  EXPECT_EQ(select->box()->text(), QStringLiteral("none"));
  select->setValue(QStringLiteral("a"));
  EXPECT_EQ(select->box()->text(), QStringLiteral("a"));

  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(other->isOpen());
  QTest::mouseClick(select, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(other->isOpen());
  ASSERT_TRUE(select->isOpen());
  time_->advance(ChartSelectBox::kTurnMs / 2);
  EXPECT_GT(select->box()->turn(), 0);
  EXPECT_LT(select->box()->turn(), 1);
  time_->advance(ChartSelectBox::kTurnMs);
  EXPECT_EQ(select->box()->turn(), 1);

  ChartDropdownMenu* menu = select->menu();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(1).center());
  EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("b")});
  EXPECT_EQ(select->box()->text(), QStringLiteral("a")) << "the caller sets the new value";
  time_->advance(ChartSelectBox::kTurnMs);
  EXPECT_EQ(select->box()->turn(), 0);
}

TEST_F(ChartKitTest, AnInputWhoseControllerIsGoneKeepsTheLastTextAndGoesOnEditing) {
  auto controller = std::make_unique<ChartTextController>(QStringLiteral("12"));
  std::vector<QString> edits;
  auto* input = new ChartInputWidget(
      {.controller = controller.get(), .onChanged = [&](const QString& t) { edits.push_back(t); }, .hint = "0"},
      &window_);
  input->setGeometry(10, 10, 120, 34);
  input->show();
  EXPECT_EQ(input->editor()->text(), QStringLiteral("12"));

  input->editor()->setFocus();
  QTest::keyClicks(input->editor(), QStringLiteral("3"));
  EXPECT_EQ(controller->text(), QStringLiteral("123"));
  controller->setText(QStringLiteral("45"));
  EXPECT_EQ(input->editor()->text(), QStringLiteral("45")) << "changes from outside are shown";

  controller.reset();
  EXPECT_TRUE(input->usesFallback());
  ASSERT_NE(input->effectiveController(), nullptr);
  EXPECT_EQ(input->effectiveController()->text(), QStringLiteral("45"));
  QTest::keyClicks(input->editor(), QStringLiteral("6"));
  EXPECT_EQ(input->effectiveController()->text(), QStringLiteral("456"));
  EXPECT_EQ(edits, (std::vector<QString>{QStringLiteral("123"), QStringLiteral("456")}));

  // An input method's commit is an edit like typing; its pre-edit text is not.
  QInputMethodEvent preedit(QStringLiteral("zhong"), {});
  QApplication::sendEvent(input->editor(), &preedit);
  EXPECT_EQ(input->effectiveController()->text(), QStringLiteral("456"));
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中文"));
  QApplication::sendEvent(input->editor(), &commit);
  EXPECT_EQ(input->effectiveController()->text(), QStringLiteral("456中文"));
  EXPECT_EQ(edits.back(), QStringLiteral("456中文"));

  // Selected text reads white until the field loses focus.
  input->editor()->selectAll();
  EXPECT_TRUE(input->hasSelection());
  QFocusEvent focusOut(QEvent::FocusOut);
  QApplication::sendEvent(input->editor(), &focusOut);
  EXPECT_FALSE(input->hasSelection());
}

}  // namespace
}  // namespace kw
