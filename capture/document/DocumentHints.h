#pragma once
// SDocumentHints: the numbered update hints the document sends its windows, with the value each
// carries. The document's rooms raise them through their ports, so they need not see the whole
// document to name one.

struct SDocumentHints {
    enum EHint : int {
        kHintPageContentChanging = 101, // 1 before a new or duplicated page, else 0
        kHintPageSizeChanged = 104,
        kHintPageListChanged = 105,
        kHintBoardPageChanged = 106,
        kHintPageCleared = 110, // page id
        kHintUserIdChanged = 112,
        kHintParticipantChanged = 114, // user id
        kHintPageDeleting = 122, // page id
        kHintViewNotice = 123, // a participant's notice for the views (146)
        // Meeting hints.
        kHintAnnotationState = 101, // 0: the own annotation right may have changed
        kHintMeetingEnded = 102,
        kHintPresenterPage = 103, // page index, 32764 for the presenter's other panels
        kHintStrokeEnded = 108, // page id
        kHintParticipantRemoved = 113, // user id, -1 all but the own entry
        kHintChat = 116, // 1 when only the chat state changed
        kHintSyncChanged = 124,
        kHintPointer = 126, // user id
        kHintFollowing = 129,
    };
};
