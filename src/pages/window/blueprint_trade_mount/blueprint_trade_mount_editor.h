#pragma once

#include "kit/widgets/kit_widget.h"

#include <QPointer>
#include <QString>

#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kw {

class AppCheckbox;
class BlueprintTradeMountEditorController;
class ButtonWidget;

namespace detail {

class MountDropdownRow;
class MountHint;
class MountLeverageRow;
class MountParamEditorTile;
class MountPlainTextRow;
class MountReadOnlyRow;
class MountTabBar;
class MountTextRow;

// The trade-mount window's body: the four tabs (info, parameters, risk,
// author) over a scrolling list of the shown tab's rows, and the footer
// with the auto-trading check box, "reload", "cancel" and "confirm". It
// keeps nothing of the mount: it reads its controller and rebuilds on each
// change, keeping the rows (and what is typed in them) where the shape of
// the tab stays.
class BlueprintTradeMountEditor : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPaddingX = 14;
  static constexpr int kPaddingY = 8;
  static constexpr int kRowGap = 8;
  static constexpr int kVersionGap = 12;
  static constexpr int kFooterHeight = 52;
  static constexpr int kButtonHeight = 32;

  explicit BlueprintTradeMountEditor(BlueprintTradeMountEditorController& controller, QWidget* parent = nullptr);
  ~BlueprintTradeMountEditor() override;

  BlueprintTradeMountEditorController& controller() const { return controller_; }
  MountTabBar* tabBar() const { return tabBar_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The shown tab's rows, top to bottom.
  std::vector<QWidget*> rows() const;

  // The rows of the info tab (null when not shown).
  MountReadOnlyRow* symbolReadOnlyRow() const { return symbolReadOnly_; }
  MountDropdownRow* symbolRow() const { return symbolSelect_; }
  MountHint* symbolHint() const { return symbolHint_; }
  MountLeverageRow* leverageRow() const { return leverage_; }
  MountDropdownRow* blueprintRow() const { return blueprint_; }
  MountDropdownRow* runtimeModeRow() const { return runtimeMode_; }
  MountReadOnlyRow* versionRow() const { return version_; }
  MountReadOnlyRow* descriptionRow() const { return description_; }
  // The parameters tab: a hint, or one tile per exposed parameter.
  MountHint* parametersHint() const { return parametersHint_; }
  const std::vector<MountParamEditorTile*>& parameterTiles() const { return tiles_; }
  // The risk and author tabs.
  MountTextRow* maxOrderValueRow() const { return maxOrderValue_; }
  MountTextRow* maxDailyOrdersRow() const { return maxDailyOrders_; }
  MountPlainTextRow* authorRow() const { return author_; }

  AppCheckbox* autoTradingCheckbox() const { return autoTrading_; }
  ButtonWidget* reloadButton() const { return reload_; }
  ButtonWidget* cancelButton() const { return cancel_; }
  ButtonWidget* confirmButton() const { return confirm_; }

 private:
  enum class SymbolForm { readOnly, select, hint };

  void rebuild();
  void refreshFooter();
  void startTab(int index);
  void clearRows();
  void addRow(QWidget* row, int gapBefore);
  void refreshInfoTab();
  void refreshParametersTab();
  void refreshAuthorTab();
  void buildRiskTab();

  BlueprintTradeMountEditorController& controller_;
  MountTabBar* tabBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPointer<QWidget> content_;
  QVBoxLayout* column_ = nullptr;
  int shownTab_ = -1;
  // The shape the info and parameters tabs were built for.
  SymbolForm symbolForm_ = SymbolForm::hint;
  bool leverageShown_ = false;
  bool parametersHintShown_ = false;
  QString parametersHintKey_;
  std::vector<QString> tileIds_;

  MountReadOnlyRow* symbolReadOnly_ = nullptr;
  MountDropdownRow* symbolSelect_ = nullptr;
  MountHint* symbolHint_ = nullptr;
  MountLeverageRow* leverage_ = nullptr;
  MountDropdownRow* blueprint_ = nullptr;
  MountDropdownRow* runtimeMode_ = nullptr;
  MountReadOnlyRow* version_ = nullptr;
  MountReadOnlyRow* description_ = nullptr;
  MountHint* parametersHint_ = nullptr;
  std::vector<MountParamEditorTile*> tiles_;
  MountTextRow* maxOrderValue_ = nullptr;
  MountTextRow* maxDailyOrders_ = nullptr;
  MountPlainTextRow* author_ = nullptr;

  AppCheckbox* autoTrading_ = nullptr;
  ButtonWidget* reload_ = nullptr;
  ButtonWidget* cancel_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
};

}  // namespace detail
}  // namespace kw
