/*
 * Ties the whiteboard and the flipchart to one connection and stores which of them is selected.
 * SetConnection has to come before Load and Save, which fail without it. Selecting a board can
 * also hand its rounded size to the caller.
 */
#include "capture/calibration/CalibrationDataAll.h"

#include "common/KavroServiceConnection.h"
#include "platform/base/RoundToInt.h"

CCalibrationDataAll::CCalibrationDataAll() = default;

void CCalibrationDataAll::SetConnection(CKavroServiceConnection* connection)
{
    m_connection = connection;
    m_wb.SetConnection(connection);
    m_fc.SetConnection(connection);
}

void CCalibrationDataAll::SetModeAndBoardSize(bool whiteboard, const std::function<void(const CRect&)>& boardRect)
{
    m_whiteboard = whiteboard;
    if (boardRect)
        boardRect(CRect(0, 0, RoundToInt(GetWidth()), RoundToInt(GetHeight())));
}

bool CCalibrationDataAll::Load()
{
    if (!m_connection)
        return false;
    m_whiteboard = true;
    std::uint32_t value = 0;
    if (m_connection->GetDwordSetting(kIsWhiteboardSettingName, &value))
        m_whiteboard = value != 0;
    // Both load, so the other board is ready for a later switch; the selected one alone decides
    // the result.
    const bool wb = m_wb.Load();
    const bool fc = m_fc.Load();
    return m_whiteboard ? wb : fc;
}

bool CCalibrationDataAll::Save()
{
    if (!m_connection)
        return false;
    // If the choice cannot be stored, neither geometry is written.
    if (!m_connection->SetDwordSetting(kIsWhiteboardSettingName, m_whiteboard ? 1 : 0))
        return false;
    const bool wb = m_wb.Save();
    const bool fc = m_fc.Save();
    return m_whiteboard ? wb : fc;
}
