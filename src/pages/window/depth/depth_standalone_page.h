#pragma once

#include "foundation/value.h"
#include "pages/window/standalone_page_host.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

#include <optional>

namespace kw {

class DepthController;
class DepthPage;

// The depth window's scene page, built from the window's arguments: with a
// symbol and a type it registers the window's controller under
// DepthController::kTagPrefix + the window id and shows the depth page;
// otherwise only the title bar and the invalid-arguments text. The
// controller's registration ends with the last page that uses it.
class DepthStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  struct Arguments {
    QString symbol;
    QString type;
    std::optional<QString> mode;

    bool complete() const { return !symbol.isEmpty() && !type.isEmpty(); }
    bool operator==(const Arguments&) const = default;
  };

  DepthStandalonePage(Arguments arguments, QString title, QWidget* parent = nullptr);

  static DepthStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
  // The texts trimmed (missing ones empty), the mode absent when missing.
  static Arguments argumentsOf(const Value& arguments);

  const Arguments& arguments() const { return arguments_; }
  // Null on the invalid-arguments page.
  DepthController* controller() const { return controller_; }
  DepthPage* page() const { return page_; }

 private:
  void buildDepthPage();

  Arguments arguments_;
  DepthController* controller_ = nullptr;
  DepthPage* page_ = nullptr;
};

}  // namespace kw
