/*
 * Reads and writes page links kept as hyperlink text, and tells whether a page has one by parsing
 * each object's link.
 */
#include "capture/document/GoToPageLink.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

constexpr std::u16string_view kScheme = u"gotopage://";

} // namespace

int32_t ParseGoToPageLink(const CString& text)
{
    const std::u16string& s = text.str();
    const size_t at = s.find(kScheme);
    if (at == std::u16string::npos)
        return -1;
    size_t pos = at + kScheme.size();
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t'))
        ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == u'-' || s[pos] == u'+'))
        negative = s[pos++] == u'-';
    int64_t value = 0;
    for (; pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9'; ++pos) {
        value = value * 10 + (s[pos] - u'0');
        // Checking after each digit keeps the 64-bit value from overflowing; 2147483648 is cut to
        // 2147483647.
        if (value > std::numeric_limits<int32_t>::max())
            return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(negative ? -value : value);
}

CString MakeGoToPageLink(int32_t pageId) { return CString::FromUtf8("gotopage://" + std::to_string(pageId)); }

bool HoldsGoToPageLinks(const CPage& page)
{
    const auto& objects = page.GetObjects();
    return std::any_of(objects.begin(), objects.end(), [](const CObject* item) {
        return ParseGoToPageLink(static_cast<const CWBObject*>(item)->GetHyperlink()) >= 0;
    });
}
