/*
 * Decides between whiteboard and flipchart use, asking the user only when nothing else has settled
 * it. OnInitDialog tries the reseller's number first, then the remembered answer, and shows the
 * two pictures only if both leave the question open. SetOemInfo and SetProfile must therefore be
 * called before the dialog starts.
 */
#include "capture/calibration/InitialModeSelectionDlg.h"

#include "capture/calibration/BoardPictures.h"
#include "common/OEMInfo.h"
#include "ui_InitialModeSelectionDlg.h"

#include <QDialog>

namespace {

constexpr std::uint32_t kOemFeatures = 5042;
// The reseller decides the board for the user.
constexpr std::uint32_t kOemChoosesMode = 0x100; // bit 8
constexpr std::uint32_t kOemMode = 5049;
constexpr std::uint32_t kOemWhiteboardPicture = 5032;
constexpr std::uint32_t kOemFlipchartPicture = 5040;

} // namespace

CInitialModeSelectionDlg::CInitialModeSelectionDlg(CWnd* parent)
    : CDialog(kTemplateId, parent)
{
}

CInitialModeSelectionDlg::~CInitialModeSelectionDlg() = default;

void CInitialModeSelectionDlg::SetProfile(std::function<int()> readAsked, std::function<void(int)> writeAsked)
{
    m_readAsked = std::move(readAsked);
    m_writeAsked = std::move(writeAsked);
}

void CInitialModeSelectionDlg::CreateControls()
{
    m_ui = std::make_unique<Ui::InitialModeSelectionDlg>();
    auto* dialog = static_cast<QDialog*>(GetWidget());
    m_ui->setupUi(dialog);
    QObject::connect(m_ui->IDOK, &QPushButton::clicked, dialog, &QDialog::accept);
}

BOOL CInitialModeSelectionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_oem && (m_oem->GetNumber(kOemFeatures) & kOemChoosesMode) != 0) {
        const std::uint32_t mode = m_oem->GetNumber(kOemMode);
        // A reseller's mode above 2 is not taken, and control goes on to the remembered answer and
        // then to the user.
        if (mode <= 2) {
            m_choice = int(mode);
            EndDialog(IDOK);
            return TRUE;
        }
    }
    // Closing with Cancel leaves m_choice at kNoChoice, so the caller can tell that nothing new
    // was chosen.
    if (m_readAsked && m_readAsked() == kAsked) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    const QSize pictureSize = m_ui->IDC_WHITEBOARD_PICTURE->minimumSize();
    QPixmap whiteboard = OemPicture(m_oem, kOemWhiteboardPicture);
    QPixmap flipchart = OemPicture(m_oem, kOemFlipchartPicture);
    m_ui->IDC_WHITEBOARD_PICTURE->setPixmap(whiteboard.isNull() ? WhiteboardPicture(pictureSize) : whiteboard);
    m_ui->IDC_FLIPCHART_PICTURE->setPixmap(flipchart.isNull() ? FlipchartPicture(pictureSize) : flipchart);
    m_ui->IDC_WHITEBOARD->setChecked(true);
    return TRUE;
}

void CInitialModeSelectionDlg::OnOK()
{
    // Without controls the answer is the whiteboard, the same button that OnInitDialog checks.
    m_choice = m_ui && m_ui->IDC_FLIPCHART->isChecked() ? kFlipchart : kWhiteboard;
    // The mark is written on OK only; after a Cancel the question can come up again.
    if (m_writeAsked)
        m_writeAsked(kAsked);
    CDialog::OnOK();
}
