#pragma once
// CAddTextHyperlinkDlg: the "Add Hyperlink" dialog. The person links the selected object or
// group to a web page, a page of this document or a local file, or removes its link. The link
// is preset by the caller and read back after OK (empty: no link).

#include "platform/base/String.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CAddTextHyperlinkDlg : public QDialog {
public:
    enum : int {
        kIdWebText = 1368,
        kIdFileText = 1369,
        kIdPageNumber = 1474,
        kIdPageCount = 1083,
        kIdWebRadio = 1472,
        kIdPageRadio = 1190,
        kIdFileRadio = 1191,
        kIdBrowse = 3,
        kIdRemove = 1188,
    };
    enum EKind { kWeb = 0, kPage = 1, kFile = 2 };

    CAddTextHyperlinkDlg(int currentPage, std::vector<int32_t> pageIds, const CString& link, QWidget* parent);

    // The link after OK; empty after Remove Hyperlink.
    const CString& GetLink() const { return m_link; }
    EKind GetKind() const { return m_kind; }
    void SetKind(EKind kind);
    // Where Browse... asks for a file (tests replace it); false when the person cancelled.
    void SetFileChooser(std::function<bool(CString& path)> chooser) { m_choose = std::move(chooser); }
    // The message the dialog shows when it stays open (empty while none).
    QString Message() const;

    void accept() override;

private:
    void OnBrowse();
    void OnRemove();

    std::vector<int32_t> m_pageIds;
    int m_initialPage = 1;
    CString m_link;
    EKind m_kind = kWeb;
    QRadioButton* m_radios[3] = {};
    QLineEdit* m_web = nullptr;
    QLineEdit* m_file = nullptr;
    QLineEdit* m_page = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_message = nullptr;
    std::function<bool(CString&)> m_choose;
};
