/*
 * Checks a select box on a shown window under a manual clock: the text and colour it shows, how
 * caption, size and language follow its options, and how a click opens a menu whose choice comes
 * back through a callback. The fixture builds each select as a child of that window in the English
 * locale, and the tests read the outcome through the select's inner field, dropdown and menu. Time
 * moves when a test advances it, so the arrow's turn can be checked at exact milliseconds.
 */
#include "kit/widgets/fields/select_widget.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/menus/app_dropdown_menu.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

namespace kw {
namespace {

class SelectWidgetTest : public ::testing::Test {
 protected:
  // The window is shown before a select is made, because a child's show() makes it visible only
  // once its parent is visible.
  void SetUp() override {
    Translation::ensureRegistered();
    window_.resize(400, 300);
    window_.show();
  }

  // The window owns the select, so a test may leave it undeleted. The 160 is just the width
  // offered: a width in the options wins over it, as the 120 in the size test does.
  SelectWidget* make(SelectWidgetOptions options) {
    auto* select = new SelectWidget(std::move(options), &window_);
    select->move(20, 20);
    select->resizeToWidth(160);
    select->show();
    return select;
  }
  // Gives null when the value view is a widget from a value builder and not a TextWidget, hence
  // the ASSERT_NE before the result is used in the table test. It looks the view up at each call,
  // so no test holds a pointer across setOptions().
  static TextWidget* shownText(SelectWidget* select) {
    return qobject_cast<TextWidget*>(select->field()->valueView());
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  ScopedManualTime time_;
  // Declared last so that it is destroyed first: the selects it owns go while the manual clock and
  // the locale are still in place.
  QWidget window_;
};

TEST_F(SelectWidgetTest, TheBoxShowsTheValuesTextOrThePlaceholderInItsColour) {
  const QColor body = KitColor(KitColorRole::bodyText).resolve();
  const QColor grey = KitColor(KitColorRole::secondaryText).resolve();
  const QColor accent = KitColor(KitColorRole::accent).resolve();
  struct Case {
    const char* name;
    SelectWidgetOptions options;
    QString text;
    QColor color;
  };
  // Built inside the test body because kw::tr has to run after the fixture has set the locale. The
  // rows also fix what gets translated: "no_data" as a raw value stays "no_data", while the same
  // string from a display builder or a placeholder is looked up as a key.
  const Case cases[] = {
      {"no value, no placeholder", {}, kw::tr(QStringLiteral("please_select")), grey},
      {"no value, a placeholder key", {.placeholder = QStringLiteral("no_data")}, kw::tr(QStringLiteral("no_data")), grey},
      {"a plain value", {.value = Value(QStringLiteral("BTCUSDT"))}, "BTCUSDT", body},
      // A value is data: one that happens to equal a key is shown as itself.
      {"a value that equals a key", {.value = Value(QStringLiteral("no_data"))}, "no_data", body},
      {"a number", {.value = Value(static_cast<qint64>(15))}, "15", body},
      {"the display builder", {.value = Value(1), .displayBuilder = [](const Value&) { return QStringLiteral("one"); }},
       "one", body},
      {"the display builder's key",
       {.value = Value(1), .displayBuilder = [](const Value&) { return QStringLiteral("no_data"); }},
       kw::tr(QStringLiteral("no_data")),
       body},
      {"the owner's colours",
       {.value = Value(1), .textColor = KitColor(KitColorRole::accent)},
       "1",
       accent},
      {"a value builder that builds nothing: the text",
       {.value = Value(7), .valueBuilder = [](const Value&) -> QWidget* { return nullptr; }},
       "7",
       body},
  };
  for (const Case& c : cases) {
    SelectWidget* select = make(c.options);
    EXPECT_EQ(select->displayText(), c.text) << c.name;
    ASSERT_NE(shownText(select), nullptr) << c.name;
    EXPECT_EQ(shownText(select)->text(), c.text) << c.name;
    EXPECT_EQ(shownText(select)->textColor(), c.color) << c.name;
    // Each select sits at the same spot in the window, so one case's box is removed before the
    // next is made.
    delete select;
  }
}

TEST_F(SelectWidgetTest, ALanguageSwitchTranslatesTheShownTextAgain) {
  SelectWidget* select = make({.label = QStringLiteral("order_type")});
  Translations::instance().setLocale(kLocaleZhCn);
  // Read straight after setLocale() with no events pumped, so the new text has to be in place when
  // that call returns.
  EXPECT_EQ(shownText(select)->text(), kw::tr(QStringLiteral("please_select")));
  // The check above would also pass if both sides had stayed English; this one rules that out.
  EXPECT_NE(shownText(select)->text(), "Please select");
  EXPECT_EQ(select->label()->text(), kw::tr(QStringLiteral("order_type")));
}

TEST_F(SelectWidgetTest, AValueBuilderViewTakesThePlaceOfTheText) {
  QWidget* built = nullptr;
  SelectWidget* select = make({.value = Value(3), .valueBuilder = [&built](const Value&) {
                                 built = new QWidget;
                                 return built;
                               }});
  EXPECT_EQ(select->field()->valueView(), built);
  // QRect::right() is the last pixel inside the view, so "less than" keeps the view wholly out of
  // the kArrowSize pixels at the field's right end.
  EXPECT_LT(built->geometry().right(), select->field()->width() - select->field()->kArrowSize)
      << "the arrow keeps its place at the right";
}

TEST_F(SelectWidgetTest, ACaptionShowsAboveTheBoxUnlessBlank) {
  SelectWidget* captioned = make({.label = QStringLiteral("no_data")});
  ASSERT_NE(captioned->label(), nullptr);
  EXPECT_EQ(captioned->label()->text(), kw::tr(QStringLiteral("no_data")));
  EXPECT_EQ(captioned->dropdown()->y(), captioned->label()->height() + SelectWidget::kLabelGap);
  // Two spaces and not an empty string: a caption of white space alone gets no label and leaves no
  // gap above the box.
  SelectWidget* blank = make({.label = QStringLiteral("  ")});
  EXPECT_EQ(blank->label(), nullptr);
  EXPECT_EQ(blank->dropdown()->y(), 0);
  captioned->setOptions({});
  // A deleteLater() runs only when its event is delivered, so any left by the option change is
  // delivered here before label() is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(captioned->label(), nullptr);
}

// The field keeps no value: the choice goes to the owner, which passes the
// new value back; the arrow turns up while the menu is open.
TEST_F(SelectWidgetTest, AChoiceGoesToTheOwnerAndTheArrowFollowsTheMenu) {
  std::vector<Value> chosen;
  SelectWidgetOptions options{.value = Value(QStringLiteral("a")),
                              .items = {{.value = Value(QStringLiteral("a"))}, {.value = Value(QStringLiteral("b"))}},
                              .onChanged = [&chosen](const Value& v) { chosen.push_back(v); }};
  SelectWidget* select = make(options);
  QTest::mouseClick(select->field(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(select->isOpen());
  ASSERT_NE(select->dropdown()->menu(), nullptr);
  // The arrow goes from 0 to 0.5 turns in 180 ms. Halfway through, only a wide range is checked,
  // which leaves the easing free; at the full 180 ms the value must be exactly a half turn.
  time_->advance(90);
  EXPECT_GT(select->field()->arrowTurns(), 0.1);
  EXPECT_LT(select->field()->arrowTurns(), 0.4);
  time_->advance(90);
  EXPECT_DOUBLE_EQ(select->field()->arrowTurns(), 0.5);

  QTest::mouseClick(select->dropdown()->menu()->rows()[1], Qt::LeftButton, {}, QPoint(5, 5));
  // Comparing the whole vector also proves that the callback ran once for the click.
  EXPECT_EQ(chosen, std::vector{Value(QStringLiteral("b"))});
  EXPECT_FALSE(select->isOpen());
  EXPECT_EQ(select->displayText(), "a") << "until the owner passes the new value";
  options.value = chosen.back();
  select->setOptions(options);
  EXPECT_EQ(shownText(select)->text(), "b");
  time_->advance(180);
  EXPECT_DOUBLE_EQ(select->field()->arrowTurns(), 0);
  // At 180 ms the value is already 0, but the frame timer needs one more period to draw that end
  // and stop.
  time_->advance(KitAnimation::kFrameMs);
  EXPECT_EQ(time_->pendingCount(), 0u) << "the last frame drawn, no timer";
}

// Its menu gets the field's options: -15 lays the menu over the box.
TEST_F(SelectWidgetTest, TheMenuOptionsPassThrough) {
  SelectWidget* select = make({.items = {{.value = Value(1)}},
                               .menuWidth = 200,
                               .offset = -15,
                               .searchable = true,
                               .searchHintText = QStringLiteral("no_data"),
                               .emptyText = QStringLiteral("none here")});
  select->dropdown()->showMenu();
  detail::AppDropdownMenu* menu = select->dropdown()->menu();
  ASSERT_NE(menu, nullptr);
  // panelRect() is in the menu's own coordinates. Moving it by the menu's position, and mapping
  // the box to the window below, puts both in one system so that they can be compared.
  const QRect panel = menu->panelRect().translated(menu->pos());
  const QRect box(select->dropdown()->mapTo(&window_, QPoint()), select->dropdown()->size());
  EXPECT_EQ(panel.width(), 200);
  // QRect::bottom() is the last row inside the box, so + 1 gives its lower edge. From there 6 - 15
  // = -9 puts the panel's top 9 pixels above that edge, over the box.
  EXPECT_EQ(panel.top(), box.bottom() + 1 + 6 - 15);
  EXPECT_EQ(menu->searchField()->hintText(), kw::tr(QStringLiteral("no_data")));
  // The one row holds the value 1, so this search matches nothing and the empty row has to appear.
  menu->searchField()->edit()->setText(QStringLiteral("zzz"));
  ASSERT_NE(menu->emptyRow(), nullptr);
  EXPECT_EQ(menu->emptyRow()->findChild<TextWidget*>()->text(), "none here");
}

TEST_F(SelectWidgetTest, ItsSizeFollowsWidthHeightAndPadding) {
  SelectWidget* sized = make({.width = 120, .height = 30});
  EXPECT_EQ(sized->dropdown()->size(), QSize(120, 30));
  SelectWidget* free = make({.value = Value(QStringLiteral("x")), .padding = QMarginsF(10, 6, 10, 6)});
  const int line = shownText(free)->sizeHint().height();
  // The 12 is the top and bottom padding, 6 + 6, around the taller of the text line and the arrow.
  EXPECT_EQ(free->field()->height(), std::max(line, detail::SelectField::kArrowSize) + 12);
  EXPECT_EQ(free->dropdown()->width(), 160) << "an unbounded box takes the width it is given";

  // An over-long value: one line, cut with an ellipsis before the arrow.
  SelectWidget* overLong = make({.value = Value(QString(200, u'W')), .width = 120});
  const QStringList lines = shownText(overLong)->shownLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(u'…'));
  EXPECT_LE(shownText(overLong)->geometry().right(), 120 - 10 - detail::SelectField::kArrowSize);
}

}  // namespace
}  // namespace kw
