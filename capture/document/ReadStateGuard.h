#pragma once
// CReadStateGuard: reading a document file sets process-wide state outside the document (the
// load and store versions, the program versions of its header lines, the old-file movie mark).
// The guard saves it and puts it back when it ends, unless the read was committed: an import and
// a failed open leave the state as it was, a good open keeps what its file set.

#include "capture/document/VersionLine.h"
#include "capture/model/DocumentVersion.h"

class CReadStateGuard {
public:
    CReadStateGuard()
        : m_load(DocumentLoadVersion)
        , m_store(DocumentStoreVersion)
        , m_lastModifier(LastModifierVersion)
        , m_originalCreator(OriginalCreatorVersion)
        , m_writtenHere(LastModifiedByThisProgram)
        , m_flash(OldFileHasFlashMovies)
    {
    }
    ~CReadStateGuard()
    {
        if (m_committed)
            return;
        DocumentLoadVersion = m_load;
        DocumentStoreVersion = m_store;
        LastModifierVersion = m_lastModifier;
        OriginalCreatorVersion = m_originalCreator;
        LastModifiedByThisProgram = m_writtenHere;
        OldFileHasFlashMovies = m_flash;
    }
    CReadStateGuard(const CReadStateGuard&) = delete;
    CReadStateGuard& operator=(const CReadStateGuard&) = delete;
    // The read became the document's: what it set stays.
    void Commit() { m_committed = true; }

private:
    int m_load;
    int m_store;
    SProgramVersion m_lastModifier;
    SProgramVersion m_originalCreator;
    bool m_writtenHere;
    bool m_flash;
    bool m_committed = false;
};
