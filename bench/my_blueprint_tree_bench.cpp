// The editor's blueprint tree rebuilt after a workspace change, beside a
// plain QTreeWidget of the same rows, in one run (--benchmark_filter=
// MyBlueprintTree matches both). The workspace holds 200 blueprints, each
// with three composite groups nested two deep and one beside them. Each
// iteration renames one blueprint (the document list notifies, the panel
// rebuilds its tree), lets the posted layout run and renders the panel's
// 300 x 700 view; the baseline fills the QTreeWidget with the same rows
// afresh and renders it.
#include "bench_application.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"
#include "pages/blueprint/my_blueprint/my_blueprint_page.h"

#include <QCoreApplication>
#include <QImage>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace kw;

constexpr int kBlueprints = 200;
constexpr int kWidth = 300;
constexpr int kHeight = 700;

Value group(const QString& id, const QStringList& members) {
  ValueList ids;
  for (const QString& member : members) ids.push_back(member);
  return Value::object({{"id", id},
                        {"title", QStringLiteral("Group ") + id},
                        {"color", "#ff5714"},
                        {"collapsed", false},
                        {"composite", true},
                        {"nodeIds", Value(std::move(ids))}});
}

BlueprintDocumentPtr blueprint(int i, const QString& name) {
  BlueprintNodeList nodes;
  for (const char* id : {"n1", "n2", "n3", "n4"}) {
    nodes.push_back(BlueprintNodeInstance::create(QString::fromLatin1(id), QStringLiteral("logic.compare"), {}, {}, {}));
  }
  const Value groups = Value::object(
      {{"canvasGroups", ValueList{group("A", {"n1", "n2", "n3"}), group("B", {"n1", "n2"}), group("C", {"n1"}),
                                  group("D", {"n4"})}}});
  return BlueprintDocument::create({.id = QStringLiteral("bp%1").arg(i),
                                    .name = name,
                                    .version = QStringLiteral("1.0.0"),
                                    .updatedAtMs = 1'700'000'000'000,
                                    .nodes = std::move(nodes),
                                    .metadata = groups});
}

struct TreeRig {
  TreeRig() {
    bench::ensureApplication();
    auto& r = ServiceRegistry::instance();
    r.reset();
    mounts = std::make_unique<BlueprintTradeMountService>();
    runtime = std::make_unique<BlueprintLiveRuntimeManager>(*mounts);
    editor = std::make_unique<BlueprintController>(*runtime, *mounts);
    std::vector<BlueprintDocumentPtr> documents;
    for (int i = 0; i < kBlueprints; ++i) documents.push_back(blueprint(i, QStringLiteral("Strategy %1").arg(i)));
    editor->workspaceService().replaceAll(std::move(documents), {});
    facade = std::make_unique<MyBlueprintController>(*editor);
    page = std::make_unique<MyBlueprintPage>(*facade);
    page->resize(kWidth, kHeight);
    page->show();
    QCoreApplication::processEvents();
  }
  ~TreeRig() {
    page.reset();
    facade.reset();
    editor.reset();
    runtime.reset();
    mounts.reset();
    ServiceRegistry::instance().reset();
  }
  std::unique_ptr<BlueprintTradeMountService> mounts;
  std::unique_ptr<BlueprintLiveRuntimeManager> runtime;
  std::unique_ptr<BlueprintController> editor;
  std::unique_ptr<MyBlueprintController> facade;
  std::unique_ptr<MyBlueprintPage> page;
};

void BM_MyBlueprintTreeRebuild(benchmark::State& state) {
  TreeRig rig;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  int turn = 0;
  for (auto _ : state) {
    const BlueprintDocumentPtr renamed = blueprint(0, QStringLiteral("Renamed %1").arg(turn++));
    rig.editor->workspaceService().documents().update(
        [&](std::vector<BlueprintDocumentPtr>& documents) { documents[0] = renamed; });
    QCoreApplication::processEvents();
    rig.page->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["blueprints"] = double(kBlueprints);
}
BENCHMARK(BM_MyBlueprintTreeRebuild)->Unit(benchmark::kMillisecond);

// The baseline: the same two folders, 200 blueprints and their nested
// groups as QTreeWidget items, all expanded, filled afresh.
void BM_MyBlueprintTreeBaselineQTreeWidget(benchmark::State& state) {
  bench::ensureApplication();
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  tree.resize(kWidth, kHeight);
  tree.show();
  QCoreApplication::processEvents();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  int turn = 0;
  for (auto _ : state) {
    tree.clear();
    auto* local = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Local")});
    for (int i = 0; i < kBlueprints; ++i) {
      const QString name = i == 0 ? QStringLiteral("Renamed %1").arg(turn) : QStringLiteral("Strategy %1").arg(i);
      auto* row = new QTreeWidgetItem(local, QStringList{name});
      auto* a = new QTreeWidgetItem(row, QStringList{QStringLiteral("Group A")});
      new QTreeWidgetItem(row, QStringList{QStringLiteral("Group D")});
      auto* b = new QTreeWidgetItem(a, QStringList{QStringLiteral("Group B")});
      new QTreeWidgetItem(b, QStringList{QStringLiteral("Group C")});
      row->setExpanded(true);
    }
    local->setExpanded(true);
    auto* market = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Extensions")});
    new QTreeWidgetItem(market, QStringList{QStringLiteral("No blueprints")});
    market->setExpanded(true);
    ++turn;
    QCoreApplication::processEvents();
    tree.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["blueprints"] = double(kBlueprints);
}
BENCHMARK(BM_MyBlueprintTreeBaselineQTreeWidget)->Unit(benchmark::kMillisecond);

}  // namespace
