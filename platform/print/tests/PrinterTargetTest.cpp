/*
 * Prints two pages through a CDC into a PDF in a temporary folder, then reads the file back and
 * counts its pages.
 */
#include "platform/print/PrinterTarget.h"

#include "platform/gdi/DC.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PrinterTarget, PagesPrintedToAFileMakeAPdfWithThosePages)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("printed.pdf");
    CPrinterTarget target;
    target.PrintToPdfFile(path);
    target.SetPaperSize(210, 297);
    target.SetDocumentName("Lesson");
    EXPECT_TRUE(target.PrintsToFile());
    EXPECT_EQ(target.PrinterName(), path);

    CDC dc;
    ASSERT_TRUE(target.Attach(dc));
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_GE(dc.GetDeviceCaps(LOGPIXELSY), 300);
    // A4 at the printer's resolution, within the printer's margins.
    EXPECT_NEAR(dc.GetDeviceCaps(HORZSIZE), 210, 25);
    ASSERT_GT(dc.StartDoc("Lesson"), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(dc.StartPage(), 0);
        dc.FillSolidRect(100, 100, 1000, 500, 0x0000FF);
        ASSERT_GT(dc.EndPage(), 0);
    }
    ASSERT_GT(dc.EndDoc(), 0);
    // Lets go of the printer context before the file is read.
    dc.DeleteDC();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // The character after "/Page" is part of each pattern, so that the "/Type /Pages" node of the
    // page tree is not counted as a page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
}
