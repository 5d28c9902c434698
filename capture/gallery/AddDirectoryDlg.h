#pragma once
// CAddDirectoryDlg: the name and, for a link, the location of a new gallery folder; also the
// name of a page saved as a template. The name must not be taken by a folder of the same kind;
// a link's location must be an existing folder; a template name is a plain file name.

#include "platform/base/String.h"

#include <QDialog>

#include <memory>

namespace Ui {
class AddDirectoryDlg;
}

class CGalleryLists;

class CAddDirectoryDlg : public QDialog {
public:
    enum Mode { kFavoritesFolder = 0, kFolderLink = 1, kTemplate = 2 };

    CAddDirectoryDlg(const CGalleryLists& lists, QWidget* parent = nullptr);
    ~CAddDirectoryDlg() override;

    void SetMode(int mode);
    void SetFolderKind(int kind) { m_nFolderKind = kind; }
    void SetLinuxSwitch(bool on);
    void SetTemplateFolder(const CString& folder) { m_strTemplateFolder = folder; }
    void SetName(const CString& name);

    CString m_strName;
    CString m_strLocation;
    bool m_bShare = false;

    void accept() override;
    // The folder browser's choice: its path and its name.
    void TakeBrowsedFolder(const QString& path);

private:
    void ReadFields();
    void WriteFields();
    void Refuse(const char16_t* message, bool locationField);

    std::unique_ptr<Ui::AddDirectoryDlg> m_ui;
    const CGalleryLists& m_lists;
    CString m_strTemplateFolder;
    int m_nMode = kFolderLink;
    int m_nFolderKind = 1;
};
