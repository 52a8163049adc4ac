/*
 * Lays out and fills a panel with a filterable list of trace cards on the left and the details of
 * one chosen trace on the right. The panel keeps no traces of its own: filling, painting and
 * tapping each ask the controller for the filtered list, so a row number means an index into that
 * list. Typing writes the keyword and a tap writes the selected id to the controller, and changes
 * to either value lead back to build(). The widgets are made once in the constructor; build() only
 * changes their text, visibility and row count.
 */
#include "pages/window/debug/view/blue_prints_debug_node_flow_panel.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/view/back_test_cards.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kw {

namespace {

namespace colors = debug_panel_colors;
using Trace = BluePrintsDebugController::Trace;

QColor rgb(QRgb value) { return QColor::fromRgba(value); }

QString elapsedText(const Trace& trace) { return QString::number(trace.elapsedUs) + QStringLiteral("us"); }

QFont cardNameFont() { return kitFont(12, 600); }
QFont cardLineFont() { return kitFont(11, 400); }

}  // namespace

namespace detail {

// Each line tests for an empty optional first, because reading its value would be undefined. A
// trace without a condition gets grey, so it does not look like one whose condition failed.
Badge::Options debugConditionBadge(const std::optional<bool>& conditionMatched) {
  const QString status = !conditionMatched ? QStringLiteral("--") : debugTruthText(*conditionMatched);
  const QRgb color = !conditionMatched ? colors::kGrey : (*conditionMatched ? colors::kGreen : colors::kRed);
  return {kw::tr(QStringLiteral("condition_status_label"), {{QStringLiteral("status"), status}}), color};
}

// The order is left to right on the card; paintCard() walks it backwards from the right edge.
std::vector<Badge::Options> NodeFlowPanel::cardBadges(const Trace& trace) {
  return {{trace.phase, colors::kAccent}, debugConditionBadge(trace.conditionMatched)};
}

// A false event or intent is only grey here, while a false condition is red.
std::vector<Badge::Options> NodeFlowPanel::detailBadges(const Trace& trace) {
  return {
      {kw::tr(QStringLiteral("event_triggered")) + u' ' + debugTruthText(trace.eventActive),
       trace.eventActive ? colors::kGreen : colors::kGrey},
      debugConditionBadge(trace.conditionMatched),
      {QStringLiteral("intent ") + debugTruthText(trace.emittedIntent), trace.emittedIntent ? colors::kGreen : colors::kGrey},
  };
}

NodeFlowPanel::NodeFlowPanel(BluePrintsDebugController& controller, QWidget* parent)
    : BluePrintsDebugPanel(controller, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(10);
  column->addWidget(buildHeader());

  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  auto* listColumn = new QWidget();
  listColumn->setFixedWidth(kListWidth);
  auto* listLayout = new QVBoxLayout(listColumn);
  listLayout->setContentsMargins(0, 0, 0, 0);
  // A row is 54 + 6 = 60 pixels high, and paintCard() leaves the last 6 unpainted as the gap
  // between cards. uniformHeight is valid only because the height ignores both row and width; a
  // height that depends on either must drop the flag.
  list_ = new LazyRowList({.height = [](int, int) { return kCardHeight + kCardGap; },
                           .paint = [this](QPainter& p, const QRect& box, int row) { paintCard(p, box, row); },
                           .uniformHeight = true});
  list_->setOnRowTapped([this](int row) { tapCard(row); });
  list_->setCursor(Qt::PointingHandCursor);
  listEmpty_ = emptyPanelBody(QStringLiteral("current_frame_no_node_trace_data"));
  // The list and the empty body share one slot with equal stretch, and build() shows exactly one
  // of them. The two widgets of the details column work the same way.
  listLayout->addWidget(list_, 1);
  listLayout->addWidget(listEmpty_, 1);
  body->addWidget(listColumn);

  body->addWidget(newDebugDivider(Qt::Vertical));

  auto* detailsColumn = new QWidget();
  auto* detailsLayout = new QVBoxLayout(detailsColumn);
  detailsLayout->setContentsMargins(0, 0, 0, 0);
  detailsEmpty_ = emptyPanelBody(QStringLiteral("select_node_to_view_io"));
  detailsLayout->addWidget(detailsEmpty_, 1);
  detailsLayout->addWidget(buildDetails(), 1);
  body->addWidget(detailsColumn, 1);
  column->addLayout(body, 1);

  // From here on a change of frame, keyword or selection refills the panel.
  rebuildOnFrameChanges();
  rebuildOn(controller_.nodeKeyword());
  rebuildOn(controller_.selectedNodeId());
  // The first fill comes last because build() uses the header, list and details widgets without
  // null checks.
  rebuild();
}

NodeFlowPanel::~NodeFlowPanel() = default;

QWidget* NodeFlowPanel::buildHeader() {
  auto* header = new QWidget();
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // The field starts from the keyword the controller keeps, so a panel
  // built again after a tab switch shows what still narrows the lists.
  keyword_ = new InputTextController(controller_.nodeKeyword().current(), this);
  InputWidgetSearchOptions named;
  named.controller = keyword_;
  // The callback holds the controller rather than the panel, and does nothing once the controller
  // is closed.
  BluePrintsDebugController* c = &controller_;
  named.onChanged = [c](const QString& text) {
    if (!c->isClosed()) c->setNodeKeyword(text);
  };
  search_ = new InputWidget(InputWidget::search(KitColorRole::raised, QMarginsF(5, 4, 5, 4), KitColorRole::inputFill,
                                                QStringLiteral("search_node_name_id_schema"), 4, 24, named));
  search_->setFixedHeight(kSearchHeight);
  row->addWidget(search_, 1);
  count_ = newDebugText({}, colors::kGrey, 12, 400);
  row->addWidget(count_, 0, Qt::AlignVCenter);
  return header;
}

QWidget* NodeFlowPanel::buildDetails() {
  details_ = newKitVerticalScrollArea(nullptr);
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 0, 8, 8);
  column->setSpacing(8);
  title_ = newDebugText({}, colors::kWhite, 13, 700);
  meta_ = newDebugText({}, colors::kGrey, 11, 400);
  badges_ = new BadgeWrap();
  inputs_ = new JsonBlock();
  outputs_ = new JsonBlock();
  column->addWidget(title_);
  column->addWidget(meta_);
  column->addWidget(badges_);
  column->addSpacing(4);
  column->addWidget(newDebugText(QStringLiteral("input_parameters"), colors::kGrey, 12, 600, false));
  column->addWidget(inputs_);
  column->addWidget(newDebugText(QStringLiteral("output_result"), colors::kGrey, 12, 600, false));
  column->addWidget(outputs_);
  column->addStretch(1);
  // The content gets its layout before it is handed over, as QScrollArea expects, and the scroll
  // area owns it from then on.
  details_->setWidget(content);
  return details_;
}

void NodeFlowPanel::build() {
  const std::vector<Trace>& traces = controller_.filteredNodeTraces();
  // This counts the traces left after the keyword filter, not all traces of the frame.
  count_->setSourceText(
      kw::tr(QStringLiteral("node_count_label"), {{QStringLiteral("count"), QString::number(traces.size())}}));
  list_->setVisible(!traces.empty());
  listEmpty_->setVisible(traces.empty());
  // When the count is unchanged the list only repaints, and paintCard() then reads the new traces,
  // so changed content with the same number of rows still shows.
  list_->setRowCount(static_cast<int>(traces.size()));

  const Trace* selected = controller_.selectedNodeTrace();
  details_->setVisible(selected != nullptr);
  detailsEmpty_->setVisible(selected == nullptr);
  // The details keep their old texts while hidden; they are all set again before a selected trace
  // is seen.
  if (selected == nullptr) return;
  title_->setSourceText(debugNameWithId(*selected));
  meta_->setSourceText(kw::tr(QStringLiteral("trace_meta_description"), {{QStringLiteral("schema"), selected->schemaId},
                                                                         {QStringLiteral("category"), selected->category},
                                                                         {QStringLiteral("phase"), selected->phase}}));
  badges_->setBadges(detailBadges(*selected));
  inputs_->setText(prettyJson(selected->inputs));
  outputs_->setText(prettyJson(selected->outputs));
}

// Turns a row into a node id and selects it. The selection itself is not drawn here: the change of
// selectedNodeId() triggers the rebuild that does it.
void NodeFlowPanel::tapCard(int row) {
  if (controller_.isClosed()) return;
  const std::vector<Trace>& traces = controller_.filteredNodeTraces();
  if (row < 0 || row >= static_cast<int>(traces.size())) return;
  // The id is copied so that the argument does not refer into the controller's trace list while
  // the selection changes.
  const QString nodeId = traces[size_t(row)].nodeId;
  controller_.selectNode(nodeId);
}

// Draws one card straight from the controller's data. The painter's font, pen and brush are left
// changed, which is fine because the list's delegate saves and restores the painter around the
// call.
void NodeFlowPanel::paintCard(QPainter& p, const QRect& box, int row) const {
  const std::vector<Trace>& traces = controller_.filteredNodeTraces();
  // The row count dates from the last build() while the traces are read live, so a row can lie
  // past the end of a list that has since shrunk.
  if (row < 0 || row >= static_cast<int>(traces.size())) return;
  const Trace& trace = traces[size_t(row)];
  const std::optional<QString>& selectedId = controller_.selectedNodeId().current();
  // The match is by node id, so if several traces carry the same id, all their cards are
  // highlighted.
  const bool selected = selectedId && *selectedId == trace.nodeId;

  // The half pixels put the one-pixel outline on whole pixels. A 440 by 60 box gives a card from
  // 0.5 to 431.5 across and 0.5 to 53.5 down.
  const QRectF card = QRectF(box).adjusted(0.5, 0.5, -kListRightGap - 0.5, -kCardGap - 0.5);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = rgb(colors::kAccent);
  fill.setAlphaF(0.14f);
  p.setBrush(selected ? fill : rgb(colors::kBox));
  p.setPen(QPen(rgb(selected ? colors::kAccent : colors::kLine), 1));
  p.drawRoundedRect(card, 6, 6);

  // Right to left: the elapsed time, the condition badge, the phase badge.
  const QRectF inner = card.adjusted(kCardPadding, 0, -kCardPadding, 0);
  // This is the left edge of what has been placed so far, and it moves left with each item. With
  // the inner area from 10.5 to 421.5, a time 40 wide leaves 381.5, a condition badge 60 wide
  // leaves 317.5 and a phase badge 50 wide leaves 263.5.
  double right = inner.right();
  p.setFont(cardLineFont());
  const QString elapsed = elapsedText(trace);
  const double elapsedWidth = QFontMetricsF(cardLineFont()).horizontalAdvance(elapsed);
  p.setPen(rgb(colors::kGrey));
  p.drawText(QRectF(right - elapsedWidth, inner.top(), elapsedWidth + 1, inner.height()),
             Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, elapsed);
  right -= elapsedWidth;
  std::vector<Badge::Options> badges = cardBadges(trace);
  for (auto it = badges.rbegin(); it != badges.rend(); ++it) {
    const QSizeF size = Badge::measure(it->label);
    right -= 4 + size.width();
    Badge::paint(p, QRectF(QPointF(right, inner.center().y() - size.height() / 2), size), it->label, it->color);
  }

  // The names get what is left after a gap of 10, in the example above 263.5 - 10 - 10.5 = 243.
  // The lower bound keeps wide badges from giving a negative width.
  const double textWidth = std::max(0.0, right - 10 - inner.left());
  const QFontMetricsF nameMetrics(cardNameFont());
  const QFontMetricsF lineMetrics(cardLineFont());
  // Centres the two text lines and the 4 pixels between them as one block.
  const double top = inner.center().y() - (nameMetrics.height() + 4 + lineMetrics.height()) / 2;
  p.setFont(cardNameFont());
  p.setPen(rgb(colors::kWhite));
  p.drawText(QRectF(inner.left(), top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::TextSingleLine,
             nameMetrics.elidedText(trace.nodeName, Qt::ElideRight, textWidth));
  p.setFont(cardLineFont());
  p.setPen(rgb(colors::kGrey));
  p.drawText(QRectF(inner.left(), top + nameMetrics.height() + 4, textWidth, lineMetrics.height()),
             Qt::AlignLeft | Qt::TextSingleLine,
             lineMetrics.elidedText(trace.nodeId + QStringLiteral(" · ") + trace.schemaId, Qt::ElideRight, textWidth));
}

}  // namespace detail

}  // namespace kw
