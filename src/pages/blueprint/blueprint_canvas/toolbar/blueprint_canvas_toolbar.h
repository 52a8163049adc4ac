#pragma once
// The 36-high strip over the canvas body: where the user is in the graph,
// new, open and save, the board-drawing mode, zoom, the wire display mode,
// and the quick backtest and debug launchers at the right end. Its widgets
// are made once and updated in place whenever a value they show changes.

#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/index/controller/blueprint_state.h"
#include "pages/window/shortcuts/shortcut_bridge.h"

#include <QString>

#include <array>

class QScrollArea;

namespace kw {

class BlueprintCanvasController;
class ButtonWidget;
class IconWidget;
class TextWidget;

class BlueprintCanvasToolbar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 36;

  // `actions` are the toolbar commands by command id (the page's shortcut
  // handlers): a button runs the same action as its shortcut.
  BlueprintCanvasToolbar(BlueprintCanvasController& canvas, ShortcutBridgeHandlers::Map actions,
                         QWidget* parent = nullptr);
  ~BlueprintCanvasToolbar() override;

  // The parts, for the page and its tests.
  ButtonWidget* scopeIcon() const { return scopeIcon_; }
  TextWidget* scopeLabel() const { return scopeLabel_; }
  // The button of a toolbar command ("blueprint.toolbar.save", …); null for
  // the scope exit, which is scopeIcon().
  ButtonWidget* commandButton(const QString& commandId) const;
  TextWidget* zoomText() const { return zoomText_; }
  TextWidget* boardLabel() const { return boardLabel_; }
  ButtonWidget* displayChoice(BlueprintConnectionDisplayMode mode) const;
  TextWidget* displayChoiceLabel(BlueprintConnectionDisplayMode mode) const;
  IconWidget* backtestIcon() const { return backtestIcon_; }
  TextWidget* backtestLabel() const { return backtestLabel_; }
  TextWidget* debugLabel() const { return debugLabel_; }
  // The part left of the run buttons; it scrolls when the toolbar is narrow,
  // and shows only the items wholly in view: no word is cut at its edge.
  QScrollArea* leftPart() const { return scroll_; }

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  QWidget* buildLeftPart();
  QWidget* buildRunPart();
  ButtonWidget* commandLabelButton(QWidget* parent, const QString& commandId, const QString& iconPath,
                                   const QString& labelKey, TextWidget** label);
  ButtonWidget* commandIconButton(QWidget* parent, const QString& commandId, const QString& iconPath);
  void run(const QString& commandId);
  // Hides the left part's items that stand only partly in view; each keeps its
  // place, so showing it again moves nothing.
  void showWholeItemsOnly();
  void subscribe();
  // Brings every part in line with the editor state.
  void sync();

  BlueprintCanvasController* canvas_;
  ShortcutBridgeHandlers::Map actions_;
  QScrollArea* scroll_ = nullptr;
  bool wholeItemsPending_ = false;
  ButtonWidget* scopeIcon_ = nullptr;
  IconWidget* scopeIconPicture_ = nullptr;
  TextWidget* scopeLabel_ = nullptr;
  QHash<QString, ButtonWidget*> commandButtons_;
  TextWidget* zoomText_ = nullptr;
  TextWidget* boardLabel_ = nullptr;
  std::array<ButtonWidget*, 4> choices_{};
  std::array<TextWidget*, 4> choiceLabels_{};
  ButtonWidget* backtest_ = nullptr;
  IconWidget* backtestIcon_ = nullptr;
  TextWidget* backtestLabel_ = nullptr;
  ButtonWidget* debug_ = nullptr;
  TextWidget* debugLabel_ = nullptr;
};

}  // namespace kw
