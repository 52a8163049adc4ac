// One picture per drawing control family (text and buttons, icons,
// tooltips) with its states and an over-long text: dark in English and in
// Chinese, light in English. The light palette shows any colour that is not
// the palette's.
#include "common/i18n/translation.h"
#include "kit/widgets/menus/app_dropdown_sheet.h"
#include "kit/widgets/pickers/app_date_picker_chip.h"
#include "kit/widgets/pickers/app_date_picker_chip_trigger.h"
#include "kit/widgets/pickers/app_date_picker_panel.h"
#include "kit/widgets/dialogs/app_alert_card.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/buttons/app_checkbox.h"
#include "kit/widgets/buttons/app_switch.h"
#include "kit/widgets/buttons/app_switch_multi.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/tables/collapsible_tree.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/pickers/color_picker_dropdown_palette.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch_picker.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/loaders/mug_loader.h"
#include "kit/widgets/dialogs/order_dialog.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "kit/widgets/text_widget.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

namespace kw {
namespace {

// A translation key, so each language shows its own over-long text. Controls translate it
// themselves; table cells do not, which is why the table passes it through kw::tr.
const QString kOverLong = QStringLiteral("network_unavailable_retry_later");

// The ground of a sheet, in the panel colour.
class SheetGround : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  // Filled from a palette role rather than a literal, so the ground follows the dark, light and
  // probe palettes and does not count as a foreign colour in the palette test.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color(KitColorRole::panelBackground)); }
};

// The window owns the ground and the ground owns the controls, so destroying the sheet destroys
// everything put on it; the raw pointers that put returns are valid only until then. There are no
// layouts: positions and sizes are set by hand.
struct Sheet {
  std::unique_ptr<QWidget> window;
  QWidget* ground;

  explicit Sheet(QSize size) : window(std::make_unique<QWidget>()) {
    window->resize(size);
    ground = new SheetGround(window.get());
    ground->resize(size);
  }
  template <class W>
  W* put(W* widget, int x, int y) {
    // setParent hides a widget. One put on the sheet before the window is shown appears together
    // with it, while one added later stays hidden until its own show(), as the loaders do.
    widget->setParent(ground);
    widget->move(x, y);
    return widget;
  }
  // Showing comes first, then a few rounds of events, so that pending layout and polish work is
  // done before rendering. It may be called again on the same sheet, as the icons test does for a
  // second ratio.
  QImage picture(qreal ratio = 1) {
    window->show();
    testing::pumpEvents(3);
    return testing::renderAt(*window, ratio);
  }
};

ButtonWidget* hovered(ButtonWidget* button) {
  testing::hover(button);
  return button;
}

void buildTextAndButtons(Sheet& sheet) {
  const auto put = [&](ButtonWidgetOptions options, int x, int y) {
    return sheet.put(new ButtonWidget(std::move(options)), x, y);
  };
  // Primary: resting, hovered, disabled, loading, flat with an outline.
  put(ButtonWidget::primary(QStringLiteral("confirm")), 10, 10);
  hovered(put(ButtonWidget::primary(QStringLiteral("confirm")), 110, 10));
  put(ButtonWidget::primary(QStringLiteral("confirm"), {.isEnabled = false}), 210, 10);
  put(ButtonWidget::primary(QStringLiteral("confirm"), {.loading = true}), 310, 10);
  put(ButtonWidget::primary(QStringLiteral("save"),
                            {.backgroundColor = KitColorRole::raised, .border = true, .textColor = KitColorRole::accent}),
      410, 10);
  // Secondary: resting, hovered, disabled, loading.
  put(ButtonWidget::secondary(QStringLiteral("cancel"), {}), 10, 70);
  hovered(put(ButtonWidget::secondary(QStringLiteral("cancel"), {}), 110, 70));
  put(ButtonWidget::secondary(QStringLiteral("cancel"), {}, {.isEnabled = false}), 210, 70);
  put(ButtonWidget::secondary(QStringLiteral("cancel"), {}, {.loading = true}), 310, 70);
  // Icon buttons: tinted, hovered, disabled; a child button; a label too
  // long for its fixed width.
  const auto icon = [] { return IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 12}); };
  // Holds everything the three buttons share except the icon. An icon is a widget and can have one
  // parent, so each copy gets a new one from icon().
  const ButtonWidgetOptions iconButton{.type = ButtonWidgetType::icon,
                                       .iconColor = KitColorRole::secondaryText,
                                       .iconHoverColor = KitColorRole::accent,
                                       .width = 24,
                                       .height = 24};
  ButtonWidgetOptions a = iconButton;
  a.icon = icon();
  put(a, 10, 130);
  ButtonWidgetOptions b = iconButton;
  b.icon = icon();
  hovered(put(b, 44, 130));
  ButtonWidgetOptions c = iconButton;
  c.icon = icon();
  c.isEnabled = false;
  put(c, 78, 130);
  put({.type = ButtonWidgetType::child,
       .child = new TextWidget(TextWidgetOptions{.text = QStringLiteral("tip"), .style = {.color = KitColorRole::accent}}),
       .border = true,
       .padding = QMarginsF(6, 4, 6, 4)},
      112, 130);
  put(ButtonWidget::primary(kOverLong, {.width = 120, .height = 32}), 200, 130);
  put(ButtonWidget::secondary(kOverLong, {}, {.width = 120, .height = 32}), 330, 130);
  // Texts: one line ellipsised, two lines ellipsised, wrapped and centred.
  const auto text = [&](TextWidgetOptions options, QRect box) {
    // Resizing to the box, rather than to the size hint, is what forces the text to wrap or be
    // cut.
    auto* t = sheet.put(new TextWidget(std::move(options)), box.x(), box.y());
    t->resize(box.size());
  };
  text({.text = kOverLong, .softWrap = false, .overflow = TextOverflow::ellipsis}, QRect(10, 180, 140, 20));
  text({.text = kOverLong, .style = {.color = KitColorRole::strongText, .size = 14, .weight = 600},
        .maxLines = 2, .overflow = TextOverflow::ellipsis},
       QRect(160, 180, 120, 44));
  text({.text = kOverLong, .color = KitColorRole::secondaryText, .textAlign = TextAlign::center},
       QRect(290, 180, 130, 60));
  text({.text = QStringLiteral("close_label"), .style = {.color = KitColorRole::accent, .size = 13, .weight = 500}},
       QRect(430, 180, 80, 20));
}

void buildIcons(Sheet& sheet, testing::FakeAssetBundle& bundle) {
  // The markup breaks off inside an attribute, so it cannot be parsed. It has to be in the bundle
  // before the icon naming its path is made.
  bundle.files.insert(QStringLiteral("test/broken.svg"), "<svg xmlns='http://www.w3.org/2000/svg'><path d=");
  const auto svg = [&](const char* path, IconWidgetSvgOptions options, int x, int y) {
    sheet.put(IconWidget::svg(QString::fromLatin1(path), options), x, y);
  };
  svg("assets/svg/close.svg", {.size = 16}, 10, 10);
  svg("assets/svg/close.svg", {.size = 16, .color = KitColorRole::accent}, 36, 10);
  svg("assets/svg/search.svg", {.size = 16}, 62, 10);
  // The y values line the icons of this row up on their centres: 6 + 24 / 2, 10 + 16 / 2 and 12 +
  // 12 / 2 all give 18.
  svg("assets/svg/search.svg", {.size = 24, .color = KitColorRole::strongText, .enableShadow = true}, 88, 6);
  svg("assets/svg/mac_close.svg", {.size = 12}, 122, 12);
  svg("assets/svg/search.svg", {.size = 16, .width = 40, .height = 16, .fit = IconFit::cover}, 144, 10);
  svg("assets/svg/search.svg", {.size = 16, .width = 40, .height = 16, .fit = IconFit::fill}, 190, 10);
  // Missing and broken files: empty boxes.
  svg("assets/svg/missing.svg", {.size = 16}, 236, 10);
  svg("test/broken.svg", {.size = 16}, 262, 10);
  // Each glyph fills one column, in its default colour above and in the accent colour below, 24
  // pixels apart. The seven columns start at 10 and end at 154, which leaves x at 178 for the code
  // point after the loop.
  int x = 10;
  for (IconGlyph glyph : {IconGlyph::close(), IconGlyph::check(), IconGlyph::add(), IconGlyph::remove(),
                          IconGlyph::arrowDown(), IconGlyph::arrowRight(), IconGlyph::language()}) {
    sheet.put(IconWidget::glyph(glyph, 18), x, 40);
    sheet.put(IconWidget::glyph(glyph, 18, KitColorRole::accent), x, 62);
    x += 24;
  }
  sheet.put(IconWidget::glyph(IconGlyph{0x41}, 18), x, 40);  // not in the icon font: empty
}

void buildTooltips(Sheet& sheet, ScopedManualTime& time) {
  auto* plain = sheet.put(new ButtonWidget({.type = ButtonWidgetType::icon,
                                            .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 12}),
                                            .iconColor = KitColorRole::bodyText,
                                            .iconHoverColor = KitColorRole::strongText,
                                            .tooltip = QStringLiteral("close_label"),
                                            .width = 24,
                                            .height = 24}),
                          60, 20);
  auto* warning = sheet.put(IconWidget::glyph(IconGlyph::language(), 18, KitColorRole::accent), 200, 20);
  AppTooltip::attach(warning, {.message = kOverLong, .selectable = true, .maxWidth = 150});
  // Hovering comes after the window is shown, and the clock is moved only after both hovers, so
  // each tooltip gets the same 300 ms to open. The clock is manual: nothing waits in real time.
  sheet.window->show();
  testing::hover(plain);
  testing::hover(warning);
  time->advance(300);
}

// Mugs at three points of their loop beside a message, and two bars at
// two points of their sweep.
void buildLoaders(Sheet& sheet, ScopedManualTime& time) {
  // The window is on screen before the first loader is made, and the clock moves between them. At
  // the end 750 ms have passed since the first mug and bar were made, 500 since the second pair
  // and 250 since the third mug, which gives the different points of the loop.
  sheet.window->show();
  for (int i = 0; i < 3; ++i) {
    sheet.put(new MugLoader(), 10 + i * 50, 10);
    if (i < 2) {
      auto* bar = sheet.put(new LoadingBar(), 10, 70 + i * 20);
      // A height of 0 asks for the least the bar allows, since resize is bounded by the minimum
      // size.
      bar->resize(260, 0);
      bar->show();
    }
    time->advance(250);  // the earlier mugs and bars are further on
  }
  sheet.put(new TextWidget(TextWidgetOptions{.text = QStringLiteral("loading_in_progress")}), 170, 18);
  // The mugs and the text were added to a visible ground and are still hidden. The search is
  // recursive, so widgets inside the controls are shown as well.
  for (QWidget* child : sheet.ground->findChildren<QWidget*>()) child->show();
}

// The loading card with an over-long message beside the order card.
void buildLoadingCards(Sheet& sheet) {
  // Two cards of 340 fill the 680 pixels of the golden sheet. On the palette test's sheet of 520
  // the order card is cut at 180.
  auto* loading = sheet.put(new DialogLoading(kOverLong), 0, 0);
  loading->resize(340, 200);
  auto* order = sheet.put(new OrderDialog(), 340, 0);
  order->resize(340, 200);
}

// A general dialog over its barrier, its content an over-long wrapping text.
void buildAppDialog(Sheet& sheet) {
  sheet.window->show();
  auto* text = new TextWidget(TextWidgetOptions{.text = kOverLong});
  text->setMinimumHeight(40);
  // Without animation the dialog is in its final state at once, so this builder needs no clock.
  DialogRoute::push(sheet.ground, new AppDialog(text, {.width = 220, .title = QStringLiteral("tip")}), {.animated = false});
}

// Switches and checkboxes in both states, a fixed width too narrow for its
// labels, and a checkbox caught half-way through its fade.
void buildSwitchesAndCheckboxes(Sheet& sheet, ScopedManualTime& time) {
  sheet.put(new AppSwitch({.value = true}), 10, 10);
  sheet.put(new AppSwitch({.value = false}), 150, 10);
  sheet.put(new AppSwitch({.value = true, .leftLabel = kOverLong, .rightLabel = QStringLiteral("futures_label")}), 290,
            10);
  const QStringList sides{QStringLiteral("buy"), QStringLiteral("sell")};
  auto* natural = sheet.put(new AppSwitchMulti({.items = sides, .selectedIndex = 1}), 10, 50);
  natural->resize(natural->sizeHint());
  // Index 7 lies beyond the three items: the sheet also records what a selection outside the list
  // looks like. At 260 pixels the three labels do not fit.
  auto* bounded = sheet.put(new AppSwitchMulti({.items = {QStringLiteral("buy"), QStringLiteral("sell"), kOverLong},
                                                .selectedIndex = 7}),
                            150, 50);
  bounded->resize(260, bounded->sizeHint().height());
  sheet.put(new AppToggleSwitch({.value = true, .onChanged = [](bool) {}}), 10, 90);
  sheet.put(new AppToggleSwitch({.value = false, .onChanged = [](bool) {}}), 80, 90);
  sheet.put(new AppToggleSwitch({.value = true, .alignment = Qt::AlignRight | Qt::AlignVCenter}), 150, 90);
  const auto box = [&](AppCheckboxOptions options, int x, int y) {
    auto* b = sheet.put(new AppCheckbox(std::move(options)), x, y);
    b->resize(b->sizeHint());
    return b;
  };
  box({.value = true, .label = QStringLiteral("confirm")}, 10, 140);
  box({.value = false, .label = QStringLiteral("confirm")}, 110, 140);
  box({.value = true, .label = QStringLiteral("confirm"), .enabled = false}, 210, 140);
  box({.value = false, .label = QStringLiteral("  ")}, 310, 140);
  auto* fading = box({.value = false, .label = kOverLong}, 10, 170);
  sheet.window->show();
  // The value changes after the window is shown, so the fade runs on the manual clock and 48 ms
  // leave it unfinished. setOptions replaces the whole set, so the label has to be given again or
  // it would be lost.
  fading->setOptions({.value = true, .label = kOverLong});
  time->advance(48);
}

// Sliders: resting, with the bubble, on the leverage scale, with no
// ticks, and fed a value beyond the end.
void buildQuantitySliders(Sheet& sheet) {
  const std::vector<int> quarters{0, 25, 50, 75, 100};
  const auto put = [&](QuantitySliderBarOptions options, int x, int y) {
    auto* slider = sheet.put(new QuantitySliderBar(std::move(options)), x, y);
    slider->resize(211, 32);
  };
  put({.value = 0, .ticks = quarters}, 10, 20);
  put({.value = 37.4, .showValueLabel = true, .ticks = quarters}, 240, 20);
  // The ticks stay at quarters while the scale runs from 1 to 125, so the tick labels need mapping
  // onto the scale.
  put({.value = 50, .showValueLabel = true, .ticks = quarters, .minValue = 1, .maxValue = 125,
       .unit = QStringLiteral("x"), .mapTickLabels = true},
      10, 80);
  put({.value = 60, .ticks = {}}, 240, 80);
  put({.value = 250, .showValueLabel = true, .ticks = {-20, 10, 90, 400}, .unit = QStringLiteral(" USDT")}, 10, 140);
  // NaN fails every ordering comparison, so an ordinary clamp lets it through; the slider has to
  // deal with it on its own.
  put({.value = std::numeric_limits<double>::quiet_NaN(), .showValueLabel = true, .ticks = quarters}, 240, 140);
}

// A resource tree: an open root with an open and a closed branch, an icon
// that draws and one that is missing, a selected row with its selected
// title, a hovered trailing button, an over-long label, a root whose only
// child is its placeholder and a root without children.
void buildTree(Sheet& sheet) {
  // Returns options, not a widget: nodes are plain values that are copied into their parents, and
  // the tree makes the icon widgets from them.
  const auto icon = [](const char* path) {
    return IconWidgetOptions{.type = IconWidgetType::svg, .assetPath = QString::fromLatin1(path), .size = 14,
                             .color = KitColorRole::secondaryText};
  };
  const auto leaf = [](const char* id, QString title) { return CollapsibleTreeNode{.id = id, .title = title}; };
  // Stays null until the tree calls the trailing builder below, which stores the button it makes
  // here.
  ButtonWidget* hoveredButton = nullptr;
  CollapsibleTreeNode market = leaf("market", QStringLiteral("blueprint_node_category_market_label"));
  market.icon = icon("assets/svg/search.svg");
  market.trailing = CollapsibleTreeView([&] {
    hoveredButton = new ButtonWidget({.type = ButtonWidgetType::icon,
                                      .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 10}),
                                      .iconColor = KitColorRole::secondaryText,
                                      .iconHoverColor = KitColorRole::accent,
                                      .width = 16,
                                      .height = 16});
    return hoveredButton;
  });
  CollapsibleTreeNode selected = leaf("order", QStringLiteral("blueprint_node_category_order_label"));
  selected.selectedTitle = CollapsibleTreeView(QStringLiteral("blueprint_node_category_order_label"),
                                               TextStyle{.color = KitColorRole::strongText, .size = 12, .weight = 500});
  CollapsibleTreeNode missing = leaf("risk", QStringLiteral("blueprint_node_category_risk_label"));
  missing.icon = icon("assets/svg/missing.svg");
  // Children are copied here, so a node has to be complete, with its icon and titles set, before
  // it is listed in its parent.
  CollapsibleTreeNode open{.id = "indicators", .title = QStringLiteral("blueprint_node_category_indicator_label"),
                           .children = {selected, leaf("long", kOverLong), missing}, .expanded = true};
  CollapsibleTreeNode closed{.id = "logic", .title = QStringLiteral("blueprint_node_category_logic_label"),
                             .children = {leaf("signal", QStringLiteral("blueprint_node_category_signal_label"))}};
  CollapsibleTreeNode blueprints{.id = "blueprints", .title = QStringLiteral("blueprint"),
                                 .children = {market, open, closed}, .expanded = true};
  CollapsibleTreeNode accounts{.id = "accounts", .title = QStringLiteral("account"), .expanded = true};
  // A node cannot contain a node by value, so the placeholder is held by shared pointer. accounts
  // is open but has no children, so its only row beneath is this one.
  accounts.placeholderChild = std::make_shared<CollapsibleTreeNode>(CollapsibleTreeNode{
      .id = "none", .title = CollapsibleTreeView(QStringLiteral("account_not_found"),
                                                 TextStyle{.color = KitColorRole::secondaryText, .size = 12})});
  CollapsibleTreeNode tools{.id = "tools", .title = QStringLiteral("blueprint_node_category_tool_label")};
  auto* tree = sheet.put(new CollapsibleTree({.nodes = {blueprints, accounts, tools}, .rootSpacing = 8}), 10, 10);
  tree->resizeToWidth(260);
  sheet.window->show();
  testing::pumpEvents(3);
  // Row boxes depend on the tree's width and layout, so they are read only after the resize and
  // the pumped events.
  const QRect order = tree->rowBox(QStringLiteral("order"));
  // The event goes to the deepest widget under the row's centre, as a real press would, so the
  // point has to be turned from tree coordinates into that widget's.
  QTest::mousePress(tree->childAt(order.center()), Qt::LeftButton, {},
                    tree->childAt(order.center())->mapFrom(tree, order.center()));
  testing::hover(hoveredButton);
}

// A context menu: tinted icons, check marks, shortcuts, a divider, a
// disabled row and an over-long label; the timeframe row hovered with its
// sub-menu open and a sub-menu row hovered.
void buildContextMenu(Sheet& sheet, ScopedManualTime& time) {
  auto* host = sheet.put(new ContextMenuHost(new QWidget, {.menuWidth = 200, .menuOffset = QPointF(5, -20)}), 0, 0);
  host->resize(sheet.ground->size());
  sheet.window->show();
  const auto svg = [](const char* path) {
    return IconWidgetOptions{
        .type = IconWidgetType::svg, .assetPath = QString::fromLatin1(path), .size = 13, .color = KitColorRole::bodyText};
  };
  const IconWidgetOptions checked{.icon = IconGlyph::check(), .size = 15, .color = KitColorRole::accent};
  const auto interval = [&](const char* name, bool on) {
    return ContextMenuItem{.label = QString::fromLatin1(name), .checkedIcon = checked, .isChecked = on};
  };
  std::vector<ContextMenuItem> items{
      {.label = QStringLiteral("new_order"), .icon = svg("assets/svg/search.svg"), .shortcut = QStringLiteral("Ctrl+N")},
      {.label = QStringLiteral("grid"), .checkedIcon = checked, .isChecked = true, .shortcut = QStringLiteral("G")},
      {.label = QStringLiteral("trading_volume"), .checkedIcon = checked, .shortcut = QStringLiteral("V")},
      ContextMenuItem::divider(),
      {.label = QStringLiteral("timeframe"),
       .children = {interval("1m", false), interval("5m", true), interval("15m", false), interval("1h", false)}},
      {.label = QStringLiteral("save_as_image"), .icon = svg("assets/svg/close.svg"), .shortcut = QStringLiteral("Ctrl+S"),
       .isEnabled = false},
      {.label = kOverLong, .shortcut = QStringLiteral("Ctrl+Shift+R")},
  };
  // No window shell: the menu opens after the pause alone, whatever shell an
  // earlier test left installed.
  const std::shared_ptr<KitWindowShell> shell = KitWindowShell::install(nullptr);
  // showAt takes a global point. The call is spawned, not awaited, because the menu is still open
  // when the picture is taken.
  spawn(host->showAt(host->mapToGlobal(QPoint(30, 40)), std::move(items)));
  time->advance(ContextMenuHost::kActivationSettleMs);
  // Restored before the early return below, so no path leaves the null shell behind for other
  // tests.
  KitWindowShell::install(shell);
  const auto moveTo = [](QWidget* panel, double y) {
    // A move without buttons, sent straight to the panel. x stays at 40, inside the rows, and only
    // y selects a row.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, y), panel->mapToGlobal(QPointF(40, y)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &move);
  };
  if (!host->menu()) return;
  // 5 to the first row, three rows of 36, a divider of 13 and half a row of 18 give 144, the
  // middle of the timeframe row. Hovering it opens the sub-menu. A change to the items above it
  // has to change this sum.
  moveTo(host->menu(), 5 + 3 * 36 + 13 + 18);
  // 5 + 36 + 18 is 59, the middle of the second row, the checked 5m.
  if (host->subMenu()) moveTo(host->subMenu(), 5 + 36 + 18);
}

// Date chips: open with its calendar (days after the last one dimmed,
// today outlined), closed, and an over-long caption and text in a narrow
// chip.
void buildDatePickers(Sheet& sheet, ScopedManualTime& time) {
  // Moves the clock to noon on 14 November 2023, which fixes today in the calendar. The QDateTime
  // is in local time, so the day is the same in any time zone. The step is a difference, so time
  // spent by an earlier builder on the same clock does not shift it.
  time->advance(QDateTime(QDate(2023, 11, 14), QTime(12, 0)).toMSecsSinceEpoch() - time->nowMs());
  const auto chip = [&](QString label, QDateTime value, int x, int y, int width) {
    auto* c = sheet.put(new AppDatePickerChip({.label = std::move(label),
                                               .value = value,
                                               .firstDate = QDateTime(QDate(2017, 1, 1), QTime(0, 0)),
                                               .lastDate = QDateTime(QDate(2023, 11, 20), QTime(18, 0)),
                                               .onChanged = [](QDateTime) {},
                                               .valueFormatter =
                                                   [](const QDateTime& d) {
                                                     return d.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
                                                   }}),
                        x, y);
    c->resize(width, c->resizeGetHeight(width));
    return c;
  };
  auto* open = chip(QStringLiteral("start_time"), QDateTime(QDate(2023, 11, 8), QTime(10, 30)), 10, 10, 150);
  // The value is 23:59 on the last day, later than the lastDate of 18:00.
  chip(QStringLiteral("end_time"), QDateTime(QDate(2023, 11, 20), QTime(23, 59)), 170, 10, 150);
  auto* narrow = chip(kOverLong, QDateTime(QDate(2023, 11, 20), QTime(23, 59)), 330, 10, 90);
  // setOptions replaces everything, so the value and dates are read back from the chip first.
  // onChanged is left out, so this chip has no handler, and the formatter ignores the date to give
  // an over-long text.
  narrow->setOptions({.label = kOverLong,
                      .value = narrow->options().value,
                      .firstDate = narrow->options().firstDate,
                      .lastDate = narrow->options().lastDate,
                      .valueFormatter = [](const QDateTime&) { return kOverLong; }});
  sheet.window->show();
  testing::pumpEvents(2);
  // The click needs a laid out trigger, and the calendar needs events to open, hence the pumping
  // on both sides.
  QTest::mouseClick(open->trigger(), Qt::LeftButton);
  testing::pumpEvents(2);
}

// Colour dropdowns: the box of a half-transparent colour open on its panel
// (a palette colour marked, an over-long title), a closed box and an
// owner's own trigger. The colours shown are data; a probe passes its own.
void buildColorPickers(Sheet& sheet, std::optional<QRgb> data = std::nullopt) {
  // Keeps red, green and blue and sets the alpha to 0x99, 153 of 255 or 60 percent. A probe of
  // 0xFFFF00FF becomes 0x99FF00FF. Entry 43 is taken from the palette itself, so that the open
  // panel has a colour to mark.
  const QColor pending =
      QColor::fromRgba((data.value_or(detail::ColorPickerPalette::colors()[43].rgba()) & 0x00FFFFFF) | 0x99000000);
  const QColor other = QColor::fromRgba(data.value_or(0xFF26A69A));
  auto* open = sheet.put(new ColorPickerDropdown({.color = pending, .title = kOverLong}), 10, 10);
  open->resize(open->sizeHint());
  auto* closed = sheet.put(new ColorPickerDropdown({.color = other}), 40, 10);
  closed->resize(closed->sizeHint());
  auto* own = sheet.put(
      new ColorPickerDropdown({.color = other,
                               .child = new TextWidget(TextWidgetOptions{.text = QStringLiteral("choose_color"),
                                                                         .style = {.color = KitColorRole::accent}})}),
      70, 10);
  own->resize(own->sizeHint());
  sheet.window->show();
  testing::pumpEvents(2);
  QTest::mouseClick(open, Qt::LeftButton);
  testing::pumpEvents(2);
}

// Input fields: each kind resting, with a hint, hovered, focused with a
// selection, hidden, read-only, several lines, a suffix action, a missing
// prefix icon and over-long texts.
void buildInputFields(Sheet& sheet, ScopedManualTime& time) {
  const auto put = [&](InputWidgetOptions options, int x, int y, int width = 160) {
    auto* field = sheet.put(new InputWidget(std::move(options)), x, y);
    field->resizeToWidth(width);
    return field;
  };
  // The controllers are children of the ground, so they live on after this function for the fields
  // that use them and are freed with the sheet.
  const auto text = [&](const QString& value) { return new InputTextController(value, sheet.ground); };
  put({.type = InputWidgetType::text, .hintText = QStringLiteral("price")}, 10, 10);
  put({.type = InputWidgetType::textBorder, .controller = text(QStringLiteral("0.0521"))}, 180, 10);
  put(InputWidget::search(KitColorRole::raised, QMarginsF(5, 9, 5, 9), KitColorRole::panelBackground,
                          QStringLiteral("search_asset"), 4, 24),
      350, 10);
  put(InputWidget::suffixTextFilled({.controller = text(QStringLiteral("64210.5")), .suffixText = QStringLiteral("USDT"),
                                     .title = QStringLiteral("price")}),
      10, 56);
  // Inside this function the name hides the helper function hovered.
  InputWidget* hovered = put({.type = InputWidgetType::textBorder, .hintText = QStringLiteral("quantity")}, 180, 79);
  InputWidget* focused =
      put({.type = InputWidgetType::textBorder, .controller = text(QStringLiteral("12.5")),
           .suffixText = QStringLiteral("USDT")},
          350, 79);
  put({.type = InputWidgetType::textBorder, .controller = text(QStringLiteral("passphrase")), .obscureText = true,
       .suffixAction = IconWidget::glyph(IconGlyph::check(), 14, KitColorRole::secondaryText)},
      10, 128);
  put({.type = InputWidgetType::textBorder, .controller = text(QStringLiteral("BTCUSDT")), .readOnly = true,
       .fillColor = KitColorRole::raised},
      180, 128);
  put({.type = InputWidgetType::textBorder,
       .controller = text(QStringLiteral("network_unavailable_retry_later network_unavailable_retry_later"))},
      350, 128);
  put({.type = InputWidgetType::textBorder,
       .controller = text(QStringLiteral("network_unavailable_retry_later\nline two")),
       .maxLines = 3,
       .minLines = 2},
      10, 177);
  put({.type = InputWidgetType::search, .hintText = kOverLong,
       .prefixIcon = IconWidgetOptions{.type = IconWidgetType::svg, .assetPath = QStringLiteral("assets/svg/missing.svg"),
                                       .size = 12},
       .prefixIconWidth = 20,
       .suffixText = kOverLong},
      180, 177, 330);
  sheet.window->show();
  // Focus is only given inside the active window, and nothing else here activates it, so this has
  // to come before setFocus().
  QApplication::setActiveWindow(sheet.window.get());
  testing::hover(hovered->fieldBox());
  focused->setFocus();
  focused->lineEditor()->setSelection(0, 2);
  // Runs the hover fade to its end, so the picture does not catch it half-way.
  time->advance(InputWidget::kHoverInMs);
}

// A table sorted ascending by symbol (the price column's mark unsorted),
// its second row selected, a hovered resize handle, the loading bar
// mid-sweep and an over-long title and cell; beneath, an empty table.
void buildTable(Sheet& sheet, ScopedManualTime& time) {
  // The widths add up to 410 of the 500 pixels the table gets. key names the field of the row data
  // and title is the heading, so the direction column reads the field side.
  const std::vector<AppTableColumn> columns = {
      {.title = QStringLiteral("symbol"), .key = QStringLiteral("symbol"), .width = 110, .sortable = true},
      {.title = QStringLiteral("direction"), .key = QStringLiteral("side"), .width = 80},
      {.title = QStringLiteral("price"),
       .key = QStringLiteral("price"),
       .width = 100,
       .alignment = Qt::AlignRight | Qt::AlignVCenter,
       .headerAlignment = Qt::AlignRight | Qt::AlignVCenter,
       .sortable = true},
      {.title = kOverLong, .key = QStringLiteral("note"), .width = 120},
  };
  // Cells show row data as it is: the owner puts the words of its language in.
  const QString sell = kw::tr(QStringLiteral("sell"));
  const QString buy = kw::tr(QStringLiteral("buy"));
  // The two middle rows have no note and one price is NaN, so the table also shows absent and
  // non-numeric values. The symbols are not in alphabetical order, so sorting them has a visible
  // effect.
  const ValueList rows = {
      Value::object({{"symbol", "ETHUSDT"}, {"side", sell}, {"price", 2291.4}, {"note", kw::tr(kOverLong)}}),
      Value::object({{"symbol", "BTCUSDT"}, {"side", buy}, {"price", 43250.5}}),
      Value::object({{"symbol", "SOLUSDT"}, {"side", buy}, {"price", std::numeric_limits<double>::quiet_NaN()}}),
      Value::object({{"symbol", "DOGEUSDT"}, {"side", sell}, {"price", 0.0812}, {"note", "-"}}),
  };
  auto* table = sheet.put(
      new AppTable(
          {.columns = columns, .rows = rows, .headerHeight = 28, .rowHeight = 34, .showHeaderLoadingBar = true}),
      10, 10);
  // 28 for the header, 1 between and 4 rows of 34 make 165. From y 10 the table ends at 175, clear
  // of the empty one at 190.
  table->resize(500, 28 + 1 + 4 * 34);
  QTest::mouseClick(table->header(), Qt::LeftButton, {}, table->headerCellRect(0).center().toPoint() - QPoint(30, 0));
  // The click above has sorted the rows, so the second one is DOGEUSDT, not BTCUSDT as in the
  // data. Its middle is at 34 + 17 = 51.
  QTest::mousePress(table->body(), Qt::LeftButton, {}, QPoint(40, 34 + 17));
  QTest::mouseRelease(table->body(), Qt::LeftButton, {}, QPoint(40, 34 + 17));
  testing::hover(table->resizeHandle(1));
  time->advance(800);

  auto* empty = sheet.put(
      new AppTable({.columns = columns,
                    .rows = {},
                    .headerHeight = 26,
                    .rowHeight = 36,
                    .backgroundColor = KitColorRole::pageBackground,
                    .emptyChild = new TextWidget(QStringLiteral("no_data"), KitColorRole::secondaryText, 12)}),
      10, 190);
  empty->resize(500, 90);
}

// name ends both the golden's name and the test's, so it may hold only letters, digits and
// underscores, which gtest requires.
struct SheetCase {
  const char* name;
  bool chinese;
  bool light;
};

class UiKitGoldenTest : public ::testing::TestWithParam<SheetCase> {
 protected:
  // Locale and palette are set before the test body makes any control. Only a light case installs
  // a palette; otherwise palette_ stays empty.
  void SetUp() override {
    Translation::ensureRegistered();
    Translations::instance().setLocale(GetParam().chinese ? kLocaleZhCn : kLocaleEnUs);
    if (GetParam().light) palette_.emplace(testing::lightPalette());
  }
  QString name(const char* sheet) const { return QString::fromLatin1(sheet) + u'_' + QString::fromLatin1(GetParam().name); }

  // These outlive the sheet, which is a local of the test body, so controls are destroyed while
  // the clock and palette they use still exist. Each test has its own clock.
  test::ScopedLocale locale_;
  ScopedManualTime time_;
  std::optional<testing::ScopedKitPalette> palette_;
};

// The pattern for the sheets below: build, take the picture, compare it with the golden of the
// sheet and case. picture() shows the window and pumps events, so a builder does so itself only
// where it needs a visible window earlier.
TEST_P(UiKitGoldenTest, TextAndButtons) {
  Sheet sheet(QSize(520, 250));
  buildTextAndButtons(sheet);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("text_and_buttons")));
}

TEST_P(UiKitGoldenTest, Icons) {
  // Declared before the sheet, so it is destroyed after the icons that read from it.
  testing::FakeAssetBundle bundle;
  Sheet sheet(QSize(300, 90));
  buildIcons(sheet, bundle);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("icons")));
  if (!GetParam().chinese && !GetParam().light) {
    // The same sheet is rendered again at twice the pixels, 600 by 180, for dark English alone.
    EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(2), name("icons") + QStringLiteral("_x2")));
  }
}

TEST_P(UiKitGoldenTest, Tooltips) {
  Sheet sheet(QSize(360, 120));
  buildTooltips(sheet, time_);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("tooltips")));
}

TEST_P(UiKitGoldenTest, LoadingCards) {
  Sheet sheet(QSize(680, 200));
  buildLoadingCards(sheet);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("loading_cards")));
}

TEST_P(UiKitGoldenTest, AppDialog) {
  Sheet sheet(QSize(360, 200));
  buildAppDialog(sheet);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("app_dialog")));
}

TEST_P(UiKitGoldenTest, Loaders) {
  Sheet sheet(QSize(280, 100));
  buildLoaders(sheet, time_);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("loaders")));
}

TEST_P(UiKitGoldenTest, SwitchesAndCheckboxes) {
  Sheet sheet(QSize(420, 200));
  buildSwitchesAndCheckboxes(sheet, time_);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("switches_and_checkboxes")));
}

TEST_P(UiKitGoldenTest, QuantitySliders) {
  Sheet sheet(QSize(460, 180));
  buildQuantitySliders(sheet);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("quantity_sliders")));
}

TEST_P(UiKitGoldenTest, Tree) {
  Sheet sheet(QSize(280, 380));
  buildTree(sheet);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("tree")));
}

TEST_P(UiKitGoldenTest, ContextMenu) {
  Sheet sheet(QSize(460, 300));
  buildContextMenu(sheet, time_);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("context_menu")));
}

// Closed select fields and an open searchable menu with a hovered row;
// beside it, in a window of its own (one menu is open at a time), the
// menu of an empty list.
TEST_P(UiKitGoldenTest, DropdownAndSelect) {
  Sheet fields(QSize(560, 280));
  testing::buildSelectSheet(fields.ground);
  // Taken before the second sheet is built: opening its menu would close this one.
  const QImage left = fields.picture();
  Sheet empty(QSize(230, 280));
  testing::buildEmptyDropdownSheet(empty.ground);
  // 560 for the fields and 230 for the empty menu make 790. A new QImage has undefined pixels,
  // hence the fill.
  QImage sheet(QSize(790, 280), QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  QPainter painter(&sheet);
  painter.drawImage(0, 0, left);
  painter.drawImage(560, 0, empty.picture());
  painter.end();
  EXPECT_TRUE(testing::matchesKitGolden(sheet, name("dropdown_and_select")));
}

TEST_P(UiKitGoldenTest, DatePicker) {
  Sheet sheet(QSize(430, 470));
  buildDatePickers(sheet, time_);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("date_picker")));
}

TEST_P(UiKitGoldenTest, ColorPicker) {
  Sheet sheet(QSize(360, 600));
  buildColorPickers(sheet);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("color_picker")));
}

TEST_P(UiKitGoldenTest, InputFields) {
  Sheet sheet(QSize(520, 262));
  buildInputFields(sheet, time_);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("input_fields")));
}

TEST_P(UiKitGoldenTest, Table) {
  Sheet sheet(QSize(520, 290));
  buildTable(sheet, time_);
  EXPECT_TRUE(testing::matchesKitGolden(sheet.picture(), name("table")));
}

// Light is checked in English only. The generator turns the name into the last part of the test's
// name, as in dark_en.
INSTANTIATE_TEST_SUITE_P(Sheets, UiKitGoldenTest,
                         ::testing::Values(SheetCase{"dark_en", false, false}, SheetCase{"dark_zh", true, false},
                                           SheetCase{"light_en", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under a palette of one colour every painted pixel has that colour: a
// colour literal in a control would show as another one. (An SVG drawn in
// its own colours is the file's, not the control's, and is left out.)
TEST(UiKitPaletteTest, ControlsPaintOnlyWithThePalette) {
  // A plain TEST has no fixture, so the setup is repeated here. The probe palette must be in place
  // before the first control is made.
  Translation::ensureRegistered();
  test::ScopedLocale locale(kLocaleEnUs);
  // One clock serves all builders that take one. The date builder moves it to a fixed day, and
  // those after it go on from there.
  ScopedManualTime time;
  testing::ScopedKitPalette probe(testing::probePalette(0xFF00FF));
  testing::FakeAssetBundle bundle;
  // Every entry gets a new sheet of 520 by 250, whatever the size of its golden, so parts beyond
  // that are not looked at. A new builder has to be added here to be covered.
  for (const auto& build : std::vector<std::function<void(Sheet&)>>{
           [](Sheet& s) { buildTextAndButtons(s); },
           [&](Sheet& s) { buildTooltips(s, time); },
           [&](Sheet& s) { buildLoaders(s, time); },
           [](Sheet& s) { buildLoadingCards(s); },
           [&](Sheet& s) { buildSwitchesAndCheckboxes(s, time); },
           [](Sheet& s) { buildQuantitySliders(s); },
           [](Sheet& s) { buildTree(s); },
           [&](Sheet& s) { buildContextMenu(s, time); },
           [](Sheet& s) { testing::buildSelectSheet(s.ground); },
           [](Sheet& s) { testing::buildEmptyDropdownSheet(s.ground); },
           [&](Sheet& s) { buildDatePickers(s, time); },
           [](Sheet& s) {
             // The palette's swatches are data: a probe-coloured one stands in for them.
             buildColorPickers(s, 0xFFFF00FF);
             for (auto* swatch : s.window->findChildren<detail::ColorPickerSwatch*>()) swatch->hide();
             s.put(new detail::ColorPickerSwatch({.color = QColor::fromRgb(0xFF00FF), .selected = true}), 400, 10)
                 ->resize(18, 18);
           },
           [&](Sheet& s) { buildInputFields(s, time); },
           [](Sheet& s) { buildTextAndButtons(s); }, [&](Sheet& s) { buildTooltips(s, time); },
           [&](Sheet& s) { buildLoaders(s, time); }, [](Sheet& s) { buildLoadingCards(s); },
           [&](Sheet& s) { buildSwitchesAndCheckboxes(s, time); }, [](Sheet& s) { buildQuantitySliders(s); },
           [&](Sheet& s) { buildTable(s, time); },
           [](Sheet& s) {
             // The alert's card without its type icon, whose SVG keeps its own colours.
             auto* text = new TextWidget(TextWidgetOptions{.text = kOverLong});
             text->setMinimumHeight(40);
             auto* alert = s.put(new AppAlertCard({AppAlertType::caution, {}, {.content = text}}), 0, 0);
             alert->resize(alert->sizeHint());
           },
           [](Sheet& s) {
             // A tint replaces the file's own colours, so this SVG can be checked; the shadow is
             // checked with it.
             s.put(IconWidget::svg(QStringLiteral("assets/svg/search.svg"),
                                   {.size = 24, .color = KitColorRole::accent, .enableShadow = true}),
                   4, 4);
             s.put(IconWidget::glyph(IconGlyph::check(), 18), 40, 4);
           }}) {
    // Local to the loop, so each sheet and its controls are gone before the next is built.
    Sheet sheet(QSize(520, 250));
    build(sheet);
    const QImage image = sheet.picture();
    int foreign = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        // A nearly transparent pixel has too little colour left to be judged.
        if (qAlpha(p) < 16) continue;
        // The probe has full red and blue and no green. Its darker shades pass, as 800080 has
        // green 0 and red equal to blue; a grey of 808080 fails on green and FF0000 on the
        // difference of 255. The margin of 40 allows for rounding and smoothed edges.
        if (qGreen(p) > 40 || std::abs(qRed(p) - qBlue(p)) > 40) {
          // Only the first three pixels are reported one by one, so a wrong fill does not flood
          // the log; the count comes at the end.
          if (foreign < 3) ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << p;
          ++foreign;
        }
      }
    }
    EXPECT_EQ(foreign, 0);
  }
}

}  // namespace
}  // namespace kw
