#pragma once
// What the frames need of the application object, which lies above them: the
// application implements this and the frames find it through AfxGetApp.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <vector>

class CDlgOptions;
class CGalleryLists;
class COEMInfo;
class CWBDoc;

class IMainFrameApp {
public:
    virtual ~IMainFrameApp() = default;
    // Opens the document into the one document window; false on failure.
    virtual bool OpenDocumentFromFrame(const CString& path) = 0;
    // The close query of a document: a modified document asks whether to save
    // it (Yes saves, and a failed save keeps it), No drops the changes, Cancel
    // keeps everything. True when the document may go.
    virtual bool SaveModified(CWBDoc& document) = 0;
    // The Save command for the document (a name is asked for when it has none); true when saved.
    virtual bool SaveDocument(CWBDoc& document)
    {
        (void)document;
        return false;
    }
    virtual std::vector<UINT> GetRemovedMenuCommands() const = 0;
    virtual const std::vector<CString>& RecentFiles() const = 0;
    // A file that is no longer one to offer again (it could be read only in part).
    virtual void RemoveFromRecentFileList(const CString& path) { (void)path; }

    // Settings of the program's profile (section, value name).
    virtual int ReadIntSetting(const char16_t* section, const char16_t* name, int& value) const = 0;
    virtual bool WriteIntSetting(const char16_t* section, const char16_t* name, int value) = 0;
    virtual void ReadStringSetting(const char16_t* section, const char16_t* name, CString& value) const = 0;
    virtual bool WriteStringSetting(const char16_t* section, const char16_t* name, const char16_t* text) = 0;

    // The gallery's folder lists, favourites and search history, kept for the whole run; null
    // when the application keeps none (the main window then keeps them in memory).
    virtual CGalleryLists* GetGalleryLists() { return nullptr; }
    // Started with the "linux" switch.
    virtual bool IsLinuxSwitch() const { return false; }
    // How long after a stroke (ms) and how far from it (thousandths of the page width) a new one
    // still joins its automatic group; left as they are without an application.
    virtual void GetStrokeGroupingLimits(int& timeoutMs, int& distance) const { (void)timeoutMs, (void)distance; }
    // The gallery's web resources root and encyclopaedia root: they open their web addresses.
    virtual void OpenWebResourcesLink() { }
    virtual void OpenEncyclopedia() { }
    // Appends what the collaboration link adds to the main window's caption.
    virtual void AppendTitleSuffix(CString& title) const { (void)title; }
    // The program's own pages of the Options sheet, added before it runs, and what the
    // program does with their values after OK.
    virtual void AddOptionsPages(CDlgOptions& sheet) { (void)sheet; }
    virtual void ApplyOptions() { }
    // Asks where, starting in the folder, and saves one page (1-based) as a template; true when
    // it was written.
    virtual bool SaveAsTemplate(CWBDoc& document, int pageNumber, const CString& folder)
    {
        (void)document;
        (void)pageNumber;
        (void)folder;
        return false;
    }
    // Asks for a picture to place on a page, starting where the last one was chosen; false when
    // cancelled (and always without an application that asks).
    virtual bool ChooseImageOrDocumentFile(CString& path)
    {
        (void)path;
        return false;
    }
    // The reseller's branding library; null without one.
    virtual const COEMInfo* GetOEMInfo() const { return nullptr; }
    // Opens a page of the program's help book (a file of the book, "recorder/..." for the
    // recorder's); false when it cannot be shown.
    virtual bool ShowHelpPage(const CString& page)
    {
        (void)page;
        return false;
    }
    // The board's send button: the document's pages as a PDF in a new mail; false when nothing was sent.
    virtual bool SendFromBoard(CWBDoc& document)
    {
        (void)document;
        return false;
    }
};

// The application as the frames see it; null in a program without one.
IMainFrameApp* MainFrameApp();
