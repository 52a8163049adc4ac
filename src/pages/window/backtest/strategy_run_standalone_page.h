#pragma once

#include "pages/window/backtest/back_test_page.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/standalone_page_host.h"

#include <QString>

#include <memory>
#include <optional>

namespace kw {

class StrategyRunHost;
class WindowTitleBar;

// What the scene pages of the run windows (backtest and debug replay)
// share. Built from the window's arguments: with a blueprint id, a symbol
// and the editor registered, the page uses the window's controller
// registered under the controller's tagFor(window id), registering it first
// when no other page of the window has, and shows the window's page over
// it; otherwise only the title bar and the invalid-arguments text, and no
// controller. The controller is deleted when the last page that uses it
// goes.
class StrategyRunStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  struct Arguments {
    BackTestLaunch launch;
    bool autoStart = false;

    bool valid() const { return !launch.blueprintId.isEmpty() && !launch.symbol.isEmpty(); }
    // What the window's controller is made with.
    BackTestControllerArgs controllerArgs() const;
  };

  // Texts trimmed (the symbol upper-cased, the market type "futures" and the
  // interval "15m" when missing), times truncated to whole milliseconds, the
  // capital 1000, the margin `missingMargin` (the capital when none) and the
  // leverage 10 when missing; values of another kind count as missing. Auto
  // start only for the truth value true.
  static Arguments argumentsOf(const Value& arguments, std::optional<double> missingMargin);
  // How many live pages use the controller of a tag (0 for none).
  static int controllerRefCount(const QString& tag) { return controllerUseCount(tag); }

  const Arguments& arguments() const { return arguments_; }
  // Null on a valid page.
  WindowTitleBar* titleBar() const { return titleBar_; }

 protected:
  StrategyRunStandalonePage(Arguments arguments, QString title, const QString& objectName, QWidget* parent);

  // The window's controller and page (named namePrefix + "Page"), and the
  // automatic start when asked; or the invalid-arguments page with the text
  // of invalidKey. `controller` and `page` are the subclass's members: they
  // are cleared when the registry deletes the controller before the page
  // goes (at exit), the page first.
  template <class C, class P>
  void showRunPage(const QString& invalidKey, const QString& namePrefix, C*& controller, P*& page) {
    StrategyRunHost* host = runHost();
    if (!arguments_.valid() || host == nullptr) {
      titleBar_ = showInvalidArguments(invalidKey, namePrefix);
      return;
    }
    controller = &useController<C>(C::tagFor(windowId()),
                                   [this, host] { return std::make_unique<C>(arguments_.controllerArgs(), *host); });
    controller->aboutToClose().subscribe(
        [this, &controller, &page] {
          dropContent();
          page = nullptr;
          controller = nullptr;
        },
        lifetime());
    page = new P(
        *controller, [this] { requestClose(); }, this);
    page->setObjectName(namePrefix + QStringLiteral("Page"));
    setContent(page);
    if (arguments_.autoStart) controller->requestAutoStart();
  }

 private:
  // The editor that runs the replays; none when it is not registered.
  static StrategyRunHost* runHost();

  Arguments arguments_;
  WindowTitleBar* titleBar_ = nullptr;
};

}  // namespace kw
