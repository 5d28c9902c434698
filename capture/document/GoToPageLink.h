#pragma once
// Go-to-page links: an object's hyperlink text holding "gotopage://" and a page id in decimal.

#include "platform/base/String.h"

#include <cstdint>

class CPage;

// The page id a link points to: -1 when the text holds no "gotopage://", else the decimal number
// that follows it, read as a leading integer (no digits give 0).
int32_t ParseGoToPageLink(const CString& text);

// The link to a page, "gotopage://<id>".
CString MakeGoToPageLink(int32_t pageId);

// Whether an object of the page has a go-to-page link.
bool HoldsGoToPageLinks(const CPage& page);
