#pragma once

#include "foundation/observable.h"
#include "kit/components/chart/depth/depth_point.h"
#include "kit/widgets/kit_widget.h"
#include "windowing/models/app_window_open_request.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedLayout;

namespace kw {

class DepthChartWidget;
class DepthController;
class LoadingBar;
class TextWidget;
class WindowBody;
class WindowTitleBar;

// One row of a depth window's level list: the price, the quantity and the
// cumulative quantity over a bar as long as the level's share of the
// largest listed quantity. The pointer over it marks the side's hovered row.
// The row draws its three texts itself: a book update changes every row,
// and texts of their own would each be measured and laid out again.
class DepthLevelRow : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kTextSize = 11;
  static constexpr int kSideInset = 12;
  static constexpr int kCellGap = 10;
  static constexpr int kVerticalInset = 4;

  DepthLevelRow(bool bids, std::function<void(bool inside)> onHover, QWidget* parent = nullptr);

  // priceDecimals: the symbol's tick decimals; none writes the shortest form.
  void setPoint(const DepthPoint& point, double ratio, std::optional<int> priceDecimals = std::nullopt);
  void setHovered(bool hovered);
  double ratio() const { return ratio_; }
  bool hovered() const { return hovered_; }
  const QString& priceText() const { return price_; }
  const QString& quantityText() const { return quantity_; }
  const QString& cumulativeText() const { return cumulative_; }
  // The cells take the columns of the list's header: their boxes follow
  // the three header cells' (equal thirds between the side insets without).
  void setColumns(std::array<QPointer<QWidget>, 3> header) { columns_ = std::move(header); }
  std::array<QRectF, 3> cellRects() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool bids_;
  std::function<void(bool)> onHover_;
  double ratio_ = 0;
  bool hovered_ = false;
  QString price_;
  QString quantity_;
  QString cumulative_;
  std::array<QPointer<QWidget>, 3> columns_{};
};

// The depth window's view: its title bar with the symbol and type over the
// cumulative depth chart and the best levels of each side.
class DepthPage : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 490;
  static constexpr double kHeight = 570;
  static constexpr int kListedLevels = 10;
  static constexpr double kUnboundedBodyHeight = 536;
  static inline const QString kSymbolKey = QStringLiteral("symbol");
  static inline const QString kTypeKey = QStringLiteral("type");
  static inline const QString kModeKey = QStringLiteral("mode");

  using CloseAction = std::function<void()>;

  // Opens (or focuses) the depth window of the symbol over the window that
  // holds context, the main window outside a secondary one.
  static QCoro::Task<void> show(QWidget* context, std::optional<QString> mode, QString symbol, QString type);
  // Throws kw::Error without a window manager and std::invalid_argument
  // for a blank symbol or type; opens nothing then.
  static QCoro::Task<void> openWindow(std::optional<QString> mode, std::optional<QString> parentWindowId,
                                      QString symbol, QString type);
  // The request openWindow hands to the window manager; throws like it.
  static AppWindowOpenRequest windowRequest(std::optional<QString> mode, std::optional<QString> parentWindowId,
                                            QString symbol, QString type);
  // "depth_" + symbol + "_" + type + "_" + mode (empty without one).
  static QString singletonKey(const QString& symbol, const QString& type, const std::optional<QString>& mode);

  // The chart's height in a body of that height (unbounded: 536).
  static double resolveChartHeight(double bodyHeight);
  // While the window has no real size yet only the background shows.
  static bool isTransientDepthWindowSize(QSizeF available);
  // The price at the tick's decimals, "," between thousands; without them
  // its shortest decimal text, without an exponent between 1e-6 and 1e21,
  // else with eight decimals.
  static QString priceText(double price, std::optional<int> decimals = std::nullopt);
  // The bar lengths of the listed points: each quantity's share of the
  // largest, within 0 ... 1, a visible share raised to 3 %.
  static std::vector<double> barRatios(const std::vector<DepthPoint>& points);

  DepthPage(DepthController& controller, QString windowId, CloseAction closeAction, QString title,
            QWidget* parent = nullptr);
  ~DepthPage() override;

  WindowTitleBar* titleBar() const { return titleBar_; }
  DepthChartWidget* chart() const { return chart_; }
  LoadingBar* loadingBar() const { return loadingBar_; }
  TextWidget* errorText() const { return errorText_; }
  double chartHeight() const { return chartHeight_; }
  // The rows of a side; only the first listedCount(side) are shown.
  const std::array<DepthLevelRow*, kListedLevels>& rows(bool bids) const { return bids ? bidRows_ : askRows_; }
  int listedCount(bool bids) const { return bids ? bidCount_ : askCount_; }
  // A side's level list; it scrolls with the side's scroll controller, its
  // thumb showing only while the pointer is over the list.
  QScrollArea* levelList(bool bids) const { return bids ? bidList_ : askList_; }
  bool isThumbShown(bool bids) const { return bids ? bidThumbShown_ : askThumbShown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildView();
  QWidget* buildSide(bool bids);
  void handleClose();
  void buildContent();
  void buildDepthList(bool bids);
  void syncHover(bool bids);
  void syncChartHeight();
  void showThumb(bool bids, bool shown);
  // The tick decimals of the window's symbol on the exchange it shows, read
  // again only when the catalog changes.
  std::optional<int> priceDecimals();

  DepthController& controller_;
  QString windowId_;
  CloseAction closeAction_;
  QString title_;
  WindowTitleBar* titleBar_ = nullptr;
  WindowBody* body_ = nullptr;
  QWidget* chartBox_ = nullptr;
  QStackedLayout* chartStack_ = nullptr;
  QWidget* loadingBox_ = nullptr;
  LoadingBar* loadingBar_ = nullptr;
  TextWidget* errorText_ = nullptr;
  DepthChartWidget* chart_ = nullptr;
  std::array<DepthLevelRow*, kListedLevels> bidRows_{};
  std::array<DepthLevelRow*, kListedLevels> askRows_{};
  QScrollArea* bidList_ = nullptr;
  QScrollArea* askList_ = nullptr;
  bool bidThumbShown_ = true;
  bool askThumbShown_ = true;
  int bidCount_ = 0;
  int askCount_ = 0;
  double chartHeight_ = 190;
  Lifetime lifetime_;
};

}  // namespace kw
