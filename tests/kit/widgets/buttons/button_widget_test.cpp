#include "kit/widgets/buttons/button_widget.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace kw {
namespace {

class ButtonWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { Translation::ensureRegistered(); }

  ButtonWidget* shown(ButtonWidgetOptions options) {
    auto* button = new ButtonWidget(std::move(options), &window_);
    window_.resize(400, 300);
    window_.show();
    button->show();
    return button;
  }
  static KitAction<> counter(int& n) {
    return [&n] { ++n; };
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  QWidget window_;
};

TEST_F(ButtonWidgetTest, ALoadingButtonKeepsItsSizeShowsTheSpinnerAndVeilAndDoesNotReactButTellsItsTooltip) {
  int taps = 0;
  ButtonWidgetOptions options = ButtonWidget::primary(QStringLiteral("confirm"),
                                                      {.onTap = counter(taps), .tooltip = QStringLiteral("close_label")});
  ButtonWidget* idle = shown(options);
  options.loading = true;
  ButtonWidget* busy = shown(options);
  busy->move(0, 100);

  EXPECT_EQ(busy->size(), idle->size());
  ASSERT_NE(busy->spinner(), nullptr);
  EXPECT_EQ(busy->spinner()->size(), QSize(12, 12));
  EXPECT_TRUE(busy->spinner()->isVisible());
  EXPECT_FALSE(busy->label()->isVisible()) << "kept in place, not shown";
  EXPECT_EQ(busy->cursor().shape(), Qt::ForbiddenCursor);
  EXPECT_EQ(idle->cursor().shape(), Qt::PointingHandCursor);
  // The veil lightens the button.
  const QImage idleLook = testing::renderAt(*idle);
  const QImage busyLook = testing::renderAt(*busy);
  EXPECT_GT(qGreen(busyLook.pixel(4, busy->height() / 2)), qGreen(idleLook.pixel(4, idle->height() / 2)));

  QTest::mouseClick(busy, Qt::LeftButton);
  time_->runPending();
  EXPECT_EQ(taps, 0);

  testing::hover(busy);
  time_->advance(300);
  ASSERT_NE(AppTooltip::of(busy)->box(), nullptr);
  EXPECT_EQ(AppTooltip::of(busy)->box()->shownText(), "Close");
  EXPECT_FALSE(busy->isHovering()) << "no hover look while not reacting";

  options.showDisabledOverlay = false;
  busy->setOptions(options);
  EXPECT_EQ(testing::renderAt(*busy).pixel(4, busy->height() / 2), idleLook.pixel(4, idle->height() / 2));
}

TEST_F(ButtonWidgetTest, ADisabledButtonShowsNoHoverTintAndTheVeil) {
  ButtonWidgetOptions options{.type = ButtonWidgetType::icon,
                              .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 10}),
                              .iconColor = KitColorRole::secondaryText,
                              .iconHoverColor = KitColorRole::accent,
                              .width = 18,
                              .height = 18,
                              .isEnabled = false};
  ButtonWidget* button = shown(options);
  testing::hover(button);
  EXPECT_FALSE(button->isHovering());
  EXPECT_EQ(button->iconTint(), KitColor(KitColorRole::secondaryText));
  EXPECT_EQ(button->cursor().shape(), Qt::ForbiddenCursor);
}

struct TintCase {
  const char* name;
  std::optional<KitColor> iconColor;
  std::optional<KitColor> iconHoverColor;
  bool hovered;
  std::optional<QRgb> drawn;  // the colour of the icon's stroke; none: its own colour
  bool leftAgain = false;     // hovered, then left before it is drawn
};

TEST_F(ButtonWidgetTest, AnIconIsTintedByHoverAndKeepsItsOwnColoursWithoutATint) {
  const TintCase cases[] = {
      {"resting, tinted", KitColorRole::secondaryText, KitColorRole::accent, false, 0xFF808080},
      {"hovered, tinted", KitColorRole::secondaryText, KitColorRole::accent, true, 0xFFFF5714},
      {"hovered, no hover colour", KitColorRole::secondaryText, std::nullopt, true, std::nullopt},
      {"no colours", std::nullopt, std::nullopt, false, std::nullopt},
      {"left again, tinted on hover only", std::nullopt, KitColorRole::accent, true, std::nullopt, true},
  };
  for (const TintCase& c : cases) {
    ButtonWidget* button = shown({.type = ButtonWidgetType::icon,
                                  .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 10}),
                                  .iconColor = c.iconColor,
                                  .iconHoverColor = c.iconHoverColor,
                                  .width = 18,
                                  .height = 18});
    if (c.hovered) testing::hover(button);
    if (c.leftAgain) testing::unhover(button);
    EXPECT_EQ(button->isHovering(), c.hovered && !c.leftAgain) << c.name;
    // The icon lies over the button's hover veil.
    const QImage look = testing::renderAt(*button);
    const QRgb centre = look.pixel(9, 9);  // the middle of close.svg's cross
    ASSERT_EQ(qAlpha(centre), 255) << c.name;
    EXPECT_EQ(centre, c.drawn.value_or(0xFFB2B2B2)) << c.name;
    delete button;
  }
}

TEST_F(ButtonWidgetTest, APointerDownChildButtonFiresOnAPrimaryPressOnly) {
  int taps = 0;
  auto* content = new QWidget;
  content->setFixedSize(30, 20);
  ButtonWidget* button = shown({.type = ButtonWidgetType::child,
                                .onTap = counter(taps),
                                .child = content,
                                .tapOnPointerDown = true});
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_EQ(taps, 1) << "not again on release";
  QTest::mouseClick(button, Qt::RightButton);
  EXPECT_EQ(taps, 1);
  // A press with another button already held is no plain primary press.
  QMouseEvent chord(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(button, &chord);
  EXPECT_EQ(taps, 1);
  // On the content itself, the press reaches the button.
  QTest::mousePress(content, Qt::LeftButton);
  EXPECT_EQ(taps, 2);
}

TEST_F(ButtonWidgetTest, APrimaryButtonIsTheOrangeGradientUnlessGivenAColour) {
  ButtonWidget* gradient = shown(ButtonWidget::primary(QStringLiteral("confirm"), {.width = 100, .height = 40}));
  const QImage g = testing::renderAt(*gradient);
  EXPECT_NE(g.pixel(2, 3), g.pixel(2, 36)) << "top and bottom differ";
  EXPECT_NEAR(qGreen(g.pixel(2, 3)), 0x66, 8);
  EXPECT_NEAR(qGreen(g.pixel(2, 36)), 0x47, 8);

  ButtonWidget* flat = shown(ButtonWidget::primary(
      QStringLiteral("confirm"), {.width = 100, .height = 40, .backgroundColor = KitColorRole::inputFill}));
  const QImage f = testing::renderAt(*flat);
  EXPECT_EQ(f.pixel(2, 20), 0xFF4A4A4Au);
  EXPECT_EQ(f.pixel(2, 10), f.pixel(2, 30)) << "flat";
}

TEST_F(ButtonWidgetTest, SizesByWidthHeightFullWidthAndAnInfiniteHeight) {
  QWidget box;
  auto* column = new QVBoxLayout(&box);
  column->setContentsMargins(0, 0, 0, 0);
  auto* full = new ButtonWidget(ButtonWidget::primary(QStringLiteral("confirm"), {.width = 50, .fullWidth = true}));
  auto* tall = new ButtonWidget({.type = ButtonWidgetType::child,
                                 .child = new QWidget,
                                 .width = 30,
                                 .height = std::numeric_limits<double>::infinity()});
  column->addWidget(full);
  column->addWidget(tall);
  box.resize(300, 400);
  box.show();
  testing::pumpEvents();
  EXPECT_EQ(full->width(), 300) << "full width ignores the width";
  EXPECT_EQ(tall->width(), 30);
  EXPECT_GT(tall->height(), 200) << "as tall as the layout lets it be";

  // Without a size: its content plus the kind's padding.
  ButtonWidget* plain = shown(ButtonWidget::secondary(QStringLiteral("cancel"), {}));
  const QSize label = plain->label()->sizeHint();
  EXPECT_EQ(plain->sizeHint(), QSize(label.width() + 40, label.height() + 30));
  EXPECT_EQ(plain->label()->textColor(), KitPalette::dark()[KitColorRole::bodyText]);
  EXPECT_EQ(plain->label()->textFont().pixelSize(), 13);

  ButtonWidget* custom = shown(ButtonWidget::custom(QStringLiteral("buy"), KitGradient{KitColor::fixed(QColor(0xFF2BA0E1)), KitColor::fixed(QColor(0xFF0C73AC))}, {}));
  EXPECT_EQ(custom->height(), 36);
  EXPECT_EQ(custom->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST_F(ButtonWidgetTest, NewContentReplacesTheOldAndAFreshClosureAloneChangesNoLook) {
  int first = 0;
  int second = 0;
  QPointer<QWidget> oldIcon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 10});
  ButtonWidget* button = shown({.type = ButtonWidgetType::icon, .onTap = counter(first), .icon = oldIcon});
  ButtonWidgetOptions next = button->options();
  next.onTap = counter(second);
  EXPECT_EQ(next, button->options()) << "only the closure differs";
  button->setOptions(next);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1) << "the latest closure runs";

  next.icon = IconWidget::svg(QStringLiteral("assets/svg/search.svg"), {.size = 10});
  button->setOptions(next);
  EXPECT_EQ(button->icon()->parentWidget(), button);
  testing::pumpEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(oldIcon.isNull());
}

TEST_F(ButtonWidgetTest, ALanguageSwitchRelabelsAShownButtonAndItsSizeFollows) {
  ButtonWidget* button = shown(ButtonWidget::primary(QStringLiteral("confirm")));
  ButtonWidget* fixed = shown(ButtonWidget::primary(QStringLiteral("confirm"), {.width = 120, .height = 40}));
  const int englishWidth = button->width();
  Translations::instance().setLocale(kLocaleZhCn);
  testing::pumpEvents();
  EXPECT_EQ(button->label()->text(), QStringLiteral("确认"));
  EXPECT_NE(button->width(), englishWidth);
  EXPECT_EQ(button->size(), button->sizeHint());
  EXPECT_EQ(fixed->size(), QSize(120, 40));
  EXPECT_EQ(fixed->label()->width(), fixed->label()->sizeHint().width()) << "placed for the new text";
  EXPECT_NEAR(QRectF(fixed->label()->geometry()).center().x(), 60, 1);
}

}  // namespace
}  // namespace kw
