#pragma once

#include "engine/ui_engine.h"
#include "foundation/observable.h"
#include "windowing/models/app_window_entry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class AppWindowManagerService;
class AppWindowSecondarySceneShell;
class LinuxWindowResizeFrame;

// The root of the application's interface: one subtree per engine view.
// It keeps the window registry in step with the engine's views (through
// the window manager) and shows in every view the main application, the
// page of a secondary window in its shell, or the placeholder page, each
// wrapped in the Linux resize frame.
class AppWindowCollectionHost : public QObject {
  Q_OBJECT
 public:
  // Builds one instance of the main application element (MyApp) as a
  // child of the given widget; called for every view that shows it.
  using MainBuilder = std::function<QWidget*(QWidget* parent)>;

  // The window manager is looked up in the service registry once, here.
  AppWindowCollectionHost(UiEngine& engine, MainBuilder mainApplication, QObject* parent = nullptr);
  ~AppWindowCollectionHost() override;

  // The content this host put into a view (its resize frame), or nullptr.
  QWidget* contentOf(qint64 viewId) const;
  // What that frame shows: the main application or the secondary shell.
  QWidget* sceneOf(qint64 viewId) const;
  AppWindowSecondarySceneShell* shellOf(qint64 viewId) const;

  // The views last synchronised and their signatures.
  const QList<UiEngine::ViewMetrics>& views() const { return views_; }
  const QString& viewSignature() const { return viewSignature_; }
  bool isSyncScheduled() const { return syncScheduled_; }

  static QString signatureOf(const QList<UiEngine::ViewMetrics>& views);

 private:
  struct ViewContent {
    QPointer<LinuxWindowResizeFrame> frame;
    bool showsMain = false;
    QString windowId;
    AppWindowSceneType scene = AppWindowSceneType::main;
    QPointer<AppWindowSecondarySceneShell> shell;
  };

  void onMetricsChanged();
  void build();
  void buildView(qint64 viewId);
  std::optional<AppWindowEntry> entryForView(qint64 viewId) const;
  void scheduleViewSync(QList<UiEngine::ViewMetrics> views);
  void store(QList<UiEngine::ViewMetrics> views);

  UiEngine* engine_;
  MainBuilder mainApplication_;
  AppWindowManagerService* windowManager_;
  QList<UiEngine::ViewMetrics> views_;
  QString viewSignature_;
  // Identical to the view signature: a view counts as ready for its scene
  // as soon as it exists (an empty view just lays the scene out later).
  QString viewReadinessSignature_;
  bool syncScheduled_ = false;
  QHash<qint64, ViewContent> contents_;
  Lifetime lifetime_;
};

}  // namespace kw
