#pragma once
// CGalleryDialogBar1: the photo search bar: the search field with the search history, the
// search menu (full text or tags only, clear recent searches), the page buttons and the range of
// results shown.

#include "platform/base/String.h"

#include <QWidget>

#include <functional>
#include <vector>

class CGalleryLists;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QToolButton;

class CGalleryDialogBar1 : public QWidget {
public:
    CGalleryDialogBar1(CGalleryLists& lists, QWidget* parent = nullptr);

    std::function<void(bool fromHistory)> onSearch;
    std::function<void()> onNextPage, onPreviousPage, onFirstPage, onLastPage, onCancelSearch;

    QString SearchText() const;
    int SearchType() const { return m_nSearchType; }
    // Chooses the search type (0 full text, 1 tags only); with Ctrl held the licence filter of
    // the photo search flips too.
    void ChooseSearchType(int type, bool ctrlHeld);
    // The chosen history entry or the typed text becomes the field's text; true when it was new
    // to the history (it then heads the list).
    bool AddToSearchHistory(bool fromHistory);
    void ClearSearchHistory();
    void ShowResultRange(int first, int last, int total);
    // While a search runs the range says "Searching...", a progress bar moves and Cancel stops it.
    void ShowSearching(bool searching);
    QString ResultText() const;
    QToolButton* CancelButton() const { return m_cancel; }
    QComboBox* Combo() const { return m_combo; }

private:
    CGalleryLists& m_lists;
    QComboBox* m_combo = nullptr; // 1192
    QToolButton* m_menuButton = nullptr; // 1434
    QToolButton* m_previous = nullptr; // 1440
    QToolButton* m_next = nullptr; // 1439
    QLineEdit* m_range = nullptr; // 1448
    QProgressBar* m_busy = nullptr;
    QToolButton* m_cancel = nullptr;
    int m_nSearchType = 0;
};
