// The program's one string table: every module's texts go into it, so no two modules may give
// one id different texts (the table keeps the first and refuses the second).
#include "capture/app/MailCommands.h"
#include "capture/app/MultipageMeetingImportDlg.h"
#include "capture/calibration/CaptureCalibrationStrings.h"
#include "capture/document/DocumentStrings.h"
#include "capture/resources/Resource.h"
#include "capture/resources/TavrinStrings.h"
#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

namespace {

struct SModuleText {
    const char* module;
    unsigned id;
    std::u16string text;
};

template <class Entries> void Collect(std::vector<SModuleText>& into, const char* module, const Entries& entries)
{
    for (const auto& entry : entries)
        into.push_back({ module, entry.id, entry.text });
}

std::vector<SModuleText> EveryModulesTexts()
{
    std::vector<SModuleText> texts;
    Collect(texts, "the program", tavrin_res::TavrinStringTable());
    Collect(texts, "the capture calibration", capture_calibration_res::StringTable());
    Collect(texts, "the document", DocumentStringTable());
    Collect(texts, "the mail commands", CMailCommands::StringTable());
    Collect(texts, "the page import dialog", CMultipageMeetingImportDlg::StringTable());
    return texts;
}

} // namespace

TEST(StringTables, EveryModulesTextsGoIntoTheOneTableWithoutAClash)
{
    std::map<unsigned, const SModuleText*> first;
    const std::vector<SModuleText> texts = EveryModulesTexts();
    for (const SModuleText& text : texts) {
        const auto [at, added] = first.emplace(text.id, &text);
        EXPECT_TRUE(added || at->second->text == text.text)
            << "id " << text.id << " of " << text.module << " is already " << at->second->module << "'s";
        EXPECT_TRUE(CStringTable::Instance().Add(text.id, text.text.c_str()))
            << "id " << text.id << " of " << text.module;
    }
}

// The shortcut strip's refusals once took the ids of the board-size question and of the offers
// to calibrate: from the first strip or calibration dialog of a run, those questions read the
// strip's texts.
TEST(StringTables, TheStripsTextsLeaveTheQuestionsTheirOwnTexts)
{
    CStringTable::Instance().AddAll(tavrin_res::TavrinStringTable());
    using namespace capture_calibration_res;
    for (unsigned strip : { IDS_STRIP_OFF_BOARD, IDS_STRIP_NOT_BELOW_RIGHT, IDS_STRIP_WRONG_SIZE })
        EXPECT_FALSE(Text(strip).IsEmpty()) << strip;
    const struct {
        unsigned id;
        CString text;
        const char16_t* begins;
    } questions[] = {
        { kIdsBoardSizeChanged, LoadDocumentString(kIdsBoardSizeChanged), u"The calibrated board size is different" },
        { tavrin_res::IDS_ASK_CALIBRATE_WHITEBOARD,
            CStringTable::Instance().Get(tavrin_res::IDS_ASK_CALIBRATE_WHITEBOARD),
            u"The capture system should be calibrated" },
        { tavrin_res::IDS_ASK_CALIBRATE_FLIPCHART,
            CStringTable::Instance().Get(tavrin_res::IDS_ASK_CALIBRATE_FLIPCHART),
            u"The flipchart system should be calibrated" },
    };
    for (const auto& question : questions)
        EXPECT_EQ(question.text.str().rfind(question.begins, 0), 0u) << question.id << ": " << question.text.ToUtf8();
}
