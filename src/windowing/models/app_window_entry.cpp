/*
 * Builds window entries, numbers them and wraps them so that they can travel inside a Value. Every
 * changed entry goes through the full constructor, which is where the arguments are copied and a
 * process-wide revision is drawn. toArgument and fromArgument are a pair: the first puts a copy of
 * the entry behind a shared object, the second hands out a pointer to that same copy.
 */
#include "windowing/models/app_window_entry.h"

#include "foundation/scheduler.h"

#include <atomic>

namespace kw {
namespace {

// The first number is 1. Relaxed ordering is enough: only uniqueness matters, and no other data is
// published through the counter.
quint64 nextRevision() {
  static std::atomic<quint64> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

class AppWindowEntryObject final : public RunObject {
 public:
  explicit AppWindowEntryObject(AppWindowEntry entry) : entry_(std::make_shared<const AppWindowEntry>(std::move(entry))) {}
  QString typeName() const override { return QStringLiteral("AppWindowEntry"); }
  const std::shared_ptr<const AppWindowEntry>& entry() const { return entry_; }

 private:
  std::shared_ptr<const AppWindowEntry> entry_;
};

}  // namespace

// Arguments that are not a map become an empty map, so readers of arguments() need no check of
// their own. Without createdAt the application clock gives the time.
AppWindowEntry::AppWindowEntry(QString windowId, AppWindowSceneType scene, QString title, const Value& arguments,
                               AppWindowLifecycleState lifecycleState, std::optional<qint64> viewId,
                               std::optional<QString> singletonKey, std::optional<QString> parentWindowId,
                               std::optional<QSizeF> preferredSize, std::optional<QSizeF> minSize,
                               AppWindowContainerType containerType, AppWindowChromeConfig chrome,
                               std::optional<QDateTime> createdAt)
    : windowId_(std::move(windowId)),
      scene_(scene),
      title_(std::move(title)),
      arguments_(arguments.isMap() ? arguments.deepCopy() : Value::map()),
      lifecycleState_(lifecycleState),
      viewId_(viewId),
      singletonKey_(std::move(singletonKey)),
      parentWindowId_(std::move(parentWindowId)),
      preferredSize_(preferredSize),
      minSize_(minSize),
      containerType_(containerType),
      chrome_(std::move(chrome)),
      createdAt_(createdAt ? *createdAt : QDateTime::fromMSecsSinceEpoch(clock().nowMs())),
      revision_(nextRevision()) {}

// Passes createdAt_ on so that the constructor does not stamp a new time.
AppWindowEntry AppWindowEntry::copyWith(const Changes& changes) const {
  return AppWindowEntry(windowId_, scene_, changes.title ? *changes.title : title_,
                        changes.arguments.isNull() ? arguments_ : changes.arguments,
                        changes.lifecycleState ? *changes.lifecycleState : lifecycleState_,
                        changes.viewId ? *changes.viewId : viewId_, singletonKey_, parentWindowId_, preferredSize_,
                        minSize_, containerType_, chrome_, createdAt_);
}

Value AppWindowEntry::toArgument() const { return Value(std::make_shared<AppWindowEntryObject>(*this)); }

std::shared_ptr<const AppWindowEntry> AppWindowEntry::fromArgument(const Value& value) {
  // An object of another type fails the cast and so gives null.
  auto object = std::dynamic_pointer_cast<AppWindowEntryObject>(value.asObject());
  return object ? object->entry() : nullptr;
}

}  // namespace kw
