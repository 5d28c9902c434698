/*
 * Turns the program version named in a document's header line into four numbers and holds the
 * process-wide versions that readers of older files consult. ParseVersionLine cuts the text after
 * "ver " at dots and blanks and leaves each piece to LeadingInteger, so trailing words do no harm.
 * CurrentLegacyTextVersions copies the globals at the moment of the call, so they must be set
 * before it is asked.
 */
#include "capture/document/VersionLine.h"

#include <climits>

SProgramVersion LastModifierVersion { 2, 4, 0, 0 };
SProgramVersion OriginalCreatorVersion;
bool LastModifiedByThisProgram = false;

namespace {

// The leading-integer rule of the C library: leading blanks and a sign, digits up to the first
// other character, 0 without digits. Values beyond the int range saturate instead of
// overflowing.
int LeadingInteger(const CString& text)
{
    int i = 0;
    const int length = text.GetLength();
    while (i < length && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Checked after each digit, so value stays far below the long long limit however long the
        // digit run is. The magnitude 2147483648 already takes this exit, and with a minus sign
        // INT_MIN is its exact value.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

SProgramVersion ParseVersionLine(const CString& text)
{
    SProgramVersion v;
    const int ver = text.Find(u"ver ");
    if (ver < 0)
        return v;
    const CString s = text.Mid(ver + 4);
    const int dot = s.Find(u'.');
    if (dot < 0)
        return v;
    v.major = LeadingInteger(s.Left(dot));
    const CString r = s.Mid(dot + 1);

    // "release.build" after the minor number, in whatever text follows it.
    auto readReleaseAndBuild = [&v](const CString& u) {
        const int o = u.Find(u'.');
        if (o >= 0) {
            v.release = LeadingInteger(u.Left(o));
            v.build = LeadingInteger(u.Mid(o + 1));
        }
    };

    const int blank = r.Find(u' ');
    if (blank >= 0) {
        // "1.2 Build 34" arrives as "2 Build 34": no dot, so the blank separates, t is "Build 34"
        // and build becomes 34. "2.1.3 build 5" arrives as "1.3 build 5": t is "3 build 5", giving
        // release 3 and build 5.
        int sep = r.Find(u'.');
        if (sep < 0)
            sep = blank;
        const CString t = r.Mid(sep + 1);
        if (t.GetAt(0) == u'B') {
            const int b = t.Find(u' ');
            if (b >= 0)
                v.build = LeadingInteger(t.Mid(b + 1));
        } else {
            const int u = t.Find(u' ');
            if (u >= 0) {
                v.release = LeadingInteger(t.Left(u));
                const CString rest = t.Mid(u + 1);
                const int b = rest.Find(u' ');
                if (b >= 0)
                    v.build = LeadingInteger(rest.Mid(b + 1));
            }
        }
        v.minor = LeadingInteger(r.Left(blank));
        // A dotted pair after the blank overrides what was read above: "4 5.6" gives minor 4,
        // release 5, build 6.
        readReleaseAndBuild(r.Mid(blank + 1));
        return v;
    }

    const int d = r.Find(u'.');
    if (d < 0) {
        v.minor = LeadingInteger(r);
        return v;
    }
    // "5.0.45" gives minor 5, then "0.45" gives release 0 and build 45.
    v.minor = LeadingInteger(r.Left(d));
    readReleaseAndBuild(r.Mid(d + 1));
    return v;
}

bool NamesThisProgram(const CString& line)
{
    std::u16string_view text = line.view();
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    const std::u16string_view name = kThisProgramLineName;
    // The name alone does not match, nor does a longer word that merely begins with it.
    return text.starts_with(name) && text.size() > name.size()
        && (text[name.size()] == u' ' || text[name.size()] == u'(');
}

SLegacyTextVersions CurrentLegacyTextVersions()
{
    SLegacyTextVersions versions;
    versions.lastWrittenHere = LastModifiedByThisProgram;
    versions.lastMajor = LastModifierVersion.major;
    versions.lastMinor = LastModifierVersion.minor;
    versions.lastRelease = LastModifierVersion.release;
    versions.lastBuild = LastModifierVersion.build;
    versions.creatorMajor = OriginalCreatorVersion.major;
    versions.creatorMinor = OriginalCreatorVersion.minor;
    versions.creatorRelease = OriginalCreatorVersion.release;
    return versions;
}
