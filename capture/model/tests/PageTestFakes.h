/*
 * Turns what a page does into text and numbers that a test can compare. A change goes from the
 * page through the document's change listener to several subscribers, which fill fields such as
 * modified, hints and replayRanges. Drawing goes to a recording context instead, and the buffers
 * and bands made from it write to the same log, so the order across all of them can be checked.
 * That log is borrowed and must outlive the contexts.
 */
#pragma once
// Fakes for the page tests: a document with views, views that record what the page asks of
// them, a drawing context that records what was drawn in which order, and an object kind
// whose type, erasing flag and edit capabilities a test chooses. The fake document links
// nothing above the model; the outbox's tests add the meeting outbox to it.

#include "capture/model/LayerController.h"
#include "capture/model/ModelChangeMulticast.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/PageRasterSupport.h"
#include "capture/model/PointArray.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBStroke.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Rgn.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace page_test {

// Every call a fake records, as text, in order.
using Log = std::vector<std::string>;

// Notes, as text, what the page tells its views to draw again.
class CAreaListener : public IModelChangeListener {
public:
    // Builds one line per change, for instance "page 1: rect 1,2,3,4 no previews". Tests compare
    // whole lines, so the wording, the spaces and the order of the flags are part of what they
    // rely on.
    void OnAreaChanged(const CPage& page, const SArea& area) override
    {
        std::string what = "page " + std::to_string(page.GetPageId()) + ":";
        switch (area.kind) {
        case SArea::kRect:
            what += " rect " + RectText(area.rect);
            break;
        case SArea::kRegion: {
            // The text gives only the bounding box, which cannot tell two separate rectangles from
            // one large one. The copy in lastRegion lets a test probe single points.
            RECT box {};
            area.region->GetRgnBox(&box);
            what += " region " + RectText(box);
            lastRegion.CopyRgn(area.region);
            break;
        }
        case SArea::kWholePage:
            what += " all";
            break;
        // Leaves only the flags after the page, as in "page 1: update".
        case SArea::kNothing:
            break;
        }
        // Previews are noted when left out, the other two flags when set, so a plain repaint adds
        // no words.
        what += std::string(area.previews ? "" : " no previews") + (area.grown ? " grown" : "")
            + (area.updateNow ? " update" : "");
        log.push_back(what);
    }
    // The rectangle may be null; then the line ends after "reset".
    void OnPageContentReset(const CPage& page, const RECT* repaint) override
    {
        log.push_back(
            "page " + std::to_string(page.GetPageId()) + ": reset" + (repaint ? " " + RectText(*repaint) : ""));
    }

    static std::string RectText(const RECT& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
            + std::to_string(r.bottom);
    }

    CRgn lastRegion;
    Log log;
};

// A drawing context that records the page's calls; with raster set it also offers layer
// buffers and printer bands, each recording into the same log under its own name.
class CRecordingDC : public CWBDC, public IPageRasterSupport {
public:
    CRecordingDC(Log* log, std::string name = "dc")
        : log(log)
        , name(std::move(name))
    {
    }

    // The name in front tells which context a line came from, as in "buffer: rect".
    void Note(const std::string& what) { log->push_back(name + ": " + what); }

    bool IsVectorOutput() const override { return vector; }
    bool IsPrinting() const override { return printing; }
    int GetDeviceCaps(int) const override { return 0; }
    int IntersectClipRect(int, int, int, int) override { return 2; }
    // Extents and origins are kept as given, without any scaling, so a test reads back exactly
    // what the page set.
    void SetWindowExt(int cx, int cy) override { windowExt = { cx, cy }; }
    void SetWindowOrg(int x, int y) override { windowOrg = { x, y }; }
    void SetViewportExt(int cx, int cy) override { viewportExt = { cx, cy }; }
    void SetViewportOrg(int x, int y) override { viewportOrg = { x, y }; }
    SIZE GetWindowExt() const override { return windowExt; }
    POINT GetWindowOrg() const override { return windowOrg; }
    SIZE GetViewportExt() const override { return viewportExt; }
    POINT GetViewportOrg() const override { return viewportOrg; }
    // The start index is noted only when it is not 0: five points of width 3 from index 2 give
    // "polyline 5 w3 from 2".
    void DrawPolyline(const CPointArray& points, Colour, int width, bool, int startIndex, bool) override
    {
        Note("polyline " + std::to_string(points.GetSize()) + " w" + std::to_string(width)
            + (startIndex ? " from " + std::to_string(startIndex) : std::string()));
    }
    void DrawPolygon(int, const POINT*, Colour, int, bool, int) override { Note("polygon"); }
    // The textured, hatched and gradient forms leave no trace in the log, and neither do ellipses;
    // a test cannot tell from it that they were called.
    void DrawRectTextured(float, float, float, float, Colour, float, int, int, const CString&) override { }
    void DrawRectHatched(float, float, float, float, Colour, float, int, int, Colour, Colour) override { }
    void DrawRectGradient(float, float, float, float, Colour, float, int, int, Colour, Colour, int, int) override { }
    void DrawRect(float, float, float, float, Colour, float, Colour, int) override { Note("rect"); }
    void DrawEllipseTextured(float, float, float, float, Colour, float, int, int, const CString&) override { }
    void DrawEllipseHatched(float, float, float, float, Colour, float, int, int, Colour, Colour) override { }
    void DrawEllipseGradient(float, float, float, float, Colour, float, int, int, Colour, Colour, int, int) override { }
    void DrawEllipse(float, float, float, float, Colour, float, Colour, int) override { }
    int SetMapMode(int mode) override { return mode; }
    int GetClipBox(RECT* out) const override
    {
        *out = clipBox;
        return 2;
    }
    // Each rectangle counts as visible, here and for regions below, so these answers never give
    // the page a reason to leave an object out.
    bool RectVisible(const RECT*) const override { return true; }
    bool ClipIntersectsRegion(const CRgn*) const override { return true; }
    int SetROP2(int) override { return 13; }
    void DrawTextLines(const CString* text, const LOGFONTW*, Colour, int, int, int, int, int, int, int, bool) override
    {
        // Notes just the string the pointer leads to, which must not be null.
        Note("text " + text->ToUtf8());
    }
    void DrawRichText(const CString*, const LOGFONTW*, Colour, Colour, Colour, int, int, int, int, int, bool, void*,
        RenderedStr*, double) override
    {
    }
    void DrawImage(CWBImageData*, const RECT*, const float[4], bool, int, int, bool, bool, bool, bool, int) override { }
    void FillBackground(const RECT*, Colour) override { }
    int SaveDC() override
    {
        Note("save");
        return 1;
    }
    bool RestoreDC() override
    {
        Note("restore");
        return true;
    }
    bool BeginPath() override
    {
        Note("begin path");
        return true;
    }
    bool EndPathClip(int width, int mode) override
    {
        Note("clip out w" + std::to_string(width) + " mode" + std::to_string(mode));
        return true;
    }
    void DisableAntiAlias() override { Note("no antialias"); }
    // Kept apart from the log, so a test sees the turns in their own order but not where they fell
    // between the drawing calls. The last flag is not kept.
    void TranslateAndRotate(int x, int y, int angle, bool) override { turns.push_back({ x, y, angle }); }
    bool HitTestCornerIcon(POINT pt, int left, int top, int right, int bottom, int angle) const override
    {
        cornerTests.push_back({ pt.x, pt.y, left, top, right, bottom, angle });
        return cornerHit;
    }
    void DrawHyperlinkIcon(const RECT* rect, int width, int height, bool unrotated, bool rightCorner) override
    {
        linkIcons.push_back(
            { rect->left, rect->top, rect->right, rect->bottom, width, height, unrotated, rightCorner });
    }

    std::unique_ptr<CWBDC> CreateLayerBuffer() override
    {
        // Noted before the refusal, so the log shows the attempt even when no buffer comes back.
        Note("create buffer");
        if (!buffersPossible)
            return nullptr;
        // The buffer shares the log but starts with default settings; vector and printing are not
        // passed on.
        return std::make_unique<CRecordingDC>(log, "buffer");
    }
    void ClearLayerBuffer(CWBDC&) override { Note("clear buffer"); }
    void ClearAlongPath(CWBDC&, const CPointArray& points, int width) override
    {
        Note("clear along " + std::to_string(points.GetSize()) + " w" + std::to_string(width));
    }
    void BlendLayerBuffer(CWBDC&) override { Note("blend buffer"); }
    std::unique_ptr<CWBDC> CreateBand(int width, int height, POINT org, SIZE ext) override
    {
        Note("band " + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(org.y) + " rows "
            + std::to_string(ext.cy));
        auto band = std::make_unique<CRecordingDC>(log, "band");
        // The band's clip box is the strip of the page it covers: origin y 200 with an extent of
        // 1000 by 100 gives 0,200,1000,300.
        band->clipBox = { 0, org.y, ext.cx, org.y + ext.cy };
        return band;
    }
    void StretchBand(CWBDC&, const RECT& to) override { Note("stretch " + CAreaListener::RectText(to)); }

    Log* log;
    std::string name;
    bool vector = false;
    bool printing = false;
    bool buffersPossible = true;
    // Window and viewport start with equal extents, a scale of one to one.
    SIZE windowExt { 1000, 1000 };
    POINT windowOrg { 0, 0 };
    SIZE viewportExt { 1000, 1000 };
    POINT viewportOrg { 0, 0 };
    RECT clipBox { 0, 0, 1000, 1000 };
    // The corner icon: what the hit test answers, and the calls as numbers in argument order
    // (the flags of an icon drawing as 0 or 1).
    bool cornerHit = false;
    // Mutable because the hit test that fills it is const.
    mutable std::vector<std::vector<int>> cornerTests;
    std::vector<std::vector<int>> linkIcons;
    std::vector<std::vector<int>> turns;
};

// Answers the page's questions from public fields that a test sets beforehand or changes midway.
// Its subscribers are its own members, and some refer back to it, so it has to stay where it was
// built and not be copied.
class CFakePageDocument : public IPageDocumentLink, public ILayerPages {
public:
    CFakePageDocument()
    {
        // Changes reach the subscribers in this order. The slot kept for an outbox comes first, so
        // it hears of a change before the other fields are updated.
        changes.Subscribe(ahead);
        changes.Subscribe(wholeObjects);
        changes.Subscribe(shown);
        changes.Subscribe(edits);
    }
    // The model's changes take the document's road: to every subscriber in turn.
    IModelChangeListener& GetChangeListener() override { return changes; }
    SStrokeGroupingSettings GetStrokeGroupingSettings() const override { return grouping; }
    SMeetingState GetMeetingState() const override { return meeting; }
    int GetCurrentPageId() const override { return currentPageId; }
    // Pages come in ascending id, as the map holds them. The master page is left out here but can
    // still be found through GetPageById.
    std::vector<CPage*> GetAllPages() override
    {
        std::vector<CPage*> all;
        for (const auto& [id, page] : pages)
            if (id != CPage::kMasterPageId)
                all.push_back(page);
        return all;
    }
    // Counts up before answering, so the first id is 0x30001.
    uint32_t NewObjectId() override { return ++counter; }
    uint32_t GetElapsedMs() const override { return 0; }
    int GetActiveLayerOfPage(int) const override { return 0; }
    CRect GetBoardRect() const override { return board; }
    CPage* GetPageById(int pageId) override
    {
        const auto it = pages.find(pageId);
        return it == pages.end() ? nullptr : it->second;
    }
    // Page 1 has number 3 so that mixing up id and number shows in a test. The other ids get 0.
    int GetPageNumberById(int pageId) const override { return pageId == 1 ? 3 : 0; }
    uint16_t GetUserId() const override { return userId; }
    int GetObjectSelectionDistance() const override { return 70; }
    CString LoadString(unsigned id) const override
    {
        switch (id) {
        case CPage::kIdsLoadingPage:
            return u"Loading page...";
        case CPage::kIdsMasterPage:
            return u"Master Page";
        case CPage::kIdsPageNumber:
            // A numbered placeholder with its format in exclamation marks: number 3 gives "Page
            // 3".
            return u"Page %1!d!";
        default:
            return CString();
        }
    }

    // Filled by the tests with borrowed pointers. A page that merely uses this document is not
    // found until it is entered here.
    std::map<int, CPage*> pages;
    CRect board { 0, 0, 2000, 1500 };
    // The upper 16 bits are 3, the same as userId below, so new objects belong to the own user. A
    // test that changes userId has to change this as well to keep them in step.
    uint32_t counter = 0x00030000;
    uint16_t userId = 3;
    // Set by the first edit reported and not reset by the fake, so a test that looks for a second
    // edit clears it itself.
    bool modified = false;
    // Pairs of hint and page id.
    std::vector<std::pair<int, int>> hints;
    std::vector<std::vector<int>> replayRanges;
    Log drawLog;
    CModelChangeMulticast changes;
    // Where a test's meeting outbox subscribes: ahead of the others, as in the document.
    CModelChangeMulticast ahead;
    // The objects told whole (added or brought back), in order, whatever their layer.
    struct CWholeObjects : IModelChangeListener {
        explicit CWholeObjects(std::vector<uint32_t>& ids)
            : ids(ids)
        {
        }
        void OnObjectAdded(const SChange&, const CWBObject& object, const CPage&) override
        {
            ids.push_back(object.GetObjectId());
        }
        void OnObjectRestored(const SChange&, const CWBObject& object, const CPage&) override
        {
            ids.push_back(object.GetObjectId());
        }
        std::vector<uint32_t>& ids;
    };
    std::vector<uint32_t> sentObjects;
    CWholeObjects wholeObjects { sentObjects };
    // What the document's windows would show: the hints and replay ranges the changes mean.
    struct CShown : IModelChangeListener {
        explicit CShown(CFakePageDocument& doc)
            : doc(doc)
        {
        }
        void OnReplayRangeChanged(int pageId, int lowest, int highest, int current) override
        {
            // One entry holds page, lowest, highest and current: 1, 0, 2, 2 is page 1 at the end
            // of two steps.
            doc.replayRanges.push_back({ pageId, lowest, highest, current });
        }
        void OnReplayTimerStarted(int pageId) override { doc.hints.push_back({ CPage::kHintReplayTimer, pageId }); }
        void OnReceivedObjectShown(int pageId) override { doc.hints.push_back({ CPage::kHintObjectReceived, pageId }); }
        CFakePageDocument& doc;
    };
    CShown shown { *this };
    // What the document does about the page's edits.
    struct CEdits : IModelChangeListener {
        explicit CEdits(CFakePageDocument& doc)
            : doc(doc)
        {
        }
        // The page id is ignored here and below, so with several pages these fields do not tell
        // which one was edited.
        void OnPageModified(int) override { doc.modified = true; }
        // Counts each edit start, whether or not anything was playing.
        void OnPageEditStarting(int) override { ++doc.playbackEnds; }
        CFakePageDocument& doc;
    };
    CEdits edits { *this };
    int playbackEnds = 0;
    SStrokeGroupingSettings grouping;
    uint32_t tick = 1000;
    SMeetingState meeting;
    int currentPageId = 1;
};

// Notes what the views are told to show at once, as text.
class CDrawingListener : public IModelChangeListener {
public:
    // The number after "from" is the index of the first new point: a stroke that showed two points
    // and receives more logs "from 2 received".
    void OnStrokePointsAdded(const SChange&, const CWBStroke& stroke, int, const SNewPoints& added) override
    {
        log.push_back("points " + std::to_string(stroke.GetObjectId()) + " from " + std::to_string(added.firstNew)
            + (added.received ? " received" : "") + (added.complete ? " complete" : ""));
    }
    void OnObjectDrawn(const CWBObject& object, const CPage&) override
    {
        log.push_back("drawn " + std::to_string(object.GetObjectId()));
    }
    Log log;
};

// An object whose kind a test chooses; drawing notes its id on a recording context.
class CTestObject : public CWBObject {
public:
    // The base class takes a start point before the rectangle; the top-left corner serves as both.
    CTestObject(uint32_t id, int32_t type, CRect rect, int layer = 0)
        : CWBObject(id, rect.left, rect.top, rect.left, rect.top, rect.right, rect.bottom, layer)
        , type(type)
    {
    }
    int32_t GetType() const override { return type; }
    // Follows the type field, so a test that changes it on a living object also changes this
    // answer. Both ends of the range count as strokes.
    bool IsStroke() const override { return type >= kTypeStroke && type <= kTypeEraserStroke; }
    // Carries over type, rectangle, layer, lock and group. The erasing flag, the capabilities and
    // the events start from their defaults, so a test that needs them sets them on the copy, which
    // the caller owns.
    CWBObject* Clone(uint32_t newId) const override
    {
        auto* copy = new CTestObject(newId, type, GetRect(), GetLayerId());
        copy->SetLocked(IsLocked());
        copy->SetGroupId(GetGroupId());
        return copy;
    }
    bool IsErasing() const override { return erasing; }
    uint32_t GetEditCapabilities() const override { return caps; }
    void Draw(CWBDC* dc, CWBArray*, bool plain, int, int, bool showLinkMarks, bool selected, bool, double) override
    {
        // On another kind of context the cast gives null and nothing is noted. On one named
        // "view", object 1 with link marks gives "view: draw 1 marks".
        if (auto* recording = dynamic_cast<CRecordingDC*>(dc))
            recording->Note("draw " + std::to_string(GetObjectId()) + (plain ? " plain" : "")
                + (showLinkMarks ? " marks" : "") + (selected ? " selected" : ""));
    }
    bool OnObjectEvent(const SWBObjectEvent& event) override
    {
        // Records the code alone and returns false for each event.
        events.push_back(event.code);
        return false;
    }

    int32_t type;
    bool erasing = false;
    // Setting this to 0 makes an editing hit test pass over the object.
    uint32_t caps = 7;
    std::vector<int32_t> events;
};

} // namespace page_test
