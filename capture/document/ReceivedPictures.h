#pragma once
// IReceivedPictures: what becomes of pictures that arrive from a meeting in chunks.

#include <cstdint>
#include <vector>

class CPage;
class CWBObject;

// What becomes of pictures received in chunks once their last chunk came: the document makes
// the objects and backgrounds from the bytes and shows how far a transfer is.
class IReceivedPictures {
public:
    virtual ~IReceivedPictures() = default;
    // The picture or movie object made from a complete transfer's bytes (the bitmap file
    // image, or with metafile set the metafile block), or null when they do not decode.
    virtual CWBObject* CreateReceivedPicture(
        const std::vector<uint8_t>& bytes, bool metafile, bool movie, uint32_t objectId, int pageId)
        = 0;
    // A received page background is complete; fit false stretches it over the page.
    virtual bool SetReceivedBackground(CPage& page, const std::vector<uint8_t>& bytes, bool metafile, bool fit) = 0;
    // The main window's status text while a picture arrives; percent -1 clears it.
    virtual void ShowPictureProgress(int percent) = 0;
    // What the transfers under way on every page of the document hold, the master page's too.
    virtual uint64_t GetPendingPictureBytes() const = 0;
};
