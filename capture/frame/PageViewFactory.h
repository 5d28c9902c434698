#pragma once
// Makes the page view of a document window: the one road by which the
// document window gets its view.

class CView;
class CWBDoc;
class CWnd;

// The view, created as a child of parent and attached to the document; null
// when its window cannot be made. The parent owns nothing: the caller keeps it.
CView* CreatePageView(CWnd& parent, CWBDoc& document);
