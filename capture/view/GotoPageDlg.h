#pragma once
// CGotoPageDlg: the "Go To Page" dialog. The person types a page number; OK is accepted only for
// a number from 1 to the page count.

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

class CGotoPageDlg : public QDialog {
public:
    enum : int { kIdPageNumber = 1025, kIdPageCount = 1083 };

    CGotoPageDlg(int currentPage, int pageCount, QWidget* parent);

    // The chosen 1-based page number once the dialog was accepted.
    int GetPageNumber() const { return m_page; }
    QLineEdit* NumberEdit() const { return m_edit; }

    // A typed page number: decimal digits only (blanks around them allowed), from 1 to count;
    // nothing for other text, so a long number never overflows.
    static std::optional<int> ParsePageNumber(const QString& text, int count);

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    QLabel* m_message = nullptr;
    int m_count = 0;
    int m_page = 0;
};
