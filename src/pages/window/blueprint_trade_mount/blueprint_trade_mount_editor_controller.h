#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_core/models/blueprint_document.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "pages/blueprint/index/project/blueprint_project_parameter_option.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BlueprintController;

// What the trade-mount window's editor is opened with.
struct BlueprintTradeMountEditorInputs {
  BlueprintController* controller = nullptr;
  std::optional<BlueprintTradeMount> initialMount{};  // none for a new mount
  std::function<void()> onClose{};                    // closes the window
  QString blueprintId{};                              // asked for by the opener
  QString symbol{};                                   // given: the symbol cannot change
  QString marketType{};
  QString sourceChartWindowKey{};  // the chart the request came from
  QString sourceChartInterval{};
  QString sourceWindowId{};
  QString preconfirmedReplaceMountId{};  // already agreed to be replaced
  int initialTabIndex = 0;
};

// The state and logic of the trade-mount window's editor: what the mount is
// made of while the user edits it, the row handlers, the reload of an
// existing mount and the save behind "confirm". The view reads the getters,
// drives the handlers and rebuilds on changed(). Alerts show in the window
// context the view sets. Everything runs on the UI event loop; a wait that
// outlives the controller (or close()) ends without touching it.
//
// Its members are spread over files by theme: blueprint_trade_mount_editor_
// controller.cpp (start, choices, handlers, reload) and _save.cpp (the save).
class BlueprintTradeMountEditorController {
 public:
  explicit BlueprintTradeMountEditorController(BlueprintTradeMountEditorInputs inputs);
  ~BlueprintTradeMountEditorController();
  BlueprintTradeMountEditorController(const BlueprintTradeMountEditorController&) = delete;
  BlueprintTradeMountEditorController& operator=(const BlueprintTradeMountEditorController&) = delete;

  const BlueprintTradeMountEditorInputs& inputs() const { return inputs_; }
  const BlueprintTradeMountEditorState& state() const { return state_; }
  // Emitted after every state change; the view rebuilds.
  Signal<>& changed() { return changed_; }

  // The view's window, for alerts.
  void setWindowContext(QWidget* context) { windowContext_ = context; }
  QWidget* windowContext() const { return windowContext_.data(); }
  // The view went away: every wait still running ends silently.
  void close();
  bool isClosed() const { return closed_; }

  // --- Text fields, read when saving.
  InputTextController& maxOrderValueInput() { return *maxOrderValueInput_; }
  InputTextController& maxDailyOrdersInput() { return *maxDailyOrdersInput_; }
  InputTextController& leverageInput() { return *leverageInput_; }

  // --- Choices, computed anew at each call.
  std::vector<MountSymbolOption> availableSymbolOptions() const;
  // The option of the current symbol and market, or none.
  std::optional<MountSymbolOption> symbolOptionForCurrent(const std::vector<MountSymbolOption>& options) const;
  // Workspace blueprints whose market scope allows the current market.
  std::vector<BlueprintDocumentPtr> availableBlueprints() const;
  BlueprintDocumentPtr selectedBlueprint() const;
  // The exposed parameters of the selected blueprint.
  std::vector<BlueprintProjectParameterOption> parameters() const;
  // The value shown for an option: the typed one, else the option's own.
  Value parameterValueFor(const BlueprintProjectParameterOption& option) const;
  int maxLeverageForCurrentSymbol() const;
  // The editing mount as stored now, else the one the window opened with;
  // none for a new mount.
  std::optional<BlueprintTradeMount> currentEditingMount() const;
  bool canReload() const;

  // Trimmed, "-" when empty.
  static QString readonlyText(const QString& text);
  // The metadata entry as trimmed text; "" without a document or entry.
  static QString blueprintMetadataText(const BlueprintDocument* document, const QString& key);

  // --- Handlers of the rows and the footer.
  void setActiveTab(int index);
  void handleSymbolChanged(const QString& key);
  void handleBlueprintChanged(const QString& id);
  void handleLeverageChanged(const QString& text);
  void setLeverageValue(int value);
  void setRuntimeMode(const QString& mode);
  void setAutoTradingEnabled(bool enabled);
  // Stores the parameter's typed text converted by its type.
  void setParameterText(const BlueprintProjectParameterOption& option, const QString& text);

  // --- Reload and save. Both are no-ops while either runs.
  QCoro::Task<void> reloadMount();
  // "confirm": on success the window closes; on a failure it stays with the
  // user's input and an alert says why.
  QCoro::Task<void> save();

  // Helpers of the save.
  // Integer text; 0 when it does not parse ("12.5" gives 0).
  static qint64 parseMountInt(const QString& text);
  // Real text; 0 when it does not parse.
  static double parseMountDouble(const QString& text);

 private:
  void initState();
  void notify();
  void syncLeverageControllerText(int value);
  void clampLeverageControllerToCurrentMax();
  void syncParameterDefaults(bool clear);
  void applyMountSnapshotToEditor(const BlueprintTradeMount& mount);
  std::optional<BlueprintTradeMount> mountById(const QString& id) const;

  QCoro::Task<void> saveInternal();
  int resolveLeverageForSave();
  BlueprintTradeMount buildMount(const Value& account, const BlueprintDocument& blueprint, int leverage,
                                 bool liveConfirmed, qint64 nowMs) const;
  std::optional<BlueprintTradeMount> findExistingMountForSymbol(const BlueprintTradeMount& mount) const;
  QCoro::Task<bool> confirmReplaceExistingMount(BlueprintTradeMount existing);
  QCoro::Task<bool> prepareExchangeLeverageForMount(Value account, int leverage, BlueprintTradeMount mount);
  QCoro::Task<void> syncSourceChartIntervalForBlueprint(BlueprintDocumentPtr document);

  BlueprintTradeMountEditorInputs inputs_;
  BlueprintTradeMountEditorState state_;
  std::unique_ptr<InputTextController> maxOrderValueInput_;
  std::unique_ptr<InputTextController> maxDailyOrdersInput_;
  std::unique_ptr<InputTextController> leverageInput_;
  QPointer<QWidget> windowContext_;
  Signal<> changed_;
  bool closed_ = false;
  // Coroutines check its guard after every wait.
  Lifetime lifetime_;
};

}  // namespace kw
