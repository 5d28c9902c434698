#pragma once
// The program versions named in a document's header lines. Record readers that correct files
// of older programs consult them, so they are process-wide like the load and store versions;
// one file operation runs at a time on the user-interface thread.

#include "capture/model/LegacyTextVersions.h"
#include "platform/base/String.h"

struct SProgramVersion {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;

    friend bool operator==(const SProgramVersion&, const SProgramVersion&) = default;
};

// Parsed from the "Last Modified By" line of the file being read (all four numbers).
extern SProgramVersion LastModifierVersion;
// Parsed from the "Original Creator" line (the build is not kept).
extern SProgramVersion OriginalCreatorVersion;
// The "Last Modified By" line (the creator line when there is none) names this program.
extern bool LastModifiedByThisProgram;

// The name this program gives itself in the header lines it writes ("Tavrin ver 1.0.0.0").
inline constexpr char16_t kThisProgramLineName[] = u"Tavrin";
// Whether a header line (without its "Original Creator: " or "Last Modified By: ") is one this
// program wrote: its name, then a blank or an opening bracket.
bool NamesThisProgram(const CString& line);

// The text-rescaling view of the two versions above as they stand now.
SLegacyTextVersions CurrentLegacyTextVersions();

// Fills the numbers from the text after "ver " in a header line: "2.5.0.45", "1.2 Build 34",
// "2.1.3 build 5". Anything it does not recognise leaves the numbers at 0.
SProgramVersion ParseVersionLine(const CString& text);
