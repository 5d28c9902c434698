/*
 * Draws a small opacity bar as a child widget of the view that holds the picture, and turns its
 * clicks and drags into calls on the owner. ShowBeside is the way in: it builds the widgets when
 * there are none or the view has changed, loads the current opacity silently and places the bar.
 * After that the slider, the two end buttons and SetValue report opacity to the owner, while the
 * two tool buttons go through the frame as commands. One flag, m_updating, separates changes made
 * by the code from those made by the user, so each settled value is reported once.
 */
#include "capture/frame/EditDialogBar.h"

#include "platform/ui/FrameWnd.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

enum class EditGlyph { Crop, Pick, Clear, Solid };

// The bar's pictures, drawn at each size asked for so they stay sharp at any scale.
QIcon EditBarIcon(EditGlyph glyph)
{
    QIcon icon;
    for (int size : { 16, 24, 32, 48 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        // Line widths grow with the picture: 16 pixels give a pen of about 1.3 and 48 give 4.
        p.setPen(QPen(QColor(30, 30, 30), std::max(1.0, s / 12)));
        switch (glyph) {
        case EditGlyph::Crop:
            // Two right angles, one open at the top right and one at the bottom left, cross to
            // frame the square from 0.3 to 0.7.
            p.drawLine(QPointF(0.3 * s, 0.08 * s), QPointF(0.3 * s, 0.7 * s));
            p.drawLine(QPointF(0.3 * s, 0.7 * s), QPointF(0.92 * s, 0.7 * s));
            p.drawLine(QPointF(0.08 * s, 0.3 * s), QPointF(0.7 * s, 0.3 * s));
            p.drawLine(QPointF(0.7 * s, 0.3 * s), QPointF(0.7 * s, 0.92 * s));
            break;
        case EditGlyph::Pick: {
            // A dropper over a checked square: the colour picked becomes see-through.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    if ((x + y) % 2 == 0)
                        p.fillRect(QRectF((0.08 + x * 0.14) * s, (0.5 + y * 0.14) * s, 0.14 * s, 0.14 * s),
                            QColor(170, 170, 170));
            QPainterPath path;
            path.moveTo(0.9 * s, 0.1 * s);
            path.lineTo(0.4 * s, 0.6 * s);
            p.setPen(QPen(QColor(40, 90, 160), std::max(2.0, s / 7), Qt::SolidLine, Qt::RoundCap));
            p.drawPath(path);
            break;
        }
        case EditGlyph::Clear:
        case EditGlyph::Solid:
            // Both ends share one disc; only the fill differs, with an alpha of 50 out of 255 for
            // the see-through end.
            p.setBrush(glyph == EditGlyph::Solid ? QColor(40, 90, 160) : QColor(40, 90, 160, 50));
            p.drawEllipse(QRectF(0.15 * s, 0.15 * s, 0.7 * s, 0.7 * s));
            break;
        }
        // Painting must end before the pixmap is handed to the icon; left to its destructor, the
        // painter would still be active on it during addPixmap.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

CEditDialogBar::CEditDialogBar(CFrameWnd& frame, IEditDialogBarCallbackInterface& owner)
    : m_frame(frame)
    , m_owner(owner)
{
}

// The view may already have deleted the bar as its child; the QPointer is then null and the delete
// does nothing.
CEditDialogBar::~CEditDialogBar() { delete m_bar.data(); }

QString CEditDialogBar::ValueText(int percent)
{
    return percent == 0 || percent == 100 ? QString() : QString::number(percent);
}

void CEditDialogBar::Create(QWidget* parent)
{
    // Deleting the old bar takes its slider, label and buttons with it, so m_slider and m_value
    // dangle until they are set again below.
    delete m_bar.data();
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("editDialogBar"));
    bar->setProperty("controlId", 59642);
    bar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    bar->setAutoFillBackground(true);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(2, 2, 6, 2);
    layout->setSpacing(4);
    // Both are QPointers: they turn null by themselves when the view goes, which is how ShowBeside
    // knows to build again.
    m_bar = bar;
    m_parent = parent;

    auto* buttons = new QToolBar(bar);
    buttons->setIconSize(QSize(22, 22));
    for (const auto& [id, glyph, tip] : { std::tuple { UINT(kIdCrop), EditGlyph::Crop, "Crop" },
             std::tuple { UINT(kIdSelectColour), EditGlyph::Pick, "Select Color" } }) {
        QAction* action = buttons->addAction(EditBarIcon(glyph), QString::fromLatin1(tip));
        action->setProperty("controlId", id);
        action->setToolTip(QString::fromLatin1(tip));
        action->setCheckable(true);
        m_frame.AddCommandAction(id, action);
    }
    layout->addWidget(buttons);

    // The value names the button (IDC_OPACITY_0, IDC_OPACITY_100) and is what a click sets. The
    // bar is the connection's context, so the handler goes away with it.
    auto endButton = [bar, this](UINT id, EditGlyph glyph, int value, const char* tip) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("IDC_OPACITY_%1").arg(value));
        button->setProperty("controlId", id);
        button->setIcon(EditBarIcon(glyph));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(QString::fromLatin1(tip));
        QObject::connect(button, &QToolButton::clicked, bar, [this, value] { SetValue(value); });
        return button;
    };
    layout->addWidget(endButton(kIdLeftEnd, EditGlyph::Clear, 0, "See-through"));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    m_slider = new QSlider(Qt::Horizontal, bar);
    m_slider->setObjectName(QStringLiteral("IDC_OPACITY_SLIDER"));
    m_slider->setProperty("controlId", int(kIdSlider));
    m_slider->setRange(0, 100);
    m_slider->setToolTip(QStringLiteral("Opacity"));
    m_slider->setMinimumWidth(160);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_value = new QLabel(bar);
    m_value->setObjectName(QStringLiteral("IDC_OPACITY_VALUE"));
    m_value->setProperty("controlId", int(kIdValueLabel));
    auto* labels = new QHBoxLayout;
    labels->addWidget(new QLabel(QStringLiteral("0"), bar));
    labels->addStretch(1);
    labels->addWidget(m_value);
    labels->addStretch(1);
    labels->addWidget(new QLabel(QStringLiteral("100%"), bar));
    column->addWidget(m_slider);
    column->addLayout(labels);
    layout->addLayout(column);
    layout->addWidget(endButton(kIdRightEnd, EditGlyph::Solid, 100, "Opaque"));

    // A held thumb previews; letting it go sets the value once, as one undo step.
    QObject::connect(m_slider, &QSlider::sliderMoved, bar, [this](int value) {
        ShowValue(value);
        if (!m_updating)
            m_owner.OnEditBarValue(value, true);
    });
    // Catches changes made without holding the thumb, such as the wheel or a click in the groove.
    // During a drag the slider also emits valueChanged, and without the isSliderDown test each
    // step would be reported as final.
    QObject::connect(m_slider, &QSlider::valueChanged, bar, [this](int value) {
        if (!m_updating && !m_slider->isSliderDown())
            SetValue(value);
    });
    QObject::connect(m_slider, &QSlider::sliderReleased, bar, [this] { SetValue(m_slider->value()); });
    bar->adjustSize();
    // An explicit hide keeps the bar from appearing along with its parent before ShowBeside places
    // it.
    bar->hide();
}

// Needs a built bar, since m_value is not checked; its callers see to that.
void CEditDialogBar::ShowValue(int percent) { m_value->setText(ValueText(percent)); }

void CEditDialogBar::SetValue(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (!m_bar)
        return;
    // The flag silences the valueChanged handler, which would otherwise call back in here and
    // report the value twice.
    m_updating = true;
    if (m_slider->value() != percent)
        m_slider->setValue(percent);
    m_updating = false;
    ShowValue(percent);
    // The owner is told even when the slider already stood at this value: after a drag it does,
    // and this call is what ends the preview.
    m_owner.OnEditBarValue(percent, false);
}

// Without a bar the answer is 100, fully opaque. m_bar is tested as well because m_slider is not
// cleared when the bar is deleted.
int CEditDialogBar::GetValue() const { return m_slider && m_bar ? m_slider->value() : 100; }

// Finds only Crop and Select Color; the end buttons are plain tool buttons with no action of their
// own.
QAction* CEditDialogBar::FindButton(UINT id) const
{
    if (!m_bar)
        return nullptr;
    for (QAction* action : m_bar->findChildren<QAction*>())
        if (action->property("controlId").toUInt() == id)
            return action;
    return nullptr;
}

void CEditDialogBar::ShowBeside(QWidget* view, const CRect& picture, int percent)
{
    if (!view)
        return;
    if (!m_bar || m_parent != view)
        Create(view);
    // Loading the picture's opacity must not come back to the owner as an edit, so the label is
    // set by hand below.
    m_updating = true;
    m_slider->setValue(std::clamp(percent, 0, 100));
    m_updating = false;
    ShowValue(std::clamp(percent, 0, 100));
    const QSize size = m_bar->sizeHint();
    m_bar->resize(size);
    // Above the picture, else below it, else in the middle; always inside the view.
    QPoint at(picture.left, picture.top - size.height() - 10);
    // With a bar 40 high, a picture top at 50 gives y = 0 and the bar stays above; a top at 49
    // gives -1 and it goes below.
    if (at.y() < 0) {
        at.setY(picture.bottom + 10);
        if (at.y() + size.height() > view->height())
            at.setY(std::max(0, (view->height() - size.height()) / 2));
    }
    // The inner max keeps the upper bound from falling under 0 in a view narrower than the bar,
    // which std::clamp does not allow.
    at.setX(std::clamp(at.x(), 0, std::max(0, view->width() - size.width())));
    m_bar->move(at);
    m_bar->show();
    m_bar->raise();
}

void CEditDialogBar::Hide()
{
    if (!m_bar || !m_bar->isVisible())
        return;
    // Hidden before the owner is told, so IsShown is already false in the callback and a second
    // Hide from there returns at once.
    m_bar->hide();
    m_owner.OnEditBarClosed();
}

bool CEditDialogBar::IsShown() const { return m_bar && m_bar->isVisible(); }
