#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/widgets/kit_widget.h"
#include "windowing/models/app_window_entry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

class DepthController;
class DepthPage;

// The depth window's scene page, built from the window's arguments: with a
// symbol and a type it registers the window's controller under
// DepthController::kTagPrefix + the window id and shows the depth page;
// otherwise only the title bar and the invalid-arguments text. The
// controller's registration ends with the page.
class DepthStandalonePage : public KitWidget {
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
  ~DepthStandalonePage() override;

  static DepthStandalonePage* fromEntry(const AppWindowEntry& entry, QWidget* parent = nullptr);
  // The texts trimmed (missing ones empty), the mode absent when missing.
  static Arguments argumentsOf(const Value& arguments);

  const Arguments& arguments() const { return arguments_; }
  const QString& title() const { return title_; }
  const QString& windowId() const { return windowId_; }
  const QString& controllerTag() const { return controllerTag_; }
  // Null on the invalid-arguments page.
  DepthController* controller() const { return controller_; }
  DepthPage* page() const { return page_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildDepthPage();
  void buildInvalidPage();
  QCoro::Task<void> closeWindow();

  Arguments arguments_;
  QString title_;
  QString windowId_;
  QString controllerTag_;
  DepthController* controller_ = nullptr;
  DepthPage* page_ = nullptr;
  bool registered_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
