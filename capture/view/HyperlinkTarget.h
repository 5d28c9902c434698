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

// The file a local file link leads to, as its canonical path, when it is a plain readable file
// that would run nothing (no executable bits, desktop launchers, scripts or packaged programs,
// by name or by their first bytes); nullopt otherwise. The path returned is the one checked:
// opening it does not follow the link's path again, which may be re-pointed meanwhile.
std::optional<std::string> OpenableLocalFile(const std::string& path);

// Whether opening the local file would run something (OpenableLocalFile refuses it).
inline bool WouldRunProgram(const std::string& path) { return !OpenableLocalFile(path); }
