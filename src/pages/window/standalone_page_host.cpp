#include "pages/window/standalone_page_host.h"

#include "foundation/async.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/text_widget.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"

#include <QPainter>
#include <QVBoxLayout>

#include <map>
#include <vector>

namespace kw {

namespace {

// The controllers in use by pages, by tag.
struct ControllerUse {
  int pages = 0;
  // Run in order when the last page goes; the controller's own removal last.
  std::vector<std::function<void()>> removals;
  std::function<void()> removeController;
};

std::map<QString, ControllerUse>& controllerUses() {
  static std::map<QString, ControllerUse> uses;
  return uses;
}

}  // namespace

QString StandalonePageHost::textArgument(const Value& arguments, const QString& key) {
  return optionalTextArgument(arguments, key).value_or(QString());
}

std::optional<QString> StandalonePageHost::optionalTextArgument(const Value& arguments, const QString& key) {
  const Value value = arguments.isMap() ? arguments.value(key) : Value();
  if (!value.isString()) return std::nullopt;
  return value.stringRef().trimmed();
}

int StandalonePageHost::controllerUseCount(const QString& tag) {
  const auto it = controllerUses().find(tag);
  return it == controllerUses().end() ? 0 : it->second.pages;
}

StandalonePageHost::StandalonePageHost(QString title, const QString& objectName, QWidget* parent)
    : KitWidget(parent), title_(std::move(title)) {
  setObjectName(objectName);
  if (const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(parent)) windowId_ = entry->windowId();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
}

StandalonePageHost::~StandalonePageHost() {
  lifetime_.release();
  // The content goes before its controller: nothing it holds reads it later.
  dropContent();
  stopUsing();
}

void StandalonePageHost::startUsing(const QString& tag, std::function<void()> removeController) {
  stopUsing();
  controllerTag_ = tag;
  using_ = true;
  ControllerUse& use = controllerUses()[tag];
  ++use.pages;
  if (!use.removeController) use.removeController = std::move(removeController);
}

void StandalonePageHost::removeWithController(std::function<void()> remove) {
  if (!using_) return;
  controllerUses()[controllerTag_].removals.push_back(std::move(remove));
}

void StandalonePageHost::stopUsing() {
  if (!using_) return;
  using_ = false;
  auto& uses = controllerUses();
  const auto it = uses.find(controllerTag_);
  if (it == uses.end()) return;
  if (--it->second.pages > 0) return;
  ControllerUse last = std::move(it->second);
  uses.erase(it);
  for (const std::function<void()>& remove : last.removals) remove();
  // Runs the controller's onClose, which releases its streams and timers.
  if (last.removeController) last.removeController();
}

void StandalonePageHost::setContent(QWidget* content) {
  content_ = content;
  layout()->addWidget(content);
  static_cast<QVBoxLayout*>(layout())->setStretchFactor(content, 1);
}

void StandalonePageHost::dropContent() {
  delete content_.data();
  content_ = nullptr;
}

WindowTitleBar* StandalonePageHost::showInvalidArguments(const QString& textKey, const QString& namePrefix) {
  auto* bar = new WindowTitleBar(WindowTitleBarOptions{.leftTitle = title_, .closeAction = [this] { requestClose(); }});
  bar->setObjectName(namePrefix + QStringLiteral("InvalidTitleBar"));
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->addWidget(bar);
  auto* text = new TextWidget(
      {.text = textKey, .color = KitColorRole::bodyText, .size = 14, .textAlign = TextAlign::center});
  text->setObjectName(namePrefix + QStringLiteral("InvalidText"));
  box->addStretch(1);
  box->addWidget(text, 0, Qt::AlignHCenter);
  box->addStretch(1);
  return bar;
}

QCoro::Task<void> StandalonePageHost::closeWindowOf(const QString& windowId) {
  auto* manager = tryFind<AppWindowManagerService>();
  if (windowId.isEmpty() || manager == nullptr) return []() -> QCoro::Task<void> { co_return; }();
  return manager->closeWindow(windowId);
}

void StandalonePageHost::requestClose() const { spawn(closeWindow()); }

void StandalonePageHost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color(KitColorRole::raised));
}

}  // namespace kw
