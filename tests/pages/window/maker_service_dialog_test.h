#pragma once

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/dialogs/app_alert_card.h"
#include "kit/widgets/dialogs/app_alert_dialog_view.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/kit_test_support.h"
#include "services/auth/auth_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_key_store.h"
#include "support/scoped_locale.h"
#include "support/test_certificate.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kw::test {

// A small window of the maker's service over a window of its own, against
// the loopback maker's service (https, the test certificate), with the
// kit's real alert. A test opens its window in SetUp.
class MakerServiceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation::ensureRegistered();
    http = &putIsolatedHttpService();
    awaitSync(http->init());
    auth = &ServiceRegistry::instance().put(std::make_unique<AuthService>(secure, preferences));
    http->setSessionHook(auth, auth->lifetimeGuard());
    AppAlertDialog::installPresenter(std::make_shared<AppAlertDialogView>());
    window.resize(900, 620);
    window.show();
  }
  void TearDown() override {
    AppAlertDialog::installPresenter(nullptr);
    for (DialogRoute* route : DialogRoute::stackOf(&window)) route->close();
    settle([&] { return DialogRoute::stackOf(&window).empty(); });
    pumpPending();
    ServiceRegistry::instance().reset();
  }

  // Lets loopback I/O land and moves manual time (fades, the client's
  // retries) until done holds.
  bool settle(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      pumpUntil([&] { return done() || (http->requestsInFlight() == 0 && time->pendingCount() > 0); }, 5000);
      if (done()) return true;
      time->advance(50);
    }
    return done();
  }
  // Opens a window with show and waits for its card W.
  template <class W>
  W* open(QCoro::Task<void> show) {
    opened = launch(std::move(show));
    settle([&] { return window.findChild<W*>() != nullptr; });
    return window.findChild<W*>();
  }
  // The window opened last has closed and its card W is gone.
  template <class W>
  bool closed() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opened->done && window.findChild<W*>() == nullptr;
  }
  AppAlertCard* alert() const { return window.findChild<AppAlertCard*>(); }
  struct Shown {
    AppAlertType type;
    QString title;
    QString message;
    Qt::TextFormat format;
  };
  // The alert on screen, closed again.
  std::optional<Shown> takeAlert() {
    if (!settle([&] { return alert() != nullptr; })) return std::nullopt;
    AppAlertCard* card = alert();
    Shown shown{card->alert().type, card->alert().resolvedTitle(), card->message()->text(),
                card->message()->textFormat()};
    DialogRoute::of(card)->close();
    settle([&] { return alert() == nullptr; });
    return shown;
  }

  ScopedManualTime time;
  ScopedTrustedTestCa trust;
  LoopbackHttpServer maker{LoopbackHttpServer::Scheme::Https};
  ScopedEnv env{{"KWELT_SERVICE_BASE_URL", maker.url(u"/").toString().toUtf8()},
                {"KWELT_WEBSITE_BASE_URL", ""}};
  ScopedLocale locale{kLocaleEnUs};
  QTemporaryDir dir;
  std::shared_ptr<MemorySecureKeyStore> secure = std::make_shared<MemorySecureKeyStore>();
  std::shared_ptr<PreferencesStore> preferences =
      std::make_shared<PreferencesStore>([this] { return dir.path() + QStringLiteral("/preferences.json"); });
  HttpService* http = nullptr;
  AuthService* auth = nullptr;
  QWidget window;
  std::shared_ptr<Pending<void>> opened;
};

// The card in the kit's dialog frame, as it is shown, for a golden picture.
inline QImage renderInDialogFrame(QWidget* card, double width, const QString& title) {
  QWidget window;
  auto* frame = new AppDialog(card, {.width = width, .title = title}, &window);
  const QSize size = frame->sizeHint();
  frame->setGeometry(0, 0, size.width(), size.height());
  window.resize(size);
  window.show();
  kw::testing::pumpEvents(3);
  return kw::testing::renderAt(window);
}

}  // namespace kw::test
