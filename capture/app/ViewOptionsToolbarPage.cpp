/*
 * Shows a set of preference values in a form and hands back an edited copy. Check boxes are read
 * when Values runs, but the interval goes into m_values at each edit, held to its limits, while
 * the warning label follows what was typed. The constructor fills the controls first and then runs
 * ApplyCheckBoxRule once, so the enabled state and the warning match the starting values.
 */
#include "capture/app/ViewOptionsToolbarPage.h"

#include "platform/ui/StringTable.h"
#include "ui_ViewOptionsToolbarPage.h"

#include <QLineEdit>

#include <algorithm>

CViewOptionsToolbarPage::CViewOptionsToolbarPage(const SPreferenceValues& values, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ViewOptionsToolbarPage>())
    , m_values(values)
{
    m_ui->setupUi(this);
    // Two digits at most; a number out of range is shown as typed and warned about.
    m_ui->IDC_AUTOSAVE_INTERVAL->setRange(0, 99);
    // A stored interval outside the limits is shown as the nearest one: 45 appears as 30, 0 as 1.
    m_ui->IDC_AUTOSAVE_INTERVAL->setValue(std::clamp(values.autoSaveInterval, kMinInterval, kMaxInterval));
    m_ui->IDC_AUTOSAVE->setChecked(values.autoSave != 0);
    m_ui->IDC_HIDE_CURSOR->setChecked(values.hideCursor);
    m_ui->IDC_AUTOGROUP->setChecked(values.autogroup);
    m_ui->IDC_SMOOTH_DRAWING->setChecked(values.smoothDrawing);
    m_ui->IDC_HIGH_RES_IMPORT->setChecked(values.highResImport);
    m_ui->IDC_PRINT_AS_OBJECTS->setChecked(values.printAsObjects);
    // The label's own text is the pattern; the limits come from the constants, so text and check
    // agree.
    const CString range = FormatMessageText(CString(m_ui->IDC_INTERVAL_RANGE->text().toStdU16String()),
        { CString::FromUtf8(std::to_string(kMinInterval)), CString::FromUtf8(std::to_string(kMaxInterval)) });
    m_ui->IDC_INTERVAL_RANGE->setText(QString::fromStdU16String(range.str()));
    m_ui->IDC_INTERVAL_RANGE->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_ui->IDC_INTERVAL_RANGE->hide();
    for (QWidget* hidden :
        { static_cast<QWidget*>(m_ui->IDC_PRESENTATION_GROUP), static_cast<QWidget*>(m_ui->IDC_PRINT_AS_OBJECTS) })
        hidden->hide();
    connect(m_ui->IDC_AUTOSAVE, &QCheckBox::toggled, this, [this] { ApplyCheckBoxRule(); });
    connect(m_ui->IDC_AUTOSAVE_INTERVAL->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
        [this] { OnIntervalEdited(); });
    m_initialised = true;
    ApplyCheckBoxRule();
}

CViewOptionsToolbarPage::~CViewOptionsToolbarPage() = default;

int CViewOptionsToolbarPage::LeadingNumber(const QString& text)
{
    int value = 0;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit() || c.unicode() > u'9')
            break;
        // Capped after each digit: value is at most 1000000 before the multiplication, so a long
        // row of digits cannot overflow.
        value = std::min(value * 10 + (c.unicode() - u'0'), 1000000);
    }
    return value;
}

void CViewOptionsToolbarPage::ApplyCheckBoxRule()
{
    const bool on = m_ui->IDC_AUTOSAVE->isChecked();
    m_ui->IDC_AUTOSAVE_INTERVAL->setEnabled(on);
    if (!on)
        m_ui->IDC_INTERVAL_RANGE->hide();
    else
        OnIntervalEdited();
}

void CViewOptionsToolbarPage::OnIntervalEdited()
{
    if (!m_initialised)
        return;
    const int typed = LeadingNumber(m_ui->IDC_AUTOSAVE_INTERVAL->findChild<QLineEdit*>()->text());
    const bool outside = typed < kMinInterval || typed > kMaxInterval;
    m_ui->IDC_INTERVAL_RANGE->setVisible(m_ui->IDC_AUTOSAVE->isChecked() && outside);
    // An empty field reads as 0: the warning shows and 1 is kept. Typing 45 warns and keeps 30.
    m_values.autoSaveInterval = std::clamp(typed, kMinInterval, kMaxInterval);
}

SPreferenceValues CViewOptionsToolbarPage::Values() const
{
    // Starts from m_values because the interval and the two hidden choices are not read from
    // controls here.
    SPreferenceValues values = m_values;
    values.autoSave = m_ui->IDC_AUTOSAVE->isChecked() ? 1 : 0;
    values.hideCursor = m_ui->IDC_HIDE_CURSOR->isChecked();
    values.autogroup = m_ui->IDC_AUTOGROUP->isChecked();
    values.smoothDrawing = m_ui->IDC_SMOOTH_DRAWING->isChecked();
    return values;
}
