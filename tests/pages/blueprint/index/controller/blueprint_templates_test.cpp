#include "foundation/json_writer.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"

#include <QFile>

namespace kw {
namespace {

using test::awaitSync;

class BlueprintTemplatesTest : public test::BlueprintControllerFixture {
 protected:
  BlueprintController& makeInline() {
    BlueprintControllerOptions o = options();
    o.fileOffload = heldOffload();
    return make(std::move(o));
  }
  QStringList templateIds() const {
    QStringList ids;
    for (const BlueprintTemplate& t : controller->blueprintTemplates().items()) ids << t.id;
    return ids;
  }
};

TEST_F(BlueprintTemplatesTest, TheFolderGivesOneTemplatePerIdNewestFileWinning) {
  const QString folder = data.path() + "/templates";
  const QString shipped = QStringLiteral(KW_SHIPPED_TEMPLATE_DIR "/Grid Trading.kbpz");
  writeFile(folder + "/.hidden.kbpz", readFile(shipped));
  writeFile(folder + "/notes.txt", documentText("n", "Notes"));
  writeFile(folder + "/sub/Inner.kbpz", readFile(shipped));
  writeFile(folder + "/Grid.JSON", documentText("g", "Grid", R"({"template":" grid ","description":" A grid "})"));
  writeFile(folder + "/A same.json", documentText("a", "first", R"({"template":"same"})"), 1000);
  writeFile(folder + "/B same.json", documentText("b", "second", R"({"template":"same"})"), 2000);
  writeFile(folder + "/C tie.json", documentText("c", "kept", R"({"template":"tie"})"), 3000);
  writeFile(folder + "/D tie.json", documentText("d", "dropped", R"({"template":"tie"})"), 3000);
  writeFile(folder + "/Nameless.json", documentText("x", " "));
  writeFile(folder + "/broken.json", "not json");
  BlueprintController& editor = makeInline();
  awaitSync(editor.loadBlueprintTemplatesFromDisk(folder));

  EXPECT_EQ(templateIds(), (QStringList{"same", "tie", "grid", "Nameless"}));
  const std::vector<BlueprintTemplate>& templates = editor.blueprintTemplates().items();
  ASSERT_EQ(templates.size(), 4u);
  EXPECT_EQ(templates[0].name, "second");
  EXPECT_EQ(templates[1].name, "kept");
  EXPECT_EQ(templates[2].name, "Grid");
  EXPECT_EQ(templates[2].description, "A grid");
  EXPECT_EQ(templates[3].name, "Nameless");
}

TEST_F(BlueprintTemplatesTest, AMissingFolderGivesNoTemplates) {
  BlueprintController& editor = makeInline();
  awaitSync(editor.loadBlueprintTemplatesFromDisk(data.path() + "/absent"));
  EXPECT_TRUE(editor.blueprintTemplates().empty());
}

TEST_F(BlueprintTemplatesTest, ThePackagesIdIsItsFileNameAndEachBuildIsANewDocument) {
  const QString folder = data.path() + "/templates";
  writeFile(folder + "/Plain Package.json", documentText("p", "Plain"));
  BlueprintController& editor = makeInline();
  awaitSync(editor.loadBlueprintTemplatesFromDisk(folder));
  ASSERT_EQ(templateIds(), QStringList{"Plain Package"});

  const BlueprintTemplate& plain = editor.blueprintTemplates().at(0);
  const BlueprintDocumentPtr first = plain.build();
  time->advance(1);
  const BlueprintDocumentPtr second = plain.build();
  EXPECT_EQ(first->id(), "bp_1700000000000");
  EXPECT_EQ(second->id(), "bp_1700000000001");
  EXPECT_EQ(second->updatedAtMs(), 1700000000001);
  EXPECT_EQ(first->name(), "Plain");
  EXPECT_EQ(json::write(first->metadata()), json::write(second->metadata()));
}

TEST_F(BlueprintTemplatesTest, ATemplateBuildsWhatItsFileHeldWhenItWasRead) {
  const QString folder = data.path() + "/templates";
  const QStringList files{"Grid Trading.kbpz", "Breakout Strategy.kbpz"};
  for (const QString& name : files) {
    writeFile(folder + "/" + name, readFile(QStringLiteral(KW_SHIPPED_TEMPLATE_DIR "/") + name));
  }
  writeFile(folder + "/Plain.json", documentText("p", "Plain"));
  BlueprintController& editor = makeInline();
  awaitSync(editor.loadBlueprintTemplatesFromDisk(folder));
  ASSERT_EQ(editor.blueprintTemplates().size(), 3u);
  QStringList before;
  for (const BlueprintTemplate& t : editor.blueprintTemplates().items()) before << json::write(t.build()->toJson());

  // The files changed or gone after the read: the templates stand as read.
  QFile::remove(folder + "/" + files[0]);
  writeFile(folder + "/" + files[1], readFile(QStringLiteral(KW_SHIPPED_TEMPLATE_DIR "/Grid Trading.kbpz")));
  writeFile(folder + "/Plain.json", documentText("q", "Changed"));
  QStringList after;
  for (const BlueprintTemplate& t : editor.blueprintTemplates().items()) after << json::write(t.build()->toJson());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(before.back().contains(QStringLiteral("\"Plain\""))) << before.back().toStdString();
}

TEST_F(BlueprintTemplatesTest, StartUpListsTheShippedPackages) {
  BlueprintController& editor = makeInline();
  load();
  EXPECT_EQ(editor.blueprintTemplates().size(), 5u);
  for (const BlueprintTemplate& t : editor.blueprintTemplates().items()) {
    EXPECT_FALSE(t.id.isEmpty());
    ASSERT_TRUE(t.build);
    EXPECT_FALSE(t.build()->nodes().empty()) << t.id.toStdString();
  }
}

}  // namespace
}  // namespace kw
