#include "pages/window/backtest/view/back_test_result_tabs.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/tables/app_table.h"
#include "pages/window/backtest/view/back_test_cards.h"
#include "pages/window/backtest/view/back_test_figures.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

namespace kw {

namespace {

QColor rgb(QRgb value) { return QColor::fromRgba(value); }

constexpr double kTradeCardMinWidth = 168;
constexpr int kTradeCardGap = 12;
constexpr int kTradeCardCount = 7;

}  // namespace

// ---- Tab bar -----------------------------------------------------------------------

BackTestTabBar::BackTestTabBar(Options options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  setFixedHeight(kHeight);
  setMouseTracking(true);
}

void BackTestTabBar::setOptions(Options options) {
  if (assign(options_, std::move(options))) update();
}

const std::vector<std::pair<BackTestDetailTab, QString>>& BackTestTabBar::tabs() {
  static const std::vector<std::pair<BackTestDetailTab, QString>> list{
      {BackTestDetailTab::trade, QStringLiteral("trade_tab")},
      {BackTestDetailTab::history, QStringLiteral("history_tab")},
      {BackTestDetailTab::log, QStringLiteral("log_tab")},
  };
  return list;
}

double BackTestTabBar::measureTabWidth(const QString& labelKey) {
  return QFontMetricsF(kitFont(12, 600)).horizontalAdvance(kw::tr(labelKey)) + 28;
}

QRectF BackTestTabBar::tabRect(int index) const {
  double x = kLead;
  for (int i = 0; i < index; ++i) x += measureTabWidth(tabs()[static_cast<size_t>(i)].second) + kGap;
  return {x, double(kHeight - kTabHeight), measureTabWidth(tabs()[static_cast<size_t>(index)].second),
          double(kTabHeight)};
}

double BackTestTabBar::gapStart() const {
  for (size_t i = 0; i < tabs().size(); ++i) {
    if (tabs()[i].first == options_.selected) return tabRect(static_cast<int>(i)).left();
  }
  return kLead;
}

double BackTestTabBar::gapWidth() const {
  for (size_t i = 0; i < tabs().size(); ++i) {
    if (tabs()[i].first == options_.selected) return tabRect(static_cast<int>(i)).width();
  }
  return 0;
}

int BackTestTabBar::tabAt(QPointF position) const {
  for (size_t i = 0; i < tabs().size(); ++i) {
    if (tabRect(static_cast<int>(i)).contains(position)) return static_cast<int>(i);
  }
  return -1;
}

void BackTestTabBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = tabAt(event->position());
  if (index < 0) return;
  const KitAction<BackTestDetailTab> select = options_.onSelect;
  select(tabs()[static_cast<size_t>(index)].first);
}

void BackTestTabBar::mouseMoveEvent(QMouseEvent* event) {
  setCursor(tabAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BackTestTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), rgb(back_test_colors::kGround));
  const QColor line = rgb(back_test_colors::kLine);
  const QFont font = kitFont(12, 600);
  p.setFont(font);
  for (size_t i = 0; i < tabs().size(); ++i) {
    const QRectF box = tabRect(static_cast<int>(i));
    const bool selected = tabs()[i].first == options_.selected;
    const QString label = kw::tr(tabs()[i].second);
    if (selected) {
      QPainterPath path;
      const double r = 2;
      path.moveTo(box.left() + 0.5, box.bottom());
      path.lineTo(box.left() + 0.5, box.top() + r);
      path.quadTo(box.left() + 0.5, box.top() + 0.5, box.left() + r, box.top() + 0.5);
      path.lineTo(box.right() - r, box.top() + 0.5);
      path.quadTo(box.right() - 0.5, box.top() + 0.5, box.right() - 0.5, box.top() + r);
      path.lineTo(box.right() - 0.5, box.bottom());
      p.fillPath(path, rgb(back_test_colors::kPanel));
      p.setPen(QPen(line, 1));
      p.drawPath(path);
    } else {
      p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), line);
    }
    p.setPen(rgb(selected ? back_test_colors::kWhite : back_test_colors::kGrey));
    const QRectF text = box.adjusted(14, 0, -14, -2);
    p.drawText(text, Qt::AlignCenter, QFontMetricsF(font).elidedText(label, Qt::ElideRight, text.width() + 1));
    if (selected) {
      const double w = QFontMetricsF(font).horizontalAdvance(label);
      p.fillRect(QRectF(box.center().x() - w / 2, box.bottom() - 4, w, 1), rgb(back_test_colors::kAccent));
    }
  }
  // The rule across the bar, open under the selected tab.
  const double w = width();
  const double start = std::clamp(gapStart(), 0.0, w);
  const double end = std::clamp(gapStart() + gapWidth(), 0.0, w);
  const QRectF band(0, height() - 1, w, 1);
  if (start > 0) p.fillRect(QRectF(0, band.top(), start, band.height()), line);
  if (end < w) p.fillRect(QRectF(end, band.top(), w - end, band.height()), line);
}

// ---- Trade tab -----------------------------------------------------------------------

detail::TradeTab::TradeTab(QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(8);
  table_ = new AppTable({.columns = detail::TradeTabState::buildPositionColumns()});
  column->addWidget(table_, 1);

  auto* strip = new QWidget();
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(kTradeCardGap);
  for (int i = 0; i < kTradeCardCount; ++i) {
    cards_.push_back(new detail::TradeMetricCard({}));
    row->addWidget(cards_.back());
  }
  row->addStretch(1);
  metricArea_ = new QScrollArea();
  metricArea_->setFrameShape(QFrame::NoFrame);
  metricArea_->setWidgetResizable(true);
  metricArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  metricArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  metricArea_->setWidget(strip);
  metricArea_->viewport()->setAutoFillBackground(false);
  strip->setAutoFillBackground(false);
  metricArea_->setFixedHeight(detail::TradeMetricCard::kHeight + 14);
  styleKitScrollBar(metricArea_->horizontalScrollBar(), rgb(back_test_colors::kLine), {});
  column->addWidget(metricArea_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new detail::PanelCard(content));
  placeCards();
}

void detail::TradeTab::refresh(const detail::TradeTabState& model) {
  const ValueList rows = model.buildPositionRows();
  if (rows.empty() && empty_.isNull()) empty_ = detail::emptyPanelBody(QStringLiteral("empty_current_position"));
  AppTableOptions options = table_->options();
  options.rows = rows;
  options.emptyChild = rows.empty() ? empty_ : QPointer<QWidget>();
  table_->setOptions(std::move(options));
  const std::vector<BackTestTradeMetric> metrics = model.metrics();
  for (size_t i = 0; i < cards_.size() && i < metrics.size(); ++i) {
    cards_[i]->setOptions({.label = metrics[i].label, .value = metrics[i].value, .valueColor = metrics[i].color});
  }
  placeCards();
}

void detail::TradeTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCards();
}

void detail::TradeTab::placeCards() {
  const double available = std::max(0, width() - 24);
  const double each =
      std::max((available - kTradeCardGap * (kTradeCardCount - 1)) / kTradeCardCount, kTradeCardMinWidth);
  // A box narrower than its label and value (a long time, a wide language)
  // grows to them; the strip scrolls when the boxes pass its width.
  for (detail::TradeMetricCard* card : cards_) card->setFixedWidth(std::max(static_cast<int>(each), card->wholeWidth()));
}

// ---- History tab ----------------------------------------------------------------------

detail::HistoryTab::HistoryTab(QWidget* parent) : QWidget(parent) {
  table_ = new AppTable({.columns = detail::TradeHistoryTable::buildColumns()});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new detail::PanelCard(table_));
}

void detail::HistoryTab::refresh(const std::deque<BlueprintOrderRecord>& records) {
  const ValueList rows = detail::TradeHistoryTable::buildRows(records);
  if (rows.empty() && empty_.isNull()) empty_ = detail::emptyPanelBody(QStringLiteral("no_trade_records"));
  AppTableOptions options = table_->options();
  options.rows = rows;
  options.emptyChild = rows.empty() ? empty_ : QPointer<QWidget>();
  table_->setOptions(std::move(options));
}

// ---- Log tab --------------------------------------------------------------------------

detail::LogTab::LogTab(QWidget* parent) : QWidget(parent) {
  empty_ = detail::emptyPanelBody(QStringLiteral("no_backtest_logs"));
  text_ = new QTextEdit();
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setUndoRedoEnabled(false);
  text_->document()->setDocumentMargin(12);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::Base, rgb(back_test_colors::kPanel));
  palette.setColor(QPalette::Text, rgb(back_test_colors::kBodyText));
  palette.setColor(QPalette::Highlight, rgb(back_test_colors::kAccent).darker(140));
  palette.setColor(QPalette::HighlightedText, rgb(back_test_colors::kWhite));
  text_->setPalette(palette);
  text_->viewport()->setAutoFillBackground(true);
  styleKitScrollBar(text_->verticalScrollBar(), rgb(back_test_colors::kLine), {});

  auto* stack = new QWidget();
  auto* inner = new QVBoxLayout(stack);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(empty_);
  inner->addWidget(text_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new detail::PanelCard(stack));
  text_->hide();
}

QRgb detail::LogTab::resolveLevelColor(const QString& level) {
  const QString normalized = level.toUpper();
  if (normalized == QLatin1String("ERROR")) return back_test_colors::kRed;
  if (normalized == QLatin1String("WARN") || normalized == QLatin1String("WARNING")) return back_test_colors::kAccent;
  return back_test_colors::kBlue;
}

void detail::LogTab::refresh(std::shared_ptr<const LogRecords> records) {
  static const LogRecords none;
  const LogRecords& next = records ? *records : none;
  empty_->setVisible(next.empty());
  text_->setVisible(!next.empty());
  // A run's log grows at its end and, once full, drops its oldest entries:
  // take off and add only the entries that changed, so the reader's
  // selection and scroll position stay.
  std::optional<size_t> dropped;
  for (size_t k = 0; k < shown_.size() && !dropped; ++k) {
    if (shown_.size() - k <= next.size() && shown_[k] == next.front() &&
        std::equal(shown_.begin() + static_cast<std::ptrdiff_t>(k), shown_.end(), next.begin())) {
      dropped = k;
    }
  }
  if (!dropped) {
    text_->clear();
    shown_.clear();
    dropped = 0;
  } else if (*dropped > 0) {
    const QList<QTextFrame*> entries = text_->document()->rootFrame()->childFrames();
    if (*dropped < static_cast<size_t>(entries.size())) {
      QTextCursor cut(text_->document());
      cut.setPosition(entries.front()->firstPosition() - 1);
      cut.setPosition(entries[static_cast<qsizetype>(*dropped)]->firstPosition() - 1, QTextCursor::KeepAnchor);
      cut.removeSelectedText();
    }
    shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(*dropped));
  }
  const size_t from = shown_.size();
  shown_.insert(shown_.end(), next.begin() + static_cast<std::ptrdiff_t>(from), next.end());
  appendEntries(from);
}

void detail::LogTab::appendEntries(size_t from) {
  QTextCursor cursor(text_->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat timeFormat;
  timeFormat.setFont(kitFont(11, 400));
  timeFormat.setForeground(rgb(back_test_colors::kGrey));
  QTextCharFormat messageFormat;
  messageFormat.setFont(kitFont(12, 400));
  messageFormat.setForeground(rgb(back_test_colors::kBodyText));
  QTextBlockFormat lines;
  lines.setLineHeight(145, QTextBlockFormat::ProportionalHeight);

  QTextTableFormat entry;
  entry.setBorder(0);
  entry.setCellPadding(6);
  entry.setCellSpacing(0);
  entry.setBackground(rgb(back_test_colors::kLine));
  entry.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  entry.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 126),
                                   QTextLength(QTextLength::FixedLength, 72),
                                   QTextLength(QTextLength::VariableLength, 0)});
  entry.setBottomMargin(8);

  cursor.beginEditBlock();
  for (size_t i = from; i < shown_.size(); ++i) {
    const BlueprintLogRecord& record = shown_[i];
    QTextTable* table = cursor.insertTable(1, 3, entry);
    QTextCharFormat levelFormat;
    levelFormat.setFont(kitFont(12, 700));
    levelFormat.setForeground(rgb(detail::LogTab::resolveLevelColor(record.level)));
    const auto put = [&](int column, const QString& text, const QTextCharFormat& format) {
      QTextCursor cell = table->cellAt(0, column).firstCursorPosition();
      cell.setBlockFormat(lines);
      cell.insertText(text, format);
    };
    put(0, GeneralUtils::formatTimestamp(Value(static_cast<long long>(record.timeMs)), QStringLiteral("HH:mm:ss")),
        timeFormat);
    put(1, record.level, levelFormat);
    put(2, record.message, messageFormat);
    cursor.movePosition(QTextCursor::End);
  }
  cursor.endEditBlock();
}

// ---- The tabs ---------------------------------------------------------------------------

BackTestResultTabs::BackTestResultTabs(BackTestController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BackTestController* c = &controller_;
  tabBar_ = new BackTestTabBar({.selected = controller_.activeTab().current(),
                                .onSelect = KitAction<BackTestDetailTab>([c](BackTestDetailTab tab) {
                                  if (!c->isClosed() && c->activeTab().current() != tab) c->setActiveTab(tab);
                                })});
  layout->addWidget(tabBar_);
  bodyLayout_ = new QVBoxLayout();
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bodyLayout_, 1);

  controller_.activeTab().changes([this](BackTestDetailTab tab) { showTab(tab); }, lifetime());
  const auto listen = [this](auto& observable) {
    observable.changes([this](const auto&) { refreshBody(); }, lifetime());
  };
  listen(controller_.playbackSignal());
  listen(controller_.orderRecordsSignal());
  listen(controller_.logRecordsSignal());
  listen(controller_.playbackCursor());
  listen(controller_.selectedSymbol());
  listen(controller_.selectedMarketType());
  listen(controller_.selectedLeverage());
  showTab(controller_.activeTab().current());
}

BackTestResultTabs::~BackTestResultTabs() = default;

void BackTestResultTabs::showTab(BackTestDetailTab tab) {
  if (controller_.isClosed()) return;
  BackTestTabBar::Options options = tabBar_->options();
  options.selected = tab;
  tabBar_->setOptions(std::move(options));
  if (shownTab_ == tab && body_ != nullptr) return;
  delete body_;  // a tab's tables, scroll positions and sort go with it
  switch (tab) {
    case BackTestDetailTab::trade:
      body_ = new detail::TradeTab();
      break;
    case BackTestDetailTab::history:
      body_ = new detail::HistoryTab();
      break;
    case BackTestDetailTab::log:
      body_ = new detail::LogTab();
      break;
  }
  shownTab_ = tab;
  bodyLayout_->addWidget(body_);
  refreshBody();
}

void BackTestResultTabs::refreshBody() {
  if (controller_.isClosed() || body_ == nullptr || !shownTab_) return;
  switch (*shownTab_) {
    case BackTestDetailTab::trade: {
      const auto records = controller_.orderRecords();
      static_cast<detail::TradeTab*>(body_)->refresh(
          detail::TradeTabState(controller_.runtimeSnapshot(), controller_.effectiveSymbol(), records.get(),
                                controller_.effectiveMarketType(), controller_.effectiveLeverage()));
      break;
    }
    case BackTestDetailTab::history: {
      const auto records = controller_.orderRecords();
      static_cast<detail::HistoryTab*>(body_)->refresh(records ? *records : BackTestPlaybackFrame::OrderRecords{});
      break;
    }
    case BackTestDetailTab::log:
      static_cast<detail::LogTab*>(body_)->refresh(controller_.logRecords());
      break;
  }
}

}  // namespace kw
