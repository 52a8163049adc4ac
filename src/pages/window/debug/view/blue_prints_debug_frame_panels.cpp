/*
 * Fills the debug window's condition, order, variable, log and UI panels from the frame the
 * controller is currently playing. Each constructor creates its widgets once, registers what
 * should trigger a rebuild and then asks for the first one. After that, build() reads the
 * controller again and pushes new rows or text into the existing widgets. The condition and UI
 * panels show the controller's filtered trace list, so they also follow the node keyword, while
 * the log panel adds the editor's run log.
 */
#include "pages/window/debug/view/blue_prints_debug_frame_panels.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "foundation/diagnostics.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/tables/app_table.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/view/back_test_cards.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kw {

namespace {

namespace colors = debug_panel_colors;
using Trace = BluePrintsDebugController::Trace;

// fromRgba keeps the alpha byte of the colour constant, which the plain QColor(QRgb) constructor
// would ignore.
QColor rgb(QRgb value) { return QColor::fromRgba(value); }

// A scrolling column for the snapshot panels.
QScrollArea* newColumn(QVBoxLayout*& layout) {
  // Created without a parent, so the caller has to add the returned area to a layout. The column
  // layout comes back through the reference parameter for the caller to fill.
  QScrollArea* area = newKitVerticalScrollArea(nullptr);
  auto* content = new QWidget();
  layout = new QVBoxLayout(content);
  layout->setContentsMargins(12, 10, 12, 12);
  layout->setSpacing(8);
  area->setWidget(content);
  return area;
}

AppTableOptions tableOptions(std::vector<AppTableColumn> columns) {
  return {.columns = std::move(columns), .headerHeight = 28, .rowHeight = 34};
}

// A framed line of plain text: one chart node of the UI panel.
class NodeBox : public QWidget {
 public:
  // The text is marked literal because it is a node's name and id rather than a translation key,
  // and it is cut with an ellipsis instead of wrapping.
  explicit NodeBox(const QString& text) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(new TextWidget({.text = text,
                                      .literal = true,
                                      .color = KitColor::fixed(rgb(colors::kWhite)),
                                      .size = 11,
                                      .maxLines = 1,
                                      .softWrap = false,
                                      .overflow = TextOverflow::ellipsis}));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgb(colors::kLine), 1));
    p.setBrush(rgb(colors::kBox));
    // The half-pixel inset centres the 1-pixel pen inside the widget: for a width of 100 the
    // outline runs from 0.5 to 99.5, so no edge is clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
};

}  // namespace

namespace detail {

// ---- Condition ----------------------------------------------------------------------------

ConditionPanel::ConditionPanel(BluePrintsDebugController& controller, QWidget* parent)
    : BluePrintsDebugPanel(controller, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The empty text and the table share the layout with equal stretch; build() shows exactly one of
  // them, so whichever is visible gets the whole panel.
  empty_ = emptyPanelBody(QStringLiteral("current_frame_no_condition_node_data"));
  table_ = new AppTable(tableOptions(columns()));
  layout->addWidget(empty_, 1);
  layout->addWidget(table_, 1);
  rebuildOnFrameChanges();
  // The rows come from the keyword-filtered trace list, so typing a keyword has to refresh this
  // panel even though the frame stays the same.
  rebuildOn(controller_.nodeKeyword());
  rebuild();
}

// Each key here must match a field name written by rows(); the title is separate and may differ,
// as with "stage" over the "phase" field.
std::vector<AppTableColumn> ConditionPanel::columns() {
  return {
      {.title = QStringLiteral("node"), .key = QStringLiteral("node"), .width = 220},
      {.title = QStringLiteral("stage"), .key = QStringLiteral("phase"), .width = 120},
      {.title = QStringLiteral("condition_result"), .key = QStringLiteral("result"), .width = 120},
      {.title = QStringLiteral("event_triggered"), .key = QStringLiteral("event"), .width = 120},
      {.title = QStringLiteral("elapsed_us"), .key = QStringLiteral("elapsed"), .width = 120},
  };
}

ValueList ConditionPanel::rows(const std::vector<Trace>& traces) {
  ValueList out;
  out.reserve(traces.size());
  for (const Trace& trace : traces) {
    out.push_back(Value::object({{QStringLiteral("node"), debugNameWithId(trace)},
                                 {QStringLiteral("phase"), trace.phase},
                                 {QStringLiteral("result"), debugTruthText(trace.conditionMatched.value_or(false))},
                                 {QStringLiteral("event"), debugTruthText(trace.eventActive)},
                                 {QStringLiteral("elapsed"), QString::number(trace.elapsedUs)}}));
  }
  return out;
}

void ConditionPanel::build() {
  const std::vector<Trace>& traces = controller_.filteredNodeTraces();
  empty_->setVisible(traces.empty());
  table_->setVisible(!traces.empty());
  // Starting from the table's current options keeps its columns and heights, so only the rows are
  // replaced.
  AppTableOptions options = table_->options();
  options.rows = rows(traces);
  table_->setOptions(std::move(options));
}

// ---- Order ----------------------------------------------------------------------------------

OrderPanel::OrderPanel(BluePrintsDebugController& controller, QWidget* parent)
    : BluePrintsDebugPanel(controller, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(6);
  // Starts without text; build() sets the hint for the current frame.
  hint_ = newDebugText({}, colors::kGrey, 11, 400);
  auto* hintRow = new QHBoxLayout();
  hintRow->setContentsMargins(12, 0, 12, 0);
  hintRow->addWidget(hint_);
  layout->addLayout(hintRow);
  table_ = new AppTable(tableOptions(columns()));
  layout->addWidget(table_, 1);
  // The node keyword is not watched here, because the rows come from the frame's order intents and
  // not from the filtered traces.
  rebuildOnFrameChanges();
  rebuild();
}

// The keys must match the fields that rows() writes for each order intent.
std::vector<AppTableColumn> OrderPanel::columns() {
  return {
      {.title = QStringLiteral("node"), .key = QStringLiteral("node"), .width = 160},
      {.title = QStringLiteral("trading_pair"), .key = QStringLiteral("symbol"), .width = 120},
      {.title = QStringLiteral("direction"), .key = QStringLiteral("side"), .width = 90},
      {.title = QStringLiteral("quantity"), .key = QStringLiteral("qty"), .width = 120},
      {.title = QStringLiteral("order_type"), .key = QStringLiteral("orderType"), .width = 110},
      {.title = QStringLiteral("status"), .key = QStringLiteral("status"), .width = 110},
      {.title = QStringLiteral("reason"), .key = QStringLiteral("reason"), .width = 520},
  };
}

// Makes one row per intent in the frame's order; an empty reason becomes "--" so that the cell is
// not blank.
ValueList OrderPanel::rows(const std::vector<runtime::BlueprintRuntimeOrderIntent>& intents) {
  ValueList out;
  out.reserve(intents.size());
  for (const runtime::BlueprintRuntimeOrderIntent& intent : intents) {
    out.push_back(
        Value::object({{QStringLiteral("node"), intent.sourceNodeId},
                       {QStringLiteral("symbol"), intent.symbol},
                       {QStringLiteral("side"), intent.side},
                       {QStringLiteral("qty"), NumberFormatUtils::formatThousands(intent.qty, 4)},
                       {QStringLiteral("orderType"), intent.orderType},
                       {QStringLiteral("status"), intent.status},
                       {QStringLiteral("reason"), intent.reason.isEmpty() ? QStringLiteral("--") : intent.reason}}));
  }
  return out;
}

void OrderPanel::build() {
  // The hint is refreshed on each build, with or without orders: it gives their number, or the
  // reason why there are none.
  hint_->setSourceText(controller_.orderDecisionHint());
  const auto& intents = controller_.frameOrders();
  // The empty body is created the first time a frame has no orders and then reused. The guarded
  // pointer turns null if that widget is destroyed, in which case a new one is made here.
  if (intents.empty() && empty_.isNull()) empty_ = emptyPanelBody(QStringLiteral("current_frame_no_order_intent"));
  AppTableOptions options = table_->options();
  options.rows = rows(intents);
  // A null child is passed while there are rows, so the empty body is attached only for a frame
  // without orders.
  options.emptyChild = intents.empty() ? empty_ : QPointer<QWidget>();
  table_->setOptions(std::move(options));
}

// ---- Variable ---------------------------------------------------------------------------------

VariablePanel::VariablePanel(BluePrintsDebugController& controller, QWidget* parent)
    : BluePrintsDebugPanel(controller, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  empty_ = emptyPanelBody(QStringLiteral("no_variable_snapshot"));
  layout->addWidget(empty_, 1);
  // newColumn() sets this pointer, so it must run before the first column->addWidget() below.
  QVBoxLayout* column = nullptr;
  content_ = newColumn(column);
  snapshot_ = new JsonBlock();
  positions_ = new JsonBlock();
  variables_ = new JsonBlock();
  column->addWidget(newDebugText(QStringLiteral("runtime_snapshot"), colors::kWhite, 13, 700, false));
  column->addWidget(snapshot_);
  column->addWidget(newDebugText(QStringLiteral("position_state"), colors::kGrey, 12, 600, false));
  column->addWidget(positions_);
  column->addWidget(newDebugText(QStringLiteral("intermediate_vars_state_machine"), colors::kGrey, 12, 600, false));
  column->addWidget(variables_);
  column->addStretch(1);
  layout->addWidget(content_, 1);
  rebuildOnFrameChanges();
  rebuild();
}

// Copies only the keys in kSnapshotKeys, in that list's order of insertion, and gives each an
// entry whether or not the snapshot has it.
Value VariablePanel::summaryOf(const Value& snapshot) {
  Value summary = Value::map();
  for (const QString& key : kSnapshotKeys) summary.insert(key, snapshot.value(key));
  return summary;
}

void VariablePanel::build() {
  const Value snapshot = controller_.frameRuntimeSnapshot();
  // The controller returns an empty map when there is no frame or no usable snapshot, so those
  // cases end up here along with a snapshot that has no entries.
  const bool empty = !snapshot.isMap() || snapshot.size() == 0;
  empty_->setVisible(empty);
  content_->setVisible(!empty);
  // The blocks keep their previous text, which stays hidden with the content until a later frame
  // has a snapshot.
  if (empty) return;
  // Turns a missing section into {} instead of null; a value of another kind is passed on and
  // printed as it is.
  const auto orEmptyMap = [](const Value& value) { return value.isNull() ? Value::map() : value; };
  snapshot_->setText(prettyJson(summaryOf(snapshot)));
  positions_->setText(prettyJson(orEmptyMap(snapshot.value(QStringLiteral("positions")))));
  variables_->setText(prettyJson(orEmptyMap(snapshot.value(QStringLiteral("variables")))));
}

// ---- Log ------------------------------------------------------------------------------------------

LogPanel::LogPanel(BluePrintsDebugController& controller, QWidget* parent)
    : BluePrintsDebugPanel(controller, parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  diagnostics_ = new LogListPanel({.title = QStringLiteral("current_frame_diagnostics"),
                                   .emptyText = QStringLiteral("no_diagnostics_current_frame")});
  runLog_ = new LogListPanel({.title = QStringLiteral("global_run_logs_recent_120"), .emptyText = QStringLiteral("no_logs")});
  row->addWidget(diagnostics_, 1);
  row->addWidget(newDebugDivider(Qt::Vertical));
  row->addWidget(runLog_, 1);
  rebuildOnFrameChanges();
  // The run log belongs to the editor and not to a frame, so it needs its own trigger to refresh
  // the right-hand list.
  rebuildOn(controller_.root().runLogRecords());
  rebuild();
}

// Zero and negative times count as unset and give "--"; other values are milliseconds shown as a
// time of day without the date.
QString LogPanel::formatDateTime(qint64 ms) {
  if (ms <= 0) return QStringLiteral("--");
  return GeneralUtils::formatTimestamp(Value(static_cast<long long>(ms)), QStringLiteral("HH:mm:ss"));
}

void LogPanel::build() {
  std::vector<LogRowData> diagnostics;
  for (const runtime::BlueprintRuntimeDiagnostic& entry : controller_.frameDiagnostics()) {
    // Diagnostics are listed without a time, so the time column holds the same "--" that
    // formatDateTime() gives for an unset one.
    diagnostics.push_back({QStringLiteral("--"), entry.level, entry.message});
  }
  // The options are copied, given new rows and set back, which keeps the title and empty text from
  // the constructor.
  LogListPanel::Options left = diagnostics_->options();
  left.rows = std::move(diagnostics);
  diagnostics_->setOptions(std::move(left));

  // The editor keeps its run log newest first.
  const std::vector<BlueprintLogRecord>& records = controller_.root().runLogRecords().items();
  std::vector<LogRowData> newest;
  newest.reserve(std::min(records.size(), kRunLogRows));
  // Reads from the front, so when there are more than kRunLogRows records it is the oldest that
  // are left out.
  for (size_t i = 0; i < records.size() && i < kRunLogRows; ++i) {
    newest.push_back({formatDateTime(records[i].timeMs), records[i].level, records[i].message});
  }
  LogListPanel::Options right = runLog_->options();
  right.rows = std::move(newest);
  runLog_->setOptions(std::move(right));
}

// ---- UI ---------------------------------------------------------------------------------------------

UiPanel::UiPanel(BluePrintsDebugController& controller, QWidget* parent) : BluePrintsDebugPanel(controller, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  QScrollArea* area = newColumn(column);
  chart_ = new JsonBlock();
  count_ = newDebugText({}, colors::kGrey, 12, 400);
  noNodes_ = newDebugText(QStringLiteral("current_frame_no_ui_node_output"), colors::kGrey, 12, 400, false);
  boxes_ = new QWidget();
  boxesLayout_ = new QVBoxLayout(boxes_);
  boxesLayout_->setContentsMargins(0, 0, 0, 0);
  boxesLayout_->setSpacing(6);
  column->addWidget(newDebugText(QStringLiteral("ui_validation_label"), colors::kWhite, 13, 700, false));
  column->addWidget(chart_);
  column->addWidget(count_);
  column->addWidget(noNodes_);
  column->addWidget(boxes_);
  column->addStretch(1);
  layout->addWidget(area, 1);
  rebuildOnFrameChanges();
  // The node boxes and their count follow the filtered traces, so a keyword change must rebuild
  // them as well.
  rebuildOn(controller_.nodeKeyword());
  rebuild();
}

// A missing chart gives an empty map silently, while a chart of another kind is also logged, so
// bad data can be told apart from no data.
Value UiPanel::chartOf(const Value& snapshot) {
  const Value chart = snapshot.value(QStringLiteral("chart"));
  if (chart.isMap()) return chart;
  if (!chart.isNull()) {
    debugPrint(QStringLiteral("[BluePrintsDebug][ui] the snapshot's chart is not a map; shown as {}"));
  }
  return Value::map();
}

// Reads the boxes back from the layout, in trace order. The pointers hold only until the next
// build(), which deletes every box.
std::vector<QWidget*> UiPanel::nodeBoxes() const {
  std::vector<QWidget*> out;
  for (int i = 0; i < boxesLayout_->count(); ++i) {
    if (QWidget* box = boxesLayout_->itemAt(i)->widget()) out.push_back(box);
  }
  return out;
}

void UiPanel::build() {
  chart_->setText(prettyJson(chartOf(controller_.frameRuntimeSnapshot())));
  const std::vector<Trace>& traces = controller_.filteredNodeTraces();
  // The kw:: qualifier is needed because inside a QObject member a plain tr would find QObject::tr
  // first. The number is that of the filtered traces, so it equals the boxes shown below.
  count_->setSourceText(
      kw::tr(QStringLiteral("current_frame_ui_chart_nodes"), {{QStringLiteral("count"), QString::number(traces.size())}}));
  noNodes_->setVisible(traces.empty());
  boxes_->setVisible(!traces.empty());
  // takeAt() only detaches the layout item and leaves its widget a child of boxes_, so both are
  // deleted. The widget goes first because it is reached through the item. Without this loop the
  // boxes of earlier frames would pile up.
  while (QLayoutItem* item = boxesLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const Trace& trace : traces) boxesLayout_->addWidget(new NodeBox(debugNameWithId(trace)));
}

}  // namespace detail

}  // namespace kw
