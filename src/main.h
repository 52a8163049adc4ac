#pragma once

#include "foundation/errors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>

#define KWELT_APP_EXPORT __attribute__((visibility("default")))

// The entry point of the application library. The runner's engine calls it
// once, on the UI thread, with the launch arguments that follow the program
// name (it fits kw::UiEngine::EntryPoint). It starts kw::main on the event
// loop and returns at once; the application then lives on that loop.
KWELT_APP_EXPORT void kweltMain(const QStringList& args);

namespace kw {

// Installs the three error handlers, then runs the start-up inside the
// guarded zone: prepare the toolkit, install the deep-link receiver, await
// Global::init(), show the root, and after the first frame prepare the main
// window and look at the launch arguments. Completes when that body has
// returned or failed; a failure has been printed by the zone handler.
KWELT_APP_EXPORT QCoro::Task<void> main(QStringList args);

// Installs zoneErrorHandler, platformErrorHandler and frameworkErrorHandler
// as the process's three error hooks.
KWELT_APP_EXPORT void installErrorHandlers();

// "Unhandled error: " + text + "\n" + stack; ignorable socket errors are dropped.
KWELT_APP_EXPORT void zoneErrorHandler(std::exception_ptr error, const QString& stack);
// "[PlatformError] " + text + "\n" + stack and false; ignorable ones: true, silent.
KWELT_APP_EXPORT bool platformErrorHandler(std::exception_ptr error, const QString& stack);
// "[FrameworkError] " + text (+ "\n" + stack), then the standard presentation.
KWELT_APP_EXPORT void frameworkErrorHandler(const FrameworkErrorDetails& details);

// Socket noise that no handler prints: a closed socket, or a refused
// connection to this machine. socketType says whether the error is a
// kw::SocketError; the test is made on the lower-cased text alone.
KWELT_APP_EXPORT bool isIgnorableSocketError(const QString& text, bool socketType);
KWELT_APP_EXPORT bool isIgnorableSocketError(std::exception_ptr error);

// The main window's preparation after the first frame: leave full screen
// (then 240 ms), maximise, focus; then wait for the background tasks.
KWELT_APP_EXPORT QCoro::Task<void> handleStartupWindow();

// The receiver of "kwelt/deep_link" and the launch-argument scan. The
// extension market that opens such links is not built yet: both keep the
// link they accept in pendingMarketDeepLinks() and say so in one line.
KWELT_APP_EXPORT void configureDeepLinkChannel();
KWELT_APP_EXPORT QCoro::Task<void> handleStartupDeepLinks(QStringList args);
KWELT_APP_EXPORT QStringList pendingMarketDeepLinks();
KWELT_APP_EXPORT void clearPendingMarketDeepLinks();

}  // namespace kw
