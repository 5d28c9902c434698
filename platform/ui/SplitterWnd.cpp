#include "platform/ui/SplitterWnd.h"

#include <QApplication>

#include <QResizeEvent>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

CString Format4(int a, int b, int c, int d)
{
    CString text;
    text.Format(u"%d %d %d %d", a, b, c, d);
    return text;
}

// "a b c d" -> four numbers; false otherwise.
bool Parse4(const CString& text, int (&values)[4])
{
    char tail;
    return std::sscanf(text.ToUtf8().c_str(), "%d %d %d %d %c", &values[0], &values[1], &values[2], &values[3], &tail)
        == 4;
}

// A splitter that tells when it first gets a real size on the screen, so that
// a layout loaded before the window was shown lands at the sizes it names.
// Before it is shown its size is a provisional one, not the window's.
class CPaneSplitter : public QSplitter {
public:
    CPaneSplitter(Qt::Orientation orientation, QWidget* parent)
        : QSplitter(orientation, parent)
    {
    }
    std::function<void()> onSized;
    // Every later size change on the screen.
    std::function<void()> onResized;
    // True once the splitter was shown with a real size: only then do the
    // sizes of its panes say something about the window.
    bool laidOut = false;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        if (isVisible())
            Sized();
    }
    void showEvent(QShowEvent* event) override
    {
        QSplitter::showEvent(event);
        Sized();
    }

private:
    void Sized()
    {
        if (width() <= 0 || height() <= 0)
            return;
        laidOut = true;
        if (onSized)
            std::exchange(onSized, nullptr)();
        else if (onResized)
            onResized();
    }
};

CPaneSplitter* PaneSplitter(QSplitter* splitter) { return dynamic_cast<CPaneSplitter*>(splitter); }

} // namespace

CWBSplitterWnd::CWBSplitterWnd(int level, int index)
    : m_level(level)
    , m_index(index)
{
}

CWBSplitterWnd::~CWBSplitterWnd()
{
    if (m_splitter && m_settings && m_settings->write)
        SaveLayout(true);
    for (CWBSplitterWnd* child : m_children)
        if (child)
            child->m_parent = nullptr;
    if (m_parent)
        for (auto& child : m_parent->m_children)
            if (child == this)
                child = nullptr;
}

void CWBSplitterWnd::Create(QWidget* parent, bool horizontal)
{
    m_horizontal = horizontal;
    m_splitter = new CPaneSplitter(horizontal ? Qt::Horizontal : Qt::Vertical, parent);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(9);
    // The sizes kept are the ones the layout set or the person chose by
    // dragging the bar, not whatever size the panes pass through meanwhile.
    QObject::connect(m_splitter, &QSplitter::splitterMoved, [this] { SizesFromWidget(); });
    m_splitter->addWidget(new QWidget);
    m_splitter->addWidget(new QWidget);
    ApplyLimits();
    // The page list beside the page (level 1, index 0) comes back within 60 to 250 pixels
    // whenever the window is resized, whatever it was dragged to.
    if (m_level == 1 && m_index == 0)
        if (CPaneSplitter* pane = PaneSplitter(m_splitter))
            pane->onResized = [this] { KeepPageListWidth(); };
}

void CWBSplitterWnd::KeepPageListWidth()
{
    if (!m_splitter || !m_horizontal || !m_keepLastPane || m_hidden != -1)
        return;
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.size() != 2 || sizes[0] <= 0 || sizes[1] <= 0)
        return;
    const int list = std::clamp(sizes[1], 60, 250);
    if (list != sizes[1])
        m_splitter->setSizes({ sizes[0] + sizes[1] - list, list });
}

std::unique_ptr<CWBSplitterWnd> CWBSplitterWnd::CreateChildSplitter(int paneIndex, bool horizontal)
{
    auto child = std::make_unique<CWBSplitterWnd>(m_level + 1, paneIndex);
    child->Create(nullptr, horizontal);
    child->m_parent = this;
    child->m_settings = m_settings;
    m_children[size_t(paneIndex & 1)] = child.get();
    SetPane(paneIndex, child->Widget());
    return child;
}

void CWBSplitterWnd::SetPane(int paneIndex, QWidget* widget)
{
    if (!m_splitter || paneIndex < 0 || paneIndex > 1 || !widget)
        return;
    QList<int> sizes = m_splitter->sizes();
    QWidget* old = m_splitter->replaceWidget(paneIndex, widget);
    if (old && old != widget) {
        old->hide();
        old->deleteLater();
    }
    widget->setVisible(m_hidden != paneIndex);
    m_splitter->setSizes(sizes);
    ApplyLimits();
}

QWidget* CWBSplitterWnd::GetPane(int paneIndex) const
{
    return m_splitter && paneIndex >= 0 && paneIndex < m_splitter->count() ? m_splitter->widget(paneIndex) : nullptr;
}

void CWBSplitterWnd::SetSettings(SSettings settings)
{
    m_settings = std::make_shared<SSettings>(std::move(settings));
    for (CWBSplitterWnd* child : m_children)
        if (child)
            child->m_settings = m_settings;
}

void CWBSplitterWnd::ApplyLimits()
{
    if (!m_splitter || m_splitter->count() < 2)
        return;
    QWidget* first = m_splitter->widget(0);
    QWidget* last = m_splitter->widget(1);
    auto setMin = [this](QWidget* w, int v) {
        if (m_horizontal)
            w->setMinimumWidth(v);
        else
            w->setMinimumHeight(v);
    };
    auto setMax = [this](QWidget* w, int v) {
        if (m_horizontal)
            w->setMaximumWidth(v);
        else
            w->setMaximumHeight(v);
    };
    setMin(first, m_firstPaneMinimum > 0 ? m_firstPaneMinimum : 10);
    setMin(last, m_lastPaneMinimum > 0 ? m_lastPaneMinimum : 10);
    // The last pane's limit is for the bar between two panes: alone it fills the splitter.
    setMax(last, m_lastPaneMaximum > 0 && m_hidden == -1 ? m_lastPaneMaximum : QWIDGETSIZE_MAX);
    // The last pane keeps its size when the window grows or shrinks.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, m_keepLastPane ? 0 : 1);
}

int CWBSplitterWnd::GetPaneSize(int paneIndex) const
{
    if (!m_splitter || paneIndex < 0 || paneIndex > 1)
        return -1;
    return m_splitter->sizes().value(paneIndex, -1);
}

void CWBSplitterWnd::SetPaneSize(int paneIndex, int size)
{
    if (!m_splitter || paneIndex < 0 || paneIndex > 1)
        return;
    QList<int> sizes = m_splitter->sizes();
    int total = sizes.value(0) + sizes.value(1);
    if (total <= 0)
        total = m_horizontal ? m_splitter->width() : m_splitter->height();
    sizes = { 0, 0 };
    sizes[paneIndex] = size;
    sizes[1 - paneIndex] = std::max(0, total - size);
    m_splitter->setSizes(sizes);
    SizesFromWidget();
}

void CWBSplitterWnd::TogglePane(int paneIndex)
{
    if (!m_splitter || paneIndex < 0 || paneIndex > 1)
        return;
    if (m_hidden == -1) {
        RememberSizes();
        m_hidden = paneIndex;
        ApplyLimits();
        if (QWidget* pane = GetPane(paneIndex)) {
            // The focus moves to the pane that stays.
            bool hadFocus = pane->isAncestorOf(QApplication::focusWidget()) || pane->hasFocus();
            pane->hide();
            if (hadFocus)
                if (QWidget* other = GetPane(1 - paneIndex))
                    other->setFocus();
        }
    } else if (m_hidden == paneIndex) {
        m_hidden = -1;
        ApplyLimits();
        if (QWidget* pane = GetPane(paneIndex))
            pane->show();
        ApplySizes(m_sizes[0], m_sizes[1]);
    }
}

bool CWBSplitterWnd::IsLaidOut() const
{
    CPaneSplitter* pane = PaneSplitter(m_splitter);
    return pane && pane->laidOut && !pane->onSized;
}

void CWBSplitterWnd::SizesFromWidget()
{
    // Before the window is on the screen with its layout applied, the panes
    // have provisional sizes that say nothing of the layout.
    if (!m_splitter || m_hidden != -1 || !IsLaidOut())
        return;
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() == 2 && sizes[0] > 0 && sizes[1] > 0) {
        m_sizes[0] = sizes[0];
        m_sizes[1] = sizes[1];
    }
}

void CWBSplitterWnd::RememberSizes()
{
    for (CWBSplitterWnd* child : m_children)
        if (child)
            child->RememberSizes();
    SizesFromWidget();
}

void CWBSplitterWnd::RememberColumnSizes()
{
    if (m_splitter && m_hidden == -1 && IsLaidOut()) {
        QList<int> sizes = m_splitter->sizes();
        m_remembered = { sizes.value(0, -1), sizes.value(1, -1) };
    }
}

void CWBSplitterWnd::ApplySizes(int size0, int size1)
{
    if (!m_splitter)
        return;
    m_sizes = { size0, size1 };
    // As in a window of two columns: the first pane takes its size and the
    // last one the rest of the space there is, within the last pane's limits
    // (beyond them the first pane takes the rest, so no gap is left). A last
    // pane that keeps its width takes it and leaves the rest to the first, so
    // the layout holds however wide the window turns out.
    int available = m_horizontal ? m_splitter->width() : m_splitter->height();
    available -= m_splitter->handleWidth();
    CPaneSplitter* pane = PaneSplitter(m_splitter);
    if (available <= 0 || !pane || !pane->laidOut || !m_splitter->isVisible()) {
        m_splitter->setSizes({ size0, size1 });
        if (pane)
            pane->onSized = [this, size0, size1] { ApplySizes(size0, size1); };
        return;
    }
    int first = std::clamp(size0, 0, available);
    int last = available - first;
    if (QWidget* lastPane = m_splitter->widget(1)) {
        int minimum = m_horizontal ? lastPane->minimumWidth() : lastPane->minimumHeight();
        int maximum = m_horizontal ? lastPane->maximumWidth() : lastPane->maximumHeight();
        if (m_keepLastPane)
            last = std::clamp(size1, std::min(minimum, available), std::max(minimum, std::min(maximum, available)));
        else
            last = std::min(last, maximum);
        first = available - last;
    }
    m_splitter->setSizes({ first, last });
}

CString CWBSplitterWnd::SettingName() const
{
    CString name;
    name.Format(u"Panes_%d_%d", m_level, m_index);
    return name;
}

void CWBSplitterWnd::SaveLayout(bool toSettings)
{
    SizesFromWidget();
    int size0 = m_sizes[0] == -1 ? 100 : m_sizes[0];
    int size1 = m_sizes[1] == -1 ? 100 : m_sizes[1];
    int hiddenColumn = m_horizontal ? m_hidden : -1;
    int hiddenRow = m_horizontal ? -1 : m_hidden;
    if (toSettings) {
        if (m_settings && m_settings->write)
            m_settings->write(kSection, SettingName(), Format4(hiddenColumn, size0, hiddenRow, size1));
    } else {
        m_stash = { size0, size1, hiddenColumn, hiddenRow };
    }
    for (CWBSplitterWnd* child : m_children)
        if (child)
            child->SaveLayout(toSettings);
}

void CWBSplitterWnd::LoadLayout(bool fromSettings, bool thisOnly)
{
    int hiddenColumn = m_stash.hiddenColumn, size0 = m_stash.size0, hiddenRow = m_stash.hiddenRow,
        size1 = m_stash.size1;
    if (fromSettings) {
        CString fallback = Format4(m_defaultHiddenColumn, m_defaultSize0, m_defaultHiddenRow, m_defaultSize1);
        CString stored
            = m_settings && m_settings->read ? m_settings->read(kSection, SettingName(), fallback) : fallback;
        int values[4];
        if (!Parse4(stored, values) && !Parse4(fallback, values))
            return;
        hiddenColumn = values[0];
        size0 = values[1];
        hiddenRow = values[2];
        size1 = values[3];
    }
    // The page and thumbnails splitter never opens with a page column under 300.
    if (m_level == 1 && m_index == 0 && size0 < 300) {
        size0 = 300;
        size1 = 60;
    }
    if (m_hidden != -1)
        TogglePane(m_hidden);
    ApplySizes(size0, size1);
    int hide = m_horizontal ? hiddenColumn : hiddenRow;
    // The root's columns are never hidden by a stored layout.
    bool root = m_level == 0 && m_index == 0;
    if (hide >= 0 && hide <= 1 && !(m_horizontal && root))
        TogglePane(hide);
    if (!thisOnly)
        for (CWBSplitterWnd* child : m_children)
            if (child)
                child->LoadLayout(fromSettings, false);
}
