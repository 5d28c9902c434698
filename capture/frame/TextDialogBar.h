#pragma once
// CTextDialogBar: the "Text Edit Tools" bar shown beside the text box being edited. Its face and
// size boxes change the current text font through the owner; its buttons are command items of
// the frame, so a click reaches the page view's formatting commands and the frame's idle update
// presses and enables them from the view's state, as it does the other bars.

#include "platform/base/Rect.h"
#include "platform/base/WinTypes.h"

#include <QPointer>
#include <QString>

#include <optional>

class CFrameWnd;
class QAction;
class QComboBox;
class CFontFaceBox;
class QToolBar;
class QWidget;

class ITextDialogBarCallbackInterface {
public:
    virtual ~ITextDialogBarCallbackInterface() = default;
    virtual void OnFontFace(const QString& face) = 0;
    virtual void OnFontSize(int points) = 0;
};

class CTextDialogBar {
public:
    enum : UINT {
        kIdFontColour = 1453,
        kIdBold = 1454,
        kIdBorderColour = 1455,
        kIdItalic = 1456,
        kIdAlignCenter = 1457,
        kIdIndentLess = 1458,
        kIdIndentMore = 1459,
        kIdBullets = 1460,
        kIdGrow = 1461,
        kIdShrink = 1462,
        kIdKeyboard = 1463,
        kIdUnderline = 1464,
        kIdAlignLeft = 1467,
        kIdAlignRight = 1468,
        kIdFace = 1469,
        kIdFillColour = 1470,
        kIdSize = 1471,
    };
    static constexpr int kMinPoints = 1;
    static constexpr int kMaxPoints = 500;

    CTextDialogBar(CFrameWnd& frame, ITextDialogBarCallbackInterface& owner);
    ~CTextDialogBar();

    // Shows the bar over the view's client area beside the edited box (client pixels), making
    // it anew when the view is another one than last time.
    void ShowBeside(QWidget* view, const CRect& editedBox);
    void Hide();
    bool IsShown() const;

    // What the boxes and the colour buttons show.
    void ShowFont(const QString& face, int points);
    void ShowColours(COLORREF text, COLORREF fill, COLORREF border);

    // The bar's window: two rows of tools in a frame over the view.
    QWidget* GetWidget() const { return m_bar; }
    CFontFaceBox* FaceBox() const { return m_face; }
    QComboBox* SizeBox() const { return m_size; }
    QAction* FindButton(UINT id) const;

    // A typed size: a lone integer, clamped to 1..500 (clamped says so); nothing for other text.
    static std::optional<int> ParseSize(const QString& text, bool* clamped = nullptr);
    // The whole points a size in twips shows as: the nearest, for a size given in pixels lands
    // a little off the points chosen (28 points are 37 pixels, 27.75 points).
    static int PointsOfTwips(long twips);

private:
    void Create(QWidget* parent);
    void ApplySizeText(const QString& text);
    void SetColourIcon(UINT id, COLORREF colour);

    CFrameWnd& m_frame;
    ITextDialogBarCallbackInterface& m_owner;
    QPointer<QWidget> m_bar;
    QToolBar* m_rows[2] = { nullptr, nullptr };
    QPointer<QWidget> m_parent;
    CFontFaceBox* m_face = nullptr;
    QComboBox* m_size = nullptr;
    // Set while the bar writes its own boxes, so their change signals are not acted on.
    bool m_updating = false;
    COLORREF m_colours[3] = { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF };
};
