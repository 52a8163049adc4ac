#include "pages/window/settings/settings_content.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/time_format_utils.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/settings/settings_rows.h"
#include "services/settings/config_service.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kNavTextSize = 14;
constexpr int kContentPadding = 20;
constexpr double kChartMenuWidth = 150;
const KitColor kNavBackground = KitColorRole::pageBackground;
const KitColor kNavGrey = KitColorRole::bodyText;
const KitColor kNavWhite = KitColorRole::strongText;
const KitColor kHighlight = KitColorRole::accent;
const KitColor kDivider = KitColor::fixed(QColor::fromRgba(kSettingsDivider));

const std::vector<ChartStyle> kChartStyles{ChartStyle::bars, ChartStyle::candles,  ChartStyle::hollowCandles,
                                           ChartStyle::line, ChartStyle::stepLine, ChartStyle::area};
const std::vector<ChartPointerMode> kPointerModes{ChartPointerMode::crosshair, ChartPointerMode::mouse};
const std::vector<PriceAxisAlignment> kAlignments{PriceAxisAlignment::left, PriceAxisAlignment::right,
                                                  PriceAxisAlignment::none};

const SettingsGeneralDraft kGeneralDefaults{QStringLiteral("en_US"), QStringLiteral("Asia/Shanghai"),
                                            QStringLiteral("yyyy_mm_dd")};

// A text of the value; "" when it is not one.
QString textOf(const Value& value) { return value.isString() ? value.stringRef() : QString(); }

// One colour row of the chart tab.
struct ColorRowSpec {
  const char* label;
  quint32 AppChartSettings::*field;
};

const ColorRowSpec kColorRows[] = {
    {"primary_color", &AppChartSettings::baseColor},
    {"background_color", &AppChartSettings::backgroundColor},
    {"rise_color", &AppChartSettings::upColor},
    {"fall_color", &AppChartSettings::downColor},
    {"grid_color", &AppChartSettings::gridColor},
    {"axis_text_color", &AppChartSettings::axisTextColor},
    {"open_position_trade_line", &AppChartSettings::entryTradeLineColor},
    {"take_profit_trade_line", &AppChartSettings::takeProfitTradeLineColor},
    {"stop_loss_trade_line", &AppChartSettings::stopLossTradeLineColor},
    {"limit_order_trade_line", &AppChartSettings::limitOrderTradeLineColor},
};

QString descriptionOf(const QString& label) { return label + QStringLiteral("_description"); }

// Runs once, at the first press anywhere on a control, before the control
// acts on it.
class FirstPressHook : public QObject {
 public:
  FirstPressHook(QWidget* control, std::function<void()> run) : QObject(control), run_(std::move(run)) {
    kitWatchTree(control, this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    kitWatchAddedChild(event, this);
    if (event->type() == QEvent::MouseButtonPress && run_) {
      const std::function<void()> run = std::move(run_);
      run_ = nullptr;
      run();
    }
    return false;
  }

 private:
  std::function<void()> run_;
};

}  // namespace

SettingsContent::SettingsContent(int initialTabIndex, std::function<void()> closeAction, QWidget* parent)
    : KitWidget(parent),
      config_(tryFind<ConfigService>()),
      closeAction_(std::move(closeAction)),
      openedAtMs_(clock().nowMs()) {
  setObjectName(QStringLiteral("settingsContent"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kNavWidth + 1, 0, 0, 0);
  row->setSpacing(0);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* pages = new QWidget(this);
  stack_ = new QStackedLayout(pages);
  column->addWidget(pages, 1);
  column->addWidget(buildBottomActions());
  row->addLayout(column, 1);

  tabIndex_ = -1;
  selectTab(initialTabIndex);
  highlight_.start(tabIndex_, tabIndex_, 0);

  if (config_ != nullptr) {
    config_->chartSettings().changes(
        [this](const AppChartSettings& stored) {
          // Only a copy already taken follows; one not yet taken reads the stored record anyway.
          if (!chartDraft_ || chartDraft_->showTradeLines == stored.showTradeLines) return;
          chartDraft_->showTradeLines = stored.showTradeLines;
          refresh();
        },
        lifetime_);
  }
}

SettingsContent::~SettingsContent() { lifetime_.release(); }

void SettingsContent::selectTab(int index) {
  const int next = std::clamp(index, 0, static_cast<int>(kTabs.size()) - 1);
  if (next == tabIndex_) return;
  const bool first = tabIndex_ < 0;
  tabIndex_ = next;
  // Each tab is built when first shown.
  if (next == 0 && general_ == nullptr) {
    general_ = buildGeneralTab();
    stack_->addWidget(general_);
  }
  if (next == 1 && chart_ == nullptr) {
    chart_ = buildChartTab();
    stack_->addWidget(chart_);
  }
  stack_->setCurrentWidget(next == 0 ? general_ : chart_);
  if (!first) highlight_.animateTo(next, kSlideMs, QEasingCurve::InOutCubic);
  update();
}

QRect SettingsContent::navRect(int index) const {
  return {0, kNavTop + kNavItemHeight * index, kNavWidth, kNavItemHeight};
}

double SettingsContent::highlightTop() const { return highlight_.value() * kNavItemHeight + kNavTop; }

const SettingsGeneralDraft& SettingsContent::generalDraft() {
  if (!generalDraft_) {
    generalDraft_ = config_ != nullptr
                        ? SettingsGeneralDraft{config_->appLocaleId().current(), config_->timeZoneId().current(),
                                               config_->timeFormatId().current()}
                        : kGeneralDefaults;
  }
  return *generalDraft_;
}

const AppChartSettings& SettingsContent::chartDraft() {
  if (!chartDraft_) chartDraft_ = config_ != nullptr ? config_->chartSettings().current() : AppChartSettings{};
  return *chartDraft_;
}

const std::vector<AppTimeZoneOption>& SettingsContent::timeZoneOptions() {
  if (!timeZoneOptions_) timeZoneOptions_ = AppTimeZoneUtils::buildOptions(openedAtMs_);
  return *timeZoneOptions_;
}

void SettingsContent::editGeneral(const std::function<void(SettingsGeneralDraft&)>& edit) {
  generalDraft();
  edit(*generalDraft_);
  refresh();
}

void SettingsContent::editChart(const std::function<void(AppChartSettings&)>& edit) {
  chartDraft();
  edit(*chartDraft_);
  refresh();
}

void SettingsContent::refresh() {
  for (const auto& refresher : refreshers_) refresher();
}

void SettingsContent::restoreDefaults() {
  generalDraft_ = kGeneralDefaults;
  chartDraft_ = AppChartSettings{};
  refresh();
}

QCoro::Task<void> SettingsContent::save() {
  if (saving_) co_return;
  if (config_ == nullptr) throw Error(QStringLiteral("ConfigService is not registered"));
  AppSettingsUpdate update{generalDraft().appLocaleId, generalDraft().timeZoneId, generalDraft().timeFormatId,
                           chartDraft()};
  const LifetimeGuard guard = lifetime_.guard();
  saving_ = true;
  refreshConfirm();
  std::optional<QString> failure;
  try {
    auto updateTask = config_->updateSettings(std::move(update));
    co_await updateTask;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!guard) co_return;
  saving_ = false;
  refreshConfirm();
  if (failure) {
    spawn(AppAlertDialog::show(this,
                               kw::tr(QStringLiteral("save_failed_with_error"), {{QStringLiteral("error"), *failure}}),
                               AppAlertType::error));
    co_return;
  }
  if (isVisible() && closeAction_) closeAction_();
}

// --- Labels -------------------------------------------------------------------------

QString SettingsContent::chartStyleLabel(ChartStyle style) {
  switch (style) {
    case ChartStyle::bars:
      return QStringLiteral("Bars");
    case ChartStyle::candles:
      return QStringLiteral("Candles");
    case ChartStyle::hollowCandles:
      return QStringLiteral("Hollow Candles");
    case ChartStyle::line:
      return QStringLiteral("Line");
    case ChartStyle::stepLine:
      return QStringLiteral("Step Line");
    case ChartStyle::area:
      return QStringLiteral("Area");
    default:
      return enumName(style);
  }
}

QString SettingsContent::pointerModeLabel(ChartPointerMode mode) {
  return mode == ChartPointerMode::mouse ? QStringLiteral("mouse_pointer") : QStringLiteral("crosshair_pointer");
}

QString SettingsContent::priceAxisAlignmentLabel(PriceAxisAlignment alignment) {
  switch (alignment) {
    case PriceAxisAlignment::left:
      return QStringLiteral("axis_left");
    case PriceAxisAlignment::right:
      return QStringLiteral("axis_right");
    case PriceAxisAlignment::none:
      break;
  }
  return QStringLiteral("axis_hidden");
}

QString SettingsContent::appLocaleLabel(const QString& id) {
  if (id == QLatin1String("system")) return QStringLiteral("follow_system_language");
  if (id == QLatin1String("zh_CN")) return QStringLiteral("simplified_chinese_language");
  return QStringLiteral("english_language");
}

std::vector<AppDropdownItem> SettingsContent::buildAppLocaleItems() {
  std::vector<AppDropdownItem> items;
  for (const char* id : {"system", "en_US", "zh_CN"}) {
    const QString value = QString::fromLatin1(id);
    items.push_back({Value(value), appLocaleLabel(value)});
  }
  return items;
}

QString SettingsContent::appLocaleDisplayText(const QString& id) {
  if (id.isEmpty()) return kw::tr(QStringLiteral("please_select"));
  return kw::tr(appLocaleLabel(ConfigService::normalizeAppLocaleId(id)));
}

QString SettingsContent::timeZoneDisplayText(const QString& id) {
  if (id.isEmpty()) return kw::tr(QStringLiteral("please_select"));
  if (timeZoneOptions_) {
    for (const AppTimeZoneOption& option : *timeZoneOptions_) {
      if (option.id == id) return option.label;
    }
    return id;
  }
  // The whole list waits for the menu: the one zone shown is labelled alone.
  const std::optional<AppTimeZoneOption> option = AppTimeZoneUtils::optionFor(id, openedAtMs_);
  return option ? option->label : id;
}

QString SettingsContent::timeFormatDisplayText(const QString& id) {
  if (id.isEmpty()) return kw::tr(QStringLiteral("please_select"));
  for (const AppTimeFormatOption& option : AppTimeFormatUtils::options()) {
    if (option.id == id) return option.label;
  }
  return id;
}

// --- Tabs ---------------------------------------------------------------------------

QWidget* SettingsContent::buildGeneralTab() {
  auto* tab = new QWidget;
  tab->setObjectName(QStringLiteral("settingsGeneralTab"));
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
  column->setSpacing(12);

  std::vector<AppDropdownItem> formats;
  for (const AppTimeFormatOption& option : AppTimeFormatUtils::options()) {
    formats.push_back({Value(option.id), option.label});
  }

  struct GeneralRow {
    QString label;
    std::vector<AppDropdownItem> items;
    double menuWidth;
    QString SettingsGeneralDraft::*field;
    std::function<QString(const QString&)> display;
  };
  const GeneralRow rows[] = {
      {QStringLiteral("system_language"), buildAppLocaleItems(), 150, &SettingsGeneralDraft::appLocaleId,
       &SettingsContent::appLocaleDisplayText},
      {QStringLiteral("time_zone"),
       {},
       250,
       &SettingsGeneralDraft::timeZoneId,
       [this](const QString& id) { return timeZoneDisplayText(id); }},
      {QStringLiteral("time_format"), std::move(formats), 150, &SettingsGeneralDraft::timeFormatId,
       &SettingsContent::timeFormatDisplayText},
  };
  for (const GeneralRow& spec : rows) {
    QString SettingsGeneralDraft::*field = spec.field;
    auto* select = settings_rows::buildEnumDropdownRow(
        column, spec.label, spec.items, spec.menuWidth,
        [this, field](const Value& value) {
          const QString text = textOf(value);
          if (text.isEmpty()) return;
          editGeneral([&](SettingsGeneralDraft& draft) { draft.*field = text; });
        },
        spec.display);
    refreshers_.push_back([this, select, field] { settings_rows::setValue(select, Value(generalDraft().*field)); });
    if (field == &SettingsGeneralDraft::timeZoneId) {
      // Some four hundred zones, each read from the system's database: they
      // are listed when the menu is first asked for.
      new FirstPressHook(select, [this, select] {
        std::vector<AppDropdownItem> zones;
        for (const AppTimeZoneOption& option : timeZoneOptions()) zones.push_back({Value(option.id), option.label});
        SelectWidgetOptions options = select->options();
        options.items = std::move(zones);
        select->setOptions(std::move(options));
      });
    }
  }
  column->addStretch(1);
  refresh();
  return tab;
}

template <class E>
SelectWidget* SettingsContent::addEnumRow(QVBoxLayout* panel, const QString& label, const std::vector<E>& values,
                                          QString (*labelOf)(E), std::optional<E> (*parse)(const QString&),
                                          E AppChartSettings::*field) {
  std::vector<AppDropdownItem> items;
  for (E value : values) items.push_back({Value(enumName(value)), labelOf(value)});
  auto* select = settings_rows::buildEnumDropdownRow(
      panel, label, std::move(items), kChartMenuWidth,
      [this, parse, field](const Value& value) {
        if (const std::optional<E> chosen = parse(textOf(value))) {
          editChart([&](AppChartSettings& s) { s.*field = *chosen; });
        }
      },
      // A stored value outside the choices shows its member name.
      [labelOf, parse](const QString& name) {
        const std::optional<E> value = parse(name);
        return value ? labelOf(*value) : name;
      });
  refreshers_.push_back(
      [this, select, field] { settings_rows::setValue(select, Value(enumName(chartDraft().*field))); });
  return select;
}

QWidget* SettingsContent::buildChartTab() {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("settingsChartTab"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The frame's ground shows through; no style sheet, which every row would inherit.
  scroll->viewport()->setAutoFillBackground(false);
  styleKitScrollBar(scroll->verticalScrollBar(), KitColor(KitColorRole::raised).resolve(), {});
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
  column->setSpacing(8);
  scroll->setWidget(list);
  list->setAutoFillBackground(false);  // setWidget turns it on

  const auto switchRow = [this](QVBoxLayout* panel, const QString& label, bool AppChartSettings::*field) {
    auto* toggle = settings_rows::buildSwitchRow(
        panel, descriptionOf(label), label,
        [this, field](bool on) { editChart([&](AppChartSettings& s) { s.*field = on; }); }, chartDraft().*field);
    refreshers_.push_back([this, toggle, field] { settings_rows::setValue(toggle, chartDraft().*field); });
  };

  // Basic display.
  QVBoxLayout* basic = settings_rows::buildPanel(column, QStringLiteral("basic_display_section"));
  addEnumRow(basic, QStringLiteral("chart_type"), kChartStyles, &chartStyleLabel, &parseChartStyle,
             &AppChartSettings::chartStyle);
  switchRow(basic, QStringLiteral("show_grid"), &AppChartSettings::showGrid);
  switchRow(basic, QStringLiteral("show_current_price_line"), &AppChartSettings::showCurrentPrice);
  switchRow(basic, QStringLiteral("order_horizontal_line"), &AppChartSettings::showTradeLines);
  switchRow(basic, QStringLiteral("show_ohlc"), &AppChartSettings::showOhlc);

  // Colours.
  QVBoxLayout* colors = settings_rows::buildPanel(column, QStringLiteral("colors_section"));
  for (const ColorRowSpec& spec : kColorRows) {
    const QString label = QString::fromLatin1(spec.label);
    quint32 AppChartSettings::*field = spec.field;
    const auto set = [this, field](QColor color) { editChart([&](AppChartSettings& s) { s.*field = color.rgba(); }); };
    auto* picker = settings_rows::buildColorRow(colors, descriptionOf(label), label, set, set,
                                                QColor::fromRgba(chartDraft().*field));
    refreshers_.push_back(
        [this, picker, field] { settings_rows::setValue(picker, QColor::fromRgba(chartDraft().*field)); });
  }

  // Axes and interaction.
  QVBoxLayout* axes = settings_rows::buildPanel(column, QStringLiteral("axis_interaction_section"));
  addEnumRow(axes, QStringLiteral("pointer_mode"), kPointerModes, &pointerModeLabel, &parseChartPointerMode,
             &AppChartSettings::pointerMode);
  switchRow(axes, QStringLiteral("show_price_axis"), &AppChartSettings::showPriceAxis);
  SelectWidget* position =
      addEnumRow(axes, QStringLiteral("price_axis_position"), kAlignments, &priceAxisAlignmentLabel,
                 &parsePriceAxisAlignment, &AppChartSettings::priceAxisAlignment);
  refreshers_.push_back(
      [this, position] { settings_rows::setEnabled(position, chartDraft().showPriceAxis, kDisabledOpacity); });
  switchRow(axes, QStringLiteral("show_time_axis"), &AppChartSettings::showTimeAxis);
  column->addStretch(1);
  refresh();
  return scroll;
}

QWidget* SettingsContent::buildBottomActions() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("settingsActions"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(kContentPadding, 12, kContentPadding, 16);
  row->setSpacing(10);
  row->addStretch(1);
  restore_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("restore_default"), [this] { restoreDefaults(); },
                                                      {.height = kActionHeight}),
                              bar);
  restore_->setObjectName(QStringLiteral("restore_default"));
  cancel_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("cancel"),
                                                     [this] {
                                                       if (closeAction_) closeAction_();
                                                     },
                                                     {.height = kActionHeight}),
                             bar);
  cancel_->setObjectName(QStringLiteral("cancel"));
  confirm_ = new ButtonWidget(
      ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = [this] { spawn(save()); }, .height = kActionHeight}),
      bar);
  confirm_->setObjectName(QStringLiteral("confirm"));
  row->addWidget(restore_);
  row->addWidget(cancel_);
  row->addWidget(confirm_);
  return bar;
}

void SettingsContent::refreshConfirm() {
  ButtonWidgetOptions options = confirm_->options();
  options.isEnabled = !saving_;
  confirm_->setOptions(std::move(options));
}

// --- Navigation ------------------------------------------------------------------------

void SettingsContent::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRect(0, 0, kNavWidth, height()), color(kNavBackground));
  painter.fillRect(QRect(kNavWidth, 0, 1, height()), color(kDivider));
  const double top = highlightTop();
  painter.setPen(Qt::NoPen);
  painter.setBrush(color(kHighlight));
  painter.drawRect(QRectF(0, top, 3, kNavItemHeight));
  painter.setBrush(color(kHighlight.withOpacity(0.12)));
  painter.drawRect(QRectF(3, top, kNavWidth - 3, kNavItemHeight));
  for (int i = 0; i < static_cast<int>(kTabs.size()); ++i) {
    const bool selected = i == tabIndex_;
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(kNavTextSize));
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(color(selected ? kNavWhite : kNavGrey));
    const QRect label = navRect(i).adjusted(20, 0, -12, 0);
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(kw::tr(kTabs[i]), Qt::ElideRight, label.width()));
  }
}

void SettingsContent::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  for (int i = 0; i < static_cast<int>(kTabs.size()); ++i) {
    if (navRect(i).contains(at)) {
      selectTab(i);
      return;
    }
  }
  KitWidget::mousePressEvent(event);
}

}  // namespace kw
