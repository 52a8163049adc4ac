#pragma once
// The blueprint editor's controller over a temporary data folder: the real
// codec, compiler, catalog, history, the shipped templates, the mount store
// and the live manager (over the hosting tests' stand-ins), manual time, a
// file dialog that answers with a path and recorded alerts.
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_fakes.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/blueprint_file_dialogs.h"
#include "foundation/completion.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "support/await_sync.h"
#include "support/blueprint/settle_pool_work.h"
#include "support/recorded_alerts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kw::test {

// Answers the open dialog with `openPath` (none: cancelled).
class PathDialogs final : public BlueprintFileDialogs {
 public:
  std::optional<QString> openPath;
  std::optional<QString> savePath;
  QCoro::Task<std::optional<QString>> chooseFileToOpen() override { co_return openPath; }
  QCoro::Task<std::optional<QString>> chooseFileToSave(QString) override { co_return savePath; }
};

class BlueprintControllerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    AppAlertDialog::installPresenter(alerts);
    const QString mountsFolder = workspaceDir();
    QDir().mkpath(mountsFolder);
    store = std::make_unique<BlueprintTradeMountService>(
        [mountsFolder]() -> QCoro::Task<QString> { co_return QString(mountsFolder); });
    BlueprintLiveRuntimeManager::Options managerOptions;
    managerOptions.services = std::make_shared<NoOrderServices>();
    managerOptions.bindingServices = bindingServices;
    managerOptions.notificationServices = std::make_shared<RecordingNotifications>();
    managerOptions.logFolder = [mountsFolder]() -> QCoro::Task<QString> { co_return QString(mountsFolder); };
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, managerOptions);
  }

  void TearDown() override {
    if (controller) controller->onClose();
    controller.reset();
    manager.reset();
    store.reset();
    settlePoolWork();
    AppAlertDialog::installPresenter(nullptr);
  }

  // The options the controller is made with; change them before make().
  BlueprintControllerOptions options() {
    BlueprintControllerOptions o;
    const QString folder = workspaceDir();
    o.workspaceFolder = [folder]() -> QCoro::Task<QString> {
      QDir().mkpath(folder);
      co_return QString(folder);
    };
    o.syncBundledTemplates = [](QString target) -> QCoro::Task<void> {
      const QDir source(QStringLiteral(KW_SHIPPED_TEMPLATE_DIR));
      for (const QString& name : source.entryList(QDir::Files)) {
        QFile::copy(source.filePath(name), QDir(target).filePath(name));
      }
      co_return;
    };
    o.fileDialogs = dialogs;
    o.defaultExecutionAccountKey = [] { return QString(); };
    o.candleIntervalSetting = [] { return QString(); };
    return o;
  }

  BlueprintController& make(BlueprintControllerOptions o) {
    controller = std::make_unique<BlueprintController>(*manager, *store, std::move(o));
    return *controller;
  }
  BlueprintController& make() { return make(options()); }

  // Loads the workspace as start-up does.
  void load() { awaitSync(controller->ensureBlueprintWorkspaceLoaded()); }

  QString workspaceDir() const { return data.path() + QStringLiteral("/blueprint"); }
  QString marketDir() const { return workspaceDir() + QStringLiteral("/market"); }
  QString templateDir() const { return workspaceDir() + QStringLiteral("/template"); }

  // Writes a file, its modification time set when given.
  static void writeFile(const QString& path, const QByteArray& bytes, std::optional<qint64> modifiedMs = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.flush();  // a later flush would stamp the time again
    if (modifiedMs) file.setFileTime(QDateTime::fromMSecsSinceEpoch(*modifiedMs), QFileDevice::FileModificationTime);
  }
  static QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  // The newest log line's text.
  QString lastLog() const {
    return controller->logRecords().empty() ? QString() : controller->logRecords().at(0).message;
  }
  QString lastLogLevel() const {
    return controller->logRecords().empty() ? QString() : controller->logRecords().at(0).level;
  }

  ScopedManualTime time;
  QTemporaryDir data;
  std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
  std::shared_ptr<PathDialogs> dialogs = std::make_shared<PathDialogs>();
  std::shared_ptr<ManagerBindingServices> bindingServices = std::make_shared<ManagerBindingServices>();
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
  std::unique_ptr<BlueprintController> controller;

  // ---- Graph edits and canvas: documents placed in the workspace ----------
  static BlueprintNodePtr placedNode(const QString& id, const QString& schemaId, QPointF position = {},
                                     const QString& note = {}, const Value& params = {}) {
    return BlueprintNodeInstance::create(id, schemaId, position, note, params);
  }
  static BlueprintDocumentPtr editorDocument(const QString& id, BlueprintNodeList nodes,
                                             BlueprintConnectionList connections = {}, const Value& metadata = {}) {
    return BlueprintDocument::create({.id = id,
                                      .name = QStringLiteral("Doc ") + id,
                                      .version = QStringLiteral("1.0.0"),
                                      .updatedAtMs = 1'600'000'000'000,
                                      .nodes = std::move(nodes),
                                      .connections = std::move(connections),
                                      .metadata = metadata});
  }
  // The documents become the workspace (made with make() when no controller
  // is there yet) and the first one the active blueprint.
  BlueprintController& openDocuments(std::vector<BlueprintDocumentPtr> documents) {
    BlueprintController& editor = controller ? *controller : make();
    const QString active = documents.front()->id();
    editor.workspaceService().replaceAll(std::move(documents), {});
    editor.state().activeBlueprintId.set(active);
    return editor;
  }
  BlueprintDocumentPtr activeDocument() const { return controller->activeBlueprintSource(); }

  // ---- Workspace files: file work held until the test lets it run -------
  struct HeldFiles {
    bool holding = false;
    std::vector<std::pair<std::function<void()>, Completion>> queued;
    // Runs what waits, and what it queues in turn, until nothing does.
    void releaseAll() {
      holding = false;
      while (!queued.empty()) {
        auto [work, done] = std::move(queued.front());
        queued.erase(queued.begin());
        work();
        done.complete();
      }
    }
  };
  static QCoro::Task<void> runHeld(std::shared_ptr<HeldFiles> held, std::function<void()> work) {
    if (!held->holding) {
      work();
      co_return;
    }
    Completion done;
    held->queued.emplace_back(std::move(work), done);
    co_await done.wait();
  }
  std::shared_ptr<HeldFiles> heldFiles = std::make_shared<HeldFiles>();
  // Inline file work that heldFiles->holding queues instead.
  WorkOffload heldOffload() {
    return [held = heldFiles](std::function<void()> work) { return runHeld(held, std::move(work)); };
  }
  // A blueprint file's text with the given id and name.
  static QByteArray documentText(const QString& id, const QString& name, const QString& metadata = QStringLiteral("{}")) {
    return QStringLiteral(R"({"id":"%1","name":"%2","version":"1","updatedAtMs":1,"nodes":[],"connections":[],"metadata":%3})")
        .arg(id, name, metadata)
        .toUtf8();
  }
};

}  // namespace kw::test
