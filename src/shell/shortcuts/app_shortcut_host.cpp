#include "shell/shortcuts/app_shortcut_host.h"

#include "foundation/async.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace kw {

AppShortcutHost::AppShortcutHost(QWidget* child, std::vector<ShortcutScope> scopes, Value arguments,
                                 QWidget* parent)
    : QWidget(parent), scopes_(std::move(scopes)), arguments_(arguments.isMap() ? arguments : Value::map()) {
  setObjectName(QStringLiteral("AppShortcutHost"));
  // The host is the focus region of its subtree: a click on a part of it
  // that takes no focus itself brings the keyboard back to the host.
  setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setChild(child);
  bind();
}

AppShortcutHost::~AppShortcutHost() = default;

void AppShortcutHost::setChild(QWidget* child) {
  if (child_ && child_ == child) return;
  if (child_) {
    layout()->removeWidget(child_);
    child_->deleteLater();
  }
  child_ = child ? child : new QWidget;
  child_->setParent(this);
  layout()->addWidget(child_);
  child_->setVisible(true);
}

void AppShortcutHost::setScopes(std::vector<ShortcutScope> scopes) {
  scopes_ = std::move(scopes);
  rebuildMap();
}

void AppShortcutHost::setArguments(Value arguments) {
  arguments_ = arguments.isMap() ? arguments : Value::map();
}

void AppShortcutHost::bind() {
  if (!isRegistered<CommandService>() || !isRegistered<ShortcutService>()) {
    lifetime_.release();
    boundTo_ = nullptr;
    intentMap_.clear();
    return;
  }
  ShortcutService& shortcuts = ShortcutService::to();
  if (boundTo_ != &shortcuts) {
    lifetime_.release();
    boundTo_ = &shortcuts;
    shortcuts.revision().changes([this](const int&) { rebuildMap(); }, lifetime_);
  }
  rebuildMap();
}

void AppShortcutHost::rebuildMap() {
  auto* shortcuts = boundTo_ ? tryFind<ShortcutService>() : nullptr;
  if (!shortcuts || shortcuts != boundTo_) {
    intentMap_.clear();
    return;
  }
  intentMap_ = shortcuts->buildIntentMap(scopes_);
}

std::optional<ShortcutIntent> AppShortcutHost::match(const QKeyEvent& event) {
  // Services registered (or replaced) after the host was built.
  if (boundTo_ != tryFind<ShortcutService>() || !boundTo_) bind();
  for (const ShortcutBinding& b : intentMap_) {
    if (activatorAccepts(b.activator, event)) return b.intent;
  }
  return std::nullopt;
}

bool AppShortcutHost::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // ShortcutOverride carries the key press it announces; claiming it keeps
    // stray QShortcuts elsewhere from taking a combination this host binds.
    QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                    key->count());
    if (std::optional<ShortcutIntent> intent = match(press)) {
      e->accept();
      if (e->type() == QEvent::KeyPress) {
        if (auto* commands = tryFind<CommandService>()) {
          // Not awaited: pressing again while a run awaits starts another.
          spawn(commands->executeCommand(intent->commandId, this, arguments_));
        }
      }
      return true;
    }
  }
  return QWidget::event(e);
}

void AppShortcutHost::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  bind();
  if (!shownOnce_) {
    shownOnce_ = true;
    // Autofocus: take the keyboard when nothing in the window has it yet.
    if (autofocus_ && !window()->focusWidget()) setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace kw
