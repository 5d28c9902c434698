/*
 * Holds both boards side by side and forwards calls through Selected(), so switching boards loses
 * neither geometry. Load and Save are the exception: they handle both boards and the stored
 * choice. Whiteboard() and Flipchart() reach one board directly, whichever is selected.
 */
#pragma once
// Both capture geometries and the choice between them: every operation goes
// to the whiteboard or the flipchart, whichever is selected.

#include "capture/calibration/CalibrationDataFC.h"
#include "capture/calibration/CalibrationDataWB.h"
#include "platform/base/Rect.h"

#include <functional>

class CCalibrationDataAll {
public:
    static constexpr const char16_t* kIsWhiteboardSettingName = u"PortSettings\\CaptureCalibrationIsWB";

    CCalibrationDataAll();
    virtual ~CCalibrationDataAll() = default;

    virtual double GetWidth() const { return Selected().GetWidth(); }
    virtual double GetHeight() const { return Selected().GetHeight(); }
    // Takes the size without margin, so on the flipchart it does not read back the same:
    // SetWidth(1293) makes GetWidth() return 1393.
    virtual void SetWidth(double width) { Selected().SetWidth(width); }
    virtual void SetHeight(double height) { Selected().SetHeight(height); }
    virtual bool TransformPoint(double* x, double* y) const { return Selected().TransformPoint(x, y); }
    virtual bool Load();
    virtual bool Save();
    virtual bool IsEnabled() const { return Selected().IsEnabled(); }
    virtual void SetEnabled(bool enabled) { Selected().SetEnabled(enabled); }

    // Selects the board; boardRect, when given, receives the new board
    // rectangle (0, 0, width, height rounded) for the document.
    void SetModeAndBoardSize(bool whiteboard, const std::function<void(const CRect&)>& boardRect = {});
    bool IsWhiteboard() const { return m_whiteboard; }
    void SetConnection(CKavroServiceConnection* connection);

    CCalibrationDataWB& Whiteboard() { return m_wb; }
    const CCalibrationDataWB& Whiteboard() const { return m_wb; }
    CCalibrationDataFC& Flipchart() { return m_fc; }
    const CCalibrationDataFC& Flipchart() const { return m_fc; }

private:
    // The cast gives both arms the base type; two different derived classes have no common type
    // for the conditional operator.
    CCalibrationDataBase& Selected() { return m_whiteboard ? static_cast<CCalibrationDataBase&>(m_wb) : m_fc; }
    const CCalibrationDataBase& Selected() const
    {
        return m_whiteboard ? static_cast<const CCalibrationDataBase&>(m_wb) : m_fc;
    }

    bool m_whiteboard = true;
    CCalibrationDataWB m_wb { CCalibrationDataBase::kModeTwoTaps };
    CCalibrationDataFC m_fc;
    // Not owned. Both boards hold the same pointer, so it has to be replaced through
    // SetConnection, not here alone.
    CKavroServiceConnection* m_connection = nullptr;
};
