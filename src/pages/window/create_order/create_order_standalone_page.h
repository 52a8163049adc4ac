#pragma once

#include "pages/window/standalone_page_host.h"
#include "windowing/models/app_window_entry.h"

#include <QString>

#include <optional>

namespace kw {

class CreateOrderController;
class CreateOrderPage;

// The order window's scene page, built from the window's arguments: with a
// symbol, type, prefix and suffix it registers the window's controller under
// CreateOrderController::kTagPrefix + the window id and shows the order
// page; otherwise only the title bar and the invalid-arguments text. The
// controller's registration ends with the last page that uses it.
class CreateOrderStandalonePage : public StandalonePageHost {
  Q_OBJECT
 public:
  struct Arguments {
    QString symbol;
    QString type;
    QString prefix;
    QString suffix;
    std::optional<QString> mode;
    std::optional<double> currentPrice;

    bool complete() const { return !symbol.isEmpty() && !type.isEmpty() && !prefix.isEmpty() && !suffix.isEmpty(); }
    bool operator==(const Arguments&) const = default;
  };

  CreateOrderStandalonePage(Arguments arguments, QString title, QWidget* parent = nullptr);

  static CreateOrderStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
  // The texts trimmed (missing ones empty), the mode absent when blank, the
  // current price a real number when the entry holds a number.
  static Arguments argumentsOf(const Value& arguments);

  const Arguments& arguments() const { return arguments_; }
  // Null on the invalid-arguments page.
  CreateOrderController* controller() const { return controller_; }
  CreateOrderPage* page() const { return page_; }

 private:
  void buildOrderPage();

  Arguments arguments_;
  CreateOrderController* controller_ = nullptr;
  CreateOrderPage* page_ = nullptr;
};

}  // namespace kw
