#pragma once

#include "foundation/observable.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/tables/app_table_column.h"
#include "services/system/log_service.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kw {

class HomeDataListController;
class HomeDataListTabBar;
class RuntimeLogList;

// The positions and orders panel at the bottom of the home tab: the tab bar
// over the selected tab's content. It registers the panel's controller when
// none is registered (and removes it again when it goes), and readies it
// when first shown. The position and order lists come in later; until then
// their tabs show the not-available page.
class HomeDataListPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMenuWidth = 150;
  static constexpr double kPositionMenuWidth = 200;
  static inline const QPointF kMenuOffset{5, -20};

  explicit HomeDataListPage(QWidget* parent = nullptr);
  ~HomeDataListPage() override;

  HomeDataListController& controller() const { return *controller_; }
  HomeDataListTabBar* tabBar() const { return tabBar_; }
  // The general menu host (the log and spot menus) and the position menu's.
  ContextMenuHost* contextMenuHost() const { return menuHost_; }
  ContextMenuHost* positionContextMenuHost() const { return positionMenuHost_; }
  // The content under the tab bar; the log list while the log tab is shown.
  QWidget* tabsContent() const { return content_; }
  RuntimeLogList* runtimeLogList() const;

  // The "trading pair" column of the panel's tables: the row's symbol as
  // text, left-aligned, not sortable.
  static AppTableColumn textColumn();

  // The log list's menu: Copy puts the shown entries' lines on the
  // clipboard, Clear empties the log service's runtime entries. Nothing
  // when the menu host is gone.
  void showRuntimeLogContextMenu(const std::vector<RuntimeLogEntry>& entries, QPoint globalPosition);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildTabsContent();

  HomeDataListController* controller_ = nullptr;
  bool ownsController_ = false;
  bool readied_ = false;
  HomeDataListTabBar* tabBar_ = nullptr;
  QPointer<ContextMenuHost> menuHost_;
  QPointer<ContextMenuHost> positionMenuHost_;
  QPointer<QWidget> shortcutHost_;
  QWidget* body_ = nullptr;
  QWidget* content_ = nullptr;
  QString contentKind_;
  Lifetime lifetime_;
};

}  // namespace kw
