#pragma once

#include "pages/window/debug/view/blue_prints_debug_panel_parts.h"
#include "pages/window/debug/view/blue_prints_debug_panels.h"

#include <QPointer>

#include <vector>

class QScrollArea;
class QVBoxLayout;

// The condition, order, variable, log and UI panels of the debug window.
namespace kw {

class AppTable;
struct AppTableColumn;
class TextWidget;

namespace detail {

// The shown frame's condition traces as a table.
class ConditionPanel : public BluePrintsDebugPanel {
  Q_OBJECT
 public:
  explicit ConditionPanel(BluePrintsDebugController& controller, QWidget* parent = nullptr);

  AppTable* table() const { return table_; }
  QWidget* emptyView() const { return empty_; }
  static std::vector<AppTableColumn> columns();
  static ValueList rows(const std::vector<BluePrintsDebugController::Trace>& traces);

 protected:
  void build() override;

 private:
  AppTable* table_ = nullptr;
  QWidget* empty_ = nullptr;
};

// Why the shown bar did or did not order, over its order intents.
class OrderPanel : public BluePrintsDebugPanel {
  Q_OBJECT
 public:
  explicit OrderPanel(BluePrintsDebugController& controller, QWidget* parent = nullptr);

  TextWidget* hint() const { return hint_; }
  AppTable* table() const { return table_; }
  static std::vector<AppTableColumn> columns();
  static ValueList rows(const std::vector<runtime::BlueprintRuntimeOrderIntent>& intents);

 protected:
  void build() override;

 private:
  TextWidget* hint_ = nullptr;
  AppTable* table_ = nullptr;
  QPointer<QWidget> empty_;
};

// The shown frame's runtime snapshot, positions and variables.
class VariablePanel : public BluePrintsDebugPanel {
  Q_OBJECT
 public:
  static inline const QStringList kSnapshotKeys{QStringLiteral("barIndex"),      QStringLiteral("timeMs"),
                                                QStringLiteral("primarySymbol"), QStringLiteral("currentPrice"),
                                                QStringLiteral("stats"),         QStringLiteral("chart")};

  explicit VariablePanel(BluePrintsDebugController& controller, QWidget* parent = nullptr);

  QWidget* emptyView() const { return empty_; }
  QScrollArea* contentView() const { return content_; }
  JsonBlock* snapshotBlock() const { return snapshot_; }
  JsonBlock* positionsBlock() const { return positions_; }
  JsonBlock* variablesBlock() const { return variables_; }
  // The six keys in order, each the snapshot's value or null.
  static Value summaryOf(const Value& snapshot);

 protected:
  void build() override;

 private:
  QWidget* empty_ = nullptr;
  QScrollArea* content_ = nullptr;
  JsonBlock* snapshot_ = nullptr;
  JsonBlock* positions_ = nullptr;
  JsonBlock* variables_ = nullptr;
};

// The frame's diagnostics beside the editor's newest run log lines.
class LogPanel : public BluePrintsDebugPanel {
  Q_OBJECT
 public:
  static constexpr size_t kRunLogRows = 120;

  explicit LogPanel(BluePrintsDebugController& controller, QWidget* parent = nullptr);

  LogListPanel* diagnosticsList() const { return diagnostics_; }
  LogListPanel* runLogList() const { return runLog_; }
  // "HH:mm:ss" in the user's time zone for ms > 0, else "--".
  static QString formatDateTime(qint64 ms);

 protected:
  void build() override;

 private:
  LogListPanel* diagnostics_ = nullptr;
  LogListPanel* runLog_ = nullptr;
};

// The snapshot's chart map and the chart nodes of the shown frame.
class UiPanel : public BluePrintsDebugPanel {
  Q_OBJECT
 public:
  explicit UiPanel(BluePrintsDebugController& controller, QWidget* parent = nullptr);

  JsonBlock* chartBlock() const { return chart_; }
  TextWidget* countLabel() const { return count_; }
  QWidget* noNodesView() const { return noNodes_; }
  // The framed boxes of the listed traces, in order.
  std::vector<QWidget*> nodeBoxes() const;
  // The snapshot's "chart" when it is a map, else an empty map (a value of
  // another kind is reported in one line).
  static Value chartOf(const Value& snapshot);

 protected:
  void build() override;

 private:
  JsonBlock* chart_ = nullptr;
  TextWidget* count_ = nullptr;
  QWidget* noNodes_ = nullptr;
  QWidget* boxes_ = nullptr;
  QVBoxLayout* boxesLayout_ = nullptr;
};

}  // namespace detail

}  // namespace kw
