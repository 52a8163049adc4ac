#include "kit/components/chart/tools_bar/chart_tools_bar_core.h"

#include "common/utils/chart_toolbar_settings.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "kit/components/chart/tools_bar/chart_drawing_tool_menu.h"
#include "kit/components/chart/tools_bar/chart_toolbar_parts.h"
#include "kit/components/chart/tools_bar/chart_toolbar_slot.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_options.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "kit/widgets/text_widget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace kw {

namespace parts = chart_toolbar_parts;

namespace {

// A picker: a dropdown around its anchor, inside a child-kind button that
// carries the tooltip.
ButtonWidget* picker(const QString& name, QWidget* anchor, std::optional<QString> tooltip,
                     std::optional<AppDropdownOptions> menu) {
  QWidget* content = anchor;
  if (menu) content = new AppDropdown(std::move(*menu), anchor);
  content->setCursor(menu ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto* button = new ButtonWidget({.type = ButtonWidgetType::child, .child = content, .tooltip = std::move(tooltip)});
  button->setObjectName(name);
  return button;
}

QWidget* iconBox(const QString& asset, double size, double box) {
  return IconWidget::svg(asset, {.size = size, .width = box, .height = box});
}

}  // namespace

ChartToolsBarCore::ChartToolsBarCore(ChartToolsBarCoreOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      metas_(std::make_shared<const ChartDrawingToolMetas>(buildChartDrawingToolMetas())) {
  setObjectName(QStringLiteral("chartToolsBar"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  // A strip of buttons never takes the keyboard from the window.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);
  row_ = new QWidget;
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(0);

  using Mode = ChartPointerMode;
  add("slotPointerMouse", [this](const Context&, ChartToolbarSlot& s) { return buildPointerButton(Mode::mouse, s); });
  addGap();
  add("slotPointerCrosshair",
      [this](const Context&, ChartToolbarSlot& s) { return buildPointerButton(Mode::crosshair, s); });
  addSeparator();
  const std::vector<ChartDrawingToolGroup>& groups = chartDrawingToolGroups();
  for (size_t i = 0; i < groups.size(); ++i) {
    const ChartDrawingToolGroup group = groups[i];
    add("slotToolGroup_" + group.key, [this, group](const Context& c, ChartToolbarSlot& s) {
      return ChartDrawingToolMenu::buildToolGroup(c, s, group.key, group.tools, metas_);
    });
    if (i + 1 < groups.size()) (i % 2 == 0) ? addGap() : addSeparator();
  }
  addSeparator();
  add("slotMeasure", [this](const Context& c, ChartToolbarSlot& s) {
    return ChartDrawingToolMenu::buildMeasureButton(c, s, metas_);
  });
  addGap();
  add("slotClear", [this](const Context& c, ChartToolbarSlot& s) {
    return ChartDrawingToolMenu::buildClearButton(c, s, metas_);
  });
  addSeparator();
  add("slotInterval", [this](const Context& c, ChartToolbarSlot& s) { return buildIntervalAction(c, s); });
  add("slotIntervalSeparator", [](const Context& c, ChartToolbarSlot&) { return c ? parts::separator() : nullptr; });
  add("slotZoomIn", [](const Context& c, ChartToolbarSlot&) {
    return parts::iconButton({.objectName = QStringLiteral("chartToolbarZoomIn"),
                              .iconAsset = QStringLiteral("assets/svg/zoom.svg"),
                              .tooltip = chartCommandTooltip(QStringLiteral("zoom_in"), QStringLiteral("chart.zoom_in")),
                              .onTap = [c] {
                                if (c && c->chartController) c->chartController->zoomIn();
                              }});
  });
  addGap();
  add("slotZoomOut", [](const Context& c, ChartToolbarSlot&) {
    return parts::iconButton(
        {.objectName = QStringLiteral("chartToolbarZoomOut"),
         .iconAsset = QStringLiteral("assets/svg/shrink.svg"),
         .tooltip = chartCommandTooltip(QStringLiteral("zoom_out"), QStringLiteral("chart.zoom_out")),
         .onTap = [c] {
           if (c && c->chartController) c->chartController->zoomOut();
         }});
  });
  add("slotArrangement", [this](const Context& c, ChartToolbarSlot&) { return buildArrangement(c); });
  addGap();
  add("slotBackToLatest", [](const Context& c, ChartToolbarSlot&) {
    return parts::iconButton(
        {.objectName = QStringLiteral("chartToolbarBackToLatest"),
         .iconAsset = QStringLiteral("assets/svg/move_beginning.svg"),
         .iconSize = 18,
         .tooltip = chartCommandTooltip(QStringLiteral("back_to_latest_kline"), QStringLiteral("chart.move_to_latest")),
         .onTap = [c] {
           if (c && c->chartController) c->chartController->resetToEnd();
         }});
  });
  addSeparator();
  add("slotAutoTrading", [this](const Context&, ChartToolbarSlot& s) { return buildAutoTrading(s); });
  addGap();
  add("slotNewOrder", [](const Context& c, ChartToolbarSlot&) {
    parts::IconButtonArgs args{.objectName = QStringLiteral("chartToolbarNewOrder"),
                               .iconAsset = QStringLiteral("assets/svg/new_order.svg"),
                               .tooltip = chartCommandTooltip(QStringLiteral("new_order"), QStringLiteral("order.create")),
                               .label = QStringLiteral("new_order")};
    if (c && c->onCreateOrder) args.onTap = c->onCreateOrder;
    return parts::iconButton(std::move(args));
  });
  addSeparator();
  add("slotChartStyle", [this](const Context& c, ChartToolbarSlot& s) { return buildChartStyleAction(c, s); });
  addGap();
  add("slotIndicators", [this](const Context& c, ChartToolbarSlot& s) { return buildIndicatorsAction(c, s); });
  addGap();
  add("slotRefresh", [](const Context& c, ChartToolbarSlot&) {
    parts::IconButtonArgs args{.objectName = QStringLiteral("chartToolbarRefresh"),
                               .iconAsset = QStringLiteral("assets/svg/refresh.svg"),
                               .tooltip = chartCommandTooltip(QStringLiteral("refresh_kline"), QStringLiteral("chart.refresh")),
                               .label = QStringLiteral("refresh")};
    if (c && c->onRefresh) args.onTap = c->onRefresh;
    return parts::iconButton(std::move(args));
  });
  layout->addStretch(1);
  scroll_->setWidget(row_);
  // The strip lies on its host's background (setWidget turned filling on).
  row_->setAutoFillBackground(false);
  row_->installEventFilter(this);
  scroll_->viewport()->installEventFilter(this);
  setFixedHeight(kHeight);
}

ChartToolsBarCore::~ChartToolsBarCore() = default;

void ChartToolsBarCore::add(const QString& name, Builder builder) {
  auto* slot = new ChartToolbarSlot(name, options_.contextResolver, std::move(builder), options_.contextChanged, row_);
  row_->layout()->addWidget(slot);
  slots_.push_back(slot);
}

void ChartToolsBarCore::addGap() {
  add(QStringLiteral("slotGap%1").arg(slots_.size() + 1), [](const Context&, ChartToolbarSlot&) { return parts::gap(); });
}

void ChartToolsBarCore::addSeparator() {
  add(QStringLiteral("slotSeparator%1").arg(slots_.size() + 1),
      [](const Context&, ChartToolbarSlot&) { return parts::separator(); });
}

ChartToolbarSlot* ChartToolsBarCore::slotNamed(const QString& name) const {
  for (ChartToolbarSlot* slot : slots_) {
    if (slot->objectName() == name) return slot;
  }
  return nullptr;
}

std::vector<int> ChartToolsBarCore::buildCounts() const {
  std::vector<int> counts;
  for (const ChartToolbarSlot* slot : slots_) counts.push_back(slot->buildCount());
  return counts;
}

void ChartToolsBarCore::rebuildAll() {
  for (ChartToolbarSlot* slot : slots_) slot->rebuild();
}

// With every label shown, whatever the strip's width now hides.
QSize ChartToolsBarCore::sizeHint() const { return {fullRowWidth(), kHeight}; }

bool ChartToolsBarCore::eventFilter(QObject* watched, QEvent* event) {
  // A slot rebuilt (a new context, another language): its labels afresh.
  if (watched == row_ && event->type() == QEvent::LayoutRequest) fitLabels();
  // A wheel turned over the strip moves it sideways, as the row has no other way.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
    QScrollBar* bar = scroll_->horizontalScrollBar();
    bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 4);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ChartToolsBarCore::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitLabels();
}

std::vector<TextWidget*> ChartToolsBarCore::buttonLabels() const {
  // Right to left: the first to give up its label when the row is short.
  std::vector<TextWidget*> labels;
  for (const char* name : {"slotRefresh", "slotNewOrder", "slotAutoTrading"}) {
    if (ChartToolbarSlot* slot = slotNamed(QString::fromLatin1(name))) {
      if (auto* label = slot->findChild<TextWidget*>(QString::fromLatin1(parts::kLabelName))) labels.push_back(label);
    }
  }
  return labels;
}

int ChartToolsBarCore::labelRoom(const TextWidget* label) { return label->sizeHint().width() + parts::kLabelGap; }

int ChartToolsBarCore::fullRowWidth() const {
  // Summed from the slots' contents, whose hints follow a label at once,
  // where the row's own layout learns of it only once its events ran.
  const QMargins margins = row_->layout()->contentsMargins();
  int width = margins.left() + margins.right();
  for (const ChartToolbarSlot* slot : slots_) {
    if (const QWidget* content = slot->content()) {
      // As a layout takes it: a fixed gap or separator has no hint of its own.
      width += std::max(0, content->sizeHint().expandedTo(content->minimumSize()).boundedTo(content->maximumSize()).width());
    }
  }
  for (const TextWidget* label : buttonLabels()) {
    if (label->isHidden()) width += labelRoom(label);
  }
  return width;
}

void ChartToolsBarCore::fitLabels() {
  // The labelled buttons give up their labels from the right end while the
  // row is wider than the strip, so no label is cut at the strip's edge;
  // their tooltips still name them.
  int needed = fullRowWidth();
  const int available = width();  // the scroll area fills the strip, frameless and without bars
  for (TextWidget* label : buttonLabels()) {
    const bool show = needed <= available;
    if (!show) needed -= labelRoom(label);
    // Made explicit, so a label the layout would show later stays as decided.
    if (label->isHidden() == show || !label->testAttribute(Qt::WA_WState_ExplicitShowHide)) label->setVisible(show);
  }
}

QWidget* ChartToolsBarCore::buildPointerButton(ChartPointerMode mode, ChartToolbarSlot& slot) {
  ObservableValue<ChartPointerMode>* pointer = options_.pointerMode;
  slot.watch(pointer);
  const bool selected = pointer && pointer->current() == mode;
  const bool mouse = mode == ChartPointerMode::mouse;
  parts::IconButtonArgs args{
      .objectName = mouse ? QStringLiteral("chartToolbarMouse") : QStringLiteral("chartToolbarCrosshair"),
      .iconAsset = mouse ? QStringLiteral("assets/svg/move.svg") : QStringLiteral("assets/svg/cross.svg"),
      .iconSize = 14,
      .box = 26,
      .tooltip = mouse ? chartCommandTooltip(QStringLiteral("mouse_mode"), QStringLiteral("chart.pointer.mouse"))
                       : chartCommandTooltip(QStringLiteral("crosshair_mode"), QStringLiteral("chart.pointer.crosshair")),
      .onTap = [pointer, mode] {
        if (pointer) pointer->set(mode);
      },
      .selected = selected};
  // The mouse icon is always white; the crosshair's only while selected, with a shadow.
  if (mouse || selected) args.iconColor = KitColorRole::strongText;
  args.iconShadow = !mouse && selected;
  return parts::iconButton(std::move(args));
}

QWidget* ChartToolsBarCore::buildIntervalAction(const Context& context, ChartToolbarSlot& slot) {
  if (!context) return nullptr;
  // The picker is keyed by the pointer mode: a change rebuilds it and its open menu goes.
  slot.watch(options_.pointerMode);
  const QString current = context->getInterval ? context->getInterval() : QString();
  const std::vector<ChartIntervalOption> options = resolveChartIntervalOptions();

  auto* anchor = new QWidget;
  auto* layout = new QHBoxLayout(anchor);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  layout->addWidget(iconBox(QStringLiteral("assets/svg/time.svg"), 16, 24));
  // The entry's name, else the value itself: read from the same rows as the
  // menu, so a data source the table lacks shows the raw value.
  QString name = current;
  for (const ChartIntervalOption& option : options) {
    if (option.value == current) {
      name = option.name;
      break;
    }
  }
  auto* label = new TextWidget({.text = name,
                                .color = KitColor(KitColorRole::bodyText),
                                .size = 12,
                                .maxLines = 1,
                                .softWrap = false,
                                .overflow = TextOverflow::ellipsis});
  label->setObjectName(QStringLiteral("chartToolbarIntervalLabel"));
  label->setFixedWidth(30);
  layout->addWidget(label);
  if (options.empty()) return picker(QStringLiteral("chartToolbarInterval"), anchor, std::nullopt, std::nullopt);

  std::vector<AppDropdownItem> rows;
  for (const ChartIntervalOption& option : options) {
    const QString icon =
        option.value == current ? QStringLiteral("assets/svg/checked.svg") : QStringLiteral("assets/svg/check.svg");
    rows.push_back({.value = Value(option.value),
                    .text = option.name,
                    .view = [icon, name = option.name] { return parts::menuRow(icon, 6, name); }});
  }
  return picker(QStringLiteral("chartToolbarInterval"), anchor, QStringLiteral("timeframe"),
                AppDropdownOptions{.items = std::move(rows),
                                   .onChanged =
                                       [context](const Value& value) {
                                         if (value.isString() && context->onIntervalChanged) {
                                           context->onIntervalChanged(value.toString());
                                         }
                                       },
                                   .menuWidth = 140,
                                   .maxHeight = 800,
                                   .offset = 0,
                                   .searchable = false});
}

QWidget* ChartToolsBarCore::buildChartStyleAction(const Context& context, ChartToolbarSlot& slot) {
  if (!context) return nullptr;
  slot.watch(options_.pointerMode);
  slot.watch(context->chartStyle);
  const ChartStyle current = context->getChartStyle ? context->getChartStyle() : ChartStyle::candles;
  std::vector<AppDropdownItem> rows;
  for (ChartStyle style : chartToolbarStyles()) {
    rows.push_back({.value = Value(enumName(style)),
                    .text = enumName(style),
                    .view = [style] { return parts::menuRow(chartStyleIcon(style), 6, enumName(style)); }});
  }
  return picker(QStringLiteral("chartToolbarChartStyle"), iconBox(chartStyleIcon(current), 16, 24), enumName(current),
                AppDropdownOptions{.items = std::move(rows),
                                   .onChanged =
                                       [context](const Value& value) {
                                         const std::optional<ChartStyle> style =
                                             value.isString() ? parseChartStyle(value.toString()) : std::nullopt;
                                         if (style && context->onChartStyleChanged) context->onChartStyleChanged(*style);
                                       },
                                   .menuWidth = 160,
                                   .maxHeight = 800,
                                   .offset = 0,
                                   .searchable = false});
}

QWidget* ChartToolsBarCore::buildIndicatorsAction(const Context& context, ChartToolbarSlot& slot) {
  if (!context) return nullptr;
  slot.watch(options_.pointerMode);
  ButtonWidget* button = parts::iconButton(
      {.objectName = QStringLiteral("chartToolbarIndicators"),
       .iconAsset = QStringLiteral("assets/svg/indicators.svg"),
       .tooltip = chartCommandTooltip(QStringLiteral("indicator"), QStringLiteral("chart.indicators")),
       .onTap = [this, context] {
         if (!context->indicators) return;
         if (!options_.openIndicators) {
           debugPrint(QStringLiteral("[Chart][toolbar][indicators] The indicator window is not available yet"));
           return;
         }
         options_.openIndicators(this, *context->indicators, [toggle = context->onToggleIndicator](
                                                                 const ChartIndicatorOption& option) {
           if (toggle) toggle(option);
         });
       }});
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QWidget* ChartToolsBarCore::buildArrangement(const Context& context) {
  if (!context || !context->onGridArrange) return nullptr;
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(parts::gap());
  layout->addWidget(parts::iconButton(
      {.objectName = QStringLiteral("chartToolbarGridArrange"),
       .iconAsset = QStringLiteral("assets/svg/array.svg"),
       .tooltip = chartCommandTooltip(QStringLiteral("grid_arrange"), QStringLiteral("chart.arrange.grid")),
       .onTap = context->onGridArrange}));
  if (context->onColumnArrange) {
    layout->addWidget(parts::gap());
    layout->addWidget(parts::iconButton(
        {.objectName = QStringLiteral("chartToolbarColumnArrange"),
         .iconAsset = QStringLiteral("assets/svg/column.svg"),
         .iconSize = 14,
         .tooltip = chartCommandTooltip(QStringLiteral("column_arrange"), QStringLiteral("chart.arrange.column")),
         .onTap = context->onColumnArrange}));
  }
  return box;
}

QWidget* ChartToolsBarCore::buildAutoTrading(ChartToolbarSlot& slot) {
  ChartToolbarSettings* settings = ChartToolbarSettings::current();
  if (settings) slot.watch(&settings->autoTradingEnabled());
  const bool on = settings && settings->autoTradingEnabled().current();
  return parts::iconButton(
      {.objectName = QStringLiteral("chartToolbarAutoTrading"),
       .iconAsset = on ? QStringLiteral("assets/svg/play.svg") : QStringLiteral("assets/svg/stop.svg"),
       .iconSize = 14,
       .tooltip = chartCommandTooltip(on ? QStringLiteral("auto_trading_enabled") : QStringLiteral("auto_trading_disabled"),
                                      QStringLiteral("chart.auto_trading.toggle")),
       .onTap = [on] {
         // Looked up again: the settings may have been replaced since the build.
         if (ChartToolbarSettings* now = ChartToolbarSettings::current()) spawn(now->updateAutoTradingEnabled(!on));
       },
       .label = QStringLiteral("auto_trading")});
}

}  // namespace kw
