#pragma once
// IPageListMeeting: what the host's page messages (CInboxPageList) ask of and tell the
// document's meeting: whether the host's word counts, the synchronised page, the pages a joined
// meeting replaces, and whether its history is still coming. The meeting (CDocumentMeeting)
// implements it.

class IPageListMeeting {
public:
    // Rights, dismissals, page synchronisation and the page list are the host's to change.
    virtual bool AcceptsHostOnlyMessages() const = 0;
    // The page the presenter leads to; -1 while nobody leads.
    virtual int GetSyncPageId() const = 0;
    virtual void SetSyncPageId(int pageId) = 0;
    // Whether the pages held before joining are to go, once: the first page received
    // replaces them.
    virtual bool TakeReplacePages() = 0;
    // A participant's download of the meeting's history (or an archive) is being applied.
    virtual bool IsInInitialDownload() const = 0;

protected:
    ~IPageListMeeting() = default;
};
