// KavroMetafilePlayer: draws one enhanced metafile into pixels.
//
//   KavroMetafilePlayer < request > answer
//
// The request and the answer are those of platform/gdiplus/MetafilePlayerMessages.h. The player
// starts clean, limits its processor time and memory, prepares the fonts, reads the request, and
// only then, confined to computing (platform/sandbox: no network, no executable memory, no file
// but the fonts, read only), tells its caller on descriptor 3 that the drawing starts (the caller's
// time limit counts from there), and hands the records to the converter. Status 0 with
// an answer; 1 when the metafile could not be drawn; 2 when the request was not read; 3 when the
// confinement could not be entered.

#include "platform/base/FdIo.h"
#include "platform/gdiplus/MetafilePlayerMessages.h"
#include "platform/gdiplus/metafileplayer/MetafileConversion.h"
#include "platform/sandbox/HelperSandbox.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The folders the font database found its fonts in: a font face is read when text first needs
// it, after the confinement.
std::vector<std::filesystem::path> FontFolders()
{
    std::vector<std::filesystem::path> folders;
    FcStrList* list = FcConfigGetFontDirs(FcConfigGetCurrent());
    if (!list)
        return folders;
    while (FcChar8* folder = FcStrListNext(list))
        folders.emplace_back(reinterpret_cast<const char*>(folder));
    FcStrListDone(list);
    return folders;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::CleanHelperStart(Gdiplus::kPlayerStartDescriptor);
    kavro::LimitHelperResources({ 10, 1ull << 30 });
    // No window system: text is drawn with the fonts of the font database.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QFontDatabase::families();
    // The converter turns texts to UTF-8 through iconv, whose table of conversions comes from
    // files: it is read now, as the fonts' list is.
    if (const iconv_t text = ::iconv_open("UTF-8", "UTF-16LE"); text != reinterpret_cast<iconv_t>(-1))
        ::iconv_close(text);
    std::string request;
    if (!kavro::ReadToEnd(0, request, Gdiplus::kPlayerHeaderBytes + Gdiplus::kMaxPlayerMetafileBytes))
        _exit(2);
    if (!kavro::RestrictHelperCalls({ FontFolders() }))
        _exit(3);
    // Run by hand the descriptor is missing, and nobody waits for the word.
    [[maybe_unused]] const bool told = kavro::WriteFully(Gdiplus::kPlayerStartDescriptor, "s", 1);
    ::close(Gdiplus::kPlayerStartDescriptor);
    const std::string answer = Gdiplus::AnswerMetafileRequest(request);
    // _exit: nothing after the answer runs under the filter (exit handlers, leak checks).
    _exit(!answer.empty() && kavro::WriteFully(1, answer.data(), answer.size()) ? 0 : 1);
}
