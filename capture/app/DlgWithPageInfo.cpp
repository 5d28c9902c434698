/*
 * Runs the paper size controls for dialogs that inherit from it: a paper list, width and height
 * fields and a unit list. InitPageInfoControls must be called once the dialog's controls exist;
 * after that, signals keep the fields in step with the lists. Sizes are held in millimetres and
 * converted only for display and input. ValidatePageInfo sets the final page size, and the derived
 * dialog decides through IsPageInfoWanted whether a size is needed.
 */
#include "capture/app/DlgWithPageInfo.h"

#include "capture/render/PaperSizes.h"
#include "platform/base/String.h"
#include "platform/ui/DialogControl.h"
#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace {

std::u16string Text(const QLineEdit* field) { return field ? field->text().toStdU16String() : std::u16string(); }

} // namespace

QWidget* CDlgWithPageInfo::PageInfoControl(int id) const
{
    if (!m_dialog)
        return nullptr;
    return FindDialogControl(*m_dialog, id);
}

void CDlgWithPageInfo::InitPageInfoControls(QWidget& dialog)
{
    // Set first, because PageInfoControl finds nothing without it.
    m_dialog = &dialog;
    m_paperList = qobject_cast<QComboBox*>(PageInfoControl(kPaperList));
    m_unitList = qobject_cast<QComboBox*>(PageInfoControl(kUnitList));
    m_widthField = qobject_cast<QLineEdit*>(PageInfoControl(kWidth));
    m_heightField = qobject_cast<QLineEdit*>(PageInfoControl(kHeight));
    if (!m_paperList || !m_unitList || !m_widthField || !m_heightField)
        return;
    // The custom size starts out as the current page size, so choosing the custom paper shows
    // usable numbers.
    m_customWidth = m_pageWidth;
    m_customHeight = m_pageHeight;
    m_unitList->clear();
    // Inch must stay first: IsInch tests for position 0.
    m_unitList->addItems(QStringLiteral("Inch,mm").split(u','));
    m_unitList->setCurrentIndex(0);
    m_paperList->clear();
    // List rows match the CPaperSizes rows one to one, so PaperRow can be used directly as an
    // index.
    for (int row = 0; row < CPaperSizes::kPaperCount; ++row)
        m_paperList->addItem(QString::fromStdU16String(CPaperSizes::Paper(row).name));
    m_paperList->setCurrentIndex(0);
    // Connected only after the lists are filled, so filling them triggers no handler; the call at
    // the end does the first update instead.
    QObject::connect(m_paperList, &QComboBox::currentIndexChanged, m_dialog, [this] { OnPaperSizeChanged(); });
    QObject::connect(m_unitList, &QComboBox::currentIndexChanged, m_dialog, [this] { UpdateSizeFields(); });
    // textEdited fires for typing but not for setText. With textChanged, UpdateSizeFields would
    // feed its own formatted text back and could alter the stored millimetres.
    QObject::connect(m_widthField, &QLineEdit::textEdited, m_dialog, [this] { OnSizeEdited(true); });
    QObject::connect(m_heightField, &QLineEdit::textEdited, m_dialog, [this] { OnSizeEdited(false); });
    OnPaperSizeChanged();
}

void CDlgWithPageInfo::ShowPageInfoControls()
{
    const bool wanted = IsPageInfoWanted();
    for (int id : { kLabel, kPaperList, kWidthLabel, kWidth, kHeightLabel, kHeight, kUnitList })
        if (QWidget* control = PageInfoControl(id))
            control->setVisible(wanted);
    OnPageInfoShown();
}

bool CDlgWithPageInfo::IsInch() const { return m_unitList && m_unitList->currentIndex() == 0; }

int CDlgWithPageInfo::PaperRow() const { return m_paperList ? m_paperList->currentIndex() : -1; }

void CDlgWithPageInfo::OnPaperSizeChanged()
{
    const int row = PaperRow();
    // An empty list gives row -1, which leaves both fields disabled.
    const bool custom = row >= 0 && row < CPaperSizes::kPaperCount && CPaperSizes::Paper(row).custom;
    m_widthField->setEnabled(custom);
    m_heightField->setEnabled(custom);
    UpdateSizeFields();
}

void CDlgWithPageInfo::UpdateSizeFields()
{
    const int row = PaperRow();
    if (row < 0 || row >= CPaperSizes::kPaperCount)
        return;
    const SPaperSize& paper = CPaperSizes::Paper(row);
    // Custom sizes come from the remembered millimetres and not from the field text, so changing
    // the unit back and forth adds no rounding: 254 mm stays 254 mm while shown as inches.
    const double width = paper.custom ? m_customWidth : paper.widthMm;
    const double height = paper.custom ? m_customHeight : paper.heightMm;
    m_widthField->setText(QString::fromStdU16String(CPaperSizes::FormatSize(width, IsInch())));
    m_heightField->setText(QString::fromStdU16String(CPaperSizes::FormatSize(height, IsInch())));
}

void CDlgWithPageInfo::OnSizeEdited(bool width)
{
    double mm = 0;
    // Half-typed or out-of-range text is ignored, and the last good size is kept.
    if (!CPaperSizes::ParseCustomSize(Text(width ? m_widthField : m_heightField), IsInch(), mm))
        return;
    (width ? m_customWidth : m_customHeight) = mm;
}

bool CDlgWithPageInfo::ValidatePageInfo()
{
    // Without a paper list the answer is false and no message appears, even if no size is wanted.
    if (!m_paperList)
        return false;
    if (!IsPageInfoWanted())
        return true;
    const int row = PaperRow();
    if (row < 0 || row >= CPaperSizes::kPaperCount)
        return false;
    const SPaperSize& paper = CPaperSizes::Paper(row);
    if (!paper.custom) {
        m_pageWidth = paper.widthMm;
        m_pageHeight = paper.heightMm;
        return true;
    }
    double width = 0, height = 0;
    // Both fields must parse before anything is stored, so a bad height never leaves a new width
    // behind.
    if (CPaperSizes::ParseCustomSize(Text(m_widthField), IsInch(), width)
        && CPaperSizes::ParseCustomSize(Text(m_heightField), IsInch(), height)) {
        m_customWidth = m_pageWidth = width;
        m_customHeight = m_pageHeight = height;
        return true;
    }
    // The limits are kept in millimetres; dividing by 25.4 gives the inches for the text.
    ShowMessage(QStringLiteral("The width and height of the custom paper size must be between %1 inch (%2 mm) and "
                               "%3 inch (%4 mm).")
                    .arg(QString::number(CPaperSizes::kMinCustomMm / 25.4, 'f', 1),
                        QString::number(CPaperSizes::kMinCustomMm, 'f', 1),
                        QString::number(CPaperSizes::kMaxCustomMm / 25.4, 'f', 1),
                        QString::number(CPaperSizes::kMaxCustomMm, 'f', 1)));
    return false;
}

void CDlgWithPageInfo::ShowMessage(const QString& text)
{
    AfxMessageBox(CString(text.toStdU16String().c_str()), MB_OK | MB_ICONWARNING);
}
