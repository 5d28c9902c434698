#include "capture/frame/MeetingDialogs.h"
#include "capture/meetings/ArchiveCommandsSender.h"
#include "capture/meetings/ArchiveRecord.h"
#include "platform/system/testing/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

using kavro::tests::WaitUntil;

// The connection-status window closes itself a moment after the meeting is connected; the
// archive dialog that sharing asks for may be open over it then.
TEST(MeetingDialogs, TheArchiveDialogOutlivesAWindowThatClosesItselfWhileItIsOpen)
{
    QPointer<QDialog> status = new QDialog;
    status->show();
    status->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == status; }));

    bool closedUnderIt = false;
    QObject::connect(status, &QObject::destroyed, [&] {
        QTimer::singleShot(0, [&] {
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                closedUnderIt = true;
                open->reject();
            }
        });
    });
    QTimer::singleShot(0, [&] { status->deleteLater(); });

    kavro::meetings::CArchiveCommandsSender sender;
    kavro::meetings::SMeetingRecord record;
    CMeetingDialogs dialogs;
    EXPECT_FALSE(dialogs.RunArchiveDialog(sender, record));
    EXPECT_TRUE(closedUnderIt);
    EXPECT_TRUE(status.isNull());
}
