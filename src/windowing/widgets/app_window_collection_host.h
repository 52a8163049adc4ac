#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kw {

class UiEngine;

// The root of the application's interface: it shows one subtree per engine
// view and follows the engine's views as they come and go. The main view
// (id 0) shows the main application element; every other view shows the
// idle placeholder page for now. The window registry, the scene factory and the
// secondary window shells come with the window-shell issue.
class AppWindowCollectionHost : public QObject {
  Q_OBJECT
 public:
  using MainBuilder = std::function<QWidget*(QWidget* parent)>;

  static constexpr qint64 kMainViewId = 0;

  // mainApplication builds the main view's content (MyApp) once, as a
  // child of that view.
  AppWindowCollectionHost(UiEngine& engine, MainBuilder mainApplication, QObject* parent = nullptr);
  ~AppWindowCollectionHost() override;

  // The content this host put into a view, or nullptr.
  QWidget* contentOf(qint64 viewId) const;

 private:
  void syncViews();
  QWidget* buildPlaceholder(qint64 viewId) const;

  UiEngine* engine_;
  MainBuilder mainApplication_;
  QHash<qint64, QPointer<QWidget>> contents_;
};

}  // namespace kw
