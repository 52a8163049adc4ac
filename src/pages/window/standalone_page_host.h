#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

class WindowTitleBar;

// What the scene pages of the secondary windows share. The page reads the
// id of the window that hosts it and paints the raised ground. It shows
// either its content over the window's controller, or the invalid-arguments
// page, and it closes its window through the window manager.
//
// The window's controller is registered under a tag of the window by the
// first page that uses it, which runs its onInit; later pages of the same
// window reuse it. Each page that uses it counts. When the last one goes,
// its content goes first, then whatever was registered along with the
// controller, then the controller itself, which runs its onClose.
class StandalonePageHost : public KitWidget {
  Q_OBJECT
 public:
  ~StandalonePageHost() override;

  // An argument's text trimmed; empty when it is missing or not a text.
  static QString textArgument(const Value& arguments, const QString& key);
  // An argument's text trimmed; none when it is missing or not a text.
  static std::optional<QString> optionalTextArgument(const Value& arguments, const QString& key);
  // How many live pages use the controller of a tag (0 for none).
  static int controllerUseCount(const QString& tag);

  const QString& title() const { return title_; }
  const QString& windowId() const { return windowId_; }
  const QString& controllerTag() const { return controllerTag_; }

 protected:
  StandalonePageHost(QString title, const QString& objectName, QWidget* parent);

  // The controller registered under tag, or the one make builds, which is
  // registered then and handed to registered (for its first steps and what
  // goes along with it). The page counts as one of its users until it goes.
  template <class C>
  C& useController(const QString& tag, const std::function<std::unique_ptr<C>()>& make,
                   const std::function<void(C&)>& registered = {}) {
    auto& registry = ServiceRegistry::instance();
    C* controller = registry.tryFind<C>(tag);
    const bool made = controller == nullptr;
    if (made) controller = &registry.put(make(), {.tag = tag});
    startUsing(tag, [tag] { ServiceRegistry::instance().remove<C>(tag, true); });
    if (made && registered) registered(*controller);
    return *controller;
  }
  // Something registered along with the controller, removed just before it
  // when the last page goes.
  void removeWithController(std::function<void()> remove);

  // The page's content, over the whole page; it goes before the controller.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  // Deletes the content now: for a controller that goes before the page.
  void dropContent();
  // The title bar (the window title, a close button) over the text of
  // textKey centred; named namePrefix + "InvalidTitleBar" and "InvalidText".
  WindowTitleBar* showInvalidArguments(const QString& textKey, const QString& namePrefix);

  // Closes the window; does nothing for an empty id or without a window
  // manager.
  static QCoro::Task<void> closeWindowOf(const QString& windowId);
  // Closes the page's window.
  QCoro::Task<void> closeWindow() const { return closeWindowOf(windowId_); }
  // The same, not waited for.
  void requestClose() const;

  Lifetime& lifetime() { return lifetime_; }

  void paintEvent(QPaintEvent* event) override;

 private:
  void startUsing(const QString& tag, std::function<void()> removeController);
  void stopUsing();

  QString title_;
  QString windowId_;
  QString controllerTag_;
  bool using_ = false;
  QPointer<QWidget> content_;
  Lifetime lifetime_;
};

}  // namespace kw
