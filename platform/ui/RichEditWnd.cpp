/*
 * Joins a Qt text widget to a rich-edit control that supplies the document and the cursor. The
 * factory builds a CRichEditWnd, whose CreateWidget makes the text widget and attaches the window
 * as the control's host. Typing runs from the widget to the control, and cursor changes are copied
 * to it; selections and colours set on the control come back through the OnControl methods. Window
 * and widget each hold a plain pointer to the control, and OnDestroy clears both before the
 * control hears that its window is gone.
 */
#include "platform/ui/RichEditWnd.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <optional>

namespace {

UINT VirtualKey(const QKeyEvent* event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Space:
        return 0x20;
    default:
        // Qt's codes for letters and digits are their upper-case ASCII values, which are also the
        // virtual-key codes: Key_A is 0x41 in both.
        if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
            return UINT(key);
        return UINT(key & 0xFF);
    }
}

// The modifiers must be Ctrl alone, so Ctrl+Shift+B is no format key. The mask leaves out other
// flags, such as the keypad's, so they do not spoil the match.
bool IsFormatKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    return modifiers == Qt::ControlModifier && (key == Qt::Key_B || key == Qt::Key_I || key == Qt::Key_U);
}

// The editing widget: keys go to the control before and after Qt's own
// handling, and the widget stays where it was made.
class CRichEditWidget : public QTextEdit {
public:
    CRichEditWidget(CRichEditCtrl& control, QWidget* parent)
        : QTextEdit(parent)
        , m_control(&control)
    {
        setFrameStyle(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setViewportMargins(0, 0, 0, 0);
        setAcceptRichText(false);
        setUndoRedoEnabled(false);
        // The document goes in before the cursor: setDocument gives the widget a fresh cursor, and
        // the control's cursor belongs to the control's document. The signals are connected last,
        // so this setup is not written back to the control.
        setDocument(control.Document());
        setTextCursor(control.Cursor());
        connect(this, &QTextEdit::cursorPositionChanged, this, [this] { KeepCursor(); });
        connect(this, &QTextEdit::selectionChanged, this, [this] { KeepCursor(); });
    }

    void Keep(QPoint home) { m_home = home; }
    // The control is going: from now on the widget only waits to be deleted.
    void Detach()
    {
        // Cleared before the document is swapped, because the swap can signal a cursor change and
        // KeepCursor would then hand the control a cursor of the wrong document.
        m_control = nullptr;
        setDocument(new QTextDocument(this));
    }

protected:
    bool event(QEvent* event) override
    {
        // The text keys win over the menus' accelerators while text is edited.
        if (event->type() == QEvent::ShortcutOverride && IsFormatKey(static_cast<QKeyEvent*>(event))) {
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press,
            // which keyPressEvent passes to OnWindowFormatKey.
            event->accept();
            return true;
        }
        return QTextEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        event->accept();
        if (!m_control)
            return;
        // Format keys skip the key-down and key-handled pair and never reach QTextEdit. The
        // control gets the Qt code, 0x42 for B.
        if (IsFormatKey(event)) {
            m_control->OnWindowFormatKey(UINT(event->key()));
            return;
        }
        // A false answer from OnWindowKeyDown drops the key. A null m_control after the call means
        // that Detach ran inside it.
        const UINT key = VirtualKey(event);
        // The owner may end the edit (and destroy the control) from inside the
        // key's notifications: look again after each.
        if (!m_control->OnWindowKeyDown(key) || !m_control)
            return;
        // The control refuses text beyond its limit.
        const QTextCursor cursor = textCursor();
        // Typed text replaces the selection, so selected characters do not count. With a limit of
        // 10 and 10 characters present, 3 selected give 7 < 10 and the key passes; with none
        // selected, 10 < 10 fails and it is refused.
        const long selected = cursor.selectionEnd() - cursor.selectionStart();
        // Keys without printable text, such as arrows and Backspace, pass whatever the length is.
        const bool adds = !event->text().isEmpty() && event->text().at(0).isPrint();
        if (!adds || m_control->GetTextLength() - selected < m_control->GetLimitText())
            QTextEdit::keyPressEvent(event);
        // The control gets the final cursor before it hears that the key was handled, so its
        // handler sees the state after the key.
        KeepCursor();
        if (m_control)
            m_control->OnWindowKeyHandled(key);
    }

    void moveEvent(QMoveEvent* event) override
    {
        // Moving back from here raises another move event, but by then the position equals m_home
        // and the recursion ends. Until the first Keep there is no home and the widget may be
        // placed freely.
        QTextEdit::moveEvent(event);
        if (m_home && pos() != *m_home)
            move(*m_home);
    }

private:
    // textCursor() returns a copy, so the control learns of a new caret or selection only by being
    // handed one.
    void KeepCursor()
    {
        if (m_control)
            m_control->SetCursor(textCursor());
    }

    // Null once Detach has run; each use has to allow for that.
    CRichEditCtrl* m_control;
    std::optional<QPoint> m_home;
};

// Its initializer calls Install during static initialisation; the comma expression just gives the
// constant a value.
const bool kInstalled = (CRichEditWnd::Install(), true);

} // namespace

void CRichEditWnd::Install()
{
    CRichEditCtrl::SetWindowFactory(
        [](CRichEditCtrl& control, CWnd* parent, const CRect& rect, UINT id, bool visible) -> IRichEditWindow* {
            // A window that was created frees itself in PostNcDestroy, so the pointer returned
            // below must not be deleted by whoever receives it.
            auto* window = new CRichEditWnd(control);
            if (!window->CreateEx(0, CString(), CString(), WS_CHILD | (visible ? WS_VISIBLE : 0), rect, parent, id)) {
                delete window;
                return nullptr;
            }
            // Asked by the program's own windows of every child; the editor
            // answers it and nothing else.
            window->MapMessage(0x8069, [](WPARAM, LPARAM) { return LRESULT(1); });
            return window;
        });
}

CRichEditWnd::CRichEditWnd(CRichEditCtrl& control)
    : m_control(&control)
{
}

QWidget* CRichEditWnd::CreateWidget(QWidget* parent)
{
    auto* widget = new CRichEditWidget(*m_control, parent);
    m_control->AttachHost(this);
    // The home position is read once the current event is over, when creation has finished placing
    // the widget. With the widget as context, the timer is dropped if the widget dies first.
    QTimer::singleShot(0, widget, [widget] { widget->Keep(widget->pos()); });
    return widget;
}

// Null while there is no text widget, so callers check. Some cast the result on to
// CRichEditWidget, which holds because CreateWidget makes no other kind.
QTextEdit* CRichEditWnd::Editor() const { return qobject_cast<QTextEdit*>(GetWidget()); }

void CRichEditWnd::ShowEditor(bool visible)
{
    // Whatever position the widget has after showing or hiding becomes its new home.
    ShowWindow(visible ? SW_SHOW : SW_HIDE);
    if (auto* widget = static_cast<CRichEditWidget*>(Editor()))
        widget->Keep(widget->pos());
}

bool CRichEditWnd::IsEditorVisible() const { return IsWindowVisible(); }

void CRichEditWnd::FocusEditor()
{
    if (QTextEdit* edit = Editor())
        edit->setFocus(Qt::OtherFocusReason);
}

void CRichEditWnd::InvalidateEditor()
{
    // The text is painted on the viewport, not on the widget itself. This queues a repaint, while
    // UpdateEditor paints before it returns.
    if (QTextEdit* edit = Editor())
        edit->viewport()->update();
}

void CRichEditWnd::UpdateEditor()
{
    if (QTextEdit* edit = Editor())
        edit->viewport()->repaint();
}

CRect CRichEditWnd::ScreenRect() const
{
    QTextEdit* edit = Editor();
    if (!edit)
        return CRect();
    const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
    // Right and bottom lie one past the last pixel: an origin of 10 and a width of 100 give 110.
    return CRect(origin.x(), origin.y(), origin.x() + edit->width(), origin.y() + edit->height());
}

CRect CRichEditWnd::RectInParent() const
{
    QTextEdit* edit = Editor();
    if (!edit)
        return CRect();
    // Built from width and height because QRect::right() is the last pixel inside, one less than
    // CRect expects.
    const QRect g = edit->geometry();
    return CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

CPoint CRichEditWnd::EditorToScreen(CPoint point) const
{
    QTextEdit* edit = Editor();
    if (!edit)
        return point;
    // Measured from the viewport, where the text lies, and not from the widget's corner as in
    // ScreenRect. Without a widget the point comes back unchanged.
    const QPoint p = edit->viewport()->mapToGlobal(QPoint(point.x, point.y));
    return CPoint(p.x(), p.y());
}

void CRichEditWnd::ResizeEditor(int width, int height)
{
    if (QTextEdit* edit = Editor())
        edit->resize(std::max(0, width), std::max(0, height));
}

void CRichEditWnd::PlaceEditor(const CRect& rectInParent)
{
    auto* widget = static_cast<CRichEditWidget*>(Editor());
    if (!widget)
        return;
    // The new home must be set before the geometry, or moveEvent would push the widget back to the
    // old one.
    widget->Keep(QPoint(rectInParent.left, rectInParent.top));
    widget->setGeometry(rectInParent.left, rectInParent.top, std::max<LONG>(0, rectInParent.Width()),
        std::max<LONG>(0, rectInParent.Height()));
}

LRESULT CRichEditWnd::SendToParent(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(message, wParam, lParam) : 0;
}

void CRichEditWnd::InvalidateParent(const CRect& rectInParent, bool erase)
{
    if (CWnd* parent = GetParent())
        parent->InvalidateRect(&rectInParent, erase ? TRUE : FALSE);
}

void CRichEditWnd::DestroyEditor() { DestroyWindow(); }

void CRichEditWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (m_control)
        m_control->OnWindowSize(cx, cy);
}

void CRichEditWnd::OnDestroy()
{
    // The widget goes later; it must not keep the control's document, which
    // may go with the control now.
    if (auto* edit = static_cast<CRichEditWidget*>(Editor()))
        edit->Detach();
    CWnd::OnDestroy();
    // The pointer is emptied first, so anything the control calls back finds no control here. The
    // host is detached before OnWindowDestroyed, so the control no longer reaches this window
    // through it.
    if (CRichEditCtrl* control = std::exchange(m_control, nullptr)) {
        control->AttachHost(nullptr);
        control->OnWindowDestroyed();
    }
}

void CRichEditWnd::PostNcDestroy()
{
    // A parent going away still looks at its children after destroying them,
    // so the window object goes once the current event is over.
    QTimer::singleShot(0, [this] { delete this; });
}

void CRichEditWnd::OnControlSelectionSet()
{
    // The opposite direction of KeepCursor: the control's selection is shown in the widget.
    if (QTextEdit* edit = Editor(); edit && m_control)
        edit->setTextCursor(m_control->Cursor());
}

void CRichEditWnd::OnControlRepaint()
{
    QTextEdit* edit = Editor();
    if (!edit || !m_control)
        return;
    // Works on a copy of the palette so that only Base, the colour behind the text, changes.
    QPalette palette = edit->palette();
    const COLORREF c = m_control->GetBackgroundColor();
    palette.setColor(QPalette::Base, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    edit->setPalette(palette);
    edit->viewport()->update();
}
