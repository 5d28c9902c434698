// The Save As command driven through its dialog: the chosen type and range reach the exporter.
#include "capture/app/SaveAsCommand.h"
#include "capture/app/DlgSaveAs.h"
#include "capture/app/ProfileStore.h"
#include "capture/document/WBDoc.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/render/DocumentExport.h"
#include "capture/render/GdiplusSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/ui/DialogControl.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"

#include "platform/system/testing/ToolRun.h"

#include <gtest/gtest.h>

namespace {

// Drives saving through the dialog without a person. Each run hands over a callback that receives
// the dialog, sets its controls and returns the result a person's OK or Cancel would give. The
// outcome is then read from outside the command: by pdfinfo, by opening the written document
// again, by looking for the file or by reading the settings. Tests that answer message boxes put
// the previous responder back, since it is shared by the whole program.
TEST(SaveAsCommand, VectorPdfOfAPageRangeOnLetterPaper)
{
    GdiplusStartupOnce();
    doc_test::CFakeHost host;
    host.boardWidth = 800;
    host.boardHeight = 600;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    doc.AppendNewPage();
    doc.AppendNewPage();
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 10, 0x000000, 100, 100);
    stroke->AddPoint(600, 400);
    doc.GetPageByNumber(2)->GetObjects().Add(stroke);
    doc.GetPageByNumber(2)->ShowAllObjects();

    QTemporaryDir dir;
    std::vector<QString> messages;
    const bool ok = CSaveAsCommand::Run(doc, 1, false, nullptr, [&](CDlgSaveAs& dialog) {
        // Collects what the dialog would tell the person, so that a failed run can print the last
        // message below.
        dialog.SetMessageSink([&](const QString& text) { messages.push_back(text); });
        dialog.selectNameFilter(CDlgSaveAs::Filters(1)[2]); // vector PDF
        // Qt sends this signal when a person picks a filter, not when selectNameFilter is called,
        // so the test sends it for the dialog to react to the new type.
        emit dialog.filterSelected(CDlgSaveAs::Filters(1)[2]);
        dialog.selectFile(dir.filePath("range"));
        FindDialogControl<QRadioButton>(dialog, 1103)->setChecked(true);
        FindDialogControl<QLineEdit>(dialog, 1025)->setText("2");
        FindDialogControl<QLineEdit>(dialog, 1104)->setText("3");
        FindDialogControl<QComboBox>(dialog, 1237)->setCurrentIndex(0); // Letter
        if (qEnvironmentVariableIsSet("KAVRO_KEEP_DIALOG")) {
            dialog.resize(760, 520);
            dialog.show();
            dialog.grab().save(qEnvironmentVariable("KAVRO_KEEP_DIALOG"));
        }
        dialog.accept();
        return dialog.result();
    });
    ASSERT_TRUE(ok) << (messages.empty() ? std::string() : messages.back().toStdString());
    const QString text = QString::fromStdString(
        kavro::tests::RunTool("pdfinfo", { dir.filePath("range.pdf").toStdString() }, false).output);
    EXPECT_TRUE(text.contains(QRegularExpression("Pages: +2\\n"))) << text.toStdString();
    // Letter paper is 8.5 by 11 inches, at 72 points an inch 612 by 792. The larger number comes
    // first because the page lies on its side, as the 800 by 600 board does. Pages 2 to 3 make the
    // count of 2 above.
    EXPECT_TRUE(text.contains("792 x 612 pts")) << text.toStdString();
}

TEST(SaveAsCommand, SelectedPagesAreThoseChosenInThePageList)
{
    GdiplusStartupOnce();
    doc_test::CFakeHost host;
    host.boardWidth = 800;
    host.boardHeight = 600;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    for (int i = 0; i < 3; ++i)
        doc.AppendNewPage();
    struct Case {
        std::vector<int> chosen; // in the page list
        int pageCount; // of the saved document
    };
    // The case with all four pages must stay last. It gives doc a path of its own, and the check
    // that a partial save leaves the path empty would fail in any case after it.
    const Case cases[] = {
        { { 3, 1 }, 2 },
        { {}, 1 }, // nothing chosen: the current page
        { { 1, 2, 3, 4 }, 4 },
    };
    // Part of a modified document is saved after the question.
    const auto previous = CMessageBox::SetResponder([](const CString&, UINT) { return IDYES; });
    for (const Case& c : cases) {
        // Stands in for the page list. The dialog only switches to selected pages, and the page
        // numbers themselves come from this source.
        doc.SetChosenPagesSource([&c] { return c.chosen; });
        QTemporaryDir dir;
        ASSERT_TRUE(CSaveAsCommand::Run(doc, 1, false, nullptr, [&](CDlgSaveAs& dialog) {
            dialog.selectFile(dir.filePath("chosen.qsa"));
            FindDialogControl<QRadioButton>(dialog, 1102)->setChecked(true);
            dialog.accept();
            return dialog.result();
        }));
        CWBDoc saved(&host);
        ASSERT_TRUE(saved.OnOpenDocument(CString::FromUtf8(dir.filePath("chosen.qsa").toStdString())));
        // The file is opened again to count its pages, so the empty choice must have written
        // exactly one page.
        EXPECT_EQ(saved.GetPageCount(), c.pageCount);
        // Only all the pages make the saved file the document's own.
        EXPECT_EQ(doc.GetPathName().IsEmpty(), c.pageCount != 4);
    }
    CMessageBox::SetResponder(previous);
}

TEST(SaveAsCommand, AWebPageShowsItsPatternInCapitalsAndGetsTheExtensionInSmallLetters)
{
    QTemporaryDir dir;
    CDlgSaveAs dialog(1, 1, 1, false, 2);
    EXPECT_EQ(CDlgSaveAs::Filters(2), QStringList { "HTML File (*.HTM)" });
    dialog.selectFile(dir.filePath("talk"));
    // The path is complete without the dialog being shown or accepted: talk becomes talk.htm
    // although the filter is written with HTM.
    EXPECT_EQ(dialog.GetPath(), dir.filePath("talk.htm"));
}

TEST(SaveAsCommand, ATemplateIsSavedWhereChosenAndTheChoiceIsRememberedOnlyOnOk)
{
    QTemporaryDir dir;
    CProfileStore settings;
    settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    doc_test::CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    // Reads the store anew at each call. The 0 it starts from stands when nothing has been
    // written, which is what a cancelled dialog must leave.
    const auto chosen = [&] {
        int saved = 0;
        settings.ReadInt(u"Settings", u"QuostaTemplDirSaved", saved);
        return saved;
    };
    EXPECT_FALSE(CSaveAsCommand::SaveAsTemplate(
        doc, -1, nullptr, [](CDlgSaveAs&) { return int(QDialog::Rejected); }, CString(), &settings));
    EXPECT_EQ(chosen(), 0);
    EXPECT_TRUE(CSaveAsCommand::SaveAsTemplate(
        doc, -1, nullptr,
        [&](CDlgSaveAs& dialog) {
            dialog.selectFile(dir.filePath("lesson"));
            return int(QDialog::Accepted);
        },
        CString(), &settings));
    EXPECT_EQ(chosen(), 1);
    // The name was given as lesson, so the extension .tsb was added on the way to the file.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("lesson.tsb")));
}

TEST(SaveAsCommand, ATemplateOfOnePageOfAModifiedDocumentIsWrittenWithoutAQuestion)
{
    QTemporaryDir dir;
    doc_test::CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    doc.AppendNewPage();
    doc.AppendNewPage();
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 10, 0x0000FF, 100, 100);
    stroke->AddPoint(300, 200);
    // Only page 2 gets an object, so the single object found in the written template tells that
    // the right page was taken.
    doc.GetPageByNumber(2)->GetObjects().Add(stroke);
    doc.SetModifiedFlag(true);
    // Any question is answered No, as a person keeping the other pages would.
    std::vector<CString> asked;
    const auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
        asked.push_back(text);
        return IDNO;
    });
    const bool saved = CSaveAsCommand::SaveAsTemplate(doc, 2, nullptr, [&](CDlgSaveAs& dialog) {
        dialog.selectFile(dir.filePath("second"));
        return int(QDialog::Accepted);
    });
    CMessageBox::SetResponder(previous);
    EXPECT_TRUE(saved);
    // The streamed text is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(asked.empty()) << asked.front().ToUtf8();
    CWBDoc written(&host);
    ASSERT_TRUE(written.OnOpenDocument(CString::FromUtf8(dir.filePath("second.tsb").toStdString())));
    ASSERT_EQ(written.GetPageCount(), 1);
    EXPECT_EQ(written.GetPageByNumber(1)->GetObjectCount(), 1);
    // The document is as it was: all its pages, still to be saved, without a file of its own.
    EXPECT_EQ(doc.GetPageCount(), 3);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
}

TEST(SaveAsCommand, DocumentsAndTemplatesEachStartWhereTheirOwnLastFileWasSaved)
{
    QTemporaryDir dir;
    CProfileStore settings;
    settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    // Both dialogs were used before: they no longer start in the documents folder.
    settings.WriteInt(u"Settings", u"QuostaDirSaved", 1);
    settings.WriteInt(u"Settings", u"QuostaTemplDirSaved", 1);
    doc_test::CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    const QString documents = dir.filePath("lessons");
    const QString templates = dir.filePath("my templates");
    QDir().mkpath(documents);
    QDir().mkpath(templates);
    QString started;
    // The callback runs after saveIn has returned, so it keeps its own copies of folder and name.
    // Only started is held by reference, to bring the folder back to the test.
    const auto saveIn = [&](const QString& folder, const char* name) {
        return [&started, folder, name](CDlgSaveAs& dialog) {
            // Read before a file is selected, because selecting one in another folder can move the
            // dialog there and hide where it opened.
            started = dialog.directory().absolutePath();
            dialog.selectFile(QDir(folder).filePath(QString::fromLatin1(name)));
            dialog.accept();
            return dialog.result();
        };
    };
    // These two saves only set the remembered folders. Where they start is not checked, since
    // neither kind has a last file yet.
    ASSERT_TRUE(CSaveAsCommand::Run(doc, 1, false, nullptr, saveIn(documents, "first"), &settings));
    ASSERT_TRUE(CSaveAsCommand::SaveAsTemplate(doc, -1, nullptr, saveIn(templates, "intro"), CString(), &settings));
    ASSERT_TRUE(QFileInfo::exists(QDir(templates).filePath("intro.tsb")));
    struct Case {
        bool asTemplate;
        QString expected;
    };
    // Going back to documents after a template shows that saving the template did not move the
    // documents' folder.
    for (const Case& c : { Case { false, documents }, Case { true, templates }, Case { false, documents } }) {
        if (c.asTemplate)
            ASSERT_TRUE(
                CSaveAsCommand::SaveAsTemplate(doc, -1, nullptr, saveIn(templates, "again"), CString(), &settings));
        else
            ASSERT_TRUE(CSaveAsCommand::Run(doc, 1, false, nullptr, saveIn(documents, "again"), &settings));
        EXPECT_EQ(started, QDir(c.expected).absolutePath()) << c.asTemplate;
    }
    EXPECT_EQ(
        CFileDialog::LastFolder(CFileDialog::kDocuments), CString(QDir(documents).absolutePath().toStdU16String()));
}

TEST(SaveAsCommand, PictureSizeFollowsTheImageSizeSettings)
{
    QTemporaryDir dir;
    CProfileStore settings;
    settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    doc_test::CFakeHost host;
    host.boardWidth = 1600;
    host.boardHeight = 1200;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    struct Case {
        const char16_t* width;
        const char16_t* height;
        int keep;
        CSize expected;
    };
    // Factors 0.5 and 0.25 of 1600 by 1200 give 800 by 300. With the ratio kept, the height
    // follows the width's factor instead, 1200 * 0.5 = 600. Text that is no number leaves the
    // page's size.
    for (const Case& c : { Case { u"0.5", u"0.25", 0, CSize(800, 300) }, Case { u"0.5", u"0.25", 1, CSize(800, 600) },
             Case { u"junk", u"", 1, CSize(1600, 1200) } }) { // unset: the page's own size
        settings.WriteString(u"Settings", u"SaveAsImageWidth", c.width);
        settings.WriteString(u"Settings", u"SaveAsImageHeight", c.height);
        settings.WriteInt(u"Settings", u"SaveAsImageKeepAspectRatio", c.keep);
        // A new exporter for each case keeps a size set by one from showing up in the next.
        CDocumentExport exporter(doc);
        CSaveAsCommand::ApplyImageSizeSettings(settings, exporter);
        EXPECT_EQ(exporter.GetExportImageSize(-1), c.expected);
    }
}

} // namespace
