#include "capture/document/DocumentEditWatch.h"

#include "capture/document/WBDoc.h"

void CDocumentEditWatch::OnPageModified(int) { m_doc.SetModifiedFlag(true); }

void CDocumentEditWatch::OnPageEditStarting(int) { m_doc.BroadcastPlaybackEnd(); }

void CDocumentEditWatch::OnObjectsPasted(int) { m_doc.SetCurrentPageTouched(); }

void CDocumentEditWatch::OnRecentStrokeWaiting(int) { m_doc.WatchStrokeGroupTimeouts(); }
