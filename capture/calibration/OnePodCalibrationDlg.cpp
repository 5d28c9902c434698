/*
 * Guides the user through calibrating a board with one receiver: choose where it is mounted, tap
 * two corners, accept the size found. ShowStep sets the current step and brings texts, diagram,
 * buttons and focus into line with it. Pen messages reach OnPenSample, which averages a stroke
 * into one point for OnTap; OnTap hands it to the geometry and moves on after the second accepted
 * point. Mouse, keyboard and painting of the diagram pass through an event filter. The shared
 * location index 0 to 3 means a corner or a side, depending on m_distanceReceiver.
 */
#include "capture/calibration/OnePodCalibrationDlg.h"

#include "capture/calibration/BoardPictures.h"
#include "capture/calibration/CaptureCalibrationHost.h"
#include "capture/calibration/CaptureCalibrationStrings.h"
#include "common/OEMInfo.h"
#include "common/protocol/PenKinds.h"
#include "platform/base/QtString.h"
#include "platform/sound/SoundCue.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "ui_OnePodCalibrationDlg.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace capture_calibration_res;

namespace {

// Receiver units in a metre, the same scale as kUnitsPerMillimetre of the flipchart dialog.
constexpr double kCountsPerMeter = 2036.49;
// Reseller pictures of the two registration taps.
constexpr std::uint32_t kOemFirstTapPicture = 9202;
constexpr std::uint32_t kOemSecondTapPicture = 9203;
constexpr int kOemPenDown = 4;
constexpr int kOemPenMove = 5;

// Header and details of each step: program ids, then the reseller's ids for
// its normal texts and for its own board's texts.
struct SStepTexts {
    // The rotation text is for a receiver mounted at a corner, the distance text for one on a
    // side. The "own" ids replace the "oem" ids when m_skipB is set.
    unsigned header, rotationDetails, distanceDetails;
    std::uint32_t oemHeader, oemDetails, ownHeader, ownDetails;
};
// Indexed by step minus one, so the rows must stay in the order placement, registration, apply.
constexpr SStepTexts kStepTexts[3] = {
    { IDS_STEP_PLACEMENT, IDS_CORNER_PLACEMENT, IDS_SIDE_PLACEMENT, 9214, 9217, 9208, 9211 },
    { IDS_STEP_REGISTRATION, IDS_REGISTRATION, IDS_REGISTRATION, 9215, 9218, 9209, 9212 },
    { IDS_STEP_APPLY, IDS_APPLY, IDS_APPLY, 9216, 9219, 9210, 9213 },
};

// The corners of the board diagram by target index: 0 top-right, 1 top-left, 2 bottom-left, 3 bottom-right.
QPointF Corner(const QRectF& board, int target)
{
    switch (target) {
    case 0:
        return board.topRight();
    case 1:
        return board.topLeft();
    case 2:
        return board.bottomLeft();
    default:
        return board.bottomRight();
    }
}

// Paints the diagram and takes its clicks and, once reached by Tab, its keys for the wizard.
class CDiagramFilter : public QObject {
public:
    CDiagramFilter(QWidget* diagram, std::function<void(QPainter&, const QRect&)> paint,
        std::function<void(const QRect&, const QPoint&)> click, std::function<bool(int key)> key)
        : QObject(diagram)
        , m_paint(std::move(paint))
        , m_click(std::move(click))
        , m_key(std::move(key))
    {
        // The filter is a child of the diagram and is deleted with it, which is why its creator
        // keeps no pointer.
        diagram->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(widget);
            m_paint(painter, widget->rect());
            // The widget's own painting is suppressed, so the callback has to fill the whole area
            // itself.
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                m_click(widget->rect(), mouse->position().toPoint());
            return true;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Arrows and Enter on the numeric keypad carry KeypadModifier and count as plain keys.
            // Other combinations, such as Ctrl with an arrow, go on to the normal handling.
            return key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier ? m_key(key->key())
                                                                                                : false;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The dashed keyboard mark depends on the focus, so gaining or losing it needs a
            // repaint. The event still goes on to the widget.
            widget->update();
            return false;
        default:
            return false;
        }
    }

private:
    std::function<void(QPainter&, const QRect&)> m_paint;
    std::function<void(const QRect&, const QPoint&)> m_click;
    std::function<bool(int key)> m_key;
};

QRectF BoardArea(const QRect& area)
{
    // The margin has to hold what is drawn outside the board: receiver marks reach 11 pixels past
    // its edge, the keyboard's frame 17, and the size arrows run 16 pixels away from it.
    const double margin = 34.0;
    return QRectF(area).adjusted(margin, margin, -margin, -margin);
}

// Where the receiver is drawn for a location: at a corner, or in a side's middle.
QRectF ReceiverMark(const QRectF& board, int location, bool distanceReceiver)
{
    // Both arrays are indexed without a check, so callers must pass a location from 0 to 3.
    const QSizeF size(22, 22);
    QPointF at;
    if (distanceReceiver) {
        const QPointF sides[4] = { QPointF(board.center().x(), board.top()), QPointF(board.left(), board.center().y()),
            QPointF(board.center().x(), board.bottom()), QPointF(board.right(), board.center().y()) };
        at = sides[location];
    } else {
        const int corners[4] = { 0, 1, 2, 3 }; // top-right, top-left, bottom-left, bottom-right
        at = Corner(board, corners[location]);
    }
    return QRectF(at - QPointF(size.width() / 2, size.height() / 2), size);
}

void DrawArrow(QPainter& painter, QPointF from, QPointF to)
{
    painter.drawLine(from, to);
    const QLineF line(from, to);
    for (const QPointF& tip : { from, to }) {
        // Each head line starts at its tip and points along the shaft. setLength and setAngle keep
        // the starting point, so the two strokes open 25 degrees to either side of the shaft.
        QLineF head(tip, tip == from ? to : from);
        head.setLength(8);
        QLineF left = head, right = head;
        left.setAngle(head.angle() + 25);
        right.setAngle(head.angle() - 25);
        painter.drawLine(left);
        painter.drawLine(right);
    }
}

} // namespace

std::int32_t COnePodCalibrationDlg::MountOf(int location, bool distanceReceiver)
{
    // The columns follow the location index: corners run top-right, top-left, bottom-left,
    // bottom-right, and sides run top, left, bottom, right. ReceiverMark, LocationAt and TargetsOf
    // rely on the same order.
    static constexpr std::int32_t kRotation[4]
        = { CCalibrationDataWB::kMountTopRight, CCalibrationDataWB::kMountTopLeft, CCalibrationDataWB::kMountBottomLeft,
              CCalibrationDataWB::kMountBottomRight };
    static constexpr std::int32_t kDistance[4] = { CCalibrationDataWB::kMountTop, CCalibrationDataWB::kMountLeft,
        CCalibrationDataWB::kMountBottom, CCalibrationDataWB::kMountRight };
    if (location < 0 || location > 3)
        return CCalibrationDataWB::kMountNone;
    return distanceReceiver ? kDistance[location] : kRotation[location];
}

std::array<int, 2> COnePodCalibrationDlg::TargetsOf(int location, bool distanceReceiver)
{
    // A corner receiver gets the two neighbouring corners as targets, first the one along the
    // horizontal edge, then the one along the vertical edge: top-right (0) gives top-left (1) and
    // bottom-right (3). A side receiver gets the two corners of the opposite side: top (0) gives
    // bottom-left (2) and bottom-right (3). The order matters, because the tap index is passed on
    // to SetPoint.
    static constexpr std::array<int, 2> kRotation[4] = { { 1, 3 }, { 0, 2 }, { 3, 1 }, { 2, 0 } };
    static constexpr std::array<int, 2> kDistance[4] = { { 2, 3 }, { 0, 3 }, { 1, 0 }, { 1, 2 } };
    if (location < 0 || location > 3)
        return { 0, 0 };
    return distanceReceiver ? kDistance[location] : kRotation[location];
}

COnePodCalibrationDlg::SLengthText COnePodCalibrationDlg::LengthText(double metres)
{
    const double inches = metres * 1000.0 / 25.4;
    const int feet = int(std::floor(inches / 12.0));
    // Adding an eighth of an inch makes the floor below round to the nearest quarter. 1.2 m is
    // 47.244 inches: 3 feet leave 11.244, which becomes 11.369, so whole is 11 and quarters is 1,
    // shown as 11¼.
    const double rest = inches - 12.0 * feet + 0.125;
    const int whole = int(std::floor(rest));
    const int quarters = int(std::floor((rest - whole) * 4.0));
    SLengthText text;
    text.feet.Format(u"%d", feet);
    // A bare fraction is shown without a leading zero: 0.31 m is 1 foot and "¼" inch. When there
    // is no fraction either, the "0" is written so that the text is not empty.
    if (quarters == 0 || whole != 0)
        text.inches.Format(u"%d", whole);
    static constexpr unsigned kFractions[4] = { 0, IDS_QUARTER, IDS_HALF, IDS_THREE_QUARTERS };
    if (quarters > 0 && quarters < 4)
        text.inches += Text(kFractions[quarters]);
    text.metres.Format(u"%.2f", metres);
    return text;
}

COnePodCalibrationDlg::COnePodCalibrationDlg(CCalibrationDataWB* geometry, bool skipFlagA, bool skipFlagB, CWnd* parent,
    bool distanceReceiver, ICaptureCalibrationHost* host)
    : CDialog(kTemplateId, parent)
    , m_geometry(geometry)
    , m_skipA(skipFlagA)
    , m_skipB(skipFlagB)
    , m_distanceReceiver(distanceReceiver)
    , m_mirror(geometry && geometry->IsMirror())
    , m_host(host)
{
    // wParam carries a pointer to the sample. OnPenSample copies what it points to, so the sample
    // has to stay valid only while the message is being handled.
    for (UINT message : { kCalibrationPenDown, kCalibrationPenMove, kCalibrationPenUp })
        MapMessage(message, [this, message](WPARAM wParam, LPARAM) {
            return OnPenSample(message, reinterpret_cast<const SPenSample*>(wParam));
        });
}

COnePodCalibrationDlg::~COnePodCalibrationDlg() = default;

void COnePodCalibrationDlg::CreateControls()
{
    m_ui = std::make_unique<Ui::OnePodCalibrationDlg>();
    auto* dialog = static_cast<QDialog*>(GetWidget());
    m_ui->setupUi(dialog);
    QFont bold = m_ui->IDC_STEP_HEADER->font();
    bold.setBold(true);
    m_ui->IDC_STEP_HEADER->setFont(bold);
    QObject::connect(m_ui->IDCANCEL, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(m_ui->IDC_BACK, &QPushButton::clicked, dialog, [this] { OnBack(); });
    QObject::connect(m_ui->IDC_NEXT, &QPushButton::clicked, dialog, [this] { OnNext(); });
    QObject::connect(m_ui->IDC_FINISH, &QPushButton::clicked, dialog, [this] { OnFinish(); });
    new CDiagramFilter(
        m_ui->IDC_DIAGRAM, [this](QPainter& painter, const QRect& area) { PaintDiagram(painter, area); },
        [this](const QRect& area, const QPoint& point) {
            if (m_step == kPlacement)
                ChooseLocation(LocationAt(area, point));
        },
        [this](int key) { return OnDiagramKey(key); });
    // Reached by Tab only (in the placement, see ShowStep), so a click shows nothing new; the start
    // keeps its focus on the buttons.
    m_ui->IDC_DIAGRAM->setFocusPolicy(Qt::TabFocus);
}

BOOL COnePodCalibrationDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Gives the host this window for the time of the calibration; OnDestroy takes it back with 0.
    if (m_host)
        m_host->SetCalibrationDialog(m_hWnd);
    if (m_geometry)
        m_geometry->Load();
    ShowStep(kPlacement);
    // With either flag the location is not asked: 1 is the top-left corner or the left side, and
    // is offered for a mirrored receiver too. ShowStep has to come first, because OnNext acts only
    // while the step is kPlacement.
    if (m_skipA || m_skipB) {
        m_location = 1;
        OnNext();
    }
    // The first focus goes where it went before the diagram took Tab: to the buttons, never to
    // the diagram.
    FocusFirstButton();
    return TRUE;
}

// The test uses isHidden, which is true for a button hidden on purpose, as UpdateButtons does with
// Next or Finish. isVisible would be false for them all while the dialog itself is not on screen
// yet.
void COnePodCalibrationDlg::FocusFirstButton()
{
    // The first button that can take it: Cancel while Back and Next are off.
    if (m_ui)
        for (QPushButton* button : { m_ui->IDC_BACK, m_ui->IDC_NEXT, m_ui->IDC_FINISH, m_ui->IDCANCEL })
            if (button->isEnabled() && !button->isHidden()) {
                button->setFocus(Qt::OtherFocusReason);
                break;
            }
}

void COnePodCalibrationDlg::OnDestroy()
{
    if (m_host)
        m_host->SetCalibrationDialog(0);
    CDialog::OnDestroy();
}

// Without the placement question the registration, internally step 2, is shown to the user as step
// 1.
int COnePodCalibrationDlg::ShownStepNumber() const { return (m_skipA || m_skipB) ? m_step - 1 : m_step; }

bool COnePodCalibrationDlg::IsLocationOffered(int location) const
{
    if (location < 0 || location > 3)
        return false;
    // A mirrored receiver is mounted on the left or the right only.
    return !m_mirror || location == 1 || location == 3;
}

CString COnePodCalibrationDlg::GetHeader() const
{
    return m_ui ? FromQString(m_ui->IDC_STEP_HEADER->text()) : CString();
}

CString COnePodCalibrationDlg::GetDetails() const
{
    return m_ui ? FromQString(m_ui->IDC_STEP_DETAILS->text()) : CString();
}

// The values a step shows must be set before this call: the tap index and m_tapAccepted for the
// registration, the sizes in metres for the apply step.
void COnePodCalibrationDlg::ShowStep(int step)
{
    m_step = step;
    const COEMInfo* oem = m_host ? m_host->OemInfo() : nullptr;
    const SStepTexts& texts = kStepTexts[step - 1];
    CString number;
    number.Format(u"%d", ShownStepNumber());
    const CString header
        = FormatMessageText(OemOrText(oem, m_skipB ? texts.ownHeader : texts.oemHeader, texts.header), { number });
    CString details = OemOrText(oem, m_skipB ? texts.ownDetails : texts.oemDetails,
        m_distanceReceiver ? texts.distanceDetails : texts.rotationDetails);
    // The order of the six inserts is fixed by the text of IDS_APPLY, and a reseller's text gets
    // the same order.
    if (step == kApply) {
        const SLengthText width = LengthText(m_widthMetres), height = LengthText(m_heightMetres);
        details = FormatMessageText(
            details, { width.feet, width.inches, width.metres, height.feet, height.inches, height.metres });
    }
    if (m_ui) {
        m_ui->IDC_STEP_HEADER->setText(ToQString(header));
        m_ui->IDC_STEP_DETAILS->setText(ToQString(details));
        m_ui->IDC_DIAGRAM->update();
    }
    // Has to run before the focus is moved, since FocusFirstButton picks a button by its enabled
    // and hidden state.
    UpdateButtons();
    // The diagram's keys work in the placement only: in the other steps Tab passes it by, and a
    // focus it still holds goes to the buttons, as at the start.
    if (m_ui) {
        QWidget* diagram = m_ui->IDC_DIAGRAM;
        diagram->setFocusPolicy(step == kPlacement ? Qt::TabFocus : Qt::NoFocus);
        if (step != kPlacement && diagram->window()->focusWidget() == diagram)
            FocusFirstButton();
    }
}

void COnePodCalibrationDlg::ChooseLocation(int location)
{
    if (m_step != kPlacement)
        return;
    // A location that is not offered clears the choice, which also turns Next off. The keyboard's
    // mark is left where it was.
    m_location = IsLocationOffered(location) ? location : kNoLocation;
    if (m_location != kNoLocation)
        m_keyLocation = m_location;
    if (m_ui)
        m_ui->IDC_DIAGRAM->update();
    UpdateButtons();
}

int COnePodCalibrationDlg::MarkedLocation() const
{
    // The last valid location comes first, then the chosen one, then the first one offered, which
    // is 1 for a mirrored receiver. The arrow keys thus have a starting point even before anything
    // is chosen.
    if (IsLocationOffered(m_keyLocation))
        return m_keyLocation;
    if (IsLocationOffered(m_location))
        return m_location;
    for (int location = 0; location < kNoLocation; ++location)
        if (IsLocationOffered(location))
            return location;
    return kNoLocation;
}

int COnePodCalibrationDlg::LocationToward(int from, int key) const
{
    if (m_distanceReceiver) {
        // The sides: each arrow names its own.
        switch (key) {
        case Qt::Key_Up:
            return 0;
        case Qt::Key_Left:
            return 1;
        case Qt::Key_Down:
            return 2;
        case Qt::Key_Right:
            return 3;
        default:
            return kNoLocation;
        }
    }
    // The corners: an arrow moves across one edge of the board, and across the other too when
    // the corner it reaches is not offered (a mirrored receiver has only two).
    static constexpr int kCornerAt[2][2] = { { 2, 3 }, { 1, 0 } }; // [top][right]
    // For a mirrored receiver at top-left (1), Down leads to bottom-left (2), which is not
    // offered; right is then flipped as well and the result is bottom-right (3). Left from there
    // leads back to 1 in the same way.
    bool top = from == 0 || from == 1, right = from == 0 || from == 3;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The mark is already on the edge the arrow points to, so it stays where it is.
        if (top == (key == Qt::Key_Up))
            return from;
        top = key == Qt::Key_Up;
        if (!IsLocationOffered(kCornerAt[top][right]))
            right = !right;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (right == (key == Qt::Key_Right))
            return from;
        right = key == Qt::Key_Right;
        if (!IsLocationOffered(kCornerAt[top][right]))
            top = !top;
        break;
    default:
        return kNoLocation;
    }
    return kCornerAt[top][right];
}

bool COnePodCalibrationDlg::OnDiagramKey(int key)
{
    if (m_step != kPlacement)
        return false;
    const int marked = MarkedLocation();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // As a group of option buttons: the arrow moves the mark and chooses.
        const int to = LocationToward(marked, key);
        if (IsLocationOffered(to)) {
            m_keyLocation = to;
            ChooseLocation(to);
        }
        // The arrow is consumed even when it leads nowhere, as Up does for a mirrored side
        // receiver, so it does not move the focus to another control.
        return true;
    }
    // The first press chooses the marked location. On a location already chosen, Space is
    // swallowed, while Enter is reported as unhandled and is left to the dialog.
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A location already chosen lets Enter go on to the next step.
        if (marked == m_location)
            return key == Qt::Key_Space;
        ChooseLocation(marked);
        return true;
    default:
        return false;
    }
}

void COnePodCalibrationDlg::BeginRegistration()
{
    // Both Next and Back come through here, so a registration starts over with two fresh taps and
    // no point is carried over from an earlier round.
    if (m_geometry)
        m_geometry->Reset(MountOf(m_location, m_distanceReceiver), CCalibrationDataBase::kModeTwoTaps);
    m_targets = TargetsOf(m_location, m_distanceReceiver);
    m_tapIndex = 0;
    m_tapAccepted = false;
    m_sampleCount = 0;
    m_penDown = false;
    // Comes last, because the buttons depend on m_tapAccepted and the diagram on m_targets and
    // m_tapIndex.
    ShowStep(kRegistration);
}

void COnePodCalibrationDlg::OnNext()
{
    // The registration is left by tapping and the apply step by Finish, so Next has work in the
    // placement only.
    if (m_step == kPlacement && m_location >= 0 && m_location < kNoLocation)
        BeginRegistration();
}

void COnePodCalibrationDlg::OnBack()
{
    if (!IsBackEnabled())
        return;
    // There is no placement to return to with this flag, so Back drops the taps made and asks for
    // the first one again.
    if (m_step == kRegistration && m_skipA) {
        BeginRegistration();
        return;
    }
    // From the apply step Back leads to a new registration. From the registration it leads to the
    // placement, where the location chosen before is still marked.
    const int lowest = m_skipA ? kRegistration : kPlacement;
    const int previous = std::max(lowest, m_step - 1);
    if (previous == kRegistration)
        BeginRegistration();
    else
        ShowStep(kPlacement);
}

void COnePodCalibrationDlg::OnFinish()
{
    if (m_step != kApply)
        return;
    // Save is called here and nowhere else in the dialog. Cancel leaves without it, although
    // BeginRegistration has by then called Reset on the same geometry object.
    if (m_geometry)
        m_geometry->Save();
    EndDialog(IDOK);
}

bool COnePodCalibrationDlg::IsBackEnabled() const
{
    if (m_step == kApply)
        return true;
    // With m_skipA, Back can only restart the taps, so it stays off until one has been accepted.
    if (m_step == kRegistration)
        return !m_skipA || m_tapAccepted;
    return false;
}

bool COnePodCalibrationDlg::IsNextEnabled() const
{
    return m_step == kPlacement && m_location >= 0 && m_location < kNoLocation;
}

bool COnePodCalibrationDlg::IsFinishShown() const { return m_step == kApply; }

void COnePodCalibrationDlg::UpdateButtons()
{
    if (!m_ui)
        return;
    m_ui->IDC_BACK->setEnabled(IsBackEnabled());
    m_ui->IDC_NEXT->setEnabled(IsNextEnabled());
    // Finish takes the place of Next, and the default button changes with it, so that Enter works
    // on the button that is shown.
    m_ui->IDC_NEXT->setVisible(!IsFinishShown());
    m_ui->IDC_FINISH->setVisible(IsFinishShown());
    (IsFinishShown() ? m_ui->IDC_FINISH : m_ui->IDC_NEXT)->setDefault(true);
}

void COnePodCalibrationDlg::Warn(unsigned textId)
{
    // The message box handles messages while it is open, so pen samples can still arrive. The flag
    // makes OnPenSample drop them; otherwise a tap could open a second warning over the first.
    m_warning = true;
    AfxMessageBox(Text(textId), MB_OK | MB_ICONWARNING);
    m_warning = false;
}

LRESULT COnePodCalibrationDlg::OnPenSample(UINT message, const SPenSample* given)
{
    if (!given || m_step != kRegistration || m_warning)
        return 1;
    // Works on a copy, so the change of sign does not reach the sender's sample. The flip comes
    // before the reseller's library and the geometry see the point, and both get the same
    // coordinates.
    SPenSample sample = *given;
    if (m_mirror && m_location == 3)
        sample.y = -sample.y;
    // The library may take over a press or a move by returning true with result 1, and the sample
    // then goes no further. A lift is not offered to it.
    if (message != kCalibrationPenUp && m_host) {
        int result = 0;
        if (m_host->PassPenEventToOem(message == kCalibrationPenDown ? kOemPenDown : kOemPenMove, sample, &result)
            && result == 1)
            return 1;
    }
    // A press starts a new stroke and discards what an unfinished one left behind. For an eraser
    // m_penDown stays false, so its later moves and its lift are ignored.
    if (message == kCalibrationPenDown) {
        m_sampleCount = 0;
        m_penDown = false;
        if (kavro::pen::IsEraser(sample.toolId)) {
            Warn(IDS_NO_ERASER);
            return 1;
        }
        m_penDown = true;
    }
    // Skips moves and lifts without an accepted press, for example from a stroke that began before
    // this step was shown.
    if (!m_penDown)
        return 1;
    // The index wraps, so new samples overwrite the oldest. With four slots and six samples, slots
    // 0 and 1 hold the fifth and sixth and slots 2 and 3 the third and fourth. The order does not
    // matter for the mean.
    m_ring[size_t(m_sampleCount % kSamplesPerTap)] = sample;
    ++m_sampleCount;
    if (message == kCalibrationPenUp) {
        m_penDown = false;
        // The mean of the stroke's last four samples; a quick tap (a press and a lift, nothing
        // between) has fewer, and is a tap all the same.
        const int used = std::min(m_sampleCount, kSamplesPerTap);
        double x = 0.0, y = 0.0;
        for (int i = 0; i < used; ++i) {
            x += m_ring[size_t(i)].x;
            y += m_ring[size_t(i)].y;
        }
        // The lift itself has been stored above, so used is at least 1 and the division is
        // defined.
        OnTap(x / used, y / used);
    }
    return 1;
}

void COnePodCalibrationDlg::OnTap(double x, double y)
{
    if (!m_geometry)
        return;
    m_geometry->SetDistanceMode(m_distanceReceiver);
    // A refused point leaves m_tapIndex alone, so the next stroke is another try at the same
    // corner.
    if (!m_geometry->SetPoint(m_tapIndex, x, y)) {
        PlaySoundCue(1);
        Warn(IDS_WRONG_POINT);
        return;
    }
    // Set before ShowStep, whose button update reads it to turn Back on.
    m_tapAccepted = true;
    if (m_tapIndex + 1 < kTapsNeeded) {
        ++m_tapIndex;
        PlaySoundCue(3);
        ShowStep(kRegistration);
        return;
    }
    // The size is read once the last point has been accepted. A width of 3055 units divided by
    // 2036.49 is 1.50 m, which LengthText shows as 4 feet 11 inches.
    m_widthUnits = m_geometry->GetWidth();
    m_heightUnits = m_geometry->GetHeight();
    m_widthMetres = m_widthUnits / kCountsPerMeter;
    m_heightMetres = m_heightUnits / kCountsPerMeter;
    PlaySoundCue(4);
    ShowStep(kApply);
}

int COnePodCalibrationDlg::LocationAt(const QRect& area, const QPoint& point) const
{
    // The result may be a location that is not offered; ChooseLocation sorts that out.
    const QPointF centre = QRectF(area).center();
    const double dx = point.x() - centre.x(), dy = point.y() - centre.y();
    if (m_distanceReceiver) {
        // The sides: the four triangles between the diagonals (scaled to the diagram's shape).
        const double sx = dx / std::max(1, area.width()), sy = dy / std::max(1, area.height());
        if (std::abs(sy) >= std::abs(sx))
            return sy < 0 ? 0 : 2;
        return sx < 0 ? 1 : 3;
    }
    // The corners: the four quarters.
    if (dy < 0)
        return dx >= 0 ? 0 : 1;
    // A click exactly at the centre ends up here as bottom-right.
    return dx < 0 ? 2 : 3;
}

void COnePodCalibrationDlg::PaintDiagram(QPainter& painter, const QRect& area) const
{
    // The background and the board are common to the three steps; the placement and the
    // registration then draw their own part and return, and what is left at the end belongs to the
    // apply step.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, QColor(236, 238, 242));
    const QRectF board = BoardArea(area);
    painter.setPen(QPen(QColor(90, 96, 110), 3));
    painter.setBrush(Qt::white);
    painter.drawRect(board);

    const COEMInfo* oem = m_host ? m_host->OemInfo() : nullptr;
    if (m_step == kPlacement) {
        for (int location = 0; location < 4; ++location) {
            if (!IsLocationOffered(location))
                continue;
            const bool chosen = location == m_location;
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(chosen ? QColor(255, 150, 30) : QColor(120, 124, 132));
            painter.drawRoundedRect(ReceiverMark(board, location, m_distanceReceiver), 4, 4);
        }
        // The keyboard's mark, only while the diagram has the focus (which only Tab gives it).
        if (m_ui && m_ui->IDC_DIAGRAM->hasFocus() && IsLocationOffered(MarkedLocation())) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(0, 90, 200), 2, Qt::DashLine));
            painter.drawRoundedRect(
                ReceiverMark(board, MarkedLocation(), m_distanceReceiver).adjusted(-6, -6, 6, 6), 6, 6);
        }
        return;
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(255, 150, 30));
    if (m_location >= 0 && m_location < 4)
        painter.drawRoundedRect(ReceiverMark(board, m_location, m_distanceReceiver), 4, 4);

    if (m_step == kRegistration) {
        if (m_skipA || m_skipB) {
            // A reseller's picture replaces the dots and is drawn centred at its own size, over
            // the board already painted. If there is none, the dots below are used.
            const QPixmap picture = OemPicture(oem, m_tapIndex == 0 ? kOemFirstTapPicture : kOemSecondTapPicture);
            if (!picture.isNull()) {
                painter.drawPixmap(QRectF(picture.rect()).translated(area.center() - picture.rect().center()), picture,
                    QRectF(picture.rect()));
                return;
            }
        }
        // The corner to tap: a red dot; the one tapped already is shown faintly.
        for (int i = 0; i < kTapsNeeded; ++i) {
            // The inset of 14 pixels keeps the dot, with a radius of 9, inside the board's
            // outline.
            const QPointF at = Corner(board.adjusted(14, 14, -14, -14), m_targets[size_t(i)]);
            const bool current = i == m_tapIndex;
            // The corner still to come is not shown, so the user sees one bright target at a time.
            if (i > m_tapIndex)
                continue;
            painter.setPen(Qt::NoPen);
            painter.setBrush(current ? QColor(220, 20, 20) : QColor(240, 170, 170));
            painter.drawEllipse(at, current ? 9.0 : 6.0, current ? 9.0 : 6.0);
        }
        return;
    }
    // The apply step: the size found, along the board's edges.
    painter.setPen(QPen(QColor(30, 60, 160), 1.5));
    const double gap = 16.0;
    DrawArrow(painter, QPointF(board.left(), board.bottom() + gap), QPointF(board.right(), board.bottom() + gap));
    DrawArrow(painter, QPointF(board.right() + gap, board.top()), QPointF(board.right() + gap, board.bottom()));
    const SLengthText width = LengthText(m_widthMetres), height = LengthText(m_heightMetres);
    const QString widthLabel
        = ToQString(FormatMessageText(Text(IDS_DIMENSION), { width.feet, width.inches, width.metres }));
    const QString heightLabel
        = ToQString(FormatMessageText(Text(IDS_DIMENSION), { height.feet, height.inches, height.metres }));
    painter.drawText(QRectF(board.left(), board.bottom() - 30, board.width(), 26), Qt::AlignCenter, widthLabel);
    painter.save();
    // Moves the origin to the right edge at half height and turns the axes, so the label reads
    // upwards. The text box is then centred on that origin and as wide as the board is high. save
    // and restore keep the turn from affecting later drawing.
    painter.translate(board.right() - 14, board.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-board.height() / 2, -12, board.height(), 24), Qt::AlignCenter, heightLabel);
    painter.restore();
}
