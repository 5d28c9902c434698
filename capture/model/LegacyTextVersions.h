#pragma once

// The versions of the program that made a file and last changed it, as its header names them:
// text boxes of older programs are drawn at another scale and are brought to this one.
// Only files of an older document format take part: this program writes the current format,
// and its own header lines name versions the older programs also used.
struct SLegacyTextVersions {
    bool olderFormat = false;
    int lastMajor = 2, lastMinor = 4, lastRelease = 0, lastBuild = 0;
    int creatorMajor = 2, creatorMinor = 4, creatorRelease = 0;
};
