#include "pages/window/depth/depth_page.h"

#include "common/i18n/translation.h"
#include "common/utils/number_format_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/depth/depth_chart_numbers.h"
#include "kit/components/chart/depth/depth_chart_widget.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/depth/depth_controller.h"
#include "trading/trade_lines/symbol_precision.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace kw {

namespace {

constexpr double kChartHeaderHeight = 46;
constexpr double kSidesHeaderHeight = 67;
constexpr double kListHeight = 216;
constexpr double kDividerHeight = 1;
constexpr double kBottomSpace = 10;
constexpr double kMinChartHeight = 150;
constexpr double kMaxChartHeight = 190;
constexpr int kSideInset = DepthLevelRow::kSideInset;
constexpr int kColumnGap = 10;
constexpr int kCellGap = DepthLevelRow::kCellGap;
constexpr double kTextSize = DepthLevelRow::kTextSize;
constexpr double kMinVisibleRatio = 0.03;
constexpr KitColorRole kBidRole = KitColorRole::signalGood;
constexpr KitColorRole kAskRole = KitColorRole::signalBad;

std::optional<QString> presentTrimmed(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

TextWidget* cellText(QString text, KitColor color, TextAlign align, bool literal = true) {
  return new TextWidget({.text = std::move(text),
                         .literal = literal,
                         .color = color,
                         .size = kTextSize,
                         .maxLines = 1,
                         .softWrap = false,
                         .textAlign = align});
}

}  // namespace

// ---- Opening ---------------------------------------------------------------

QString DepthPage::singletonKey(const QString& symbol, const QString& type, const std::optional<QString>& mode) {
  return QStringLiteral("depth_") + symbol + u'_' + type + u'_' + mode.value_or(QString());
}

AppWindowOpenRequest DepthPage::windowRequest(std::optional<QString> mode, std::optional<QString> parentWindowId,
                                              QString symbol, QString type) {
  const QString cleanSymbol = symbol.trimmed().toUpper();
  const QString cleanType = type.trimmed();
  const std::optional<QString> cleanMode = presentTrimmed(mode);
  if (cleanSymbol.isEmpty() || cleanType.isEmpty()) {
    throw std::invalid_argument(kw::tr(QStringLiteral("symbol_type_required")).toStdString());
  }
  AppWindowOpenRequest request(AppWindowSceneType::depth, kw::tr(QStringLiteral("trading_depth")));
  request.containerType = AppWindowContainerType::modalDialog;
  request.chrome = AppWindowChromeConfig{};
  request.chrome.fixedSize = true;
  request.chrome.disableMaximizeButton = true;
  request.chrome.showSystemTitleBar = false;
  request.preferredSize = QSizeF(kWidth, kHeight);
  request.minSize = QSizeF(kWidth, kHeight);
  request.parentWindowId = presentTrimmed(parentWindowId);
  request.singletonKey = singletonKey(cleanSymbol, cleanType, cleanMode);
  request.arguments = Value::object({{kSymbolKey, cleanSymbol},
                                     {kTypeKey, cleanType},
                                     {kModeKey, cleanMode ? Value(*cleanMode) : Value()}});
  return request;
}

QCoro::Task<void> DepthPage::openWindow(std::optional<QString> mode, std::optional<QString> parentWindowId,
                                        QString symbol, QString type) {
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) throw Error(kw::tr(QStringLiteral("depth_window_manager_not_registered")));
  AppWindowOpenRequest request = windowRequest(std::move(mode), std::move(parentWindowId), std::move(symbol),
                                               std::move(type));
  auto openTask = manager->openWindow(std::move(request));
  co_await std::move(openTask);
}

QCoro::Task<void> DepthPage::show(QWidget* context, std::optional<QString> mode, QString symbol, QString type) {
  const std::optional<AppWindowEntry> scope = AppWindowSceneScope::maybeOf(context);
  const std::optional<QString> parent = scope ? std::optional<QString>(scope->windowId()) : std::nullopt;
  auto openTask = openWindow(std::move(mode), parent, std::move(symbol), std::move(type));
  co_await std::move(openTask);
}

// ---- Rules of the view -------------------------------------------------------

double DepthPage::resolveChartHeight(double bodyHeight) {
  const double h = std::isfinite(bodyHeight) ? bodyHeight : kUnboundedBodyHeight;
  const double rest = kChartHeaderHeight + kSidesHeaderHeight + kListHeight + kDividerHeight + kBottomSpace;
  return std::clamp(h - rest, kMinChartHeight, kMaxChartHeight);
}

bool DepthPage::isTransientDepthWindowSize(QSizeF available) {
  const double w = available.width();
  const double h = available.height();
  if (!std::isfinite(w) || !std::isfinite(h)) return true;
  return w < 2 || h < WindowTitleBar::kHeight;
}

QString DepthPage::priceText(double price, std::optional<int> decimals) {
  if (!std::isfinite(price)) return num::formatDouble(price);
  if (decimals) return NumberFormatUtils::formatFigure(price, decimals);
  const double magnitude = std::fabs(price);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) return NumberFormatUtils::formatFigure(price, 8);
  // The shortest text's places, counted past an exponent ("1.5e-6" has 7).
  const int places = detail::DepthChartNumbers::decimalPlacesForValue(20, magnitude);
  return NumberFormatUtils::formatFigure(price, places);
}

std::vector<double> DepthPage::barRatios(const std::vector<DepthPoint>& points) {
  double maxQty = 0;
  for (const DepthPoint& p : points) {
    if (p.quantity > maxQty) maxQty = p.quantity;
  }
  if (!(maxQty > 0)) maxQty = 1;
  std::vector<double> ratios;
  ratios.reserve(points.size());
  for (const DepthPoint& p : points) {
    double ratio = p.quantity / maxQty;
    ratio = std::isnan(ratio) ? 0 : std::clamp(ratio, 0.0, 1.0);
    if (ratio > 0 && ratio < kMinVisibleRatio) ratio = kMinVisibleRatio;
    ratios.push_back(ratio);
  }
  return ratios;
}

// ---- Level row ---------------------------------------------------------------

DepthLevelRow::DepthLevelRow(bool bids, std::function<void(bool)> onHover, QWidget* parent)
    : KitWidget(parent), bids_(bids), onHover_(std::move(onHover)) {
  setObjectName(bids ? QStringLiteral("depthBidRow") : QStringLiteral("depthAskRow"));
  setAttribute(Qt::WA_Hover);
  const QFontMetricsF metrics(kitFont(kTextSize, 400));
  setFixedHeight(int(std::ceil(metrics.height())) + 2 * kVerticalInset);
}

void DepthLevelRow::setPoint(const DepthPoint& point, double ratio, std::optional<int> priceDecimals) {
  QString price = DepthPage::priceText(point.price, priceDecimals);
  QString quantity = NumberFormatUtils::formatCompact(point.quantity);
  QString cumulative = NumberFormatUtils::formatCompact(point.cumulativeQuantity);
  if (price == price_ && quantity == quantity_ && cumulative == cumulative_ && ratio == ratio_) return;
  price_ = std::move(price);
  quantity_ = std::move(quantity);
  cumulative_ = std::move(cumulative);
  ratio_ = ratio;
  update();
}

std::array<QRectF, 3> DepthLevelRow::cellRects() const {
  const double inner = std::max(0.0, double(width() - 2 * kSideInset - 2 * kCellGap));
  const double cell = inner / 3;
  const double top = kVerticalInset;
  const double h = std::max(0.0, double(height() - 2 * kVerticalInset));
  std::array<QRectF, 3> out;
  const int origin = mapToGlobal(QPoint(0, 0)).x();
  for (int i = 0; i < 3; ++i) {
    const QWidget* column = columns_[size_t(i)];
    out[size_t(i)] = column ? QRectF(column->mapToGlobal(QPoint(0, 0)).x() - origin, top, column->width(), h)
                            : QRectF(kSideInset + i * (cell + kCellGap), top, cell, h);
  }
  return out;
}

void DepthLevelRow::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  update();
}

void DepthLevelRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor side = color(bids_ ? kBidRole : kAskRole);
  const auto alpha = [&side](double opacity) {
    QColor c = side;
    c.setAlphaF(opacity);
    return c;
  };
  QLinearGradient ground(0, 0, width(), 0);
  ground.setColorAt(0.8, alpha(0.0));
  ground.setColorAt(1.0, alpha(0.05));
  painter.fillRect(rect(), ground);
  const double barWidth = width() / 3.0 * ratio_;
  if (barWidth > 0) {
    QLinearGradient bar(0, 0, barWidth, 0);
    bar.setColorAt(0.4, alpha(0.05));
    bar.setColorAt(1.0, alpha(0.4));
    painter.fillRect(QRectF(0, 0, barWidth, height()), bar);
  }
  if (hovered_) painter.fillRect(rect(), color(KitColor(KitColorRole::accent).withOpacity(0.1)));

  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = kitFont(kTextSize, 400);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const std::array<QRectF, 3> cells = cellRects();
  const auto cellText = [&painter](const QRectF& box, const QString& text, Qt::Alignment align, const QColor& pen) {
    painter.save();
    painter.setClipRect(box);
    painter.setPen(pen);
    painter.drawText(box, int(align | Qt::AlignTop | Qt::TextSingleLine), text);
    painter.restore();
  };
  // The quantities stand right-aligned under their headers; each text may
  // reach left into the column before it up to the text there.
  const QRectF& quantityColumn = cells[1];
  const QRectF& cumulativeColumn = cells[2];
  const double quantityLeft = quantityColumn.right() - metrics.horizontalAdvance(quantity_);
  QRectF priceBox = cells[0];
  priceBox.setRight(std::max(priceBox.left(), quantityLeft - kCellGap));
  QRectF quantityBox = quantityColumn;
  quantityBox.setLeft(cells[0].left());
  QRectF cumulativeBox = cumulativeColumn;
  cumulativeBox.setLeft(quantityColumn.right() + kCellGap);
  cellText(priceBox, price_, Qt::AlignLeft, side);
  cellText(quantityBox, quantity_, Qt::AlignRight, color(KitColorRole::bodyText));
  cellText(cumulativeBox, cumulative_, Qt::AlignRight, color(KitColorRole::bodyText));
}

void DepthLevelRow::enterEvent(QEnterEvent* event) {
  KitWidget::enterEvent(event);
  if (onHover_) onHover_(true);
}

void DepthLevelRow::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  if (onHover_) onHover_(false);
}

// ---- Page --------------------------------------------------------------------

DepthPage::DepthPage(DepthController& controller, QString windowId, CloseAction closeAction, QString title,
                     QWidget* parent)
    : KitWidget(parent),
      controller_(controller),
      windowId_(std::move(windowId)),
      closeAction_(std::move(closeAction)),
      title_(std::move(title)) {
  setObjectName(QStringLiteral("depthPage"));
  buildView();
  controller_.isLoading().changes([this](bool) { buildContent(); }, lifetime_);
  controller_.loadError().changes([this](const std::optional<QString>&) { buildContent(); }, lifetime_);
  controller_.depthBook().changes(
      [this](const std::optional<DepthBookModel>&) {
        buildContent();
        buildDepthList(true);
        buildDepthList(false);
      },
      lifetime_);
  controller_.hoveredBidIndex().changes([this](const std::optional<int>&) { syncHover(true); }, lifetime_);
  controller_.hoveredAskIndex().changes([this](const std::optional<int>&) { syncHover(false); }, lifetime_);
  buildContent();
  buildDepthList(true);
  buildDepthList(false);
}

DepthPage::~DepthPage() { lifetime_.release(); }

void DepthPage::buildView() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* center = new TextWidget({.text = controller_.depthSymbol().current() + u' ' + controller_.depthType().current(),
                                 .literal = true,
                                 .color = KitColorRole::strongText,
                                 .size = 13,
                                 .weight = 600,
                                 .maxLines = 1,
                                 .softWrap = false,
                                 .textAlign = TextAlign::center});
  center->setObjectName(QStringLiteral("depthTitleCenter"));
  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.leftTitle = title_,
                                                       .closeAction = [this] { handleClose(); },
                                                       .centerContent = center,
                                                       .cornerRadius = 8});
  if (!windowId_.trimmed().isEmpty()) WindowBarBinding::bind(*titleBar_);
  outer->addWidget(titleBar_);

  auto* content = new QWidget();
  content->setObjectName(QStringLiteral("depthContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  chartBox_ = new QWidget();
  chartStack_ = new QStackedLayout(chartBox_);
  loadingBox_ = new QWidget();
  auto* loading = new QVBoxLayout(loadingBox_);
  loading->setContentsMargins(kSideInset, 0, kSideInset, 0);
  loading->addStretch(1);
  loadingBar_ = new LoadingBar();
  loadingBar_->setFixedSize(160, 2);
  loading->addWidget(loadingBar_, 0, Qt::AlignHCenter);
  errorText_ = new TextWidget({.text = {},
                               .literal = true,
                               .color = KitColorRole::bodyText,
                               .size = 12,
                               .textAlign = TextAlign::center});
  errorText_->setObjectName(QStringLiteral("depthLoadError"));
  loading->addSpacing(10);
  loading->addWidget(errorText_, 0, Qt::AlignHCenter);
  loading->addStretch(1);
  chartStack_->addWidget(loadingBox_);
  chart_ = new DepthChartWidget();
  chart_->setObjectName(QStringLiteral("depthChart"));
  chartStack_->addWidget(chart_);
  column->addWidget(chartBox_);

  auto* divider = new QWidget();
  divider->setFixedHeight(static_cast<int>(kDividerHeight));
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, color(KitColorRole::track));
  divider->setPalette(dividerPalette);
  column->addWidget(divider);

  auto* sides = new QHBoxLayout();
  sides->setContentsMargins(kSideInset, 0, kSideInset, 0);
  sides->setSpacing(kColumnGap);
  sides->addWidget(buildSide(true), 1);
  sides->addWidget(buildSide(false), 1);
  column->addLayout(sides, 1);
  column->addSpacing(static_cast<int>(kBottomSpace));

  body_ = new WindowBody(content, WindowBodyOptions{.backgroundColor = KitColor(KitColorRole::raised)});
  body_->installEventFilter(this);
  outer->addWidget(body_, 1);
  syncChartHeight();
}

QWidget* DepthPage::buildSide(bool bids) {
  auto* side = new QWidget();
  side->setObjectName(bids ? QStringLiteral("depthBids") : QStringLiteral("depthAsks"));
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(6);
  const KitColorRole role = bids ? kBidRole : kAskRole;

  auto* legend = new QHBoxLayout();
  legend->setSpacing(6);
  auto* dot = new QWidget();
  dot->setFixedSize(8, 8);
  dot->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(color(role).name()));
  legend->addWidget(dot);
  legend->addWidget(cellText(bids ? QStringLiteral("Bids") : QStringLiteral("Asks"), role, TextAlign::start));
  legend->addStretch(1);
  column->addLayout(legend);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(kSideInset, 0, kSideInset, 0);
  header->setSpacing(kCellGap);
  std::array<QPointer<QWidget>, 3> columns;
  int c = 0;
  for (const auto& [key, align] : {std::pair{QStringLiteral("price"), TextAlign::start},
                                   std::pair{QStringLiteral("quantity"), TextAlign::end},
                                   std::pair{QStringLiteral("cumulative_quantity"), TextAlign::end}}) {
    TextWidget* cell = cellText(key, KitColorRole::bodyText, align, false);
    header->addWidget(cell, 1);
    columns[size_t(c++)] = cell;
  }
  column->addLayout(header);

  QScrollArea* scroll = newKitVerticalScrollArea(side);
  scroll->setObjectName(bids ? QStringLiteral("depthBidList") : QStringLiteral("depthAskList"));
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->installEventFilter(this);
  (bids ? bidList_ : askList_) = scroll;
  auto* list = new QWidget();
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto& slots = bids ? bidRows_ : askRows_;
  for (int i = 0; i < kListedLevels; ++i) {
    slots[i] = new DepthLevelRow(
        bids,
        [this, bids, i](bool inside) {
          auto& hovered = bids ? controller_.hoveredBidIndex() : controller_.hoveredAskIndex();
          if (inside) {
            hovered.set(i);
          } else if (hovered.current() == i) {
            hovered.set(std::nullopt);
          }
        },
        list);
    slots[i]->setColumns(columns);
    slots[i]->setVisible(false);
    rows->addWidget(slots[i]);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  showThumb(bids, false);
  (bids ? controller_.bidScrollController() : controller_.askScrollController()).attach(scroll->verticalScrollBar());
  return side;
}

void DepthPage::handleClose() {
  if (closeAction_) closeAction_();
}

void DepthPage::buildContent() {
  if (controller_.isLoading().current()) {
    const std::optional<QString>& error = controller_.loadError().current();
    TextWidgetOptions options = errorText_->options();
    options.text = error.value_or(QString());
    errorText_->setOptions(std::move(options));
    chartStack_->setCurrentWidget(loadingBox_);
    return;
  }
  chart_->setOptions({.bids = controller_.bidPointList(),
                      .asks = controller_.askPointList(),
                      .height = chartHeight_});
  chartStack_->setCurrentWidget(chart_);
}

void DepthPage::buildDepthList(bool bids) {
  const std::vector<DepthPoint>& side = bids ? controller_.bidPoints() : controller_.askPoints();
  const std::vector<DepthPoint> points(side.begin(), side.begin() + qsizetype(std::min(side.size(), size_t(kListedLevels))));
  const std::vector<double> ratios = barRatios(points);
  auto& slots = bids ? bidRows_ : askRows_;
  const std::optional<int> decimals = points.empty() ? std::nullopt : priceDecimals();
  for (int i = 0; i < kListedLevels; ++i) {
    const bool shown = i < int(points.size());
    if (shown) slots[i]->setPoint(points[i], ratios[i], decimals);
    slots[i]->setVisible(shown);
  }
  (bids ? bidCount_ : askCount_) = int(points.size());
  syncHover(bids);
}

std::optional<int> DepthPage::priceDecimals() {
  const bool futures = controller_.depthType().current().trimmed() == QLatin1String("Futures");
  // The exchange the controller asks for the book.
  const QString platform = TradePlatform::normalizePlatformName(TradePlatform::dataSourceSetting());
  return SymbolPrecision::lookUp(futures, platform, controller_.depthSymbol().current(),
                                 controller_.depthMode().current().value_or(QString()))
      .price;
}

void DepthPage::syncHover(bool bids) {
  const std::optional<int> hovered = (bids ? controller_.hoveredBidIndex() : controller_.hoveredAskIndex()).current();
  auto& slots = bids ? bidRows_ : askRows_;
  for (int i = 0; i < kListedLevels; ++i) slots[i]->setHovered(hovered == i);
}

void DepthPage::syncChartHeight() {
  const double bodyHeight = body_ != nullptr && body_->height() > 0 ? body_->height()
                                                                    : std::numeric_limits<double>::infinity();
  const double next = resolveChartHeight(bodyHeight);
  chartBox_->setFixedHeight(static_cast<int>(next + kChartHeaderHeight));
  if (next == chartHeight_) return;
  chartHeight_ = next;
  if (!controller_.isLoading().current()) buildContent();
}

void DepthPage::showThumb(bool bids, bool shown) {
  bool& current = bids ? bidThumbShown_ : askThumbShown_;
  if (current == shown) return;
  current = shown;
  const QColor thumb = shown ? color(KitColorRole::track) : QColor(Qt::transparent);
  styleKitScrollBar(levelList(bids)->verticalScrollBar(), thumb, {});
}

bool DepthPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::Resize) syncChartHeight();
  for (const bool bids : {true, false}) {
    if (watched != levelList(bids)) continue;
    if (event->type() == QEvent::Enter) showThumb(bids, true);
    if (event->type() == QEvent::Leave) showThumb(bids, false);
  }
  return KitWidget::eventFilter(watched, event);
}

void DepthPage::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  const bool transient = isTransientDepthWindowSize(QSizeF(size()));
  titleBar_->setVisible(!transient);
  body_->setVisible(!transient);
}

void DepthPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color(KitColorRole::raised));
}

}  // namespace kw
