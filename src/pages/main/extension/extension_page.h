#pragma once

#include "foundation/observable.h"
#include "pages/main/extension/extension_page_layout.h"

#include <QList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace kw {

class ButtonWidget;
class ExtensionController;
class ExtensionDetailsPage;
class InputWidget;
class LoadingBar;
class MarketExtensionCard;
class MarketFilterChip;
class MarketPageStack;
class MyExtensionItem;
class TextWidget;

// The drag handle over the panel's edge: invisible, with the column-resize
// cursor; each move of a drag reports how far the pointer went along x.
class ExtensionPanelHandle : public QWidget {
  Q_OBJECT
 public:
  explicit ExtensionPanelHandle(std::function<void(double)> onDrag, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(double)> onDrag_;
  std::optional<double> lastX_;
};

// The extension market tab: the "My Extensions" panel at the left, and at
// the right the marketplace home (banner with search, filters, list) or,
// while an extension is selected, its details page. It keeps no market
// data: every list, filter and busy flag is the controller's, and each
// region is rebuilt from the values it reads when they change.
class ExtensionPage : public QWidget {
  Q_OBJECT
 public:
  explicit ExtensionPage(ExtensionController& controller, QWidget* parent = nullptr);
  ~ExtensionPage() override;

  // The panel width as set by dragging (layout clamps what it draws).
  double storedPanelWidth() const { return storedPanelWidth_; }
  ExtensionPanelGeometry panelGeometry() const { return extensionPanelGeometry(width(), storedPanelWidth_); }
  // Moves the panel's edge by movement logical pixels.
  void resizeLeft(double movement);

  QWidget* panel() const { return panel_; }
  ExtensionPanelHandle* handle() const { return handle_; }
  QWidget* home() const { return home_; }
  // The details page while an extension is selected.
  ExtensionDetailsPage* detailsPage() const { return details_; }
  InputWidget* searchField() const { return search_; }
  ButtonWidget* searchButton() const { return searchButton_; }
  ButtonWidget* refreshButton() const { return refresh_; }
  QList<MarketFilterChip*> categoryChips() const { return categoryChips_; }
  QList<MarketFilterChip*> marketTypeChips() const { return marketTypeChips_; }
  QList<MarketExtensionCard*> cards() const { return cards_; }
  QList<MyExtensionItem*> items() const { return items_; }
  bool showsFilterRail() const { return railShown_; }
  // The empty states, null while not shown.
  TextWidget* listEmptyText() const { return listEmpty_; }
  // What to do about an empty list, when the page knows (null otherwise).
  TextWidget* listEmptyHint() const { return listEmptyHint_; }
  TextWidget* panelEmptyText() const { return panelEmpty_; }
  LoadingBar* listLoadingBar() const { return listLoading_; }
  LoadingBar* panelLoadingBar() const { return panelLoading_; }
  QScrollArea* listScroll() const { return listScroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildPanel();
  void buildHome();
  void placeRegions();
  void placeFilters();
  // A list's cards are kept while their records show alike, unless the
  // texts they format themselves (counts, dates) must be written again.
  enum class Rebuild { changed, everything };
  void rebuildPanelItems(Rebuild rebuild = Rebuild::changed);
  void rebuildFilters();
  void rebuildList(Rebuild rebuild = Rebuild::changed);
  void showSelection();

  ExtensionController& controller_;
  double storedPanelWidth_ = extension_layout::kDefaultPanelWidth;
  bool refreshedOnShow_ = false;

  QWidget* panel_ = nullptr;
  ButtonWidget* refresh_ = nullptr;
  LoadingBar* panelLoading_ = nullptr;
  QVBoxLayout* panelColumn_ = nullptr;
  TextWidget* panelEmpty_ = nullptr;
  TextWidget* listEmptyHint_ = nullptr;
  QList<MyExtensionItem*> items_;
  QWidget* divider_ = nullptr;
  ExtensionPanelHandle* handle_ = nullptr;

  MarketPageStack* right_ = nullptr;
  QWidget* home_ = nullptr;
  InputWidget* search_ = nullptr;
  ButtonWidget* searchButton_ = nullptr;
  QWidget* body_ = nullptr;
  QScrollArea* listScroll_ = nullptr;
  QVBoxLayout* listTop_ = nullptr;
  QVBoxLayout* listColumn_ = nullptr;
  QScrollArea* railScroll_ = nullptr;
  QVBoxLayout* railColumn_ = nullptr;
  QWidget* filters_ = nullptr;
  QWidget* categoryChipBox_ = nullptr;
  QWidget* marketTypeChipBox_ = nullptr;
  bool railShown_ = false;
  QList<MarketFilterChip*> categoryChips_;
  QList<MarketFilterChip*> marketTypeChips_;
  QList<MarketExtensionCard*> cards_;
  LoadingBar* listLoading_ = nullptr;
  TextWidget* listEmpty_ = nullptr;
  ExtensionDetailsPage* details_ = nullptr;

  Lifetime lifetime_;
};

}  // namespace kw
