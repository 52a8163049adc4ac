#include "pages/window/debug/view/blue_prints_debug_panels.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/debug/view/blue_prints_debug_frame_panels.h"
#include "pages/window/debug/view/blue_prints_debug_node_flow_panel.h"
#include "pages/window/debug/view/blue_prints_debug_panel_parts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

namespace colors = debug_panel_colors;

QColor rgb(QRgb value) { return QColor::fromRgba(value); }

QFont tabFont() { return kitFont(12, 600); }

}  // namespace

// ---- Tab strip --------------------------------------------------------------------------

BluePrintsDebugTabStrip::BluePrintsDebugTabStrip(BluePrintsDebugController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setFixedHeight(kHeight);
  setMouseTracking(true);
  controller_.activeTab().changes([this](BluePrintsDebugPanelTab) { update(); }, lifetime());
}

BluePrintsDebugTabStrip::~BluePrintsDebugTabStrip() = default;

const std::vector<BluePrintsDebugTabStrip::TabLabel>& BluePrintsDebugTabStrip::tabs() {
  static const std::vector<TabLabel> list{
      {BluePrintsDebugPanelTab::nodeFlow, QStringLiteral("node_flow_label")},
      {BluePrintsDebugPanelTab::condition, QStringLiteral("condition_tab_label")},
      {BluePrintsDebugPanelTab::order, QStringLiteral("order")},
      {BluePrintsDebugPanelTab::variable, QStringLiteral("variable_label")},
      {BluePrintsDebugPanelTab::log, QStringLiteral("log_tab")},
      {BluePrintsDebugPanelTab::ui, QStringLiteral("UI"), true},
  };
  return list;
}

QString BluePrintsDebugTabStrip::labelOf(const TabLabel& label) {
  return label.literal ? label.text : kw::tr(label.text);
}

QRectF BluePrintsDebugTabStrip::tabRect(int index) const {
  const QFontMetricsF metrics(tabFont());
  double x = kLead;
  const double top = 1 + (kHeight - 1 - kTabHeight) / 2.0;
  for (int i = 0; i < static_cast<int>(tabs().size()); ++i) {
    const double w = metrics.horizontalAdvance(labelOf(tabs()[size_t(i)])) + 2 * kPadding;
    if (i == index) return {x, top, w, double(kTabHeight)};
    x += w + kGap;
  }
  return {};
}

int BluePrintsDebugTabStrip::tabAt(QPointF position) const {
  for (int i = 0; i < static_cast<int>(tabs().size()); ++i) {
    if (tabRect(i).contains(position)) return i;
  }
  return -1;
}

void BluePrintsDebugTabStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = tabAt(event->position());
  if (index < 0 || controller_.isClosed()) return;
  const BluePrintsDebugPanelTab tab = tabs()[size_t(index)].tab;
  if (controller_.activeTab().current() != tab) controller_.setActiveTab(tab);
}

void BluePrintsDebugTabStrip::mouseMoveEvent(QMouseEvent* event) {
  setCursor(tabAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BluePrintsDebugTabStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), rgb(colors::kGround));
  p.fillRect(QRectF(0, 0, width(), 1), rgb(colors::kLine));
  p.setFont(tabFont());
  const BluePrintsDebugPanelTab active = controller_.activeTab().current();
  for (int i = 0; i < static_cast<int>(tabs().size()); ++i) {
    const QRectF box = tabRect(i);
    const bool selected = tabs()[size_t(i)].tab == active;
    if (selected) {
      p.setPen(QPen(rgb(colors::kLine), 1));
      p.setBrush(rgb(colors::kPanel));
      p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    p.setPen(rgb(selected ? colors::kWhite : colors::kGrey));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, labelOf(tabs()[size_t(i)]));
  }
}

// ---- Tab content ------------------------------------------------------------------------

BluePrintsDebugTabContent::BluePrintsDebugTabContent(BluePrintsDebugController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  notRecorded_ = new TextWidget({.text = QStringLiteral("debug_step_not_recorded_yet"),
                                 .color = KitColor::fixed(rgb(colors::kGrey)),
                                 .size = 13,
                                 .textAlign = TextAlign::center});
  layout_->addWidget(notRecorded_, 1, Qt::AlignCenter);
  controller_.activeTab().changes([this](BluePrintsDebugPanelTab tab) { showTab(tab); }, lifetime());
  controller_.debugUiSignal().changes([this](int) { showRecordedOrNotice(); }, lifetime());
  showTab(controller_.activeTab().current());
}

BluePrintsDebugTabContent::~BluePrintsDebugTabContent() = default;

void BluePrintsDebugTabContent::showTab(BluePrintsDebugPanelTab tab) {
  // Every switch builds the panel anew; the old one and its subscriptions go.
  delete panel_;
  panel_ = nullptr;
  switch (tab) {
    case BluePrintsDebugPanelTab::nodeFlow: panel_ = new detail::NodeFlowPanel(controller_); break;
    case BluePrintsDebugPanelTab::condition: panel_ = new detail::ConditionPanel(controller_); break;
    case BluePrintsDebugPanelTab::order: panel_ = new detail::OrderPanel(controller_); break;
    case BluePrintsDebugPanelTab::variable: panel_ = new detail::VariablePanel(controller_); break;
    case BluePrintsDebugPanelTab::log: panel_ = new detail::LogPanel(controller_); break;
    case BluePrintsDebugPanelTab::ui: panel_ = new detail::UiPanel(controller_); break;
  }
  layout_->addWidget(panel_, 1);
  showRecordedOrNotice();
}

void BluePrintsDebugTabContent::showRecordedOrNotice() {
  // A bar sought past the recording says so instead of empty panels.
  const bool past = !controller_.isClosed() && controller_.isCursorPastRecordedSteps();
  notRecorded_->setVisible(past);
  if (panel_ != nullptr) panel_->setVisible(!past);
}

void BluePrintsDebugTabContent::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), rgb(colors::kPanel));
}

// ---- Panels -------------------------------------------------------------------------------

detail::BluePrintsDebugPanel::BluePrintsDebugPanel(BluePrintsDebugController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {}

void detail::BluePrintsDebugPanel::rebuild() {
  if (controller_.isClosed()) return;
  try {
    build();
  } catch (...) {
    // A frame value of an unexpected kind must not end the program from a
    // listener; the panel keeps what it showed.
    debugPrint(QStringLiteral("[BluePrintsDebug][panel] build failed: ") +
               describeException(std::current_exception()));
  }
}

void detail::BluePrintsDebugPanel::rebuildOnFrameChanges() {
  // The controller bumps it after every frame sync and cursor move.
  rebuildOn(controller_.debugUiSignal());
}

void detail::BluePrintsDebugPanel::kitChanged(KitChange change) {
  // Texts filled from translations (counts, hints) follow the language.
  if (change == KitChange::locale) rebuild();
}

void detail::BluePrintsDebugPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), rgb(colors::kPanel));
}

}  // namespace kw
