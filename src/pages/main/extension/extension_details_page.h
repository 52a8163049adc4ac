#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_widget.h"
#include "services/system/extension_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kw {

class ButtonWidget;
class IconWidget;
class ExtensionController;
class LoadingBar;
class MarketMarkdownView;
class TextWidget;

// The texts of the details page's sidebar and tabs; now gives the zone and
// the day the relative texts count from.
namespace extension_details {
// The long description, else the short one (trimmed), else empty.
QString descriptionText(const MarketExtension& item);
QString versionText(const MarketExtension& item);
QString lastUpdatedText(const MarketExtension& item, const QDateTime& now);
QString sizeText(const MarketExtension& item);
QString publishedText(const MarketExtension& item, const QDateTime& now);
QString lastPublishedText(const MarketExtension& item, const QDateTime& now);
}  // namespace extension_details

// One comment with its replies nested below it behind a line. The
// heading (author, stars, score, date) and the body are drawn by the card
// itself, laid out once a width; only the verified mark and the replies
// are child widgets. Author and body are plain text, never markup.
class ExtensionCommentCard : public KitWidget {
  Q_OBJECT
 public:
  ExtensionCommentCard(const MarketExtensionComment& comment, int depth, QWidget* parent = nullptr);
  // Its date told against now.
  ExtensionCommentCard(const MarketExtensionComment& comment, int depth, const QDateTime& now,
                       QWidget* parent = nullptr);
  ~ExtensionCommentCard() override;
  int depth() const { return depth_; }
  // The texts as drawn; the date is empty when the comment has none.
  QString authorText() const { return author_; }
  QString bodyText() const;
  QString dateText() const { return date_; }
  QList<ExtensionCommentCard*> replies() const { return replies_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  struct Layout;
  struct ShapedText;
  struct Shaped;
  const Layout& layoutFor(int width) const;
  Shaped& shapedTexts() const;

  int depth_;
  QString author_;
  QString body_;          // the comment, or empty for the empty-comment key
  QString date_;
  QString score_;         // empty without a score
  double rating_ = 0;
  IconWidget* verified_ = nullptr;
  QList<ExtensionCommentCard*> replies_;
  mutable std::unique_ptr<Shaped> shaped_;
  mutable std::unique_ptr<Layout> layout_;                 // at the last width laid out
  mutable std::vector<std::pair<int, int>> heights_;      // width, height: the last few asked
};

// A tab's label: white and underlined in the accent colour when selected,
// grey otherwise.
class ExtensionDetailsTab : public KitWidget {
  Q_OBJECT
 public:
  ExtensionDetailsTab(QString key, std::function<void()> onTap, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString key_;
  std::function<void()> onTap_;
  bool selected_ = false;
};

// One market extension in full: a top bar with the way back, a header with
// the actions, the description and change log tabs, the comments and a
// sidebar of versions, dates, size and categories. The work it starts is
// the controller's; it shows the controller's busy flags.
class ExtensionDetailsPage : public QWidget {
  Q_OBJECT
 public:
  // The top bar shows the name from this scroll offset on.
  static constexpr int kTitleScrollOffset = 300;
  static constexpr int kTopBarHeight = 44;
  static constexpr int kSidebarWidth = 270;
  enum class Tab { details, changelog };

  ExtensionDetailsPage(MarketExtension item, ExtensionController& controller, QWidget* parent = nullptr);
  ~ExtensionDetailsPage() override;

  const MarketExtension& item() const { return item_; }
  // Shows a newer record of the same extension in place: the header, the
  // sidebar and the tab's text are written again; the tab, the scroll
  // offset and the work the page awaits (the score dialog) stay.
  void setItem(MarketExtension item);
  ExtensionController& controller() const { return controller_; }
  bool isTitleShown() const { return titleShown_; }
  Tab tab() const { return tab_; }
  void selectTab(Tab tab);

  QScrollArea* scroll() const { return scroll_; }
  ButtonWidget* backButton() const { return back_; }
  TextWidget* topTitle() const { return topTitle_; }
  LoadingBar* detailLoadingBar() const { return detailLoading_; }
  ExtensionDetailsTab* tabButton(Tab tab) const { return tab == Tab::details ? detailsTab_ : changelogTab_; }
  // The actions shown now; null for one the extension's state leaves out.
  ButtonWidget* installButton() const { return install_; }
  ButtonWidget* upgradeButton() const { return upgrade_; }
  ButtonWidget* scoreButton() const { return score_; }
  ButtonWidget* uninstallButton() const { return uninstall_; }
  // The markdown views of the shown tab.
  QList<MarketMarkdownView*> markdownViews() const;
  // The grey empty text of the shown tab, or null.
  TextWidget* tabEmptyText() const { return tabEmpty_; }
  QList<ExtensionCommentCard*> comments() const { return comments_; }
  TextWidget* commentsEmptyText() const { return commentsEmpty_; }
  LoadingBar* commentsLoadingBar() const { return commentsLoading_; }

 private:
  QWidget* buildHeader();
  QWidget* buildSidebar();
  void rebuildActions();
  void rebuildTab();
  void rebuildComments();
  void handleScroll(int offset);
  QCoro::Task<void> showScoreDialog();

  MarketExtension item_;
  ExtensionController& controller_;
  bool titleShown_ = false;
  Tab tab_ = Tab::details;

  QScrollArea* scroll_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* sidebar_ = nullptr;
  ButtonWidget* back_ = nullptr;
  TextWidget* topTitle_ = nullptr;
  LoadingBar* detailLoading_ = nullptr;
  QWidget* actionsBox_ = nullptr;
  ButtonWidget* install_ = nullptr;
  ButtonWidget* upgrade_ = nullptr;
  ButtonWidget* score_ = nullptr;
  ButtonWidget* uninstall_ = nullptr;
  ExtensionDetailsTab* detailsTab_ = nullptr;
  ExtensionDetailsTab* changelogTab_ = nullptr;
  QVBoxLayout* tabColumn_ = nullptr;
  QWidget* tabContent_ = nullptr;
  TextWidget* tabEmpty_ = nullptr;
  QVBoxLayout* commentsColumn_ = nullptr;
  QWidget* commentsContent_ = nullptr;
  QList<ExtensionCommentCard*> comments_;
  TextWidget* commentsEmpty_ = nullptr;
  LoadingBar* commentsLoading_ = nullptr;

  Lifetime lifetime_;
};

}  // namespace kw
