#include "pages/main/home/data_list/view/home_data_list_tab_bar.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "services/settings/config_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kw {

// One tab: its label on one line, white when active and grey otherwise; the
// active one raised (filled, outlined on top and sides, rounded top corners)
// with an accent line under the label, the others with a bottom border only.
class HomeDataListTabBar::Tab : public QWidget {
 public:
  Tab(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }
  void setState(const QString& label, bool active, double scale) {
    if (label == label_ && active == active_ && scale == scale_) return;
    label_ = label;
    active_ = active;
    scale_ = scale;
    update();
  }
  const QString& label() const { return label_; }
  bool isActive() const { return active_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale_, scale_);
    const QRectF box(0, 0, width() / scale_, height() / scale_);
    const QColor border = KitColor(KitColorRole::raised).resolve();
    if (active_) {
      QPainterPath shape;
      const double r = 4;
      shape.moveTo(box.left() + 0.5, box.bottom());
      shape.lineTo(box.left() + 0.5, box.top() + r);
      shape.quadTo(box.left() + 0.5, box.top() + 0.5, box.left() + r, box.top() + 0.5);
      shape.lineTo(box.right() - r, box.top() + 0.5);
      shape.quadTo(box.right() - 0.5, box.top() + 0.5, box.right() - 0.5, box.top() + r);
      shape.lineTo(box.right() - 0.5, box.bottom());
      p.fillPath(shape, KitColor(KitColorRole::panelBackground).resolve());
      p.setPen(QPen(border, 1));
      p.drawPath(shape);
    } else {
      p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), border);
    }
    p.setFont(HomeDataListController::tabLabelFont());
    p.setPen(KitColor(active_ ? KitColorRole::strongText : KitColorRole::secondaryText).resolve());
    const QRectF textBox = box.adjusted(HomeDataListController::kTabInset, 0, -HomeDataListController::kTabInset, 0);
    p.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine, label_);
    if (active_) {
      const double textWidth = QFontMetricsF(p.font()).horizontalAdvance(label_);
      const double x = textBox.center().x() - textWidth / 2;
      p.fillRect(QRectF(x, textBox.center().y() + 9, textWidth, 1), KitColor(KitColorRole::accent).resolve());
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
  QString label_;
  bool active_ = false;
  double scale_ = 1;
};

HomeDataListTabBar::HomeDataListTabBar(HomeDataListController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setFixedHeight(kHeight);
  controller_.tabBarKey().bind(this);
  const auto again = [this](auto&&...) { rebuild(); };
  controller_.currentTabIndex().changes(again, lifetime_);
  controller_.keyword().changes(again, lifetime_);
  const auto line = [this](auto&&...) { updateBottomLine(); };
  controller_.activeTabLeft().changes(line, lifetime_);
  controller_.activeTabWidth().changes(line, lifetime_);
  controller_.updateRequests().subscribe([this](const QString&) { rebuild(); }, lifetime_);
  if (auto* config = tryFind<ConfigService>()) config->marketMode().changes(again, lifetime_);
  // The counts follow the order lists and the pending edits, once per turn
  // however many pushes the turn brought.
  const auto recount = [this](auto&&...) { recount_.request(); };
  if (auto* snapshots = tryFind<TradingSnapshotBridgeService>()) {
    snapshots->versionSignalForMarketType(HomeDataListController::kFutures).changes(recount, lifetime_);
    snapshots->versionSignalForMarketType(HomeDataListController::kSpot).changes(recount, lifetime_);
  }
  controller_.futuresOpenOrders().pending().changes(recount, lifetime_);
  // The labels are translated texts with counts: a new language rebuilds them.
  Translations::instance().changes().subscribe([this] { rebuild(); }, lifetime_);
  rebuild();
}

HomeDataListTabBar::~HomeDataListTabBar() { lifetime_.release(); }

QWidget* HomeDataListTabBar::tabAt(int index) const {
  return index >= 0 && index < tabCount() ? tabs_[static_cast<size_t>(index)] : nullptr;
}

void HomeDataListTabBar::rebuild() {
  labels_ = controller_.buildTabsWithCount();
  const int count = static_cast<int>(labels_.size());
  active_ = std::clamp(controller_.currentTabIndex().current(), 0, std::max(0, count - 1));
  while (tabCount() > count) {
    delete tabs_.back();
    tabs_.pop_back();
  }
  while (tabCount() < count) {
    const int index = tabCount();
    auto* tab = new Tab([this, index] { controller_.switchMainTab(index); }, this);
    tab->show();
    tabs_.push_back(tab);
  }
  const QFont font = HomeDataListController::tabLabelFont();
  widths_.clear();
  for (const QString& label : labels_) widths_.push_back(HomeDataListController::calcTabWidth(font, label));
  const std::vector<ElementKey>& keys = controller_.currentTabKeys();
  for (int i = 0; i < count; ++i) {
    if (i < static_cast<int>(keys.size())) keys[static_cast<size_t>(i)].bind(tabs_[static_cast<size_t>(i)]);
  }
  rebuildSearchBox(active_, active_ == count - 1);
  layOutChildren();
  controller_.scheduleUpdateActiveRect();
}

void HomeDataListTabBar::rebuildSearchBox(int activeIndex, bool logTab) {
  // Each tab starts with an empty box, and so does a keyword cleared
  // elsewhere (a market-mode reset on the same tab).
  if (search_ && searchIndex_ == activeIndex && search_->text() == controller_.keyword().current()) return;
  if (search_) {
    // Never deleted at once: the old box may still be inside its own key press.
    search_->hide();
    search_->deleteLater();
  }
  searchIndex_ = activeIndex;
  InputWidgetSearchOptions named;
  named.onChanged = [this](const QString& text) { controller_.keyword().set(text); };
  search_ = new InputWidget(
      InputWidget::search(KitColorRole::raised, QMarginsF(5, 3, 5, 3), KitColorRole::inputFill,
                          logTab ? QStringLiteral("search_logs") : QStringLiteral("search_asset"), 4, 24, named),
      this);
  search_->setObjectName(QStringLiteral("data_list_search_tab_") + QString::number(activeIndex));
  // Typing starts with a click: the window's commands keep the keyboard.
  if (QWidget* editor = search_->editor()) editor->setFocusPolicy(Qt::ClickFocus);
  search_->show();
}

void HomeDataListTabBar::layOutChildren() {
  const double available = width();
  const int searchWidth =
      static_cast<int>(std::clamp(available * kSearchShare, double(kSearchMinWidth), double(kSearchMaxWidth)));
  const double tabsRoom =
      std::max(0.0, available - HomeDataListController::kTabStripLeading - kSearchGap - searchWidth - kSearchTrailing);
  const double natural = std::accumulate(widths_.begin(), widths_.end(), 0.0) +
                         HomeDataListController::kTabSpacing * std::max(0, tabCount() - 1);
  scale_ = natural > tabsRoom && natural > 0 ? tabsRoom / natural : 1.0;
  double x = HomeDataListController::kTabStripLeading;
  const double tabHeight = kTabHeight * scale_;
  for (int i = 0; i < tabCount(); ++i) {
    const double w = widths_[static_cast<size_t>(i)] * scale_;
    Tab* tab = tabs_[static_cast<size_t>(i)];
    tab->setGeometry(QRectF(x, kHeight - tabHeight, w, tabHeight).toAlignedRect());
    tab->setState(labels_[i], i == active_, scale_);
    x += w + HomeDataListController::kTabSpacing * scale_;
  }
  if (search_) {
    search_->setGeometry(static_cast<int>(available) - kSearchTrailing - searchWidth, (kHeight - kSearchHeight) / 2,
                         searchWidth, kSearchHeight);
  }
  updateBottomLine();
}

void HomeDataListTabBar::updateBottomLine() {
  // The estimate until the active tab has been measured.
  double left = HomeDataListController::kTabStripLeading;
  for (int i = 0; i < active_ && i < static_cast<int>(widths_.size()); ++i) {
    left += widths_[static_cast<size_t>(i)] + HomeDataListController::kTabSpacing;
  }
  double width = active_ < static_cast<int>(widths_.size()) ? widths_[static_cast<size_t>(active_)] : 0;
  if (controller_.activeTabWidth().current() > 0) {
    left = controller_.activeTabLeft().current();
    width = controller_.activeTabWidth().current();
  }
  const TabBottomLinePainter next{KitColor(KitColorRole::raised).resolve(), left, width};
  if (!next.shouldRepaint(line_)) return;
  line_ = next;
  update();
}

void HomeDataListTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.translate(0, height() - 1);
  line_.paint(p, QSizeF(width(), 1));
}

void HomeDataListTabBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOutChildren();
  controller_.scheduleUpdateActiveRect();
}

}  // namespace kw
