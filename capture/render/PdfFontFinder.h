#pragma once
// Finds the TrueType file that shows a font face in a PDF, through fontconfig: the face with its
// weight and slant, or, for text the Western code page cannot hold, any TrueType face that has
// every character of the text (the named face first).

#include <string>

struct SPdfFontFile {
    std::string path; // UTF-8
    std::string pdfName; // the face name with blanks as '-', e.g. "Verdana-Bold-Italic"
};

class CPdfFontFinder {
public:
    // True when a .ttf file of the face itself was found (a stand-in face does not count unless
    // needed for the text's characters, then it is any face that has them all).
    static bool Find(
        const std::u16string& face, bool bold, bool italic, const std::u16string& textNeeded, SPdfFontFile& out);
};
