#pragma once
// Where following a hyperlink leads. Links arrive with documents and from meeting peers, so a
// link is parsed as a URL and only plain web pages, mail addresses and pages of this document
// open at once; everything else is a file or an unknown scheme, which the person sees and
// confirms first, and a local file that would run something is never opened.

#include "platform/base/String.h"

#include <cstdint>
#include <optional>
#include <string>

struct SHyperlinkTarget {
    enum class EKind {
        kNone, // not a link that can be followed
        kPage, // a page of this document: pageId
        kWeb, // http, https or mailto (addressees, subject and text only): the URL to open at once
        kFile, // a local file: target is its path, opened after the person agreed
        kOther, // another scheme or a file on another computer: target is the text, after agreement
    };
    EKind kind = EKind::kNone;
    int32_t pageId = -1;
    std::string target;
};

// Link texts longer than this are not followed.
constexpr size_t kMaxFollowedLinkLength = 4096;

SHyperlinkTarget ClassifyHyperlink(const CString& link);

// What following a local file link may do with the file it leads to.
struct SLinkedFile {
    enum class EVerdict {
        kOpenable, // a plain readable file that only the person (or the system) can change
        kRunsSomething, // it would run something: executable bits, a launcher, a script, a program
        kOthersCanChange, // someone else could change it, or put another file in its place
        kUnreadable, // not there, not a file, or not readable
    };
    EVerdict verdict = EVerdict::kUnreadable;
    std::string path; // the canonical path checked, when openable
};

// Checks the file a local file link leads to, by its canonical path: every folder on the way and
// the file itself are owned by the person or the system and writable by nobody else (a shared
// folder with the sticky bit, as /tmp, protects the person's own entries), so the path that was
// checked leads to the file that was checked until the person's own programs change it; and the
// file would run nothing (no executable bits, desktop launchers, scripts or packaged programs,
// by name or by their first bytes). Opening `path` does not follow the link's path again, which
// may be re-pointed meanwhile.
SLinkedFile CheckLinkedFile(const std::string& path);
