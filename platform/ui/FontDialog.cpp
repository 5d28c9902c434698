/*
 * Builds a modal font picker from Qt widgets each time DoModal runs, filled from m_font, and
 * copies the choices back into m_font only when the dialog is accepted. While it is up, a change
 * to the face, style, size or underline runs one refresh step that redraws the sample and decides
 * whether OK is enabled. A cancelled run leaves m_font as it was, so GetFont then still gives the
 * earlier font, and a later DoModal starts from whatever m_font holds.
 */
#include "platform/ui/FontDialog.h"

#include "platform/ui/FontFaces.h"
#include "platform/ui/Wnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Suggestions only: the box is editable and takes any whole size from kMinPoints to kMaxPoints.
constexpr int kSizes[] = { 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72 };
// The style list's rows: bold is the second bit, italic the first.
const char* const kStyles[] = { "Regular", "Italic", "Bold", "Bold Italic" };

// Tags a control with its name and numeric id so it can be looked up by either, and hands back the
// same pointer with its concrete type, so creation and tagging fit in one expression. Ownership
// stays with the widget's parent.
template <typename Widget> Widget* Control(Widget* widget, const char* name, UINT id)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty("controlId", id);
    return widget;
}

} // namespace

CFontDialog::CFontDialog(SFont initial, CWnd* parent)
    : m_font(std::move(initial))
    , m_parent(parent)
{
}

int CFontDialog::DoModal()
{
    // On the heap: when the owner goes while the dialog is up, it takes the dialog with it.
    QPointer<QDialog> dialog = new QDialog(m_parent ? m_parent->GetWidget() : nullptr);
    dialog->setWindowTitle(QStringLiteral("Font"));

    auto* faces = Control(new QListWidget(dialog), "IDC_FONT_FACE", IDC_FONT_FACE);
    auto* styles = Control(new QListWidget(dialog), "IDC_FONT_STYLE", IDC_FONT_STYLE);
    auto* size = Control(new QComboBox(dialog), "IDC_FONT_SIZE", IDC_FONT_SIZE);
    auto* underline
        = Control(new QCheckBox(QStringLiteral("&Underline"), dialog), "IDC_FONT_UNDERLINE", IDC_FONT_UNDERLINE);
    auto* sample = Control(new QLabel(QStringLiteral("AaBbYyZz"), dialog), "IDC_FONT_SAMPLE", IDC_FONT_SAMPLE);

    // The machine's faces, and the font's own face among them even when the machine lacks it.
    const QString own = QString::fromStdU16String(m_font.face);
    bool substituted = false;
    // An empty own face is not added to the list and does not count as substituted.
    const QStringList listed = FontFaceNames(own, &substituted);
    faces->addItems(listed);
    if (substituted)
        if (QListWidgetItem* item = faces->item(int(listed.indexOf(own))))
            item->setToolTip(SubstituteNote(own));
    // With an empty own face the index is -1: no row is chosen, and OK stays disabled until one
    // is.
    faces->setCurrentRow(int(listed.indexOf(own)));

    for (const char* style : kStyles)
        styles->addItem(QString::fromLatin1(style));
    // The row packs both flags: bold and italic give 2 + 1 = 3, "Bold Italic". Reading back, row
    // >= 2 is bold and an odd row is italic, so the order of kStyles must not change alone.
    styles->setCurrentRow((m_font.bold ? 2 : 0) + (m_font.italic ? 1 : 0));

    size->setEditable(true);
    for (int points : kSizes)
        size->addItem(QString::number(points));
    size->setValidator(new QIntValidator(kMinPoints, kMaxPoints, size));
    // Set after the items are added, so a size outside the list, such as 13, still shows.
    size->setEditText(QString::number(m_font.points));
    underline->setChecked(m_font.underline);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // Zero means no usable size, which works because kMinPoints is 1. The validator lets
    // unfinished text such as an empty box stand while typing, so the range is tested here too.
    auto points = [size]() -> int {
        bool ok = false;
        const int value = size->currentText().trimmed().toInt(&ok);
        return ok && value >= kMinPoints && value <= kMaxPoints ? value : 0;
    };
    auto refresh = [=] {
        QFont shown(faces->currentItem() ? faces->currentItem()->text() : own);
        shown.setBold(styles->currentRow() >= 2);
        shown.setItalic(styles->currentRow() % 2 == 1);
        shown.setUnderline(underline->isChecked());
        // An unusable size leaves the sample at the default size, and a large one is drawn at 72
        // at most; the size returned is not capped.
        if (const int value = points())
            shown.setPointSize(std::min(value, 72));
        sample->setFont(shown);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(faces->currentItem() && points() != 0);
    };
    // Connected only after the controls are filled, so filling them does not trigger refreshes;
    // the direct call below sets the first state.
    QObject::connect(faces, &QListWidget::currentRowChanged, dialog, refresh);
    QObject::connect(styles, &QListWidget::currentRowChanged, dialog, refresh);
    QObject::connect(size, &QComboBox::currentTextChanged, dialog, refresh);
    QObject::connect(underline, &QCheckBox::toggled, dialog, refresh);
    refresh();

    auto* columns = new QGridLayout;
    const std::pair<const char*, QWidget*> headed[]
        = { { "&Font:", faces }, { "Font st&yle:", styles }, { "&Size:", size } };
    for (int column = 0; column < 3; ++column) {
        auto* label = new QLabel(QString::fromLatin1(headed[column].first), dialog);
        label->setBuddy(headed[column].second);
        columns->addWidget(label, 0, column);
        if (headed[column].second == size)
            columns->addWidget(size, 1, column, Qt::AlignTop);
        else
            columns->addWidget(headed[column].second, 1, column);
    }
    // Spare width is shared 3:2:1 among face, style and size.
    columns->setColumnStretch(0, 3);
    columns->setColumnStretch(1, 2);
    columns->setColumnStretch(2, 1);
    auto* effects = new QGroupBox(QStringLiteral("Effects"), dialog);
    (new QVBoxLayout(effects))->addWidget(underline);
    auto* sampleBox = new QGroupBox(QStringLiteral("Sample"), dialog);
    sample->setAlignment(Qt::AlignCenter);
    sample->setMinimumHeight(60);
    (new QVBoxLayout(sampleBox))->addWidget(sample);
    auto* lower = new QHBoxLayout;
    lower->addWidget(effects);
    lower->addWidget(sampleBox, 1);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(columns);
    layout->addLayout(lower);
    layout->addWidget(buttons);
    faces->setFocus();
    if (QListWidgetItem* item = faces->currentItem())
        faces->scrollToItem(item, QAbstractItemView::PositionAtCenter);

    const int result = dialog->exec();
    // The null test must come first: if the owner was destroyed during exec, the controls are gone
    // too. Deleting a null pointer then does nothing.
    if (!dialog || result != QDialog::Accepted || !faces->currentItem() || !points()) {
        delete dialog.data();
        return IDCANCEL;
    }
    // The controls are the dialog's children, so they are read before it is deleted.
    m_font.face = faces->currentItem()->text().toStdU16String();
    m_font.points = points();
    m_font.bold = styles->currentRow() >= 2;
    m_font.italic = styles->currentRow() % 2 == 1;
    m_font.underline = underline->isChecked();
    delete dialog.data();
    return IDOK;
}
