#include "pages/blueprint/index/workspace/blueprint_encoded_documents.h"

#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

BlueprintDocumentPtr documentNamed(const QString& name) {
  return BlueprintDocument::create(
      {.id = QStringLiteral("bp"),
       .name = name,
       .nodes = {BlueprintNodeInstance::create(QStringLiteral("a"), QStringLiteral("tool.add"), {1.5, 2}, {},
                                               Value::object({{"label", name}}))}});
}

// Each document reads as its own file text, whichever were encoded before
// it: the same one again (made once), others of the same blueprint beyond
// what is kept, and one made after a released one (which may take its
// address).
TEST(BlueprintEncodedDocumentsTest, EachDocumentGivesItsOwnFileTextMadeOnceWhileKept) {
  BlueprintEncodedDocuments encoded(2);
  const BlueprintDocumentPtr first = documentNamed("first");
  const BlueprintDocumentPtr second = documentNamed("second");
  const BlueprintDocumentPtr third = documentNamed("third");
  const QByteArray firstText = encoded.textOf(first);
  EXPECT_EQ(firstText, blueprint_workspace_files::encodeWorkspaceDocument(*first));
  EXPECT_EQ(encoded.textOf(first).constData(), firstText.constData()) << "made again";
  for (const BlueprintDocumentPtr& document : {second, first, third, second, first}) {
    EXPECT_EQ(encoded.textOf(document), blueprint_workspace_files::encodeWorkspaceDocument(*document))
        << document->name().toStdString();
  }
  EXPECT_TRUE(encoded.textOf(nullptr).isEmpty());

  for (int i = 0; i < 8; ++i) {
    BlueprintDocumentPtr released = documentNamed(QString::number(i));
    (void)encoded.textOf(released);
    released.reset();
    const BlueprintDocumentPtr next = documentNamed(QStringLiteral("next %1").arg(i));
    EXPECT_EQ(encoded.textOf(next), blueprint_workspace_files::encodeWorkspaceDocument(*next)) << i;
  }
}

}  // namespace
}  // namespace kw
