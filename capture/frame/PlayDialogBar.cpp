/*
 * Builds the playback bar and links its controls to the document in both directions. Buttons go
 * out through the command function; slider, speed and check boxes go out through the callback, and
 * without one they report nothing. Slider events start a short timer, and the seek happens when it
 * fires, with the position the slider has by then. The setters carry the document's state back
 * into the controls, and are arranged so that such updates do not return as user input.
 */
#include "capture/frame/PlayDialogBar.h"

#include "capture/frame/CommandPrompt.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

enum class Glyph { Rewind, Play, Stop, ToEnd };

// The buttons' pictures, drawn at the size asked for so they stay sharp at any scale.
QIcon GlyphIcon(Glyph glyph)
{
    QIcon icon;
    for (int size : { 16, 24, 32 }) {
        // A separate grey picture for the disabled state keeps Qt from deriving one from the
        // normal picture.
        for (QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled }) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(mode == QIcon::Disabled ? QColor(160, 160, 160) : QColor(40, 90, 160));
            const double s = size;
            QPainterPath path;
            switch (glyph) {
            case Glyph::Rewind:
                // Coordinates are fractions of the picture's side: at 32 pixels this bar starts at
                // 6.4 and is 3.84 wide.
                path.addRect(0.2 * s, 0.2 * s, 0.12 * s, 0.6 * s);
                path.moveTo(0.8 * s, 0.2 * s);
                path.lineTo(0.35 * s, 0.5 * s);
                path.lineTo(0.8 * s, 0.8 * s);
                break;
            case Glyph::Play:
                path.moveTo(0.25 * s, 0.18 * s);
                path.lineTo(0.82 * s, 0.5 * s);
                path.lineTo(0.25 * s, 0.82 * s);
                break;
            case Glyph::Stop:
                path.addRect(0.25 * s, 0.25 * s, 0.5 * s, 0.5 * s);
                break;
            case Glyph::ToEnd:
                path.moveTo(0.2 * s, 0.2 * s);
                path.lineTo(0.65 * s, 0.5 * s);
                path.lineTo(0.2 * s, 0.8 * s);
                path.addRect(0.68 * s, 0.2 * s, 0.12 * s, 0.6 * s);
                break;
            }
            path.closeSubpath();
            painter.drawPath(path);
            // Painting must be finished before the icon takes the pixmap.
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

} // namespace

CPlayDialogBar::CPlayDialogBar(QWidget* parent, std::function<void(UINT)> sendCommand)
    : QToolBar(QStringLiteral("Playback Control"), parent)
    , m_sendCommand(std::move(sendCommand))
{
    setObjectName(QStringLiteral("playBar"));
    const auto button = [this](UINT id, Glyph glyph, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setIcon(GlyphIcon(glyph));
        b->setToolTip(tip);
        ApplyCommandPrompt(*b, id);
        b->setObjectName(QStringLiteral("playButton%1").arg(id));
        QObject::connect(b, &QToolButton::clicked, this, [this, id] {
            if (m_sendCommand)
                m_sendCommand(id);
        });
        addWidget(b);
        return b;
    };
    m_rewind = button(kIdRewind, Glyph::Rewind, QStringLiteral("Rewind to the beginning"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setMinimumWidth(160);
    m_slider->setEnabled(false);
    addWidget(m_slider);
    m_playStop = button(kIdPlayStop, Glyph::Play, QStringLiteral("Play/Stop playing"));
    m_toEnd = button(kIdToEnd, Glyph::ToEnd, QStringLiteral("Go to the end"));

    m_allPages = new QCheckBox(QStringLiteral("All Pages"), this);
    addWidget(m_allPages);
    m_loop = new QCheckBox(QStringLiteral("Loop"), this);
    addWidget(m_loop);
    m_speed = new QComboBox(this);
    for (double speed : kSpeeds)
        m_speed->addItem(SpeedText(speed), speed);
    // Entry 1 is 1.0, normal speed, shown until SetSpeedSelection brings another.
    m_speed->setCurrentIndex(1);
    addWidget(m_speed);

    m_seekTimer = new QTimer(this);
    m_seekTimer->setSingleShot(true);
    m_seekTimer->setInterval(kSeekDelayMs);
    QObject::connect(m_seekTimer, &QTimer::timeout, this, [this] { FireSeekTimer(); });
    QObject::connect(m_slider, &QSlider::sliderMoved, this, [this](int) { OnThumbTrack(); });
    QObject::connect(m_slider, &QSlider::sliderReleased, this, [this] { OnEndScroll(); });
    // Clicks on the groove and keys move the slider without a drag: they seek too.
    QObject::connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QTimer::singleShot(0, this, [this] { OnEndScroll(); });
    });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // SetSpeedSelection does not echo back to the document.
    QObject::connect(m_speed, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && m_callback)
            m_callback->SetSpeed(m_speed->itemData(index).toDouble());
    });
    // The clicked signal is likewise not sent by setChecked. The remembered state is updated here
    // so that SetAllPagesCheck compares with what the box really shows.
    QObject::connect(m_allPages, &QCheckBox::clicked, this, [this](bool checked) {
        m_allPagesState = checked;
        if (m_callback)
            m_callback->SetAllPages(checked);
    });
    QObject::connect(m_loop, &QCheckBox::clicked, this, [this](bool checked) {
        m_loopState = checked;
        if (m_callback)
            m_callback->SetLoop(checked);
    });
    setContextMenuPolicy(Qt::PreventContextMenu);
}

QString CPlayDialogBar::SpeedText(double factor)
{
    // The format gives six decimals: 0.5 becomes "0.500000" and is cut to "0.5", 8.0 becomes
    // "8.000000" and is cut to "8".
    QString text = QString::asprintf("%f", factor);
    // Trailing zeros, points and commas go; the first character always stays.
    while (text.size() > 1 && (text.endsWith(u'0') || text.endsWith(u'.') || text.endsWith(u',')))
        text.chop(1);
    return text + u'x';
}

QToolButton* CPlayDialogBar::Button(UINT id) const
{
    switch (id) {
    case kIdRewind:
        return m_rewind;
    case kIdPlayStop:
        return m_playStop;
    case kIdToEnd:
        return m_toEnd;
    default:
        return nullptr;
    }
}

void CPlayDialogBar::SetPlayButtonState(bool stopped)
{
    // The picture shows what a click will do, so a stopped replay gets the play triangle.
    m_stoppedLook = stopped;
    m_playStop->setIcon(GlyphIcon(stopped ? Glyph::Play : Glyph::Stop));
}

void CPlayDialogBar::SetSpeedSelection(double factor)
{
    // A factor that is not in the list falls back to 1x: 3.0 selects entry 1, while 4.0005 is
    // within the tolerance of 4.0 and selects entry 3.
    int entry = 1;
    for (int i = 0; i < static_cast<int>(std::size(kSpeeds)); ++i)
        if (std::fabs(kSpeeds[i] - factor) < 0.001)
            entry = i;
    // While the list is dropped down the selection is left alone, so an update does not move it
    // under the user.
    if (entry == m_speed->currentIndex() || m_speed->view()->isVisible())
        return;
    m_speed->setCurrentIndex(entry);
}

int CPlayDialogBar::GetSpeedSelection() const { return m_speed->currentIndex(); }

void CPlayDialogBar::SetAllPagesCheck(bool check)
{
    if (check == m_allPagesState)
        return;
    m_allPagesState = check;
    m_allPages->setChecked(check);
}

void CPlayDialogBar::SetLoopCheck(bool check)
{
    if (check == m_loopState)
        return;
    m_loopState = check;
    m_loop->setChecked(check);
}

void CPlayDialogBar::EnableSpeedCombo(bool enable)
{
    if (m_speed->isEnabled() != enable)
        m_speed->setEnabled(enable);
}

void CPlayDialogBar::EnableAllPagesCheck(bool enable)
{
    if (m_allPages->isEnabled() != enable)
        m_allPages->setEnabled(enable);
}

void CPlayDialogBar::EnableLoopCheck(bool enable)
{
    if (m_loop->isEnabled() != enable)
        m_loop->setEnabled(enable);
}

void CPlayDialogBar::SetRange(int lowest, int highest, int current)
{
    // The document's own moves must not come back to it as seeks.
    const QSignalBlocker blocker(m_slider);
    m_slider->setRange(lowest, std::max(lowest, highest));
    // While the user holds the thumb, the document's position must not pull it away.
    if (!m_slider->isSliderDown())
        m_slider->setValue(current);
    m_slider->setEnabled(lowest != highest);
}

void CPlayDialogBar::UpdateButtons(const std::function<bool(UINT)>& isEnabled)
{
    for (UINT id : { kIdRewind, kIdPlayStop, kIdToEnd }) {
        // Button returns a widget for each of these three ids, so the result needs no null test.
        QToolButton* b = Button(id);
        const bool on = isEnabled(id);
        if (b->isEnabled() != on)
            b->setEnabled(on);
    }
}

void CPlayDialogBar::StartSeekTimer()
{
    // A running timer is not restarted; otherwise a steady drag would keep putting the seek off.
    // Moves at 0, 40 and 80 ms lead to one seek at about 100 ms, with the position reached by
    // then.
    if (m_seekPending)
        return;
    m_seekPending = true;
    m_seekTimer->start();
}

void CPlayDialogBar::OnThumbTrack()
{
    if (!m_callback)
        return;
    StartSeekTimer();
    // This goes out for each movement of the thumb, not just the first, so the receiver must
    // accept repeats.
    m_callback->OnBeginTrack();
}

void CPlayDialogBar::OnEndScroll()
{
    if (!m_callback)
        return;
    // If a seek is still pending from the drag it also serves as the final one, because the slider
    // is read when the timer fires.
    StartSeekTimer();
    m_callback->OnEndTrack();
}

void CPlayDialogBar::FireSeekTimer()
{
    // The timer may still be running when this is called directly. The pending flag is cleared
    // before the seek, so a slider event raised during it can start a new wait.
    m_seekTimer->stop();
    m_seekPending = false;
    if (m_callback)
        m_callback->Seek(m_slider->value());
}
