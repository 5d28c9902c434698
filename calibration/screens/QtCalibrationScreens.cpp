/*
 * Sets up and runs the modal calibration dialogs over Qt. A normal run picks a rectangle, gathers
 * targets from the device or from a fixed layout, and lets the target dialog fill a new transform,
 * which goes to the caller only if the dialog was accepted. An embedded unit must be in
 * calibration mode before it is asked for targets, and the failure and cancel paths after that
 * switch the mode off again.
 */
#include "calibration/screens/QtCalibrationScreens.h"

#include "calibration/CalibrationLayout.h"
#include "calibration/CalibrationTransform.h"
#include "calibration/CalibrationUIApp.h"
#include "calibration/screens/CalibrationDlg.h"
#include "calibration/screens/SelectMonitorDlg.h"
#include "calibration/screens/StitchCalibrationDlg.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Right and bottom lie one past the last pixel, unlike QRect::right(): a width of 1024 from 0
// gives 1024, not 1023, so Width() comes out whole.
CalibrationRect FromQRect(const QRect& r) { return { r.left(), r.top(), r.left() + r.width(), r.top() + r.height() }; }

QRect DesktopRect()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry() : QRect(0, 0, 1024, 768);
}

bool HasCorrection(ICalibrationConnection* connection, WB_PORTe port)
{
    // Only a unit that answers the query and holds 33 at byte 12 and 1 at byte 16 has the
    // correction; a failed query means none.
    SDeviceHardwareInfoBytes info {};
    if (connection->GetHardwareInfo(port, 0, info) != 0)
        return false;
    // Reads four bytes, lowest first, whatever the machine's byte order. The top byte is widened
    // to unsigned before the shift, since values from 128 up would not fit a signed int.
    auto u32 = [&info](std::size_t at) {
        return static_cast<std::uint32_t>(
            info[at] | info[at + 1] << 8 | info[at + 2] << 16 | static_cast<std::uint32_t>(info[at + 3]) << 24);
    };
    return u32(12) == 33 && u32(16) == 1;
}

// The targets an embedded unit asks for, in pixels of the rectangle; empty
// when the device fails to give any one of them.
std::vector<QPoint> DeviceTargets(ICalibrationConnection* connection, WB_PORTe port, int width, int height)
{
    std::vector<QPoint> targets;
    const int count = connection->GetNumCalibrationPoints(port);
    // A zero or negative count gives an empty list, and the cap bounds the loop whatever the
    // device reports.
    for (int i = 0; i < count && i < 1024; ++i) {
        std::array<std::uint8_t, 32> block {};
        if (connection->GetCalibrationPointGUIPosition(port, i, block) != 0)
            return {};
        // The two fractions sit at bytes 8 and 16 of the block and are copied out, since a byte
        // array may not be read as doubles. The range test below is written in the negative so
        // that NaN is refused too.
        double relativeX, relativeY;
        std::memcpy(&relativeX, block.data() + 8, 8);
        std::memcpy(&relativeY, block.data() + 16, 8);
        // A target off the screen cannot be tapped.
        if (!(relativeX >= 0.0 && relativeX <= 1.0 && relativeY >= 0.0 && relativeY <= 1.0))
            return {};
        // Fractions are rounded to the nearest pixel: 0.1 of 1024 is 102.4 and becomes 102.
        targets.emplace_back(
            static_cast<int>(std::lround(width * relativeX)), static_cast<int>(std::lround(height * relativeY)));
    }
    return targets;
}

} // namespace

SDisplayGeometry CQtCalibrationScreens::QtDisplayGeometry()
{
    SDisplayGeometry geometry;
    // Screens can be queried only once a GUI application exists; before that the default geometry
    // is returned.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return geometry;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        geometry.desktop = FromQRect(primary->virtualGeometry());
        geometry.primaryWidth = primary->geometry().width();
        geometry.primaryHeight = primary->geometry().height();
    }
    return geometry;
}

bool CQtCalibrationScreens::ChooseCalibrationMonitor(CalibrationRect& rectangle)
{
    std::vector<QRect> monitors;
    for (QScreen* screen : QGuiApplication::screens())
        monitors.push_back(screen->geometry());
    return ChooseCalibrationMonitor(monitors, DesktopRect(), rectangle);
}

bool CQtCalibrationScreens::ChooseCalibrationMonitor(
    const std::vector<QRect>& monitors, const QRect& desktop, CalibrationRect& rectangle)
{
    // With no choice to make, no dialog appears. When the user cancels one, the rectangle is left
    // as it was.
    if (monitors.size() < 2) {
        rectangle = FromQRect(desktop);
        return true;
    }
    CSelectMonitorDlg dialog(monitors, desktop);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    rectangle = FromQRect(dialog.ChosenMonitor());
    return true;
}

std::unique_ptr<CCalibrationTransform> CQtCalibrationScreens::RunCalibrationScreen(ICalibrationConnection* connection,
    WB_PORTe port, bool embedded, int layout, bool wholeDesktop, CalibrationRect& rectangle)
{
    if (!connection)
        return nullptr;
    CalibrationRect rect;
    if (wholeDesktop)
        rect = FromQRect(DesktopRect());
    else if (!ChooseCalibrationMonitor(rect))
        return nullptr;
    if (rect.IsEmpty())
        return nullptr;

    const int width = rect.Width(), height = rect.Height();
    std::vector<QPoint> targets;
    if (embedded) {
        // Width goes into the top 12 bits and height into bits 8 to 19, the same packing the
        // target dialog sends after storing.
        const auto size = static_cast<std::uint32_t>(width) << 20 | (static_cast<std::uint32_t>(height) << 8 & 0xFFF00);
        connection->SetMouseMode(port, 1);
        connection->SetCalibrationMode(port, 1);
        connection->SetCalibrationParams(port, 1, size);
        targets = DeviceTargets(connection, port, width, height);
        if (targets.empty()) {
            connection->SetCalibrationMode(port, 0);
            QMessageBox::warning(nullptr, QString(),
                QString::fromStdU16String(CCalibrationUIApp::Instance().GetString(u"CalibEmbedCalibrError")));
            return nullptr;
        }
    } else {
        connection->SetMouseMode(port, 1);
        const int count = CCalibrationLayout::GetLayoutPointCount(layout);
        for (int i = 0; i < count; ++i) {
            int x, y;
            CCalibrationLayout::GetLayoutPoint(layout, i, width, height, x, y);
            targets.emplace_back(x, y);
        }
        // A layout without targets could never be finished.
        if (targets.empty())
            return nullptr;
    }

    // The transform is created before the dialog, which holds only a plain pointer to it and so
    // must be gone first.
    auto transform = std::make_unique<CCalibrationTransform>(HasCorrection(connection, port));
    CCalibrationDlg dialog(connection, port, embedded, std::move(targets), transform.get(), rect);
    if (dialog.exec() != QDialog::Accepted) {
        // A unit left in calibration mode reports raw receiver units instead of
        // the pixels of its earlier table: the pen would miss the screen.
        if (embedded)
            connection->SetCalibrationMode(port, 0);
        return nullptr;
    }
    // The caller's rectangle changes only after success, so a cancelled run leaves it untouched.
    rectangle = rect;
    return transform;
}

bool CQtCalibrationScreens::RunStitchedCalibrationScreen(ICalibrationConnection* connection, WB_PORTe port)
{
    // The stitched dialog uses the connection without testing it, so null has to be stopped here.
    if (!connection)
        return false;
    CStitchCalibrationDlg dialog(connection, port, FromQRect(DesktopRect()));
    return dialog.exec() == QDialog::Accepted;
}
