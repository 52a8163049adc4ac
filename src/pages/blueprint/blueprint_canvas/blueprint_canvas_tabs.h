#pragma once
// The editor tab strip above the canvas: one tab per open blueprint, the
// active one marked, the unsaved dot, a close button on the active tab and
// the tab menu.

#include "blueprint_core/models/blueprint_document.h"
#include "foundation/observable.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/menus/context_menu_item.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace kw {

class BlueprintCanvasController;
class ButtonWidget;
class ContextMenuHost;
class TextWidget;

// The tab menu of the tab at `index` among `openCount` open tabs: close,
// close_others, close_right, close_all by id. A row without its action
// looks the same and only closes the menu.
std::vector<ContextMenuItem> buildTabContextMenuItems(BlueprintCanvasController& canvas,
                                                      const BlueprintDocumentPtr& document, int openCount, int index,
                                                      QObject* context);

// Where a wheel over the strip scrolls it: the dominant axis' delta (a tie
// goes to the vertical one) added to the position and clamped to the
// extent; none for a delta of at most 0.01 or a move of at most 0.5 pixel.
std::optional<double> resolveTabsWheelTarget(double dx, double dy, double current, double minExtent,
                                             double maxExtent);

class BlueprintEditorTab : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 180;
  static constexpr int kHeight = 30;
  static constexpr qint64 kDecorationMs = 120;

  BlueprintEditorTab(BlueprintCanvasController& canvas, QString blueprintId, QWidget* parent = nullptr);

  const QString& blueprintId() const { return blueprintId_; }
  // The name as a plain text, the marks by state; an activation change
  // fades the decoration.
  void setContent(const QString& name, bool active, bool dirty);
  bool isActive() const { return active_; }
  bool isDirty() const { return dirty_; }
  TextWidget* nameLabel() const { return name_; }
  QWidget* dirtyDot() const { return dot_; }
  ButtonWidget* closeButton() const { return close_; }

  std::function<void()> onPrimaryClick;
  std::function<void(QPoint globalPosition)> onSecondaryPress;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  BlueprintCanvasController* canvas_;
  QString blueprintId_;
  bool active_ = false;
  bool dirty_ = false;
  bool pressed_ = false;
  TextWidget* name_ = nullptr;
  QWidget* dot_ = nullptr;
  QWidget* dotGap_ = nullptr;
  QWidget* closeGap_ = nullptr;
  ButtonWidget* close_ = nullptr;
  // 0 inactive, 1 active.
  KitAnimation decoration_{this};
};

class BlueprintCanvasTabs : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 30;
  static constexpr int kEndSpace = 8;
  static constexpr int kTabGap = 1;
  static constexpr double kMenuWidth = 200;

  explicit BlueprintCanvasTabs(BlueprintCanvasController& canvas, QWidget* parent = nullptr);
  ~BlueprintCanvasTabs() override;

  // In tab order.
  std::vector<BlueprintEditorTab*> tabs() const;
  BlueprintEditorTab* tab(const QString& blueprintId) const { return tabs_.value(blueprintId); }
  ContextMenuHost* menuHost() const { return menuHost_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // Scrolls by a wheel event's deltas (in the direction the content moves).
  void handleTabsWheel(double dx, double dy);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void openMenu(const QString& blueprintId, QPoint globalPosition);

  BlueprintCanvasController* canvas_;
  ContextMenuHost* menuHost_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* row_ = nullptr;
  QHBoxLayout* rowLayout_ = nullptr;
  QHash<QString, BlueprintEditorTab*> tabs_;
  // The documents of the last build, in tab order: the menus read them.
  std::vector<BlueprintDocumentPtr> documents_;
  Lifetime lifetime_;
};

}  // namespace kw
