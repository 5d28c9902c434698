/*
 * Lets the user edit the colour and width class of four marker sleeves on working copies, and
 * hands them over only on OK. The constructor fills m_colours and m_widthClasses from the
 * settings; the button handlers and OnRestoreDefaults() change only these arrays, and ShowColour()
 * and ShowWidthClass() redraw the buttons from them. accept() writes the arrays to the settings
 * first and then, if asked and confirmed, applies them to strokes in the document. Both OK and
 * Cancel end in done(), which stores the position that RestorePosition() reads when the dialog is
 * next built.
 */
#include "capture/frame/MarkersPropertiesDlg.h"

#include "capture/document/ToolSettings.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/ToolBarIcons.h"
#include "capture/meetings/ServerList.h"
#include "capture/model/Page.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/DialogControl.h"
#include "platform/ui/DialogHelp.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StoredPlace.h"
#include "ui_MarkersPropertiesDlg.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolBar>

#include <cstdio>

namespace {

constexpr const char16_t* kMarkersSettings = u"Settings";
// Holds "x,y" relative to the parent's client area; done() writes it and RestorePosition() reads
// it, so both must keep to the same form.
constexpr const char16_t* kPositionName = u"SleeveWindowPos";
// Per sleeve 0..3 (black, red, blue, green): the width bar's placeholder and the colour button.
constexpr int kWidthPlaceholders[4] = { 1205, 1209, 1210, 1211 };
constexpr int kColourButtons[4] = { 1167, 1170, 1173, 1176 };
constexpr int kPictures[4] = { 315, 312, 313, 314 };
constexpr char16_t kConfirmText[]
    = u"The Sleeve settings cannot be undone!\nPress OK if you would like to apply them now.";

// Draws a sample line of 1, 3, 5 or 8 pixels for classes 0 to 3; the mask keeps any other value
// inside the array. The 6-pixel margins leave room for the round caps: at 8 pixels they reach 4
// further, from x = 2 to 34.
QIcon WidthClassIcon(int widthClass)
{
    const int pixels[4] = { 1, 3, 5, 8 };
    QPixmap pixmap(36, 30);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), pixels[widthClass & 3], Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(6, 15, 30, 15);
    return QIcon(pixmap);
}

// A COLORREF has red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue; the channels are
// taken apart here because QColor takes them as red, green, blue.
QIcon ColourFill(COLORREF colour)
{
    QPixmap pixmap(44, 16);
    pixmap.fill(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the given width and height, so 43 by 15
    // exactly frames the 44 by 16 picture.
    painter.drawRect(0, 0, 43, 15);
    return QIcon(pixmap);
}

} // namespace

CMarkersPropertiesDlg::CMarkersPropertiesDlg(
    CToolSettings& settings, CWBDoc* document, kavro::meetings::IServerSettingsStore* store, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::MarkersPropertiesDlg>())
    , m_settings(settings)
    , m_document(document)
    , m_store(store)
{
    m_ui->setupUi(this);
    for (int sleeve = 0; sleeve < 4; ++sleeve) {
        m_colours[size_t(sleeve)] = settings.GetMarkerColor(sleeve);
        m_widthClasses[size_t(sleeve)] = settings.GetMarkerWidthClass(sleeve);

        QWidget* placeholder = FindDialogControl(*this, kWidthPlaceholders[sleeve]);
        auto* bar = new QToolBar(placeholder);
        bar->setIconSize(QSize(18, 15));
        auto* layout = new QHBoxLayout(placeholder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        auto* group = new QActionGroup(bar);
        group->setExclusive(true);
        for (int k = 0; k < 4; ++k) {
            QAction* button = bar->addAction(WidthClassIcon(k), QString());
            const UINT id = WidthCommand(sleeve, k);
            button->setProperty("commandId", id);
            button->setCheckable(true);
            group->addAction(button);
            // triggered comes from the user's choice and not from setChecked(), so
            // ShowWidthClass() can set the checks without calling back into OnWidthCommand().
            connect(button, &QAction::triggered, this, [this, id] { OnWidthCommand(id); });
        }
        // The placeholder grows to the whole bar, so no width button is cut off.
        placeholder->setMinimumSize(bar->sizeHint());
        // Must be set before ShowWidthClass() below, which finds its buttons through m_widthBars.
        m_widthBars[size_t(sleeve)] = bar;
        // The sleeve's picture: a marker in the sleeve's own colour.
        if (auto* picture = FindDialogControl<QLabel>(*this, kPictures[sleeve]))
            picture->setPixmap(HighlighterToolIcon(kDefaultColours[size_t(sleeve)]).pixmap(32, 32));
        ShowWidthClass(sleeve);
        ShowColour(sleeve);
        connect(ColourButton(sleeve), &QPushButton::clicked, this, [this, sleeve] { OnColourButton(sleeve); });
    }
    connect(m_ui->IDC_APPLY_WIDTH, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(m_ui->IDC_APPLY_COLOR, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(m_ui->IDC_RESTORE_DEFAULTS, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
    // accept is virtual, so this connection runs the override below, which stores the settings
    // before closing.
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    ConnectDialogHelp(*this, kDialogId);
    // The toggled signals report only changes, so the state the check boxes start with has to be
    // applied once by hand.
    UpdateEnabling();
    RestorePosition();
}

CMarkersPropertiesDlg::~CMarkersPropertiesDlg() = default;

// The buttons were added in class order, so the class is also the index in the bar's action list.
// Null is returned outside 0 to 3 for either argument.
QAction* CMarkersPropertiesDlg::WidthButton(int sleeve, int widthClass) const
{
    if (sleeve < 0 || sleeve > 3 || widthClass < 0 || widthClass > 3)
        return nullptr;
    return m_widthBars[size_t(sleeve)]->actions().value(widthClass);
}

QPushButton* CMarkersPropertiesDlg::ColourButton(int sleeve) const
{
    return FindDialogControl<QPushButton>(*this, kColourButtons[sleeve & 3]);
}

void CMarkersPropertiesDlg::OnWidthCommand(UINT id)
{
    if (id < kWidthCommandFirst || id > kWidthCommandLast)
        return;
    // Undoes WidthCommand(), which gives each sleeve a block of five ids with the fifth unused. Id
    // 12714 is offset 13, so sleeve 2 and class 3; offset 14 has k = 4 and is ignored.
    const UINT i = id - kWidthCommandFirst;
    const UINT sleeve = i / 5, k = i % 5;
    if (sleeve > 3 || k == 4)
        return;
    m_widthClasses[sleeve] = int(k);
    ShowWidthClass(int(sleeve));
}

// The sleeve must be 0 to 3, as it indexes m_colours directly. Leaving the colour dialog without
// OK keeps the earlier colour.
void CMarkersPropertiesDlg::OnColourButton(int sleeve)
{
    CWBColorDialog dialog(m_colours[size_t(sleeve)]);
    if (dialog.DoModal() != IDOK)
        return;
    m_colours[size_t(sleeve)] = dialog.GetColor();
    ShowColour(sleeve);
}

// Resets only the working copies and their display, so Cancel afterwards still leaves the settings
// as they were.
void CMarkersPropertiesDlg::OnRestoreDefaults()
{
    for (int sleeve = 0; sleeve < 4; ++sleeve) {
        m_colours[size_t(sleeve)] = kDefaultColours[size_t(sleeve)];
        m_widthClasses[size_t(sleeve)] = kDefaultWidthClass;
        ShowColour(sleeve);
        ShowWidthClass(sleeve);
    }
}

void CMarkersPropertiesDlg::ShowColour(int sleeve)
{
    if (QPushButton* button = ColourButton(sleeve)) {
        button->setIcon(ColourFill(m_colours[size_t(sleeve)]));
        button->setIconSize(QSize(44, 16));
    }
}

void CMarkersPropertiesDlg::ShowWidthClass(int sleeve)
{
    for (int k = 0; k < 4; ++k)
        if (QAction* button = WidthButton(sleeve, k))
            button->setChecked(k == m_widthClasses[size_t(sleeve)]);
}

// The page choices of widths and of colours follow their own check box, independently of each
// other.
void CMarkersPropertiesDlg::UpdateEnabling()
{
    const bool widths = m_ui->IDC_APPLY_WIDTH->isChecked();
    m_ui->IDC_WIDTH_CURRENT_PAGE->setEnabled(widths);
    m_ui->IDC_WIDTH_ALL_PAGES->setEnabled(widths);
    const bool colours = m_ui->IDC_APPLY_COLOR->isChecked();
    m_ui->IDC_COLOR_CURRENT_PAGE->setEnabled(colours);
    m_ui->IDC_COLOR_ALL_PAGES->setEnabled(colours);
}

void CMarkersPropertiesDlg::accept()
{
    // This comes before the question about existing strokes, and before GetMarkerWidth() is read
    // below, so that the widths applied are those of the classes just chosen.
    for (int sleeve = 0; sleeve < 4; ++sleeve) {
        m_settings.SetMarkerColor(sleeve, m_colours[size_t(sleeve)]);
        m_settings.SaveMarkerColor(sleeve);
        m_settings.SetMarkerWidthPreset(sleeve, m_widthClasses[size_t(sleeve)]);
    }
    SMarkerApply apply;
    apply.widths = m_ui->IDC_APPLY_WIDTH->isChecked();
    apply.widthsAllPages = m_ui->IDC_WIDTH_ALL_PAGES->isChecked();
    apply.colours = m_ui->IDC_APPLY_COLOR->isChecked();
    apply.coloursAllPages = m_ui->IDC_COLOR_ALL_PAGES->isChecked();
    if (apply.widths || apply.colours) {
        // Cancel keeps the dialog open; the settings above already hold for new strokes.
        if (AfxMessageBox(CString(kConfirmText), MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDOK)
            return;
        if (m_document) {
            uint32_t colours[4], widths[4];
            for (int sleeve = 0; sleeve < 4; ++sleeve) {
                colours[sleeve] = m_colours[size_t(sleeve)];
                // Strokes take the width that the settings hold for the sleeve, not the class
                // number 0 to 3.
                widths[sleeve] = uint32_t(m_settings.GetMarkerWidth(sleeve));
            }
            const CPage* current = m_document->GetCurrentPage();
            // -1 stands in for the page id when there is no current page. The document is marked
            // modified and redrawn only if the call reports a change.
            if (ApplyMarkerSettings(
                    apply, m_document->GetAllPages(), current ? current->GetPageId() : -1, colours, widths)) {
                // The strokes changed for good: the document must offer to save them.
                m_document->SetModifiedFlag(true);
                m_document->RefreshAllViews();
            }
        }
    }
    QDialog::accept();
}

// QDialog's accept and reject both come through here, so the position is kept after Cancel too.
// With the parent's client origin at (100, 50) and the dialog frame at (340, 170), "240,120" is
// written.
void CMarkersPropertiesDlg::done(int result)
{
    if (m_store && parentWidget()) {
        const QPoint corner = parentWidget()->mapFromGlobal(frameGeometry().topLeft());
        m_store->WriteString(
            kMarkersSettings, kPositionName, QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y()).toStdU16String());
    }
    QDialog::done(result);
}

std::optional<QPoint> CMarkersPropertiesDlg::PlaceStoredPosition(
    const QString& stored, const QPoint& parentOrigin, const QSize& size, const QRect& screen)
{
    // Two numbers with a comma between them, blanks around each: a number beyond any desktop is
    // no place.
    int offset[2] = {};
    if (!CStoredPlace::ReadNumbers(stored, u',', CStoredPlace::EBlanks::Around, offset))
        return std::nullopt;
    // The offset is added to where the parent is now, so the dialog follows a main window that has
    // moved since.
    QPoint corner = parentOrigin + QPoint(offset[0], offset[1]);
    corner.setX(std::max(corner.x(), 0));
    corner.setY(std::max(corner.y(), 0));
    // Moved left or up as far as the whole dialog needs to fit on the screen.
    if (corner.x() + size.width() > screen.right() + 1)
        corner.setX(std::max(screen.left(), screen.right() + 1 - size.width()));
    if (corner.y() + size.height() > screen.bottom() + 1)
        corner.setY(std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return corner;
}

void CMarkersPropertiesDlg::RestorePosition()
{
    if (!m_store || !parentWidget())
        return;
    std::u16string stored;
    m_store->ReadString(kMarkersSettings, kPositionName, stored);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The dialog has not been shown yet, so its size may still be below its layout's hint; the
    // larger of the two in each direction is used for fitting. Without a usable stored position
    // the dialog is not moved.
    if (auto corner = PlaceStoredPosition(QString::fromStdU16String(stored), parentWidget()->mapToGlobal(QPoint(0, 0)),
            sizeHint().expandedTo(size()), screen->geometry()))
        move(*corner);
}
