#include "capture/view/WB2SelectionManager.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"

CWB2SelectionManager::CWB2SelectionManager() = default;
CWB2SelectionManager::~CWB2SelectionManager() = default;

const CWB2SelectionBox* CWB2SelectionManager::GetBox(int index) const
{
    return index >= 0 && index < GetBoxCount() ? m_boxes[static_cast<size_t>(index)].get() : nullptr;
}

CWB2SelectionBox* CWB2SelectionManager::GetBox(int index)
{
    return index >= 0 && index < GetBoxCount() ? m_boxes[static_cast<size_t>(index)].get() : nullptr;
}

int CWB2SelectionManager::Rebuild(CPage*, const CDC*) { return 0; }
int CWB2SelectionManager::CollectSelectedProps(CPage*) { return 0; }
bool CWB2SelectionManager::SetMode(int) { return false; }
int CWB2SelectionManager::HitTest(int, int, const CDC*, const std::vector<CWBObject*>&) { return kHandleNone; }
int CWB2SelectionManager::GetHandleCursor(int) const { return 0; }
int CWB2SelectionManager::HandleCursorForAngle(int, int) { return 0; }
bool CWB2SelectionManager::HasMultipleSelection(const CPage*) { return false; }
bool CWB2SelectionManager::AnyLocked(const CPage*) { return false; }
bool CWB2SelectionManager::HasSeveralUnlocked(const CPage*) { return false; }
bool CWB2SelectionManager::AllFlash(const CPage*) { return true; }
bool CWB2SelectionManager::AnyUnlocked(const CPage*) { return false; }
bool CWB2SelectionManager::AnyUnlockedNonText(const CPage*) { return false; }
bool CWB2SelectionManager::AnyLine(const CPage*) { return false; }
int CWB2SelectionManager::MaxArrowSize(const CPage*) { return 0; }
bool CWB2SelectionManager::BeginTrack(int, int, int, const CDC*, CWBDoc*, CPage*, bool, bool) { return false; }
void CWB2SelectionManager::Track(int, int, const CDC*, CWBDoc*, CPage*, bool) { }
void CWB2SelectionManager::EndTrack(int, int, const CDC*, CWBDoc*, CPage*, bool) { }
bool CWB2SelectionManager::ComputeTrackedBoxes(const CDC*, CPage*, int, int, int, int, int, int) { return false; }
void CWB2SelectionManager::RecomputeTrackedBoxes(const CDC*, CPage*) { }
void CWB2SelectionManager::ResetTracking(const CDC*, CPage*) { }
bool CWB2SelectionManager::ApplyTransform(int, int, int, const CDC*, CWBDoc*, CPage*, bool, bool, bool, bool, bool)
{
    return false;
}
bool CWB2SelectionManager::ApplyObjectCommand(CWBDoc*, CPage*, int, bool, const CDC*) { return false; }
bool CWB2SelectionManager::Align(CWBDoc*, CPage*, int, bool, const CDC*) { return false; }
bool CWB2SelectionManager::Distribute(CWBDoc*, CPage*, bool, bool, const CDC*) { return false; }
int CWB2SelectionManager::GetAlignCoordinate(const CPage*, int, int) { return 0; }
int CWB2SelectionManager::GetAlignTarget(const CPage*, int, int) { return 0; }
void CWB2SelectionManager::Draw(QPainter&, const CDC*, const std::vector<CWBObject*>*) const { }
void CWB2SelectionManager::OnTimer() { }
void CWB2SelectionManager::StepDashOffset() { }
int CWB2SelectionManager::InvalidateBoxes(const CDC*, bool, int) const { return 0; }
RECT CWB2SelectionManager::BoxClientBounds(int, const CDC*) const { return RECT {}; }
POINT CWB2SelectionManager::RotationHandlePoint(int, const CDC*) const { return POINT {}; }
