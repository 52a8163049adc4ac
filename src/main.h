#pragma once

#include "foundation/errors.h"
#include "pages/startup_failure/startup_failure_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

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
// returned or failed; a failure has been printed by the zone handler and is
// shown with showStartupFailure.
KWELT_APP_EXPORT QCoro::Task<void> main(QStringList args);

// What the failure page shows for the error that ended the start-up, told
// by its type: SecureStoreUnavailableError, DamagedFileError (with its
// file), or anything else; the text is the error's as printed.
KWELT_APP_EXPORT StartupFailureState startupFailureOf(std::exception_ptr error);
// Puts the failure page into the current engine's main view (once the
// runner has made it), in the language of the settings file, and makes the
// process end with 1 however its loop ends; the page's button quits with 1.
KWELT_APP_EXPORT void showStartupFailure(const StartupFailureState& state);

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

// The receiver of "kwelt/deep_link": "openUrl" with the link as a string
// opens the extension it names; every call is answered with null once
// handled, or with the error of opening the extension.
KWELT_APP_EXPORT void configureDeepLinkChannel();
// Opens the extension of the first launch argument that names one.
KWELT_APP_EXPORT QCoro::Task<void> handleStartupDeepLinks(QStringList args);
// Opens the extension that the text names, if any.
KWELT_APP_EXPORT QCoro::Task<void> handleDeepLinkText(QString text);

// The extension id a launch argument or link names: a prefixed argument
// ("--extension-id=" ...), or a "kwelt", "http(s)" or scheme-less link with
// the id in its query, after a path keyword, or as the only part of a
// "kwelt" link. The id is taken as written (outside input: a request built
// from it must encode it); a malformed percent escape names none.
KWELT_APP_EXPORT std::optional<QString> resolveMarketExtensionIdFromText(const QString& text);

// Completes once MainController and ExtensionController are registered, or
// after 8 seconds, testing every 50 ms on the scheduler.
KWELT_APP_EXPORT QCoro::Task<void> waitForMainControllers();
// Waits for the main controllers, then shows the market tab, focuses the
// window and opens the extension; without the controllers it says so and
// drops the link.
KWELT_APP_EXPORT QCoro::Task<void> openMarketExtensionFromDeepLink(QString id);

}  // namespace kw
