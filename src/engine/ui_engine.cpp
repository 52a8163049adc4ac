#include "engine/ui_engine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace kw {
namespace {

// Posted to a view after a pass that drew its window has returned.
const QEvent::Type kWindowFrameDone = static_cast<QEvent::Type>(QEvent::registerEventType());

// A view covered by opaque content never gets a paint event of its own (Qt
// skips widgets hidden behind opaque children), so its frames are watched
// on its top-level window too: each update request and expose there paints
// and flushes the whole window.
class WindowFrameWatcher : public QObject {
 public:
  explicit WindowFrameWatcher(QWidget* view) : QObject(view), view_(view) {
    setObjectName(QStringLiteral("kwWindowFrameWatcher"));
  }

  void attach() {
    QWidget* top = view_->window();
    if (top != top_) {
      if (top_) top_->removeEventFilter(this);
      top_ = top;
      top_->installEventFilter(this);
    }
    QWindow* handle = top->windowHandle();
    if (handle != handle_) {
      if (handle_) handle_->removeEventFilter(this);
      handle_ = handle;
      if (handle_) handle_->installEventFilter(this);
    }
  }

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Expose) {
      QCoreApplication::postEvent(view_, new QEvent(kWindowFrameDone));
    }
    return false;
  }

 private:
  QWidget* view_;
  QPointer<QWidget> top_;
  QPointer<QWindow> handle_;
};

WindowFrameWatcher* frameWatcherOf(QWidget* view) {
  return static_cast<WindowFrameWatcher*>(
      view->findChild<QObject*>(QStringLiteral("kwWindowFrameWatcher"), Qt::FindDirectChildrenOnly));
}

}  // namespace

EngineView::EngineView(UiEngine& engine, qint64 viewId, QWidget* parent)
    : QWidget(parent), engine_(&engine), viewId_(viewId) {
  setObjectName(QStringLiteral("EngineView_%1").arg(viewId));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setFocusPolicy(Qt::NoFocus);
  new WindowFrameWatcher(this);
}

EngineView::~EngineView() {
  if (engine_) engine_->viewDestroyed(viewId_);
}

void EngineView::setContent(QWidget* content) {
  if (content_ == content) return;
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  if (content) {
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
  }
}

bool EngineView::event(QEvent* e) {
  if (e->type() == kWindowFrameDone) {
    if (engine_) engine_->viewDrewFrame(viewId_);
    return true;
  }
  switch (e->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
      if (WindowFrameWatcher* watcher = frameWatcherOf(this)) watcher->attach();
      break;
    case QEvent::WindowActivate:
      Q_EMIT focusChanged(viewId_, true);
      if (engine_) Q_EMIT engine_->viewFocusChanged(viewId_, true);
      break;
    case QEvent::WindowDeactivate:
      Q_EMIT focusChanged(viewId_, false);
      if (engine_) Q_EMIT engine_->viewFocusChanged(viewId_, false);
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void EngineView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (engine_) Q_EMIT engine_->viewsChanged();
}

void EngineView::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  // The frame is complete once this paint pass returns to the loop.
  QMetaObject::invokeMethod(
      this,
      [this, guard = lifetime_.guard()] {
        if (guard && engine_) engine_->viewDrewFrame(viewId_);
      },
      Qt::QueuedConnection);
  Q_EMIT frameDrawn(viewId_);
}

namespace {
UiEngine* g_current = nullptr;
}

UiEngine::UiEngine(QString name, BinaryMessenger& messenger)
    : name_(std::move(name)), messenger_(&messenger) {}

UiEngine::~UiEngine() {
  for (auto& v : views_) {
    if (v) v->engine_ = nullptr;
  }
  if (g_current == this) g_current = nullptr;
}

UiEngine* UiEngine::current() { return g_current; }
void UiEngine::setCurrent(UiEngine* engine) { g_current = engine; }

void UiEngine::run(const EntryPoint& entry, const QStringList& args) {
  if (running_) return;
  running_ = true;
  if (!g_current) g_current = this;
  if (entry) entry(args);
}

EngineView* UiEngine::createView(QWidget* parent) {
  const qint64 id = nextViewId_++;
  auto* view = new EngineView(*this, id, parent);
  views_.insert(id, view);
  Q_EMIT viewsChanged();
  return view;
}

EngineView* UiEngine::view(qint64 viewId) const {
  auto it = views_.constFind(viewId);
  return it == views_.constEnd() ? nullptr : it.value().data();
}

QList<qint64> UiEngine::viewIds() const {
  QList<qint64> ids;
  for (auto it = views_.constBegin(); it != views_.constEnd(); ++it) {
    if (it.value()) ids.push_back(it.key());
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

QSize UiEngine::viewSize(qint64 viewId) const {
  EngineView* v = view(viewId);
  return v ? v->size() : QSize();
}

PluginRegistrar& UiEngine::registrarForPlugin(const QString& key, qint64 viewId) {
  auto it = registrars_.find(key);
  if (it == registrars_.end()) {
    it = registrars_.insert(key, std::make_shared<PluginRegistrar>(key, *messenger_, viewId));
    pluginOrder_.push_back(key);
  }
  return *it.value();
}

void UiEngine::addPostFrameCallback(std::function<void()> callback) {
  postFrame_.push_back(std::move(callback));
  // Make sure a frame comes even when nothing else asks for one.
  for (auto& v : views_) {
    if (v) v->update();
  }
}

QList<UiEngine::ViewMetrics> UiEngine::viewMetrics() const {
  QList<ViewMetrics> metrics;
  for (qint64 id : viewIds()) {
    EngineView* v = view(id);
    const qreal ratio = v->devicePixelRatioF();
    metrics.push_back(ViewMetrics{id, QSize(qRound(v->width() * ratio), qRound(v->height() * ratio))});
  }
  return metrics;
}

EngineView* UiEngine::requestWindow(const EngineWindowRequest& request) {
  if (!windowFactory_) return nullptr;
  EngineView* view = windowFactory_(*this, request);
  if (!view) return nullptr;
  applyEngineWindowRequest(view->window(), request);
  if (!view->window()->isVisible()) view->window()->show();
  return view;
}

void UiEngine::viewDestroyed(qint64 viewId) {
  views_.remove(viewId);
  Q_EMIT viewsChanged();
}

void UiEngine::viewDrewFrame(qint64) {
  if (postFrame_.empty()) return;
  auto callbacks = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : callbacks) cb();
}

}  // namespace kw
