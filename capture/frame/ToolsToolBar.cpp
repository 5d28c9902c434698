/*
 * Builds a tools toolbar whose tool buttons stay visible while one group of option buttons or
 * combos shows beside them. The row tables drive everything: Create turns each row into one
 * action, and tooltips, button lookup and positions are worked out from the same rows.
 * SetToolImage records the shown group in m_group, which then decides whether font choices are
 * passed on and which colour callback a double-click reaches. Create must run before the font
 * combos are set, because SetFontChoice uses them without a null check.
 */
#include "capture/frame/ToolsToolBar.h"

#include "capture/frame/ToolBarIcons.h"
#include "platform/ui/FontFaces.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolButton>

#include <cstdio>
#include <set>

namespace {

// Command rows of the option groups; 0 separates runs, -1 holds a place for a widget.
const int kMarkerRows[] = { 1615, 1616, 1617, 1618, 0, 1557, 1558, 1559, 1560 };
const int kHighlighterRows[] = { 1621, 1622, 1623, 1624, 0, 1582, 1583, 1584, 1585 };
const int kEraserRows[] = { 1627, 1628, 1629, 1630 };
const int kZoomRows[] = { 1595, 1596, 1597, -1 };
const int kPointerRows[] = { 1726, 1727, 1728, 1729, 1725 };
// The line widths are ordered by position, not by id: 2034 comes before 2033, so 2034 has position
// 1 and 2033 position 2. Code that needs a button's place must go through GetButtonGroupIndex
// rather than subtract ids.
const int kShapeRows[] = { 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027, 0, 2031, 2034, 2033, 2035, 0, 2041, 2042,
    2043, 2044, 2045, 2046, 2047, 2048 };

// Indexed by the Group values, so the order here must match that enum. The two empty entries are
// the text group, whose combos Create adds by itself, and the selector group, which has nothing to
// show.
const std::span<const int> kGroups[CToolsToolBar::kGroupCount]
    = { kMarkerRows, kHighlighterRows, kEraserRows, kZoomRows, {}, {}, kPointerRows, kShapeRows };

const UINT kToolsBarCommands[] = { 32781, 32783, 32782, 1614, 32784, 1724, 32780, 32786 };

const char* const kZoomSteps = "100% 125% 150% 200% 250% 300% 400% 500%";
const char* const kStandardSizes = "8 9 10 10.5 11 12 14 16 18 20 22 24 28 32 36 40 44 48 54 60 66 72 80 88 96";

QString ToolTip(UINT id)
{
    switch (id) {
    case 32781:
        return QStringLiteral("Marker");
    case 32783:
        return QStringLiteral("Highlighter");
    case 32782:
        return QStringLiteral("Eraser");
    case 1614:
        return QStringLiteral("Zoom");
    case 32784:
        return QStringLiteral("Text");
    case 1724:
        return QStringLiteral("Pointer");
    case 32780:
        return QStringLiteral("Selector");
    case 32786:
        return QStringLiteral("Shape");
    case 1595:
        return QStringLiteral("Zoom In");
    case 1596:
        return QStringLiteral("Zoom Out");
    case 1597:
        return QStringLiteral("Zoom to 100%");
    case 1726:
        return QStringLiteral("Right Pointer");
    case 1727:
        return QStringLiteral("Left Pointer");
    case 1728:
        return QStringLiteral("Up Pointer");
    case 1729:
        return QStringLiteral("Down Pointer");
    case 1725:
        return QStringLiteral("Hide Pointer");
    default:
        break;
    }
    static const char* const kWidths[] = { "Thin", "Normal", "Thick", "Thickest" };
    static const char* const kSizes[] = { "Small Eraser", "Medium Eraser", "Large Eraser", "Largest Eraser" };
    static const char* const kShapes[] = { "Line", "Double Arrow", "Arrow", "Filled Rectangle", "Rectangle",
        "Translucent Rectangle", "Ellipse", "Filled Ellipse" };
    // The position restarts after a separator, so the first width button, 1557 or 1582, gets 0 and
    // reads "Thin" although four colour buttons stand before it.
    const int index = CToolsToolBar::GetButtonGroupIndex(id);
    if ((id >= 1557 && id <= 1560) || (id >= 1582 && id <= 1585) || (id >= 2031 && id <= 2035))
        return QString::fromLatin1(kWidths[index & 3]);
    if (id >= 1627 && id <= 1630)
        return QString::fromLatin1(kSizes[index & 3]);
    if (id >= 2041 && id <= 2048)
        return QString::fromLatin1(kShapes[(id - 2041) & 7]);
    // What remains are the colour buttons. 1621 has position 0 and reads "Color 1".
    return QStringLiteral("Color %1 (double-click to change)").arg(index + 1);
}

// Double-clicks on the option buttons, which the tool buttons do not take.
class CDoubleClickFilter : public QObject {
public:
    explicit CDoubleClickFilter(std::function<void(UINT)> onDoubleClick, QObject* parent)
        : QObject(parent)
        , m_onDoubleClick(std::move(onDoubleClick))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is only observed: the base class call returns false, so the button still
        // handles the double-click itself. The first click of the pair has already reached the
        // button as an ordinary press and release.
        if (event->type() == QEvent::MouseButtonDblClick)
            if (auto* button = qobject_cast<QToolButton*>(watched))
                m_onDoubleClick(ToolBarButtonCommand(button->defaultAction()));
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(UINT)> m_onDoubleClick;
};

} // namespace

CToolsToolBar::CToolsToolBar() = default;

CToolsToolBar::~CToolsToolBar() = default;

std::span<const int> CToolsToolBar::GroupRows(int group)
{
    return group >= 0 && group < kGroupCount ? kGroups[group] : std::span<const int>();
}

std::span<const UINT> CToolsToolBar::ToolCommands() { return kToolsBarCommands; }

int CToolsToolBar::GetButtonGroupIndex(UINT id)
{
    // A placeholder row of -1 cannot match an id but still takes up a position. For example, 2042
    // follows the second separator of the shape rows and yields 1.
    for (std::span<const int> rows : kGroups) {
        int index = 0;
        for (int row : rows) {
            if (row == 0) {
                index = 0;
                continue;
            }
            if (row > 0 && UINT(row) == id)
                return index;
            ++index;
        }
    }
    return -1;
}

bool CToolsToolBar::Create(CFrameWnd& frame, IToolsToolbarCallbackInterface* callback)
{
    // The callback is kept as a plain pointer and not deleted here, so it must outlive the
    // toolbar's use of it. Null is accepted; the choices are then dropped.
    m_callback = callback;
    QToolBar* bar = CreateBar(frame, QStringLiteral("toolsToolBar"), QStringLiteral("Tools"), Qt::TopToolBarArea);
    if (!bar)
        return false;
    bar->setProperty("controlId", kBarId);
    bar->setIconSize(QSize(24, 24));
    // A row of its own, below the main toolbar: its option groups change its width.
    if (auto* window = qobject_cast<QMainWindow*>(bar->parentWidget()))
        window->insertToolBarBreak(bar);
    // Must exist before the group loop below installs it on the option buttons. The bar is its
    // parent and deletes it.
    m_doubleClickFilter = new CDoubleClickFilter([this](UINT id) { OnButtonDoubleClicked(id); }, bar);

    for (UINT id : kToolsBarCommands) {
        QAction* button = AddButton(id, ToolBarCommandIcon(id), ToolTip(id));
        if (id == 32783)
            m_highlighterButton = button;
    }

    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(QStringLiteral("IDC_ZOOM_COMBO"));
    m_zoom->setProperty("controlId", kZoomComboId);
    m_zoom->setEditable(true);
    m_zoom->setMinimumWidth(80);
    m_zoom->addItems(QString::fromLatin1(kZoomSteps).split(u' ', Qt::SkipEmptyParts));
    m_zoom->setCurrentIndex(0);
    QObject::connect(m_zoom, &QComboBox::textActivated, bar, [this](const QString& text) { ApplyZoomText(text); });

    m_fontFace = new CFontFaceBox(bar);
    m_fontFace->setObjectName(QStringLiteral("IDC_FONT_FACE"));
    m_fontFace->setProperty("controlId", kFontFaceComboId);
    m_fontFace->setEditable(false);
    m_fontFace->setMinimumWidth(130);
    m_fontSize = new QComboBox(bar);
    m_fontSize->setObjectName(QStringLiteral("IDC_FONT_SIZE"));
    m_fontSize->setProperty("controlId", kFontSizeComboId);
    m_fontSize->setEditable(true);
    m_fontSize->setMinimumWidth(60);
    // Needs both font combos, so it comes after their creation; the size list depends on the face.
    FillFontSizes(m_fontFace->Face());
    QObject::connect(m_fontFace, &QComboBox::textActivated, bar, [this](const QString& face) {
        // The size list follows the face even when the callback is not told about it.
        FillFontSizes(face);
        if (m_group == kTextGroup && !m_suppress && m_callback)
            m_callback->OnFontFace(face);
    });
    QObject::connect(
        m_fontSize, &QComboBox::textActivated, bar, [this](const QString& text) { ApplyFontSizeText(text); });
    QObject::connect(m_fontSize->lineEdit(), &QLineEdit::returnPressed, bar,
        [this] { ApplyFontSizeText(m_fontSize->currentText()); });

    for (int group = 0; group < kGroupCount; ++group) {
        std::vector<QAction*>& actions = m_groupActions[size_t(group)];
        // The selector group keeps an empty action list, so choosing it simply hides the other
        // groups. The text group has no rows either but must go on, to receive its separator and
        // two combos.
        if (kGroups[group].empty() && group != kTextGroup)
            continue;
        actions.push_back(bar->addSeparator());
        for (int row : kGroups[group]) {
            if (row == 0) {
                actions.push_back(bar->addSeparator());
            } else if (row < 0) {
                // The action returned for the widget is stored, since a widget on a toolbar is
                // shown and hidden through its action.
                actions.push_back(bar->addWidget(m_zoom));
            } else {
                QAction* button = AddButton(UINT(row), ToolBarCommandIcon(UINT(row)), ToolTip(UINT(row)));
                if (QWidget* widget = bar->widgetForAction(button))
                    widget->installEventFilter(m_doubleClickFilter);
                actions.push_back(button);
            }
        }
        if (group == kTextGroup) {
            actions.push_back(bar->addWidget(m_fontFace));
            actions.push_back(bar->addWidget(m_fontSize));
        }
    }
    // All groups were added visible; this hides them until a tool is chosen.
    SetToolImage(-1);
    return true;
}

// Any value out of range is stored as -1, which matches no group and hides them all. The previous
// value can be passed back in to restore the earlier state.
int CToolsToolBar::SetToolImage(int group)
{
    const int previous = m_group;
    m_group = group >= 0 && group < kGroupCount ? group : -1;
    for (int g = 0; g < kGroupCount; ++g)
        for (QAction* action : m_groupActions[size_t(g)])
            action->setVisible(g == m_group);
    return previous;
}

QAction* CToolsToolBar::GroupButton(int group, int row) const
{
    // The row counts from the start of the group and includes separators, unlike the result of
    // GetButtonGroupIndex. In the highlighter group, row 4 is the separator and gives null, while
    // row 5 is command 1582 and is found at actions[6]. Before Create the action list is empty, so
    // the result is null.
    std::span<const int> rows = GroupRows(group);
    if (row < 0 || size_t(row) >= rows.size() || rows[size_t(row)] <= 0)
        return nullptr;
    // The group's actions start with the separator before its first row.
    const std::vector<QAction*>& actions = m_groupActions[size_t(group)];
    return size_t(row) + 1 < actions.size() ? actions[size_t(row) + 1] : nullptr;
}

void CToolsToolBar::SetColorSwatch(int group, int row, COLORREF colour)
{
    if (QAction* button = GroupButton(group, row))
        button->setIcon(ColourSwatchIcon(colour));
}

int CToolsToolBar::SetMarkerButtonColor(COLORREF colour)
{
    // The field starts as 0xFFFFFFFF, which is no 0x00BBGGRR colour, so the first real colour is
    // always applied. 0 also comes back when the button does not exist yet, and the colour is then
    // not remembered.
    if (colour == m_highlighterColour || !m_highlighterButton)
        return 0;
    m_highlighterColour = colour;
    m_highlighterButton->setIcon(HighlighterToolIcon(colour));
    return 1;
}

void CToolsToolBar::SetZoomText(double percent)
{
    if (!m_zoom || m_zoom->hasFocus())
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%.0lf%%", percent);
    if (m_zoom->currentText() != QLatin1String(text))
        m_zoom->setEditText(QString::fromLatin1(text));
}

void CToolsToolBar::SetFontChoice(const QString& face, int points)
{
    // Both font handlers check the flag, so changes made here are not reported back as choices of
    // the user. The earlier value is restored rather than cleared, so a suppression set by the
    // caller stays in force.
    const bool suppress = m_suppress;
    m_suppress = true;
    if (m_fontFace->Face() != face) {
        m_fontFace->SetFace(face);
        FillFontSizes(face);
    }
    // A size being typed is left alone.
    if (!m_fontSize->hasFocus())
        m_fontSize->setEditText(QString::number(points));
    m_suppress = suppress;
}

void CToolsToolBar::ApplyZoomText(const QString& text)
{
    double value = 0;
    // Only the leading number counts, so "150%" and "150" both give a factor of 1.5. Text without
    // a number, or zero, is ignored without a beep.
    if (std::sscanf(text.toLatin1().constData(), "%lf", &value) == 1 && value != 0 && m_callback)
        m_callback->OnZoomFactor(value / 100.0);
}

void CToolsToolBar::ApplyFontSizeText(const QString& text)
{
    if (m_group != kTextGroup || m_suppress)
        return;
    int points = 0;
    char tail = 0;
    // The result is 1 only when nothing but blanks follows the integer: " 12 " is accepted, while
    // "12pt" also fills tail, gives 2 and beeps. Empty text and sizes below 1 beep as well.
    if (std::sscanf(text.toLatin1().constData(), " %d %c", &points, &tail) != 1 || points <= 0) {
        MessageBeep();
        return;
    }
    if (m_callback)
        m_callback->OnFontSize(points);
}

void CToolsToolBar::FillFontSizes(const QString& face)
{
    // Clearing the list also clears the edit text, and adding items to an empty combo selects the
    // first one. The text is therefore saved here and put back last, even if the new list does not
    // contain it.
    const QString current = m_fontSize->currentText();
    m_fontSize->clear();
    QStringList sizes;
    // A face with no sizes of its own on record gets the standard list too, so the combo is not
    // left empty.
    if (QFontDatabase::isSmoothlyScalable(face) || QFontDatabase::pointSizes(face).isEmpty()) {
        sizes = QString::fromLatin1(kStandardSizes).split(u' ', Qt::SkipEmptyParts);
    } else {
        // A bitmap font lists the sizes it has, each once.
        std::set<int> points;
        for (int size : QFontDatabase::pointSizes(face))
            points.insert(size);
        for (int size : points)
            sizes << QString::number(size);
    }
    m_fontSize->addItems(sizes);
    m_fontSize->setEditText(current);
}

void CToolsToolBar::OnButtonDoubleClicked(UINT id)
{
    if (!m_callback || id == 0)
        return;
    // One filter serves all groups, so the shown group picks the callback and the id is passed on
    // unchanged. Double-clicks in the remaining groups do nothing here.
    switch (m_group) {
    case kMarkerGroup:
        m_callback->OnEditPenColor(id);
        break;
    case kHighlighterGroup:
        m_callback->OnEditHighlighterColor(id);
        break;
    case kShapeGroup:
        m_callback->OnEditShapeColor(id);
        break;
    default:
        break;
    }
}
