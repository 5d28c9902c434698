#include "capture/frame/BarDocking.h"

#include <QMainWindow>

namespace {
constexpr const char16_t* kMainAtTop = u"MainToolbarAtTop";
constexpr const char16_t* kBandAtTop = u"Rebar2AtTop";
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
}
