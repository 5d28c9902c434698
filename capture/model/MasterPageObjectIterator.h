#pragma once
// CMasterPageObjectIterator: the simple printer road's drawing order: the master page's
// background and pictures at the bottom, then the page's shown objects, then the rest of the
// master page.

class CPage;
class CWBObject;

class CMasterPageObjectIterator {
public:
    // limit: the page's objects 0..limit-1 take part; negative for all of them.
    CMasterPageObjectIterator(const CPage& page, int limit = -1);
    // The next object, or null at the end.
    CWBObject* Next();

private:
    const CPage* m_page;
    const CPage* m_masterPage = nullptr;
    int m_index = 0;
    int m_limit;
    int m_savedIndex = 0;
    int m_state = 0; // 0 master page bottom, 1 the page, 2 master page rest
};
