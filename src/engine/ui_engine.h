#pragma once

#include "engine/engine_window.h"
#include "foundation/method_channel.h"
#include "foundation/observable.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace kw {

class UiEngine;

// The content area of one engine view: the runner puts it into a native
// window; the application builds that view's page into it.
class EngineView : public QWidget {
  Q_OBJECT
 public:
  EngineView(UiEngine& engine, qint64 viewId, QWidget* parent = nullptr);
  ~EngineView() override;

  qint64 viewId() const { return viewId_; }
  UiEngine& engine() const { return *engine_; }

  // The page shown in this view (owned by the view). Replaces any earlier one.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

 Q_SIGNALS:
  void frameDrawn(qint64 viewId);
  void focusChanged(qint64 viewId, bool focused);

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  friend class UiEngine;  // clears engine_ when the engine goes first
  UiEngine* engine_;
  qint64 viewId_;
  QPointer<QWidget> content_;
  // The frame notices queued by paintEvent check its guard.
  Lifetime lifetime_;
};

// Hands a plugin its messenger (and the view it was registered for).
class PluginRegistrar {
 public:
  PluginRegistrar(QString key, BinaryMessenger& messenger, qint64 viewId)
      : key_(std::move(key)), messenger_(&messenger), viewId_(viewId) {}
  const QString& key() const { return key_; }
  BinaryMessenger& messenger() const { return *messenger_; }
  qint64 viewId() const { return viewId_; }

 private:
  QString key_;
  BinaryMessenger* messenger_;
  qint64 viewId_;
};

// The one UI engine of the process: it owns the views (64-bit ids, sizes,
// a notification when the list changes), the plugin registry that hands
// out registrars by key, and the messenger on which channels are created.
// The runner creates it and the native windows around its views; the
// application library is entered through run() and builds into the views.
class UiEngine : public QObject {
  Q_OBJECT
 public:
  using EntryPoint = std::function<void(const QStringList& args)>;

  explicit UiEngine(QString name, BinaryMessenger& messenger = defaultMessenger());
  ~UiEngine() override;

  // The engine the application runs on (set by the runner; tests set their own).
  static UiEngine* current();
  static void setCurrent(UiEngine* engine);

  const QString& name() const { return name_; }
  BinaryMessenger& messenger() const { return *messenger_; }

  // Runs the application's entry point once, with the launch arguments.
  void run(const EntryPoint& entry, const QStringList& args);
  bool isRunning() const { return running_; }

  // The code the process ends with when its loop ends without one of its
  // own (the main window closed, a termination signal): 0 unless the
  // application set another, as a failed start-up does.
  void setExitCode(int code) { exitCode_ = code; }
  int exitCode() const { return exitCode_; }

  // Several views (windows) on one engine.
  void enableMultiView() { multiView_ = true; }
  bool isMultiView() const { return multiView_; }

  // Views. The first view created gets id 0 (the main window's).
  EngineView* createView(QWidget* parent = nullptr);
  EngineView* view(qint64 viewId) const;
  QList<qint64> viewIds() const;  // ascending
  QSize viewSize(qint64 viewId) const;

  // One view as the window shell sees it: its id and its size in physical
  // pixels (logical size times the device pixel ratio).
  struct ViewMetrics {
    qint64 viewId = 0;
    QSize physicalSize;
    bool operator==(const ViewMetrics&) const = default;
  };
  // Every view, ascending by id.
  QList<ViewMetrics> viewMetrics() const;

  // Plugin registry: one registrar per key; asking again gives the same one.
  PluginRegistrar& registrarForPlugin(const QString& key, qint64 viewId = 0);
  bool hasPlugin(const QString& key) const { return registrars_.contains(key); }
  QStringList pluginKeys() const { return pluginOrder_; }

  // Runs once after the next frame of any view has been drawn.
  void addPostFrameCallback(std::function<void()> callback);

  // Asks the native side for a new window of the requested kind, size and
  // title that shows a new view; the window is shown before this returns.
  // The runner installs the factory (createEngineWindow makes the standard
  // window); without one no window can be created and this returns null.
  using WindowFactory = std::function<EngineView*(UiEngine& engine, const EngineWindowRequest& request)>;
  void setWindowFactory(WindowFactory factory) { windowFactory_ = std::move(factory); }
  bool hasWindowFactory() const { return static_cast<bool>(windowFactory_); }
  EngineView* requestWindow(const EngineWindowRequest& request = {});

 Q_SIGNALS:
  void viewsChanged();
  void viewFocusChanged(qint64 viewId, bool focused);

 private:
  friend class EngineView;
  void viewDestroyed(qint64 viewId);
  void viewDrewFrame(qint64 viewId);

  QString name_;
  BinaryMessenger* messenger_;
  bool running_ = false;
  bool multiView_ = false;
  int exitCode_ = 0;
  qint64 nextViewId_ = 0;
  QHash<qint64, QPointer<EngineView>> views_;
  QHash<QString, std::shared_ptr<PluginRegistrar>> registrars_;
  QStringList pluginOrder_;
  std::vector<std::function<void()>> postFrame_;
  WindowFactory windowFactory_;
};

}  // namespace kw
