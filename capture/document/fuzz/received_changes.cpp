// Changes received from meeting peers, read by the meeting records and applied to a page with
// objects, groups and an undo history. The input is a script: an op byte, then for a message its length byte and bytes;
// undo and redo run between messages. Nothing may be read out of bounds, leak or hang, and
// the groups never form a loop.
#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/ReceivedPictures.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBDC.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class CFuzzDocument : public IPageDocumentLink, public IReceivedPictures {
public:
    uint32_t NewObjectId() override { return ++m_counter; }
    uint32_t GetElapsedMs() const override { return 0; }
    int GetActiveLayerOfPage(int) const override { return 0; }
    CRect GetBoardRect() const override { return CRect(0, 0, 2000, 1500); }
    CPage* GetPageById(int) override { return nullptr; }
    int GetPageNumberById(int) const override { return 1; }
    uint16_t GetUserId() const override { return 3; }
    int GetObjectSelectionDistance() const override { return 70; }
    CString LoadString(unsigned) const override { return CString(); }
    // A complete picture becomes an object whatever its bytes, so that adding it is exercised.
    CWBObject* CreateReceivedPicture(const std::vector<uint8_t>&, bool, bool, uint32_t objectId, int) override;
    bool SetReceivedBackground(CPage&, const std::vector<uint8_t>&, bool, bool) override { return false; }
    void ShowPictureProgress(int) override { }
    uint64_t GetPendingPictureBytes() const override { return page ? page->PictureTransfers().GetPendingBytes() : 0; }
    const CPage* page = nullptr;

private:
    uint32_t m_counter = 0x00030100;
};

class CFuzzObject : public CWBObject {
public:
    CFuzzObject(uint32_t id, int32_t type, int x)
        : CWBObject(id, x, 10, x, 10, x + 40, 60, 0)
        , m_type(type)
    {
    }
    int32_t GetType() const override { return m_type; }
    bool IsStroke() const override { return m_type == kTypeMouseStroke; }

private:
    int32_t m_type;
};

// Following parents from any group ends within as many steps as there are groups.
bool GroupsEndAtTheTop(const CGroupMap& groups)
{
    for (const auto& [group, parent] : groups.GetParents()) {
        int32_t id = group;
        int steps = 0;
        while (id != 0 && groups.IsGroup(id)) {
            if (++steps > groups.GetCount())
                return false;
            id = groups.GetParent(id);
        }
    }
    return true;
}

CWBObject* CFuzzDocument::CreateReceivedPicture(const std::vector<uint8_t>&, bool, bool, uint32_t objectId, int)
{
    return new CFuzzObject(objectId, CWBObject::kTypeImage, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzDocument document;
    CPage page(1, &document, true);
    document.page = &page;
    const int32_t types[] = { CWBObject::kTypeMouseStroke, CWBObject::kTypeImage, CWBObject::kTypeText,
        CWBObject::kTypeFlash, CWBObject::kTypeMouseStroke };
    for (int i = 0; i < 5; ++i)
        page.AddObject(new CFuzzObject(0x00030001 + i, types[i], i * 50), false, 0, -1);
    page.GetGroupMap().SetParent(0x00040001, 0);
    page.GetGroupMap().SetParent(0x00040002, 0x00040001);
    page.GetObjects().GetAt(0)->SetGroupId(0x00040002);

    size_t pos = 0;
    while (pos < size) {
        const uint8_t op = data[pos++];
        if (op % 8 == 0) {
            page.Undo();
        } else if (op % 8 == 1) {
            page.Redo();
        } else {
            if (pos >= size)
                break;
            const size_t announced = data[pos++];
            const size_t length = std::min(announced, size - pos);
            // A copy of exactly the message's length, so that any read past it is caught.
            std::vector<uint8_t> message(data + pos, data + pos + length);
            if (!SReceivedRecords::ApplyPageChange(page, message))
                SReceivedRecords::ApplyPictureChunk(page, message, document);
            pos += length;
        }
        if (!GroupsEndAtTheTop(page.GetGroupMap()))
            std::abort();
    }
    while (page.Undo()) { }
    return 0;
}
