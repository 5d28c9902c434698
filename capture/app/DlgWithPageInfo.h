#pragma once
// CDlgWithPageInfo: the paper-size part of the Save As and Send dialogs. It drives the seven
// paper controls of its dialog (found by their control ids): the paper list, a custom width and
// height in inches or millimetres, and the validation of a custom size.

#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;

class CDlgWithPageInfo {
public:
    enum : int {
        kLabel = 1236,
        kPaperList = 1237,
        kWidthLabel = 1238,
        kWidth = 1026,
        kHeightLabel = 1107,
        kHeight = 1105,
        kUnitList = 1239
    };

    virtual ~CDlgWithPageInfo() = default;

    // The chosen paper in millimetres after a successful validation (Letter until then).
    double GetPageWidth() const { return m_pageWidth; }
    double GetPageHeight() const { return m_pageHeight; }

protected:
    // Fills the lists (Letter and Inch chosen) and connects the handlers.
    void InitPageInfoControls(QWidget& dialog);
    // Shows the controls when the dialog's format wants a paper size, hides them otherwise.
    void ShowPageInfoControls();
    // False (after message 3016) when a custom size is out of range.
    bool ValidatePageInfo();
    virtual bool IsPageInfoWanted() const = 0;
    virtual void OnPageInfoShown() { }
    virtual void ShowMessage(const QString& text);
    QWidget* PageInfoControl(int id) const;

private:
    void OnPaperSizeChanged();
    void UpdateSizeFields();
    void OnSizeEdited(bool width);
    bool IsInch() const;
    int PaperRow() const;

    QWidget* m_dialog = nullptr;
    QComboBox* m_paperList = nullptr;
    QComboBox* m_unitList = nullptr;
    QLineEdit* m_widthField = nullptr;
    QLineEdit* m_heightField = nullptr;
    double m_pageWidth = 215.9;
    double m_pageHeight = 279.4;
    double m_customWidth = 215.9;
    double m_customHeight = 279.4;
};
