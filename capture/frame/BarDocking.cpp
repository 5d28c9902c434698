#include "capture/frame/BarDocking.h"

#include "capture/frame/BarPlace.h"

#include <QLayout>
#include <QMainWindow>
#include <QVariant>

#include <algorithm>

namespace {
constexpr const char16_t* kMainAtTop = u"MainToolbarAtTop";
constexpr const char16_t* kBandAtTop = u"Rebar2AtTop";
constexpr const char16_t* kPlayBarPlace = u"ToolbarPlayCoord";
constexpr const char16_t* kMainFloatPlace = u"MainToolbarFloatCoord";
// A floating bar's pictures never shrink below this to fit its monitor.
constexpr int kSmallestFloatingIcon = 16;
// Where a bar keeps the picture size it had docked while it floats with smaller ones.
constexpr const char* kDockedIconSize = "kavroDockedIconSize";
} // namespace

CBarDocking::CBarDocking(QMainWindow& window, SSettings settings)
    : m_window(window)
    , m_settings(std::move(settings))
{
}

void CBarDocking::Restore(QToolBar* main, QToolBar* tools)
{
    m_main = main;
    m_tools = tools;
    if (m_settings.readInt) {
        m_mainAtTop = m_settings.readInt(kMainAtTop, 1) != 0;
        m_bandAtTop = m_settings.readInt(kBandAtTop, 0) == 1;
    }
    if (m_settings.readString)
        m_playStored = m_settings.readString(kPlayBarPlace);
    Dock(m_main, m_mainAtTop);
    Dock(m_tools, m_bandAtTop);
}

void CBarDocking::AddBandBar(QToolBar* bar)
{
    m_play = bar;
    Dock(m_play, m_bandAtTop);
}

void CBarDocking::Dock(QToolBar* bar, bool top)
{
    if (!bar)
        return;
    const bool shown = !bar->isHidden();
    m_window.addToolBar(top ? Qt::TopToolBarArea : Qt::BottomToolBarArea, bar);
    // The main toolbar and the band each keep a row of their own; the replay bar joins the tools.
    if (bar != m_play)
        m_window.insertToolBarBreak(bar);
    // Docking again shows a bar that was hidden; it stays as it was.
    bar->setVisible(shown);
}

void CBarDocking::SetBandAtTop(bool top)
{
    m_bandAtTop = top;
    Dock(m_tools, top);
    // A floating replay bar stays where the person left it.
    if (m_play && !m_play->isFloating())
        Dock(m_play, top);
    if (m_settings.writeInt)
        m_settings.writeInt(kBandAtTop, top ? 1 : 0);
}

void CBarDocking::MoveMainToolbar()
{
    m_mainAtTop = !m_mainAtTop;
    Dock(m_main, m_mainAtTop);
    if (m_settings.writeInt)
        m_settings.writeInt(kMainAtTop, m_mainAtTop ? 1 : 0);
}

int CBarDocking::SideOf(const QToolBar* bar) const
{
    if (!bar || bar->isFloating())
        return -1;
    switch (m_window.toolBarArea(const_cast<QToolBar*>(bar))) {
    case Qt::TopToolBarArea:
        return 1;
    case Qt::BottomToolBarArea:
        return 0;
    default:
        return -1;
    }
}

void CBarDocking::Follow()
{
    if (const int side = SideOf(m_main); side >= 0 && (side == 1) != m_mainAtTop) {
        m_mainAtTop = side == 1;
        if (m_settings.writeInt)
            m_settings.writeInt(kMainAtTop, side);
    }
    // The band moves as one: the bar dragged across takes its partner along.
    for (QToolBar* bar : { m_tools.data(), m_play.data() }) {
        const int side = SideOf(bar);
        if (side >= 0 && !bar->isHidden() && (side == 1) != m_bandAtTop) {
            SetBandAtTop(side == 1);
            break;
        }
    }
    // Where a person drags the floating replay bar is where it comes back after docking.
    if (m_play && m_play->isFloating() && m_play->isVisible())
        m_playPlace = m_play->pos();
}

void CBarDocking::Float(QToolBar* bar, QPoint place)
{
    const bool shown = !bar->isHidden();
    // As the window makes a bar that is dragged off its side: a small window without a caption,
    // moved by its grip. Its place in the side stays, for when it docks again.
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // A window's own adjustSize stops at two thirds of the screen, which put the last buttons of
    // a long bar behind its extension button: the bar takes its whole length as far as its
    // monitor is wide, with smaller pictures where even that is too narrow.
    const std::vector<QRect> monitors = CBarPlace::Monitors();
    const int monitor = CBarPlace::MonitorOf(place, monitors);
    if (monitor >= 0) {
        const int width = monitors[size_t(monitor)].width();
        const QSize docked = bar->iconSize();
        for (int side = docked.width(); bar->sizeHint().width() > width && side > kSmallestFloatingIcon;) {
            side = std::max(kSmallestFloatingIcon, side - 2);
            bar->setIconSize(QSize(side, side));
        }
        if (bar->iconSize() != docked)
            bar->setProperty(kDockedIconSize, docked);
        bar->resize(bar->sizeHint().boundedTo(QSize(width, monitors[size_t(monitor)].height())));
    } else {
        bar->adjustSize();
    }
    bar->move(CBarPlace::KeptOnMonitor(QRect(place, bar->size()), monitors).topLeft());
    bar->setVisible(shown);
}

void CBarDocking::Unfloat(QToolBar* bar)
{
    const bool shown = !bar->isHidden();
    if (const QVariant docked = bar->property(kDockedIconSize); docked.isValid()) {
        bar->setIconSize(docked.toSize());
        bar->setProperty(kDockedIconSize, QVariant());
    }
    bar->setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    bar->setVisible(shown);
    if (QLayout* layout = m_window.layout())
        layout->invalidate();
}

void CBarDocking::FloatPlayBar()
{
    if (!m_play)
        return;
    Float(m_play,
        m_playPlace.value_or(CBarPlace::PlayBarPlace(m_playStored, CBarPlace::Monitors(), m_window.frameGeometry())));
    m_playPlace = m_play->pos();
}

void CBarDocking::StorePlayBarPlace()
{
    if (!m_settings.writeString)
        return;
    if (m_play && m_play->isFloating())
        m_playPlace = m_play->pos();
    const QPoint place
        = m_playPlace.value_or(CBarPlace::PlayBarPlace(m_playStored, CBarPlace::Monitors(), m_window.frameGeometry()));
    m_settings.writeString(kPlayBarPlace, CBarPlace::Format(place));
}

void CBarDocking::FloatMainToolbar(const QRect& fullScreen)
{
    if (!m_main || m_main->isFloating())
        return;
    m_mainAreas = m_main->allowedAreas();
    m_main->setAllowedAreas(Qt::NoToolBarArea);
    const QString stored = m_settings.readString ? m_settings.readString(kMainFloatPlace) : QString();
    // The floating bar has no caption: its grip is at its left end.
    Float(m_main, CBarPlace::FullScreenPlace(stored, CBarPlace::Monitors(), fullScreen, 0));
}

void CBarDocking::DockMainToolbar(bool shown)
{
    if (!m_main)
        return;
    if (m_main->isFloating()) {
        if (m_settings.writeString)
            m_settings.writeString(kMainFloatPlace, CBarPlace::Format(m_main->pos()));
        Unfloat(m_main);
        m_main->setAllowedAreas(m_mainAreas);
    }
    m_main->setVisible(shown);
}
