#pragma once

// The versions of the program that made a file and last changed it, as its header names them:
// text boxes of older programs are drawn at another scale and are brought to this one.
// A file this program wrote last takes no part: it writes every text box at its own scale, and
// its header lines name versions that older programs also used.
struct SLegacyTextVersions {
    bool lastWrittenHere = false;
    int lastMajor = 2, lastMinor = 4, lastRelease = 0, lastBuild = 0;
    int creatorMajor = 2, creatorMinor = 4, creatorRelease = 0;
};
