// The kwelt executable: owns the application object, creates the shared UI
// engine that runs the application library, shows the main window and hands
// it its launch arguments.

#include "blueprint_app/services/mounts/blueprint_work_offload.h"
#include "blueprint_core/services/crypto_library.h"
#include "engine/engine_application.h"
#include "foundation/diagnostics.h"
#include "foundation/method_channel.h"
#include "foundation/service_registry.h"
#include "runner/app_delegate.h"
#include "runner/deep_link_forwarder.h"
#include "runner/deep_link_server.h"
#include "runner/keep_alive_channel.h"
#include "runner/main_window.h"
#include "runner/shared_engine.h"
#include "runner/signal_quitter.h"
#include "services/settings/data_folder_lock.h"

#include <QCoreApplication>
#include <QStringList>

#ifdef KW_TEST_TRUST
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

namespace {

// The application object's class; every event delivery is guarded by it.
using Application = kw::EngineApplication;

// A call still queued when the loop ends holds its reply. Dropped during the
// application object's teardown, that reply would post into the locked event
// queue and hang the exit, so the queue is emptied while posting still works
// (an answer posted by a dropped event goes in the next pass).
void discardQueuedEvents() {
  for (int pass = 0; pass < 4; ++pass) QCoreApplication::removePostedEvents(nullptr);
}

#ifdef KW_TEST_TRUST
// Only in builds that carry the tests: the certificate authority of a
// loopback peer, named by KWELT_TEST_CA_FILE, joins the trusted ones, so a
// road on HTTPS runs on any machine. A release build has no such door.
void trustTestAuthority() {
  const QString path = qEnvironmentVariable("KWELT_TEST_CA_FILE");
  if (path.isEmpty()) return;
  const QList<QSslCertificate> authorities = QSslCertificate::fromPath(path);
  if (authorities.isEmpty()) {
    kw::debugPrint(QStringLiteral("[tls][test-trust] no certificate authority in ") + path);
    return;
  }
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(authorities);
  QSslConfiguration::setDefaultConfiguration(configuration);
  kw::debugPrint(QStringLiteral("[tls][test-trust] trusting the test authority in ") + path);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  kw::startCryptoLibrary();
  Application app(argc, argv);
#ifdef KW_TEST_TRUST
  trustTestAuthority();
#endif
  const QStringList args = QCoreApplication::arguments().mid(1);

  // One terminal per user: a later launch, with or without a "kwelt:" link,
  // hands itself to the running instance, whose window comes forward, and
  // ends at once.
  const QString linkSocket = kw::deepLinkSocketPath();
  const QStringList links = kw::deepLinkArguments(args);
  const auto handedOver = [] {
    kw::debugPrint(QStringLiteral("kwelt: a terminal already runs for this user; it was brought forward"));
    return 0;
  };
  if (kw::forwardLaunch(linkSocket, links)) return handedOver();
  // The data folder's lock keeps out a second one that found nobody to hand
  // itself to. Started at the same instant as the holder, it finds the
  // holder listening by now; else the application shows that the folder is
  // in use.
  const bool folderHeldElsewhere =
      kw::DataFolderLock::holdSupportFolder().state() == kw::DataFolderLock::State::heldElsewhere;
  if (folderHeldElsewhere && kw::forwardLaunch(linkSocket, links)) return handedOver();

  kw::setLaunchArguments(args);

  kw::SignalQuitter quitter;
  int exitCode = 0;
  {
    kw::AppDelegate delegate;

    // Links of later launches; queued by the delegate until launch finishes.
    kw::DeepLinkServer linkServer;
    QObject::connect(&linkServer, &kw::DeepLinkServer::linkReceived,
                     [&delegate](const QString& url) { delegate.openUrls({url}); });
    if (linkSocket.isEmpty()) {
      kw::debugPrint(QStringLiteral("[deep-link][forward] no private folder for the link socket; "
                                    "later launches are not handed to this instance"));
    } else if (!folderHeldElsewhere && !linkServer.listen(linkSocket)) {
      // An instance that cannot open its folder takes no later launches.
      kw::debugPrint(QStringLiteral("[deep-link][forward] not listening for links of later launches: another "
                                    "instance listens, or the socket could not be made"));
    }

    // Creates the shared engine (which starts the application) and shows it.
    kw::MainWindow window;
    window.configureMainWindow();
    // Sleep prevention for the application; lives as long as the main view.
    if (kw::EngineView* view = window.engineView()) kw::registerKeepAliveChannel(*view);
    QObject::connect(&window, &kw::MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&linkServer, &kw::DeepLinkServer::launchHandedOver, &window, [&window] {
      kw::debugPrint(QStringLiteral("[instance] a later launch was handed to this instance"));
      window.comeForward();
    });

    // A link the desktop starts us with (the .desktop file's %u) is a launch
    // argument, which the application scans after its first frame; sending it
    // over the channel too would open it twice. The channel carries links
    // that arrive while we run.
    delegate.applicationDidFinishLaunching();

    exitCode = Application::exec();
    // With the loop ended no answer crosses between the engine and the
    // runner any more: calls still waiting are told so while the services
    // they belong to still stand, and end as they do where nobody answers.
    kw::closeEngineMessengers();
    // A failed start never reports success, however its loop ended.
    if (exitCode == 0 && window.engine()) exitCode = window.engine()->exitCode();
  }
  // The services close here, newest first, while the application and the
  // process's timers still exist: left to the end of the process, a request
  // still on the wire ended inside their teardown and its caller's retry
  // reached a scheduler already gone (an abort on SIGTERM).
  kw::ServiceRegistry::instance().reset();
  // File work still on the shared pool ends first and queues its answer,
  // which the emptied queue then hands its waiter as abandoned: the waiter
  // ends (its owner is gone) instead of being left suspended.
  kw::drainGlobalPool();
  discardQueuedEvents();
  return exitCode;
}
