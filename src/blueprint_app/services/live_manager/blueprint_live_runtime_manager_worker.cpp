#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_worker.h"

#include "common/i18n/translation.h"

#include <QThreadPool>

namespace kw {

namespace {

// Two threads: a long step of one mount leaves room for the others, and the
// threads stay, so their per-thread chart memos stay warm.
QThreadPool& stepPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(2);
    made->setExpiryTimeout(-1);
    return made;
  }();
  return *pool;
}

}  // namespace

void BlueprintLiveRuntimeManagerWorker::waitForSteps() { stepPool().waitForDone(); }

QCoro::Task<void> BlueprintLiveRuntimeManagerWorker::onStepPool(std::function<void()> work) {
  const Translations& texts = Translations::current();
  const Locale locale = texts.locale().value_or(kLocaleEnUs);
  const std::optional<Locale> fallback = texts.fallbackLocale();
  return runWorkOnPool(stepPool(), [work = std::move(work), locale, fallback] {
    const ThreadTranslationsScope scope(locale, fallback);
    work();
  });
}

}  // namespace kw
