#pragma once

#include "common/models/chart_indicator.h"
#include "pages/window/standalone_page_host.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

class ChartWindowChartView;
class ChartWindowView;
class ChartWindowController;
class WindowTitleBar;

// The chart window's scene page, built from the window's arguments. With a
// symbol and a type it uses the window's controller registered under
// ChartWindowController::tagFor(window id), registering it first when no
// other page of the window has, and shows the window's chart; otherwise
// only the title bar and the invalid-arguments text. The controller is
// deleted when the last page that uses it goes.
class ChartWindowStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  struct Arguments {
    QString symbol;
    QString prefix;
    QString suffix;
    QString type;
    QString interval;
    std::optional<QString> mode;
    std::optional<std::vector<ChartIndicator>> initialIndicators;

    bool valid() const { return !symbol.isEmpty() && !type.isEmpty(); }
  };

  ChartWindowStandalonePage(Arguments arguments, QString title, QWidget* parent = nullptr);

  static ChartWindowStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
  // Texts trimmed (missing ones empty), the interval "15m" when missing,
  // the mode none when missing, the indicators those of a list.
  static Arguments argumentsOf(const Value& arguments);
  // How many live pages use the controller of a tag (0 for none).
  static int controllerRefCount(const QString& tag) { return controllerUseCount(tag); }

  const Arguments& arguments() const { return arguments_; }
  // Null on the invalid-arguments page.
  ChartWindowController* controller() const { return controller_; }
  // The window's screen and its chart; null on the invalid-arguments page.
  ChartWindowView* view() const { return view_; }
  ChartWindowChartView* chartView() const;
  WindowTitleBar* titleBar() const { return titleBar_; }

 private:
  void ensureControllerReady();
  void buildChartPage();

  Arguments arguments_;
  ChartWindowController* controller_ = nullptr;
  ChartWindowView* view_ = nullptr;
  WindowTitleBar* titleBar_ = nullptr;
};

}  // namespace kw
