#pragma once

#include "foundation/observable.h"
#include "pages/main/main_page_size_guard.h"

#include <QWidget>

#include <array>

class QStackedLayout;

namespace kw {

class AppBarWidgets;
class BlueprintPage;
class LinuxWindowResizeFrame;

// The one screen of the main window, shown by every named route: the app
// bar, the active tab and the footer, with the settings service's
// full-window mask over all of it. The five tab pages are built once and
// live as long as the page; a tab switch only changes which one is shown
// (hidden ones take no input), and the blueprint editor's panels are built
// the first time its tab is shown. MainController must be registered first.
class MainPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTabCount = 5;

  explicit MainPage(QWidget* parent = nullptr);
  ~MainPage() override;

  AppBarWidgets* appBar() const { return appBar_; }
  QWidget* footer() const { return footer_; }
  QWidget* tabPage(int index) const { return tabPages_.at(static_cast<size_t>(index)); }
  // The index of the tab page shown now.
  int shownTabIndex() const;
  // The column of bar, tab content and footer, laid out at the effective size.
  QWidget* mainColumn() const { return column_; }
  QWidget* maskLayer() const { return mask_; }
  LinuxWindowResizeFrame* resizeFrame() const { return content_; }
  const MainPageSizeGuard& sizeGuard() const { return sizeGuard_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildTabContent();
  void showTab(int index);
  void layoutContent();
  void syncMask();

  MainPageSizeGuard sizeGuard_;
  LinuxWindowResizeFrame* content_;
  QWidget* column_;
  AppBarWidgets* appBar_;
  QStackedLayout* tabs_;
  QWidget* footer_;
  QWidget* mask_;
  std::array<QWidget*, kTabCount> tabPages_{};
  BlueprintPage* blueprintPage_ = nullptr;  // tabPages_[2] when the editor is there
  Lifetime lifetime_;
};

}  // namespace kw
