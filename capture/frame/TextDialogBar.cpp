/*
 * Builds and places the floating two-row bar of text tools, and keeps it in step with the text
 * being edited. The widgets are made when the bar is first shown beside a view, and made again
 * when the view is another one. Font face and size choices go straight to the owner, while the
 * other buttons are registered with the frame under their command ids. In the other direction
 * ShowFont and ShowColours bring the text's state into the controls; a flag set during ShowFont
 * keeps that from being reported as a choice of the user.
 */
#include "capture/frame/TextDialogBar.h"

#include "platform/ui/FontFaces.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <set>
#include <span>

namespace {

const char* const kTextBarSizes = "8 9 10 10.5 11 12 14 16 18 20 22 24 28 32 36 40 44 48 54 60 66 72 80 88 96";

struct STextBarButton {
    UINT id;
    const char* tip;
};
// The two rows of the bar; 0 is a separator.
const STextBarButton kTopRow[]
    = { { CTextDialogBar::kIdGrow, "Increase Font" }, { CTextDialogBar::kIdShrink, "Decrease Font" }, { 0, nullptr },
          { CTextDialogBar::kIdFontColour, "Font Color" }, { CTextDialogBar::kIdFillColour, "Fill Color" } };
const STextBarButton kBottomRow[] = { { CTextDialogBar::kIdBold, "Font Bold" },
    { CTextDialogBar::kIdItalic, "Font Italic" }, { CTextDialogBar::kIdUnderline, "Font Underline" }, { 0, nullptr },
    { CTextDialogBar::kIdAlignLeft, "Align Left" }, { CTextDialogBar::kIdAlignCenter, "Align Center" },
    { CTextDialogBar::kIdAlignRight, "Align Right" }, { 0, nullptr },
    { CTextDialogBar::kIdIndentLess, "Decrease Indent" }, { CTextDialogBar::kIdIndentMore, "Increase Indent" },
    { CTextDialogBar::kIdBullets, "Bullet Points" }, { 0, nullptr },
    { CTextDialogBar::kIdBorderColour, "Border Color" }, { CTextDialogBar::kIdKeyboard, "Text Keyboard" } };

// A COLORREF has red in its lowest byte and blue in its third: 0x00FF8000 gives red 0, green 128,
// blue 255.
QColor FromColorRef(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The buttons' pictures, drawn at each size asked for so they stay sharp at any scale. The
// colour buttons carry a bar of their colour under the glyph; a colour with its top byte set
// (no fill, no border) shows as a crossed white bar.
QIcon TextBarIcon(UINT id, std::optional<COLORREF> colour)
{
    QIcon icon;
    for (int size : { 16, 24, 32, 48 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        const QColor ink(30, 30, 30);
        QPen pen(ink, std::max(1.0, s / 14));
        p.setPen(pen);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(s * 0.62));
        // The font is copied at each call from the one captured by reference, so a pixel size set
        // just before the call takes effect and the styles do not carry over to the next letter.
        auto letter = [&](const QString& text, QRectF area, bool bold, bool italic, bool underline) {
            QFont f = font;
            f.setBold(bold);
            f.setItalic(italic);
            f.setUnderline(underline);
            p.setFont(f);
            p.drawText(area, Qt::AlignCenter, text);
        };
        // Four text lines, alternately 0.75 and 0.5 of the side wide, less the indent. Alignment 0
        // starts them at the left, 1 centres them and 2 ends them at 0.88 of the side. At 32
        // pixels without indent the widths are 24 and 16, and a right-aligned long line starts at
        // 4.16.
        auto lines = [&](int alignment, double indent) {
            for (int i = 0; i < 4; ++i) {
                const double width = (i % 2 ? 0.5 : 0.75) * s - indent;
                const double y = (0.22 + i * 0.18) * s;
                double x = 0.12 * s + indent;
                if (alignment == 1)
                    x = (s - width) / 2;
                else if (alignment == 2)
                    x = 0.88 * s - width;
                p.drawLine(QPointF(x, y), QPointF(x + width, y));
            }
        };
        auto arrow = [&](bool right) {
            QPainterPath path;
            const double y = 0.49 * s;
            if (right) {
                path.moveTo(0.08 * s, y - 0.12 * s);
                path.lineTo(0.26 * s, y);
                path.lineTo(0.08 * s, y + 0.12 * s);
            } else {
                path.moveTo(0.26 * s, y - 0.12 * s);
                path.lineTo(0.08 * s, y);
                path.lineTo(0.26 * s, y + 0.12 * s);
            }
            p.fillPath(path, QColor(40, 90, 160));
        };
        // A colour button's letter is centred in the upper 78 percent, since the colour bar begins
        // at 80 percent.
        const QRectF glyph(0, 0, s, colour ? 0.78 * s : s);
        switch (id) {
        case CTextDialogBar::kIdGrow:
        case CTextDialogBar::kIdShrink: {
            const bool grow = id == CTextDialogBar::kIdGrow;
            font.setPixelSize(int(s * (grow ? 0.66 : 0.46)));
            letter(QStringLiteral("A"), QRectF(0, 0, 0.68 * s, s), false, false, false);
            QPainterPath path;
            const double x = 0.8 * s;
            // With y growing downwards, the grow arrow has its tip at 0.2 above a base at 0.42,
            // and the shrink arrow its tip at 0.52 below a base at 0.3.
            path.moveTo(x - 0.13 * s, grow ? 0.42 * s : 0.3 * s);
            path.lineTo(x + 0.13 * s, grow ? 0.42 * s : 0.3 * s);
            path.lineTo(x, grow ? 0.2 * s : 0.52 * s);
            p.fillPath(path, QColor(40, 90, 160));
            break;
        }
        case CTextDialogBar::kIdFontColour:
            letter(QStringLiteral("A"), glyph, true, false, false);
            break;
        case CTextDialogBar::kIdFillColour:
            p.setBrush(QColor(250, 250, 250));
            p.drawRect(QRectF(0.2 * s, 0.14 * s, 0.6 * s, 0.5 * s));
            p.setBrush(Qt::NoBrush);
            break;
        case CTextDialogBar::kIdBorderColour:
            p.setPen(QPen(ink, std::max(2.0, s / 8)));
            p.drawRect(QRectF(0.2 * s, 0.14 * s, 0.6 * s, 0.5 * s));
            break;
        case CTextDialogBar::kIdBold:
            letter(QStringLiteral("B"), glyph, true, false, false);
            break;
        case CTextDialogBar::kIdItalic:
            letter(QStringLiteral("I"), glyph, false, true, false);
            break;
        case CTextDialogBar::kIdUnderline:
            letter(QStringLiteral("U"), glyph, false, false, true);
            break;
        case CTextDialogBar::kIdAlignLeft:
            lines(0, 0);
            break;
        case CTextDialogBar::kIdAlignCenter:
            lines(1, 0);
            break;
        case CTextDialogBar::kIdAlignRight:
            lines(2, 0);
            break;
        case CTextDialogBar::kIdIndentLess:
            // The indented lines start at 0.42 of the side, which leaves the arrow, ending at
            // 0.26, clear of them.
            lines(0, 0.3 * s);
            arrow(false);
            break;
        case CTextDialogBar::kIdIndentMore:
            lines(0, 0.3 * s);
            arrow(true);
            break;
        case CTextDialogBar::kIdBullets:
            lines(0, 0.26 * s);
            p.setBrush(ink);
            // The dots use the same heights as the lines drawn above; a change to one formula
            // needs the same change in the other.
            for (int i = 0; i < 4; ++i)
                p.drawEllipse(QPointF(0.18 * s, (0.22 + i * 0.18) * s), s / 18, s / 18);
            break;
        case CTextDialogBar::kIdKeyboard:
            p.drawRoundedRect(QRectF(0.06 * s, 0.25 * s, 0.88 * s, 0.5 * s), s / 12, s / 12);
            for (int row = 0; row < 2; ++row)
                for (int key = 0; key < 5; ++key)
                    p.drawPoint(QPointF((0.18 + key * 0.16) * s, (0.38 + row * 0.14) * s));
            p.drawLine(QPointF(0.3 * s, 0.64 * s), QPointF(0.7 * s, 0.64 * s));
            break;
        default:
            break;
        }
        if (colour) {
            const QRectF bar(0.12 * s, 0.8 * s, 0.76 * s, 0.16 * s);
            // Plain white, 0x00FFFFFF, has a zero top byte and so is drawn without the cross.
            const bool none = (*colour >> 24) != 0;
            p.setPen(QPen(QColor(120, 120, 120), 1));
            p.setBrush(none ? QColor(Qt::white) : FromColorRef(*colour));
            p.drawRect(bar);
            if (none)
                p.drawLine(bar.bottomLeft(), bar.topRight());
        }
        // The painter has to let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

bool IsColourButton(UINT id)
{
    return id == CTextDialogBar::kIdFontColour || id == CTextDialogBar::kIdFillColour
        || id == CTextDialogBar::kIdBorderColour;
}

// Gives the index into the remembered colours. Any id but the first two lands in slot 2, so it is
// meant for ids that IsColourButton accepts.
int ColourSlot(UINT id)
{
    return id == CTextDialogBar::kIdFontColour ? 0 : id == CTextDialogBar::kIdFillColour ? 1 : 2;
}

// Replaces the offered sizes by those that suit the face. The text in the box is saved first and
// put back at the end, because clearing and refilling the list would change the size shown.
void FillSizes(QComboBox* box, const QString& face)
{
    const QString current = box->currentText();
    box->clear();
    QStringList sizes;
    // A scalable face, or one for which the font database lists no sizes, gets the standard list.
    if (QFontDatabase::isSmoothlyScalable(face) || QFontDatabase::pointSizes(face).isEmpty()) {
        sizes = QString::fromLatin1(kTextBarSizes).split(u' ', Qt::SkipEmptyParts);
    } else {
        // A bitmap face lists the sizes it has, each once.
        const QList<int> listed = QFontDatabase::pointSizes(face);
        const std::set<int> points(listed.begin(), listed.end());
        for (int size : points)
            sizes << QString::number(size);
    }
    box->addItems(sizes);
    box->setEditText(current);
}

} // namespace

CTextDialogBar::CTextDialogBar(CFrameWnd& frame, ITextDialogBarCallbackInterface& owner)
    : m_frame(frame)
    , m_owner(owner)
{
}

CTextDialogBar::~CTextDialogBar() { delete m_bar.data(); }

// A twip is a twentieth of a point, and adding 10 rounds to the nearest: 209 twips give 10 points
// and 210 give 11. Negative heights count as 0.
int CTextDialogBar::PointsOfTwips(long twips) { return int((std::max(0L, twips) + 10) / 20); }

// Gives no value for blank text, a lone sign or any other character than a digit, so "10.5" is
// refused here. A number out of range is moved to the nearer limit and reported through clamped,
// which is left untouched when there is no value; the caller must set it beforehand.
std::optional<int> CTextDialogBar::ParseSize(const QString& text, bool* clamped)
{
    // A lone integer with an optional sign and blanks around it; a long one counts as huge
    // instead of overflowing.
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    const bool negative = trimmed.startsWith(u'-');
    if (negative || trimmed.startsWith(u'+'))
        at = 1;
    if (at >= trimmed.size())
        return std::nullopt;
    long long points = 0;
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed.at(at);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Capping at every digit keeps the intermediate result at 10000009 or less, however many
        // digits follow.
        points = std::min<long long>(points * 10 + (c.unicode() - u'0'), 1000000);
    }
    if (negative)
        points = -points;
    const int bounded = int(std::clamp<long long>(points, kMinPoints, kMaxPoints));
    if (clamped)
        *clamped = bounded != points;
    return bounded;
}

void CTextDialogBar::Create(QWidget* parent)
{
    // The rows, boxes and actions are children of the bar, so an earlier set goes with it.
    delete m_bar.data();
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("textDialogBar"));
    bar->setProperty("controlId", 59639);
    bar->setWindowTitle(QStringLiteral("Text Edit Tools"));
    bar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    bar->setAutoFillBackground(true);
    // The bar and its rows take no focus, so that a click on them leaves the keyboard with the
    // text being edited.
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    m_bar = bar;
    m_parent = parent;

    for (int row = 0; row < 2; ++row) {
        m_rows[row] = new QToolBar(bar);
        m_rows[row]->setIconSize(QSize(22, 22));
        m_rows[row]->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(m_rows[row]);
    }
    m_face = new CFontFaceBox(bar);
    m_face->setObjectName(QStringLiteral("IDC_TEXT_FONT_FACE"));
    m_face->setProperty("controlId", int(kIdFace));
    m_face->setToolTip(QStringLiteral("Font"));
    m_face->setEditable(false);
    m_face->setMinimumWidth(140);
    m_size = new QComboBox(bar);
    m_size->setObjectName(QStringLiteral("IDC_TEXT_FONT_SIZE"));
    m_size->setProperty("controlId", int(kIdSize));
    m_size->setToolTip(QStringLiteral("Font Size"));
    m_size->setEditable(true);
    m_size->setMinimumWidth(60);
    // Filled before the signals are connected, for the face the box starts with.
    FillSizes(m_size, m_face->Face());
    m_rows[0]->addWidget(m_face);
    m_rows[0]->addWidget(m_size);
    m_rows[0]->addSeparator();
    QObject::connect(m_face, &QComboBox::textActivated, bar, [this](const QString& face) {
        // The sizes are changed first, so the list already fits the new face when the owner hears
        // of it.
        FillSizes(m_size, face);
        if (!m_updating)
            m_owner.OnFontFace(face);
    });
    QObject::connect(m_size, &QComboBox::textActivated, bar, [this](const QString& text) {
        // A size chosen from the list counts by its whole points ("10.5" is 10).
        if (!m_updating)
            m_owner.OnFontSize(std::clamp(int(text.toDouble()), kMinPoints, kMaxPoints));
    });
    QObject::connect(
        m_size->lineEdit(), &QLineEdit::returnPressed, bar, [this] { ApplySizeText(m_size->currentText()); });

    auto addRow = [this](QToolBar* row, std::span<const STextBarButton> buttons) {
        for (const STextBarButton& button : buttons) {
            if (button.id == 0) {
                row->addSeparator();
                continue;
            }
            const bool colour = IsColourButton(button.id);
            // Colour buttons start with a grey bar, which stays until ShowColours brings the
            // text's colours.
            QAction* action
                = row->addAction(TextBarIcon(button.id, colour ? std::optional<COLORREF>(0x808080) : std::nullopt),
                    QString::fromLatin1(button.tip));
            action->setProperty("controlId", button.id);
            action->setToolTip(QString::fromLatin1(button.tip));
            m_frame.AddCommandAction(button.id, action);
        }
    };
    addRow(m_rows[0], kTopRow);
    addRow(m_rows[1], kBottomRow);
    // Forgets the colours shown on an earlier bar. If they were kept, SetColourIcon would find the
    // same colour already noted and leave the new button grey.
    for (COLORREF& colour : m_colours)
        colour = 0xFFFFFFFF;
    bar->adjustSize();
    // The bar stays hidden until ShowBeside has given it a place.
    bar->hide();
}

void CTextDialogBar::ApplySizeText(const QString& text)
{
    if (m_updating)
        return;
    bool clamped = false;
    const std::optional<int> points = ParseSize(text, &clamped);
    // The beep marks both unreadable text and a size out of range, but the latter still reaches
    // the owner as the nearest allowed size; unreadable text changes nothing.
    if (!points || clamped)
        MessageBeep();
    if (points)
        m_owner.OnFontSize(*points);
}

QAction* CTextDialogBar::FindButton(UINT id) const
{
    for (QToolBar* row : m_rows)
        if (m_bar && row)
            for (QAction* action : row->actions())
                if (action->property("controlId").toUInt() == id)
                    return action;
    return nullptr;
}

void CTextDialogBar::ShowBeside(QWidget* view, const CRect& box)
{
    if (!view)
        return Hide();
    // The bar is a child of the view and is placed in its coordinates, so another view needs a new
    // bar.
    if (!m_bar || m_parent != view)
        Create(view);
    const QSize size = m_bar->sizeHint();
    m_bar->resize(size);
    // Above the box, else below it, else beside it (right, then left), and only where none of
    // these leaves the box's text clear, in the middle; always inside the view.
    constexpr int kGap = 10;
    QPoint at(box.left, box.top - size.height() - kGap);
    // With a bar 60 high, a box top at 100 puts the bar at 30, above the box. A box top at 50
    // would give -20, so the bar goes 10 below the bottom edge instead.
    if (at.y() < 0) {
        at.setY(box.bottom + kGap);
        if (at.y() + size.height() > view->height()) {
            // Beside the box the bar lines up with the box's top, moved as far as needed to stay
            // within the view's height.
            const int y = std::clamp<int>(box.top, 0, std::max(0, view->height() - size.height()));
            if (box.right + kGap + size.width() <= view->width())
                at = QPoint(box.right + kGap, y);
            else if (box.left - kGap - size.width() >= 0)
                at = QPoint(box.left - kGap - size.width(), y);
            else
                at.setY(std::max(0, (view->height() - size.height()) / 2));
        }
    }
    // The inner maximum keeps the upper limit from falling below 0, which std::clamp requires; a
    // bar wider than the view then starts at the left edge.
    at.setX(std::clamp(at.x(), 0, std::max(0, view->width() - size.width())));
    if (m_bar->pos() != at)
        m_bar->move(at);
    if (!m_bar->isVisible()) {
        m_bar->show();
        // Raised on each showing, so that it lies above the view's other child widgets.
        m_bar->raise();
    }
}

void CTextDialogBar::Hide()
{
    if (m_bar && m_bar->isVisible())
        m_bar->hide();
}

bool CTextDialogBar::IsShown() const { return m_bar && m_bar->isVisible(); }

void CTextDialogBar::ShowFont(const QString& face, int points)
{
    if (!m_bar)
        return;
    // While this is set, the handlers of the face and size boxes do not call the owner, so showing
    // the text's font does not apply it again.
    m_updating = true;
    if (m_face->Face() != face) {
        m_face->SetFace(face);
        FillSizes(m_size, face);
    }
    // A size box with the focus is left alone, as the user may be in the middle of typing a
    // number.
    if (!m_size->hasFocus() && m_size->currentText() != QString::number(points))
        m_size->setEditText(QString::number(points));
    m_updating = false;
}

void CTextDialogBar::SetColourIcon(UINT id, COLORREF colour)
{
    COLORREF& shown = m_colours[ColourSlot(id)];
    // An unchanged colour ends here, which saves drawing the icon at four sizes each time the
    // state is shown.
    if (shown == colour)
        return;
    shown = colour;
    if (QAction* action = FindButton(id))
        action->setIcon(TextBarIcon(id, colour));
}

void CTextDialogBar::ShowColours(COLORREF text, COLORREF fill, COLORREF border)
{
    // Without a bar nothing may be noted as shown, since no button would carry that colour.
    if (!m_bar)
        return;
    SetColourIcon(kIdFontColour, text);
    SetColourIcon(kIdFillColour, fill);
    SetColourIcon(kIdBorderColour, border);
}
