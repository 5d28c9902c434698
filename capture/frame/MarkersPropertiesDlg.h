#pragma once
// CMarkersPropertiesDlg: "Sleeve Settings". A colour and one of four line widths for each of the
// board's four marker sleeves (black, red, blue, green); OK stores them for new strokes and,
// when asked and confirmed, re-colours and re-widths the sleeve strokes already on the current
// page or on all pages. The dialog remembers where it was, relative to the main window.

#include "platform/base/WinTypes.h"

#include <QDialog>

#include <array>
#include <memory>
#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

class CToolSettings;
class CWBDoc;
class QAction;
class QPushButton;
class QToolBar;
namespace kavro::meetings {
class IServerSettingsStore;
}
namespace Ui {
class MarkersPropertiesDlg;
}

class CMarkersPropertiesDlg : public QDialog {
public:
    static constexpr int kDialogId = 302;
    static constexpr UINT kWidthCommandFirst = 12701;
    static constexpr UINT kWidthCommandLast = 12801;
    static constexpr unsigned kConfirmMessage = 1899;
    static constexpr std::array<COLORREF, 4> kDefaultColours { 0x000000, 0x0000FF, 0xFF0000, 0x009600 };
    static constexpr int kDefaultWidthClass = 1;

    // settings: the sleeves' colours and widths; document: the pages to re-apply them to (may be
    // null); store: where the dialog's position is kept (may be null).
    CMarkersPropertiesDlg(CToolSettings& settings, CWBDoc* document, kavro::meetings::IServerSettingsStore* store,
        QWidget* parent = nullptr);
    ~CMarkersPropertiesDlg() override;

    // The width button command of the sleeve and width class.
    static UINT WidthCommand(int sleeve, int widthClass) { return kWidthCommandFirst + UINT(5 * sleeve + widthClass); }
    // A width button's command: sleeves above 3 and the fifth position are ignored.
    void OnWidthCommand(UINT id);
    // The sleeve's colour button: the colour dialog starts at its colour.
    void OnColourButton(int sleeve);
    void OnRestoreDefaults();

    COLORREF Colour(int sleeve) const { return m_colours[size_t(sleeve)]; }
    int WidthClass(int sleeve) const { return m_widthClasses[size_t(sleeve)]; }
    QAction* WidthButton(int sleeve, int widthClass) const;
    QPushButton* ColourButton(int sleeve) const;

    void accept() override;
    void done(int result) override;

    // The stored position "x,y" as a top-left corner in the parent's client coordinates, moved
    // onto the screen rectangle so the whole dialog of that size fits; nothing when the text is
    // not exactly two numbers.
    static std::optional<QPoint> PlaceStoredPosition(
        const QString& stored, const QPoint& parentOrigin, const QSize& size, const QRect& screen);

private:
    void ShowColour(int sleeve);
    void ShowWidthClass(int sleeve);
    void UpdateEnabling();
    void RestorePosition();

    std::unique_ptr<Ui::MarkersPropertiesDlg> m_ui;
    CToolSettings& m_settings;
    CWBDoc* m_document;
    kavro::meetings::IServerSettingsStore* m_store;
    std::array<COLORREF, 4> m_colours {};
    std::array<int, 4> m_widthClasses { 1, 1, 1, 1 };
    std::array<QToolBar*, 4> m_widthBars {};
};
