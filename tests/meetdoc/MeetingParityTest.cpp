// Whatever the host does, every participant ends up with the same document. A host document and
// a participant joined through the stand-in server on loopback; a seeded random sequence of what
// a person does on the host, through the page view's tools and commands and the document's and
// the page's own entry points, and now and then on the participant: drawing, moving, resizing
// and turning what the host made (also while the host types), taking hold of locked objects,
// sending changes about the host's private things, trying while it may only watch (each such
// step waits until the host has it, as a person's next act would come later than the network).
// After every step the participant shows the page the host leads to, and each window shows what
// its page drawn afresh shows (a missed repaint stays on the screen); after every batch the two
// documents compare equal object by object (groups, links, pictures' initial sizes included),
// the private layer aside, and the participant holds no private object, group or link text. A
// late joiner and the meeting's archive then compare equal too, and the server's history holds
// nothing of the private layer. A failure names its seed and the shortest sequence that still
// fails.
//
// KAVRO_PARITY_SEEDS (e.g. "1-200" or "3,17") and KAVRO_PARITY_STEPS choose a longer run;
// KAVRO_PARITY_SERVER_PORT names a server (with an archive) already listening on loopback;
// KAVRO_PARITY_SCREENS names a folder for the two pictures of a stale screen.

#include "DocMeetingSupport.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/DocumentImport.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentPageList.h"
#include "capture/document/GoToPageLink.h"
#include "capture/document/MeetingArchiveRequests.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/document/ToolSettings.h"
#include "capture/meetings/ArchiveDownload.h"
#include "capture/meetings/ArchiveExchange.h"
#include "capture/meetings/ArchiveUpload.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/GroupMap.h"
#include "capture/model/LayerController.h"
#include "capture/model/LayerList.h"
#include "capture/model/RichTextEngine.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBFlashObject.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/model/tests/ObjectMakers.h"
#include "capture/outbox/ObjectRecords.h"
#include "capture/render/RichEditTextEngine.h"
#include "capture/resources/Resource.h"
#include "capture/richtext/WBEdit.h"
#include "capture/view/SwitchModeDontAskDlg2.h"
#include "capture/view/WB2SelectionBox.h"
#include "capture/view/WB2SelectionManager.h"
#include "capture/view/WB2View.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetObjectIds.h"
#include "platform/base/CodePage.h"
#include "platform/richtext/RichEditWindow.h"
#include "platform/system/HelperRun.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kavro::meetings;
using namespace kavro::meetings::road;
using namespace tavrin_res;

namespace {

// --- the documents compared

// One object as both sides must hold it. Places are compared within a unit or two: strokes
// travel as whole units, and a side may round a transformed point the other way.
struct SObjectLook {
    std::string what; // kind, id, layer, group and everything that must be equal
    CRect rect;
    std::vector<std::pair<float, float>> points;
    SWBRectF crop {}; // travels in ten-thousandths
};

bool Near(int a, int b, int slack) { return std::abs(a - b) <= slack; }

std::string Describe(const CWBObject& object)
{
    std::ostringstream out;
    out << "t" << object.GetType() << " #" << std::hex << object.GetObjectId() << std::dec << " layer "
        << object.GetLayerId() << " group " << object.GetGroupId() << " angle " << object.GetAngle()
        << (object.IsMirrored() ? " mirrored" : "") << (object.IsLocked() ? " locked" : "");
    const CString link = object.GetHyperlink();
    if (!link.IsEmpty())
        out << " link " << link.ToUtf8();
    if (const auto* stroke = dynamic_cast<const CWBStroke*>(&object)) {
        out << " colour " << std::hex << stroke->GetColour() << std::dec << " width " << stroke->GetWidth()
            << " points " << stroke->GetDisplayPoints().GetSize();
    } else if (const auto* shape = dynamic_cast<const CWBShape*>(&object)) {
        const SShapeStyle& s = shape->GetStyle();
        out << " shape " << s.kind << "/" << s.subKind << "/" << int(s.translucent) << "/" << int(s.flag) << " colour "
            << std::hex << s.lineColour << std::dec << " width " << s.lineWidth << " from " << shape->GetStartPoint().x
            << "," << shape->GetStartPoint().y << " to " << shape->GetEndPoint().x << "," << shape->GetEndPoint().y;
    } else if (const auto* text = dynamic_cast<const CWBText*>(&object)) {
        const LOGFONTW& f = text->GetFont();
        out << " text '" << text->GetText().ToUtf8() << "' font " << f.lfHeight << "/" << f.lfWeight << "/"
            << int(f.lfItalic) << "/" << int(f.lfUnderline) << " colour " << std::hex << text->GetTextColour()
            << " fill " << text->GetFillColour() << " border " << text->GetBorderColour() << std::dec
            << (text->IsRichText() ? " rich" : "");
    } else if (const auto* picture = dynamic_cast<const CWBBitmapBase*>(&object)) {
        out << " opacity " << picture->GetOpacity() << (picture->IsTransparent() ? " see-through" : "");
        if (picture->IsTransparent())
            for (uint32_t colour : picture->GetTransparentColours())
                out << " " << std::hex << colour << std::dec;
        const CSize size = picture->GetPicture().GetPixelSize();
        out << " picture " << (picture->GetPicture().HasPicture() ? 1 : 0);
        if (object.GetType() != CWBObject::kTypeFlash)
            out << " " << size.cx << "x" << size.cy;
        // What Reset Image Properties takes the picture back to.
        out << " initially " << object.GetInitialSize().cx << "x" << object.GetInitialSize().cy;
    }
    return out.str();
}

bool IsPrivate(const CWBObject& object) { return object.GetLayerId() == CLayerList::kPrivateLayer; }

// The groups of the page whose members all lie on the private layer (the page remembers a
// group's layers once its members are gone).
std::set<int32_t> PrivateGroups(const CPage& page)
{
    std::set<int32_t> only;
    for (const auto& [group, parent] : page.GetGroupMap().GetParents())
        if (page.GetGroupLayers(group).IsPrivateOnly())
            only.insert(group);
    return only;
}

struct SPageLook {
    std::string what; // id, size, layers, background, groups
    std::vector<SObjectLook> objects;
};

SPageLook LookAt(const CPage& page)
{
    SPageLook look;
    std::ostringstream out;
    out << "page " << page.GetPageId() << " " << page.GetWidth(true) << "x" << page.GetHeight(true) << " layers";
    const CLayerList& layers = page.GetLayers();
    for (int i = 0; i < layers.GetCount(); ++i) {
        const SLayerInfo& layer = layers.GetAt(i);
        if (layer.id == CLayerList::kPrivateLayer)
            continue;
        out << " [" << layer.id << " '" << layer.name.ToUtf8() << "'" << (layer.visible ? "" : " hidden")
            << (layer.locked ? " locked" : "") << "]";
    }
    out << " groups";
    const std::set<int32_t> privateGroups = PrivateGroups(page);
    for (const auto& [group, parent] : page.GetGroupMap().GetParents())
        if (!privateGroups.count(group))
            out << " " << group << "<" << parent << " '" << page.GetGroupMap().GetGroupText(group).ToUtf8() << "'";
    SWBBackgroundProps background;
    if (page.GetBackgroundProps(background)) {
        out << " background fill " << background.fillOn << " grid " << background.gridOn << " placement "
            << int(background.placement);
        const CWBImageData* picture = page.GetBackgroundImageData();
        if (picture && picture->HasPicture())
            out << " picture " << picture->GetPixelSize().cx << "x" << picture->GetPixelSize().cy;
    }
    look.what = out.str();
    // In the order the page draws them: its layers in list order, each layer's objects in the
    // page's order. How the layers' objects interleave in the page's list shows nowhere.
    std::vector<const CWBObject*> drawn;
    for (INT_PTR i = 0; i < page.GetObjects().GetSize(); ++i)
        drawn.push_back(page.GetObjects().GetAt(i));
    const auto rank = [&layers](const CWBObject* object) {
        for (int l = 0; l < layers.GetCount(); ++l)
            if (layers.GetAt(l).id == object->GetLayerId())
                return l;
        return layers.GetCount();
    };
    std::stable_sort(
        drawn.begin(), drawn.end(), [&rank](const CWBObject* a, const CWBObject* b) { return rank(a) < rank(b); });
    for (const CWBObject* object : drawn) {
        if (object->GetLayerId() == CLayerList::kPrivateLayer || object->GetType() == CWBObject::kTypeBackground)
            continue;
        SObjectLook o;
        o.what = Describe(*object);
        o.rect = object->GetRect();
        o.crop = object->GetCrop();
        if (const auto* stroke = dynamic_cast<const CWBStroke*>(object)) {
            const CPointArray& points = stroke->GetDisplayPoints();
            for (int k = 0; k < points.GetSize(); ++k)
                o.points.emplace_back(points[k].x, points[k].y);
        }
        look.objects.push_back(std::move(o));
    }
    return look;
}

std::vector<SPageLook> LookAt(CWBDoc& doc)
{
    std::vector<SPageLook> looks;
    // A master page counts once it holds something the others may see.
    if (CPage* master = doc.GetMasterPage(); master && !CPage::IsEmpty(master, true))
        if (SPageLook look = LookAt(*master); !look.objects.empty())
            looks.push_back(std::move(look));
    for (CPage* page : doc.GetAllPages())
        looks.push_back(LookAt(*page));
    return looks;
}

// The first difference between the two, or empty when they are the same.
std::string Difference(CWBDoc& expected, CWBDoc& actual)
{
    const auto a = LookAt(expected);
    const auto b = LookAt(actual);
    std::ostringstream out;
    if (a.size() != b.size()) {
        out << a.size() << " pages against " << b.size() << ":";
        for (const auto& p : a)
            out << "\n  host    " << p.what;
        for (const auto& p : b)
            out << "\n  other   " << p.what;
        return out.str();
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].what != b[i].what)
            return "page " + std::to_string(i) + ":\n  host    " + a[i].what + "\n  other   " + b[i].what;
        const auto& x = a[i].objects;
        const auto& y = b[i].objects;
        for (size_t k = 0; k < std::max(x.size(), y.size()); ++k) {
            const std::string left = k < x.size() ? x[k].what : "(nothing)";
            const std::string right = k < y.size() ? y[k].what : "(nothing)";
            if (left != right) {
                out << "page " << i << ", object " << k << " of " << x.size() << " / " << y.size() << ":\n  host    "
                    << left << "\n  other   " << right;
                if (std::getenv("KAVRO_PARITY_TRACE"))
                    for (size_t n = 0; n < std::max(x.size(), y.size()); ++n)
                        out << "\n  " << n << ": " << (n < x.size() ? x[n].what : "-") << "  |  "
                            << (n < y.size() ? y[n].what : "-");
                return out.str();
            }
            const CRect& r = x[k].rect;
            const CRect& s = y[k].rect;
            // Stroke points travel as whole units: turned or scaled there, they may land up to
            // two units from where this side's unrounded points land.
            const int slack = x[k].points.empty() ? 1 : 3;
            if (!Near(r.left, s.left, slack) || !Near(r.top, s.top, slack) || !Near(r.right, s.right, slack)
                || !Near(r.bottom, s.bottom, slack)) {
                out << "page " << i << ", object " << k << " " << left << ": place " << r.left << "," << r.top << ","
                    << r.right << "," << r.bottom << " against " << s.left << "," << s.top << "," << s.right << ","
                    << s.bottom;
                return out.str();
            }
            const SWBRectF& c = x[k].crop;
            const SWBRectF& d = y[k].crop;
            if (std::abs(c.x - d.x) > 2e-4f || std::abs(c.y - d.y) > 2e-4f || std::abs(c.width - d.width) > 2e-4f
                || std::abs(c.height - d.height) > 2e-4f) {
                out << "page " << i << ", object " << k << " " << left << ": crop " << c.x << "," << c.y << ","
                    << c.width << "," << c.height << " against " << d.x << "," << d.y << "," << d.width << ","
                    << d.height;
                return out.str();
            }
            for (size_t p = 0; p < x[k].points.size(); ++p)
                if (std::abs(x[k].points[p].first - y[k].points[p].first) > 2.01f
                    || std::abs(x[k].points[p].second - y[k].points[p].second) > 2.01f) {
                    out << "page " << i << ", object " << k << " " << left << ": point " << p << " "
                        << x[k].points[p].first << "," << x[k].points[p].second << " against " << y[k].points[p].first
                        << "," << y[k].points[p].second;
                    return out.str();
                }
        }
    }
    return {};
}

// What the host keeps to itself: the ids of its private objects and groups, and the link texts
// that only they carry (a text that a shared object or group carries too is no secret).
struct SPrivate {
    std::set<uint32_t> ids;
    std::set<std::string> texts;
    std::set<std::string> sharedTexts;
    // What the participant sent naming the host's private objects: the server's history may
    // hold it, as it holds whatever a participant says.
    std::set<std::vector<uint8_t>> forged;

    void Note(const CPage& page)
    {
        const std::set<int32_t> groups = PrivateGroups(page);
        for (INT_PTR i = 0; i < page.GetObjects().GetSize(); ++i) {
            const CWBObject* object = page.GetObjects().GetAt(i);
            if (IsPrivate(*object))
                ids.insert(object->GetObjectId());
            if (const CString link = object->GetHyperlink(); !link.IsEmpty())
                (IsPrivate(*object) ? texts : sharedTexts).insert(link.ToUtf8());
        }
        for (int32_t group : groups)
            ids.insert(static_cast<uint32_t>(group));
        for (const auto& [group, text] : page.GetGroupMap().GetTexts())
            (groups.count(group) ? texts : sharedTexts).insert(text.ToUtf8());
    }
    std::vector<std::string> Secrets() const
    {
        std::vector<std::string> secrets;
        std::set_difference(
            texts.begin(), texts.end(), sharedTexts.begin(), sharedTexts.end(), std::back_inserter(secrets));
        return secrets;
    }
};

// Empty when the other shows the page the host leads to: the page it shows, or while it edits
// the master page, the page it showed before.
std::string CurrentPageDifference(int led, CWBDoc& other)
{
    const int followed = other.GetCurrentPageId();
    if (led == followed)
        return {};
    return "the host leads to page " + std::to_string(led) + " and the other shows page " + std::to_string(followed);
}

// Empty when nothing the host keeps to itself is in the other's document: no object or group
// under a private id, no private link text.
std::string PrivateIn(CWBDoc& other, const SPrivate& secrets)
{
    const std::vector<std::string> texts = secrets.Secrets();
    const auto secret = [&](const CString& text) {
        return !text.IsEmpty() && std::find(texts.begin(), texts.end(), text.ToUtf8()) != texts.end();
    };
    std::vector<CPage*> pages = other.GetAllPages();
    if (CPage* master = other.GetMasterPage())
        pages.push_back(master);
    std::ostringstream out;
    for (const CPage* page : pages) {
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i) {
            const CWBObject* object = page->GetObjects().GetAt(i);
            if (secrets.ids.count(object->GetObjectId()) || secrets.ids.count(uint32_t(object->GetGroupId())))
                out << "private object or group #" << std::hex << object->GetObjectId() << " group "
                    << object->GetGroupId() << std::dec;
            else if (secret(object->GetHyperlink()))
                out << "the private link '" << object->GetHyperlink().ToUtf8() << "'";
            else
                continue;
            return out.str() + " on page " + std::to_string(page->GetPageId());
        }
        for (const auto& [group, parent] : page->GetGroupMap().GetParents()) {
            if (secrets.ids.count(uint32_t(group)) || secrets.ids.count(uint32_t(parent)))
                out << "private group " << std::hex << group << " (parent " << parent << ")" << std::dec;
            else if (secret(page->GetGroupMap().GetGroupText(group)))
                out << "the private link '" << page->GetGroupMap().GetGroupText(group).ToUtf8() << "' of group "
                    << std::hex << group << std::dec;
            else
                continue;
            return out.str() + " on page " + std::to_string(page->GetPageId());
        }
    }
    return {};
}

// --- the documents in the meeting

class CBoardDocHost : public CRecordingDocHost {
public:
    bool GetCaptureBoardSize(double& width, double& height) const override
    {
        width = 1000;
        height = 750;
        return true;
    }
    // The quiet page commands ask nothing; anything else a person would answer yes.
    bool AskYesNo(unsigned, const CString&) override { return true; }
};

// A document that counts the messages it sent, and lists them for a failure's report.
class CTracingDoc : public CWBDoc {
public:
    using CWBDoc::CWBDoc;
    void SendPacket(const void* data, int size, bool sendNow) override
    {
        if (std::getenv("KAVRO_PARITY_TRACE") && size > 0)
            std::fprintf(stderr, "sent %d (%d bytes)\n", static_cast<const uint8_t*>(data)[0], size);
        ++sent;
        CWBDoc::SendPacket(data, size, sendNow);
    }
    size_t sent = 0;
};

struct SParityDoc {
    SParityDoc(uint16_t port, const std::u16string& name)
    {
        settings.Set(u"HostServer", u"127.0.0.1");
        settings.Set(u"HostServerPort", port);
        settings.Set(u"JoinServer", u"127.0.0.1");
        settings.Set(u"JoinServerPort", port);
        settings.Set(u"MyName", name);
        host.settings = &settings;
        host.display = &display;
        doc = std::make_unique<CTracingDoc>(&host);
        doc->OnNewDocument();
        doc->ResetBoardRect();
    }
    CMapServerSettings settings;
    CRecordingDisplay display;
    CBoardDocHost host;
    std::unique_ptr<CWBDoc> doc;
};

// The person at the archive dialogs: archives the meeting as asked and waits for the server.
struct SArchiveClerk : IMeetingDialogs, IArchiveCommandsRecipient {
    bool RunHostDialog(IServerSettingsStore&) override { return false; }
    bool RunJoinDialog(IServerSettingsStore&, CString&, CString&) override { return false; }
    void RunServersDialog(IServerSettingsStore&) override { }
    void ShowChat(CWBDoc&) override { }
    bool IsChatShown() const override { return false; }
    bool RunArchiveDialog(CArchiveCommandsSender&, SMeetingRecord& record) override
    {
        record.name = name;
        record.passwordRequired = false;
        record.codeRequired = false;
        record.expiry = std::time(nullptr) + 86400;
        return true;
    }
    EArchiveWait WaitForArchiveReply(
        CArchiveCommandsSender& sender, uint8_t type, int, int, std::vector<uint8_t>& reply) override
    {
        awaited = type;
        got.clear();
        IArchiveCommandsRecipient* before = sender.SetRecipient(this);
        const bool arrived = WaitFor([&] { return !got.empty(); });
        sender.SetRecipient(before);
        reply = got;
        return arrived ? EArchiveWait::kReply : EArchiveWait::kTimedOut;
    }
    std::optional<CString> AskArchiveName(const CString&, const CString& suggested) override { return suggested; }
    void OnArchiveCommand(std::span<const uint8_t> message) override
    {
        if (message[0] == awaited)
            got.assign(message.begin(), message.end());
    }
    bool RunArchiveServerDialog(IServerSettingsStore&, CArchiveUpload&) override { return false; }
    void RunArchiveUpload(CArchiveUpload&) override { }
    std::u16string name;
    uint8_t awaited = 0;
    std::vector<uint8_t> got;
};

// A page view over a document, as its document window shows it to a person.
struct SPersonView {
    explicit SPersonView(CWBDoc& doc)
        : view(std::make_unique<CWB2View>(&doc))
    {
        // A press on a linked object follows its link: in a person's browser, which changes
        // nothing of the document and must not open on the machine that runs the test.
        view->SetExternalOpener([](const std::string&) { return true; });
        // A link to a page that is gone asks what to do; unanswered, the box would hold the run.
        view->SetNotFoundDialogRunner([](CSwitchModeDontAskDlg2&) { return int(CSwitchModeDontAskDlg2::kCancel); });
        view->CreateView(nullptr, CRect(0, 0, 808, 608));
        view->GetWidget()->resize(808, 608);
        QCoreApplication::processEvents();
        view->LayOutInClient();
    }
    ~SPersonView() { view->DestroyWindow(); }
    POINT Client(int x, int y) const { return view->MapPageToClient(POINT { x, y }); }
    void Drag(const std::vector<POINT>& pagePoints)
    {
        const POINT first = Client(pagePoints.front().x, pagePoints.front().y);
        view->SendMessage(0x0201, 0x0001, MAKELPARAM(first.x, first.y));
        for (size_t i = 1; i < pagePoints.size(); ++i) {
            const POINT p = Client(pagePoints[i].x, pagePoints[i].y);
            view->SendMessage(0x0200, 0x0001, MAKELPARAM(p.x, p.y));
        }
        const POINT last = Client(pagePoints.back().x, pagePoints.back().y);
        view->SendMessage(0x0202, 0, MAKELPARAM(last.x, last.y));
    }
    // A press, moves in steps of a few pixels and a release, in the window's pixels.
    void DragClient(POINT from, POINT to)
    {
        view->SendMessage(0x0201, 0x0001, MAKELPARAM(from.x, from.y));
        const int steps = std::max({ 1, std::abs(to.x - from.x) / 6, std::abs(to.y - from.y) / 6 });
        for (int i = 1; i <= steps; ++i)
            view->SendMessage(
                0x0200, 0x0001, MAKELPARAM(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
        view->SendMessage(0x0202, 0, MAKELPARAM(to.x, to.y));
    }
    void Click(POINT pagePoint)
    {
        const POINT p = Client(pagePoint.x, pagePoint.y);
        view->SendMessage(0x0201, 0x0001, MAKELPARAM(p.x, p.y));
        view->SendMessage(0x0202, 0, MAKELPARAM(p.x, p.y));
    }
    // Keys into the open text editor, as typed.
    QTextEdit* Editor() const
    {
        CWBEdit* edit = view->GetActiveTextEditor();
        return edit && edit->GetWindow() ? qobject_cast<QTextEdit*>(edit->GetWindow()->Window()->GetWidget()) : nullptr;
    }
    void Key(int key, const QString& text = QString())
    {
        if (QTextEdit* editor = Editor()) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(editor, &press);
        }
    }
    void Type(const QString& text)
    {
        for (QChar c : text)
            Key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
    }
    // Empty when the window shows what the page drawn afresh from its model shows; else where
    // they differ: a change the view missed stays on the screen as it was. A pixel counts when
    // nothing within a pixel of it in the other picture looks like it: a line repainted in part
    // may be anti-aliased a little apart from the same line drawn whole. A few such pixels are
    // edges blended twice where a repainted area cut through them, which nobody sees; what a
    // repaint misses (a piece of a line, a word, a corner) is more.
    std::string StaleScreen(const char* whose)
    {
        QCoreApplication::processEvents();
        const QImage shown = Shown();
        view->RedrawAll();
        const QImage fresh = Shown();
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24
                && std::abs(qBlue(a) - qBlue(b)) <= 24;
        };
        const auto nearby = [&near](const QImage& in, int x, int y, QRgb colour) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (in.valid(x + dx, y + dy) && near(in.pixel(x + dx, y + dy), colour))
                        return true;
            return false;
        };
        QRect differing;
        int count = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
            if (std::equal(a, a + shown.width(), b))
                continue;
            for (int x = 0; x < shown.width(); ++x)
                if (!near(a[x], b[x]) && (!nearby(fresh, x, y, a[x]) || !nearby(shown, x, y, b[x]))) {
                    ++count;
                    differing |= QRect(x, y, 1, 1);
                }
        }
        if (count <= kUnseenPixels)
            return {};
        std::ostringstream out;
        out << "the " << whose << "'s screen shows " << count << " pixels the page does not, within " << differing.x()
            << "," << differing.y() << " " << differing.width() << "x" << differing.height() << " (window pixels)";
        if (const char* folder = std::getenv("KAVRO_PARITY_SCREENS")) {
            const QString stem = QString("%1/%2-%3").arg(folder, whose).arg(++s_saved);
            shown.save(stem + "-shown.png");
            fresh.save(stem + "-fresh.png");
            out << ", saved as " << stem.toStdString() << "-*.png";
        }
        return out.str();
    }
    // What the window shows once it has painted what it was told to.
    QImage Shown()
    {
        view->UpdateWindow();
        if (view->IsSharpDrawingPending())
            WaitFor([&] { return !view->IsSharpDrawingPending(); });
        view->UpdateWindow();
        return view->BackingImage().convertToFormat(QImage::Format_RGB32);
    }
    std::unique_ptr<CWB2View> view;
    static inline int s_saved = 0;
    static constexpr int kUnseenPixels = 4;
};

// What the whole run shares: the server, and the files a person places.
struct SRunFiles {
    QTemporaryDir folder;
    CString importable; // a document of two pages to import
    CString withMaster; // the same with a master page that holds a stroke and a shape
    CString lesson; // the first of them as a template of the gallery
    QString movie; // a short movie, when the machine can make one
};

// --- the operations

// One side of the meeting as a person sees it: a document and the page view over it.
struct SSide {
    CWBDoc& doc;
    SPersonView& view;
    CPage* Page() const { return doc.GetCurrentPage(); }
    // Selects the objects as the selector does and lets the view take the selection.
    void Select(std::initializer_list<CWBObject*> objects) const
    {
        CPage* page = Page();
        page->ClearSelection(false);
        for (CWBObject* object : objects)
            if (object)
                page->AddToSelection(object, true);
        view.view->RebuildSelection();
    }
    // A command as a person gives it: from a menu or a button, which it cannot press while the
    // command is disabled.
    bool Command(UINT id) const
    {
        CCmdUI state(id);
        state.DoUpdate(view.view.get(), false);
        return state.m_bEnabled && view.view->ExecuteCommand(id);
    }
};

// An object a person could take on the page: shown, on a layer that is not locked, not the
// background; optionally of a kind.
CWBObject* PickObject(CPage* page, std::mt19937& random, const std::function<bool(const CWBObject&)>& kind = nullptr,
    bool unlockedOnly = true)
{
    if (!page)
        return nullptr;
    std::vector<CWBObject*> candidates;
    for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i) {
        CWBObject* object = page->GetObjects().GetAt(i);
        if (object->GetType() == CWBObject::kTypeBackground || !page->IsObjectShown(object)
            || page->IsObjectLayerBlocked(object, true, true) || (unlockedOnly && object->IsLocked()))
            continue;
        if (kind && !kind(*object))
            continue;
        candidates.push_back(object);
    }
    return candidates.empty() ? nullptr : candidates[random() % candidates.size()];
}

struct SWorld {
    CWBDoc& doc;
    SPersonView& view;
    SRunFiles& files;
    std::mt19937 random;
    SPrivate& secrets; // what the host put on its private layer
    // Lets the participant act on what the host has, and the host hear the act before going on.
    std::function<void(const std::function<void(SSide& guest)>&)> asGuest;
    // The host gives or takes the participant's right to annotate; false when it did not arrive.
    std::function<bool(bool)> letGuestAnnotate;
    std::string failure; // what a step found wrong itself
    int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    SSide Host() { return SSide { doc, view }; }
    CPage* Page() { return doc.GetCurrentPage(); }
    POINT Somewhere() { return POINT { 20 + Pick(900), 20 + Pick(680) }; }
    std::vector<POINT> Path(int points)
    {
        std::vector<POINT> path { Somewhere() };
        for (int i = 1; i < points; ++i)
            path.push_back(POINT {
                std::clamp(path.back().x + Pick(61) - 30, 5, 990), std::clamp(path.back().y + Pick(61) - 30, 5, 740) });
        return path;
    }
    CWBObject* Object(const std::function<bool(const CWBObject&)>& kind = nullptr, bool unlockedOnly = true)
    {
        return PickObject(Page(), random, kind, unlockedOnly);
    }
    void Select(std::initializer_list<CWBObject*> objects) { Host().Select(objects); }
    bool Command(UINT id) { return Host().Command(id); }
    void NotePrivate()
    {
        if (CPage* page = Page())
            secrets.Note(*page);
    }
};

std::vector<uint8_t> PictureBytes(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < height; y += 2)
        image.setPixel(y % width, y, qRgb(255, 255, 255));
    return model_test::Encode(image, "PNG");
}

LOGFONTW Font(int height, int weight, bool italic)
{
    LOGFONTW font {};
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = italic ? 1 : 0;
    CWBText::SetFontFaceName(font, u"Arial");
    return font;
}

// A text box as the editor leaves it: large enough for its line, a character no wider than the
// font is high (the editor grows a box to hold what is typed). A text's sizes are in units of a
// page CWBText::kReferenceWidth wide.
CRect FittingRect(const CPage& page, POINT at, const CString& text, const LOGFONTW& font)
{
    const double toPage = static_cast<double>(page.GetWidth(true)) / CWBText::kReferenceWidth;
    const int height = std::abs(static_cast<int>(font.lfHeight));
    return CRect(at.x, at.y, at.x + static_cast<int>(toPage * (12 + height * text.GetLength())),
        at.y + static_cast<int>(toPage * (8 + 2 * height)));
}

struct SOperation {
    const char* name;
    int weight;
    std::function<void(SWorld&)> run;
};

// The selector's handles on one side: the box moved, a corner or a side pulled, the box turned,
// a line's end moved. Unless told to take the object, on what the side has selected.
void DragHandle(SWorld& w, const SSide& side, CWBObject* object, bool select = true)
{
    side.view.view->SelectTool(CWB2View::kSelector);
    if (select)
        side.Select({ object });
    const CWB2SelectionBox* box = side.view.view->GetSelectionManager().GetBox(0);
    if (!box)
        return;
    const auto client = [&](int handle) {
        const POINT p = box->HandlePoint(handle);
        return side.view.Client(p.x, p.y);
    };
    POINT from;
    switch (w.Pick(object->IsLine() ? 5 : 4)) {
    case 0: {
        const POINT a = client(CWB2SelectionManager::kHandleTopLeft);
        const POINT b = client(CWB2SelectionManager::kHandleBottomRight);
        from = POINT { (a.x + b.x) / 2, (a.y + b.y) / 2 };
        break;
    }
    case 1:
        from = client(w.Pick(4));
        break;
    case 2:
        from = client(4 + w.Pick(4));
        break;
    case 3: {
        const POINT top = client(CWB2SelectionManager::kHandleTop);
        const POINT bottom = client(CWB2SelectionManager::kHandleBottom);
        const double d = std::hypot(double(top.x - bottom.x), double(top.y - bottom.y));
        if (d == 0)
            return;
        const double reach = CWB2SelectionManager::kRotationHandleDistance / d;
        from = POINT { top.x + static_cast<int>(std::lround(reach * (top.x - bottom.x))),
            top.y + static_cast<int>(std::lround(reach * (top.y - bottom.y))) };
        break;
    }
    default:
        from = client(CWB2SelectionManager::kHandleLineStart + w.Pick(2));
        break;
    }
    side.view.DragClient(from, POINT { from.x + w.Pick(121) - 60, from.y + w.Pick(121) - 60 });
}

// Moved, resized, turned or flipped on one side: by the handles, a command, or the edits the
// selection's bars make.
void Transform(SWorld& w, const SSide& side, CWBObject* object)
{
    const int how = w.Pick(5);
    if (how <= 1)
        return DragHandle(w, side, object);
    side.view.view->SelectTool(CWB2View::kSelector);
    side.Select({ object });
    if (how == 2) {
        const UINT commands[] = { ID_ROTATE_RIGHT, ID_ROTATE_LEFT, ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL };
        side.Command(commands[w.Pick(4)]);
        return;
    }
    CCurrentPageEdits& edits = side.doc.PageEdits();
    edits.BeginUndoGroup();
    if (how == 3) {
        const SWBPoint offset { 0, 0, static_cast<float>(w.Pick(81) - 40), static_cast<float>(w.Pick(81) - 40) };
        edits.ResizeObjectOnCurrentPage(object, offset, 0, 0, nullptr, SWBPoint { 1, 1, 1, 1 }, false, true);
    } else {
        const CRect& r = object->GetRect();
        const SWBPoint corner { r.left, r.top, static_cast<float>(r.left), static_cast<float>(r.top) };
        edits.ScaleObjectOnCurrentPage(object, corner, 0.6 + 0.1 * w.Pick(9), false, nullptr, false, true);
    }
    edits.EndUndoGroup();
}

// A stroke of the page the participant shows given another width: the stroke goes to everyone
// whole again, the host's history holding it.
void GiveStrokeWidth(CWBDoc& guest, int pick, int width)
{
    CPage* page = guest.GetCurrentPage();
    if (!page || !guest.Meeting().CanAnnotate())
        return;
    std::vector<CWBObject*> strokes;
    for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i) {
        CWBObject* object = page->GetObjects().GetAt(i);
        if (object->IsStroke() && !object->IsLocked() && page->IsObjectShown(object)
            && !page->IsObjectLayerBlocked(object, true, true))
            strokes.push_back(object);
    }
    if (strokes.empty())
        return;
    CWBObject* stroke = strokes[static_cast<size_t>(pick) % strokes.size()];
    page->ClearSelection(false);
    page->AddToSelection(stroke, true);
    if (stroke->GetType() == CWBObject::kTypeHighlightStroke)
        page->SetSelectedHighlighterWidth(static_cast<uint32_t>(10 + 10 * (width % 4)));
    else
        page->SetSelectedPenWidth(static_cast<uint32_t>(2 + 3 * width));
    page->ClearSelection(false);
}

uint16_t MakerOf(const CWBObject& object) { return static_cast<uint16_t>(object.GetObjectId() >> 16); }

// The kinds a person tells apart: 0 a stroke, 1 a shape, 2 a text box, 3 a picture, 4 anything
// in a group (taken as its group); -1 the rest.
int KindOf(const CWBObject& object)
{
    if (object.GetGroupId() != 0)
        return 4;
    if (object.IsStroke())
        return 0;
    if (object.GetType() == CWBObject::kTypeShape)
        return 1;
    if (object.IsText())
        return 2;
    return object.GetType() == CWBObject::kTypeImage ? 3 : -1;
}

// Everything of the host's private layer, as it lies: each object where it is in its page's
// order, with its time stamp, and the private groups.
std::string PrivateLook(CWBDoc& doc)
{
    std::vector<CPage*> pages = doc.GetAllPages();
    if (CPage* master = doc.GetMasterPage())
        pages.push_back(master);
    std::ostringstream out;
    for (const CPage* page : pages) {
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i) {
            const CWBObject* object = page->GetObjects().GetAt(i);
            if (!IsPrivate(*object))
                continue;
            const CRect& r = object->GetRect();
            out << "\n  page " << page->GetPageId() << " #" << i << " " << Describe(*object) << " at " << r.left << ","
                << r.top << "," << r.right << "," << r.bottom << " time " << object->GetTimeStamp();
        }
        const CGroupMap& groups = page->GetGroupMap();
        for (int32_t group : PrivateGroups(*page))
            out << "\n  page " << page->GetPageId() << " group " << group << "<" << groups.GetParent(group) << " '"
                << groups.GetGroupText(group).ToUtf8() << "'";
    }
    return out.str();
}

// What a participant could send in the name of a private object or group it guessed: its state
// changed (the tagged flags and transform, a text's, a shape's or a picture's own record), its
// place in the order, time stamp, link and group, its deletion. None may change the host's.
std::vector<std::vector<uint8_t>> ForgeriesAbout(const CPage& page, uint32_t id)
{
    namespace net = kavro::meetings;
    const auto pageId = static_cast<uint32_t>(page.GetPageId());
    std::vector<std::vector<uint8_t>> messages;
    if (const CWBObject* object = page.FindObjectById(id)) {
        // Told as if on the shared layer, which the participant takes it for.
        if (std::unique_ptr<CWBObject> forged(object->Clone(id)); forged) {
            forged->SetLayerId(CLayerList::kDefaultLayer);
            forged->Offset(25, 15, nullptr);
            forged->SetMirrored(!object->IsMirrored());
            forged->SetLocked(true);
            SObjectRecords::State(*forged, static_cast<int>(pageId), messages);
        }
        net::SNetMsg63 order;
        order.pageId = pageId;
        order.lowerObjectId = 0xFFFFFFFF;
        order.count = 1;
        order.objectId = id;
        messages.push_back(order.Build());
        net::SNetMsgObjectsDeleted deletion;
        deletion.pageId = pageId;
        deletion.objectIds = { id };
        messages.push_back(deletion.Build());
        net::SNetMsg148 time;
        time.type = msg::kObjectTime;
        time.values = { id, pageId, 4242 };
        messages.push_back(time.Build());
    }
    net::SNetMsg149 link;
    link.objectId = id;
    link.pageId = pageId;
    link.link = u"http://forged.example.org/";
    messages.push_back(link.Build());
    if (page.GetGroupMap().IsGroup(static_cast<int32_t>(id))) {
        // The group dissolved, and its members released from it.
        net::SNetMsgPair4 parent;
        parent.type = msg::kPageValuePair;
        parent.values = { 0, pageId, id, 0xFFFFFFFF };
        messages.push_back(parent.Build());
    }
    // Released from their groups (group 0).
    net::SNetMsg153 released;
    released.pageId = pageId;
    for (INT_PTR i = 0; i < page.GetObjects().GetSize(); ++i) {
        const CWBObject* object = page.GetObjects().GetAt(i);
        if (object->GetGroupId() != 0
            && (object->GetObjectId() == id || page.GetGroupMap().IsInGroup(object->GetGroupId(), int32_t(id))))
            released.items.push_back(object->GetObjectId());
    }
    if (!released.items.empty())
        messages.push_back(released.Build());
    return messages;
}

const std::vector<SOperation>& Operations()
{
    static const std::vector<SOperation> table = {
        { "ink", 10,
            [](SWorld& w) {
                w.view.view->SelectTool(CWB2View::kMarker);
                w.view.view->ToolSettings().penColour = 0x0000FF * static_cast<uint32_t>(w.Pick(2)) + 0x10 * w.Pick(8);
                w.view.Drag(w.Path(2 + w.Pick(30)));
            } },
        { "highlighter", 4,
            [](SWorld& w) {
                w.view.view->SelectTool(CWB2View::kHighlighter);
                w.view.Drag(w.Path(2 + w.Pick(20)));
            } },
        { "erase", 4,
            [](SWorld& w) {
                w.view.view->SelectTool(CWB2View::kEraser);
                w.view.Drag(w.Path(2 + w.Pick(20)));
            } },
        { "shape", 6,
            [](SWorld& w) {
                w.view.view->SelectTool(CWB2View::kShape);
                SShapeStyle& style = w.view.view->ToolSettings().shapeStyle;
                style.kind = static_cast<uint32_t>(w.Pick(3));
                style.subKind = static_cast<uint32_t>(w.Pick(3));
                style.lineColour = 0x00FF00u + static_cast<uint32_t>(w.Pick(255));
                style.lineWidth = 1 + static_cast<uint32_t>(w.Pick(10));
                const POINT a = w.Somewhere();
                w.view.Drag({ a, POINT { a.x + 30 + w.Pick(200), a.y + 20 + w.Pick(150) } });
            } },
        { "text", 4,
            [](SWorld& w) {
                STextEditResult text;
                const POINT at = w.Somewhere();
                text.anchor = CPoint(at.x, at.y);
                text.font = Font(-20 - w.Pick(20), 400, false);
                text.textColour = 0x202020u + static_cast<uint32_t>(w.Pick(200));
                // The text bar's fill and frame colours, or none.
                text.fillColour = w.Chance(60) ? CWBText::kNoColour : 0xE0F0FFu - static_cast<uint32_t>(w.Pick(64));
                text.borderColour = w.Chance(60) ? CWBText::kNoColour : 0x400000u + static_cast<uint32_t>(w.Pick(64));
                const CString words(w.Chance(50) ? u"Agenda" : u"Next steps: review");
                text.text = GetRichTextEngine()->ConvertPlainToRtf(words, text.font, text.textColour);
                text.rect = FittingRect(*w.Page(), at, words, text.font);
                if (CWBText* box = w.doc.PageEdits().AddTextObject(text))
                    box->SetRichText(true);
            } },
        { "format text", 3,
            [](SWorld& w) {
                auto* text = dynamic_cast<CWBText*>(
                    w.Object([](const CWBObject& o) { return o.GetType() == CWBObject::kTypeText; }));
                if (!text)
                    return;
                STextEditResult result;
                result.anchor = text->GetAnchor();
                result.font = Font(-16 - w.Pick(30), w.Chance(50) ? 700 : 400, w.Chance(50));
                result.textColour = 0x0000C0u + static_cast<uint32_t>(w.Pick(60));
                result.fillColour
                    = w.Chance(50) ? text->GetFillColour() : 0xF0E0C0u + static_cast<uint32_t>(w.Pick(32));
                result.borderColour = w.Chance(50) ? text->GetBorderColour() : CWBText::kNoColour;
                IRichTextEngine& engine = *GetRichTextEngine();
                const CString words = (text->IsRichText() ? engine.GetPlainText(text->GetText()) : text->GetText())
                    + CString(w.Chance(50) ? u" and more" : u"!");
                result.text = engine.ConvertPlainToRtf(words, result.font, result.textColour);
                result.rect = FittingRect(*w.Page(), text->GetRect().TopLeft(), words, result.font);
                w.doc.PageEdits().InsertTextFromEditor(w.Page(), text, result);
            } },
        { "picture", 3,
            [](SWorld& w) {
                const POINT at = w.Somewhere();
                w.doc.InsertPictureBytes(
                    PictureBytes(20 + w.Pick(40), 15 + w.Pick(30), qRgb(w.Pick(255), 90, 160)), at.x, at.y, -1);
            } },
        { "crop", 2,
            [](SWorld& w) {
                CWBObject* picture = w.Object([](const CWBObject& o) { return o.GetType() == CWBObject::kTypeImage; });
                if (!picture)
                    return;
                w.Select({ picture });
                w.doc.PageEdits().BeginUndoGroup();
                w.doc.PageEdits().CropObjectOnCurrentPage(picture, SWBPoint { 2, 1, 2.0f, 1.0f },
                    -static_cast<float>(2 + w.Pick(6)), -static_cast<float>(1 + w.Pick(6)), nullptr, false, true);
                w.doc.PageEdits().EndUndoGroup();
            } },
        { "opacity", 2,
            [](SWorld& w) {
                CWBObject* picture = w.Object([](const CWBObject& o) { return o.GetType() == CWBObject::kTypeImage; });
                if (picture)
                    w.doc.PageEdits().ApplyEditBarValue(picture, 20 + w.Pick(80), false, true);
            } },
        { "see-through", 2,
            [](SWorld& w) {
                CWBObject* picture = w.Object([](const CWBObject& o) { return o.GetType() == CWBObject::kTypeImage; });
                if (!picture)
                    return;
                const CRect& r = picture->GetRect();
                w.doc.PageEdits().SetTransparentColorOnCurrentPage(
                    picture, POINT { r.left + 1, r.top + 1 }, w.Chance(50), false, true);
            } },
        { "link", 3,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (object)
                    w.Page()->SetObjectHyperlinkById(
                        object->GetObjectId(), CString(w.Chance(70) ? u"http://example.org/notes" : u""), false);
            } },
        { "movie", 1,
            [](SWorld& w) {
                if (w.files.movie.isEmpty() || w.doc.IsMasterPageMode())
                    return;
                const POINT at = w.Somewhere();
                if (!w.doc.InsertMovieFile(CString(w.files.movie.toStdU16String()), at.x, at.y, -1))
                    return;
                // It goes to the others with its first picture, once the view has shown it, or
                // with the picture it shows meanwhile when that one is late.
                CPage* page = w.Page();
                auto* movie = dynamic_cast<CWBFlashObject*>(page->GetObjects().GetAt(page->GetObjectCount() - 1));
                w.view.view->GetWidget()->grab();
                EXPECT_TRUE(WaitFor([&] { return !movie || !movie->IsSendPending(); }))
                    << "the movie never went to the others";
            } },
        { "group", 3,
            [](SWorld& w) {
                CWBObject* a = w.Object();
                CWBObject* b = w.Object();
                if (!a || !b || a == b)
                    return;
                w.Select({ a, b, w.Chance(50) ? w.Object() : nullptr });
                w.Command(ID_OBJ_GROUP);
            } },
        { "ungroup", 2,
            [](SWorld& w) {
                CWBObject* member = w.Object([](const CWBObject& o) { return o.GetGroupId() != 0; });
                if (!member)
                    return;
                w.Select({ member });
                w.Command(ID_OBJ_UNGROUP);
            } },
        { "z-order", 3,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (!object)
                    return;
                w.Select({ object });
                w.doc.PageEdits().ChangeZOrderOnCurrentPage(w.Pick(4));
            } },
        { "move", 4,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (!object)
                    return;
                w.Select({ object });
                const SWBPoint offset { 0, 0, static_cast<float>(w.Pick(81) - 40),
                    static_cast<float>(w.Pick(81) - 40) };
                w.doc.PageEdits().BeginUndoGroup();
                w.doc.PageEdits().ResizeObjectOnCurrentPage(
                    object, offset, 0, 0, nullptr, SWBPoint { 1, 1, 1, 1 }, false, true);
                w.doc.PageEdits().EndUndoGroup();
            } },
        { "resize", 3,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (!object)
                    return;
                w.Select({ object });
                const CRect& r = object->GetRect();
                const SWBPoint corner { r.left, r.top, static_cast<float>(r.left), static_cast<float>(r.top) };
                w.doc.PageEdits().BeginUndoGroup();
                w.doc.PageEdits().ScaleObjectOnCurrentPage(
                    object, corner, 0.6 + 0.1 * w.Pick(9), false, nullptr, false, true);
                w.doc.PageEdits().EndUndoGroup();
            } },
        { "rotate", 3,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (!object)
                    return;
                w.Select({ object });
                w.Command(w.Chance(50) ? ID_ROTATE_RIGHT : ID_ROTATE_LEFT);
            } },
        { "flip or lock", 2,
            [](SWorld& w) {
                CWBObject* object = w.Object(nullptr, false);
                if (!object)
                    return;
                w.Select({ object });
                const UINT commands[] = { ID_FLIP_HORIZONTAL, ID_FLIP_VERTICAL, ID_LOCK, ID_UNLOCK };
                w.Command(commands[w.Pick(4)]);
            } },
        { "delete", 3,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (!object)
                    return;
                w.Select({ object, w.Chance(30) ? w.Object() : nullptr });
                w.Command(ID_EDIT_DELETE_SELECTION);
            } },
        { "copy and paste", 3,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (!object)
                    return;
                w.Select({ object, w.Chance(40) ? w.Object() : nullptr });
                if (w.Command(ID_EDIT_COPY))
                    w.Command(ID_EDIT_PASTE);
            } },
        { "duplicate page", 1,
            [](SWorld& w) {
                if (!w.doc.IsMasterPageMode())
                    w.doc.DuplicateCurrentPage();
            } },
        { "import", 1,
            [](SWorld& w) {
                if (!w.doc.IsMasterPageMode())
                    w.doc.Import().ImportFile(w.files.importable, 0, w.Pick(2));
            } },
        { "add page", 2,
            [](SWorld& w) {
                if (w.doc.IsMasterPageMode())
                    return;
                if (w.Chance(50))
                    w.doc.AppendNewPage();
                else
                    w.doc.InsertPageBeforeCurrent();
            } },
        { "delete page", 1,
            [](SWorld& w) {
                if (!w.doc.IsMasterPageMode() && w.doc.GetPageCount() > 1)
                    w.doc.DeleteCurrentPage(true);
            } },
        { "page menu", 2,
            [](SWorld& w) {
                // The Page menu's commands: the current page deleted (the only one emptied),
                // every page deleted, the next page or a new one, a copy of the page, the board's
                // ink taken to this page.
                const UINT commands[] = { CWBDoc::kCmdDeletePage, CWBDoc::kCmdNextOrNewPage, CWBDoc::kCmdDeleteAllPages,
                    CWBDoc::kCmdDuplicatePage, CWBDoc::kCmdAttachWhiteboard };
                const int pick = w.Pick(12);
                w.Command(commands[pick < 4 ? 0 : pick < 8 ? 1 : pick < 9 ? 2 : pick < 10 ? 3 : 4]);
            } },
        { "page link", 2,
            [](SWorld& w) {
                // A link to another page of the document, on an object or on a group.
                const std::vector<CPage*> pages = w.doc.GetAllPages();
                CWBObject* object = w.Object();
                if (!object || pages.empty())
                    return;
                const CString link
                    = MakeGoToPageLink(pages[static_cast<size_t>(w.Pick(int(pages.size())))]->GetPageId());
                if (object->GetGroupId() != 0 && w.Chance(40))
                    w.Page()->SetGroupHyperlink(w.Page()->GetTopGroupOf(object), link, false);
                else
                    w.Page()->SetObjectHyperlinkById(object->GetObjectId(), link, false);
            } },
        { "board size", 1,
            [](SWorld& w) {
                // The board calibrated anew: the page that takes its ink follows its size.
                w.doc.SetBoardRect(CRect(0, 0, 700 + 50 * w.Pick(8), 500 + 50 * w.Pick(6)));
            } },
        { "group recent strokes", 1,
            [](SWorld& w) {
                // Strokes drawn one after the other, grouped at once by the command.
                w.view.view->SelectTool(CWB2View::kMarker);
                for (int i = 0, n = 2 + w.Pick(3); i < n; ++i)
                    w.view.Drag(w.Path(2 + w.Pick(10)));
                w.Command(ID_GROUP_RECENT_STROKES);
            } },
        { "move page", 2,
            [](SWorld& w) {
                const int count = w.doc.GetPageCount();
                if (count > 1 && !w.doc.IsMasterPageMode())
                    w.doc.PageList().MovePages({ { w.Pick(count), w.Pick(count + 1) } });
            } },
        { "go to page", 4,
            [](SWorld& w) {
                if (!w.doc.IsMasterPageMode())
                    w.doc.GoToPage(w.Pick(w.doc.GetPageCount()), false, true, false);
            } },
        { "master page", 1, [](SWorld& w) { w.doc.ToggleMasterPage(); } },
        { "background", 1,
            [](SWorld& w) {
                CPage* page = w.Page();
                const auto bytes = PictureBytes(64, 48, qRgb(200, 220, w.Pick(255)));
                w.doc.SetPageBackground(bytes);
                (void)page;
            } },
        { "layer", 5,
            [](SWorld& w) {
                CPage* page = w.Page();
                CLayerController layers(&w.doc);
                const int pageId = page->GetPageId();
                const CLayerList& list = page->GetLayers();
                std::vector<int> own;
                for (int i = 0; i < list.GetCount(); ++i)
                    if (list.GetAt(i).id != CLayerList::kPrivateLayer && list.GetAt(i).id != CLayerList::kDefaultLayer)
                        own.push_back(list.GetAt(i).id);
                int layer = own.empty() ? -1 : own[static_cast<size_t>(w.Pick(int(own.size())))];
                const int kind = w.Pick(7);
                // The default layer can be hidden, locked and moved like the others.
                if (kind >= 2 && kind <= 4 && (layer == -1 || w.Chance(30)))
                    layer = CLayerList::kDefaultLayer;
                switch (kind) {
                case 0:
                    layers.AddLayer(pageId, CString(u"Notes"));
                    break;
                case 1:
                    if (layer != -1)
                        layers.RenameLayer(layer, pageId, CString(w.Chance(50) ? u"Ideas" : u"Draft"), false);
                    break;
                case 2:
                    if (layer != -1)
                        layers.SetLayerVisible(layer, !list.FindLayer(layer)->visible, pageId, false);
                    break;
                case 3:
                    if (layer != -1)
                        layers.SetLayerLocked(layer, !list.FindLayer(layer)->locked, pageId, false);
                    break;
                case 4:
                    if (layer != -1)
                        layers.MoveLayer(layer, w.Chance(50), pageId, false);
                    break;
                case 5:
                    if (layer != -1)
                        layers.DeleteLayer(layer, pageId, false);
                    break;
                default:
                    layers.SetActiveLayer(
                        layer != -1 && w.Chance(60) ? layer : CLayerList::kDefaultLayer, pageId, false);
                    break;
                }
            } },
        { "private notes", 3,
            [](SWorld& w) {
                // Ink and a shape on the private layer, edited there, then back to a shared layer.
                CPage* page = w.Page();
                CLayerController layers(&w.doc);
                const int before = page->GetActiveLayerId();
                layers.SetActiveLayer(CLayerList::kPrivateLayer, page->GetPageId(), false);
                if (page->GetActiveLayerId() != CLayerList::kPrivateLayer)
                    return;
                w.view.view->SelectTool(w.Chance(50) ? CWB2View::kMarker : CWB2View::kShape);
                w.view.Drag(w.Path(2 + w.Pick(10)));
                w.NotePrivate();
                if (CWBObject* mine
                    = w.Object([](const CWBObject& o) { return o.GetLayerId() == CLayerList::kPrivateLayer; })) {
                    w.Select({ mine });
                    const SWBPoint offset { 0, 0, 10.0f, 5.0f };
                    w.doc.PageEdits().BeginUndoGroup();
                    w.doc.PageEdits().ResizeObjectOnCurrentPage(
                        mine, offset, 0, 0, nullptr, SWBPoint { 1, 1, 1, 1 }, false, true);
                    w.doc.PageEdits().EndUndoGroup();
                }
                layers.SetActiveLayer(
                    before == CLayerList::kPrivateLayer ? CLayerList::kDefaultLayer : before, page->GetPageId(), false);
            } },
        { "typed text", 4,
            [](SWorld& w) {
                // Typed into a new box or more into one typed before, a part of it formatted.
                w.view.view->SelectTool(CWB2View::kText);
                CWBObject* box = w.Chance(40) ? w.Object([](const CWBObject& o) {
                    const auto* text = dynamic_cast<const CWBText*>(&o);
                    return text && text->IsRichText();
                })
                                              : nullptr;
                const POINT at
                    = box ? POINT { box->GetRect().CenterPoint().x, box->GetRect().CenterPoint().y } : w.Somewhere();
                w.view.Click(at);
                CWBEdit* editor = w.view.view->GetActiveTextEditor();
                if (!editor)
                    return;
                editor->SetSel(-1, -1);
                w.view.Type(w.Chance(50) ? "Plan for today" : " next");
                const long length = editor->GetTextLength();
                const long from = w.Pick(static_cast<int>(length));
                editor->SetSel(from, from + 1 + w.Pick(static_cast<int>(length - from)));
                const UINT formats[] = { CWB2View::kCmdTextBold, CWB2View::kCmdTextItalic, CWB2View::kCmdTextUnderline,
                    CWB2View::kCmdTextGrow, CWB2View::kCmdTextShrink,
                    static_cast<UINT>(CWB2View::kCmdTextPaletteFirst + w.Pick(4)) };
                for (int i = 0, n = 1 + w.Pick(2); i < n; ++i)
                    w.Command(formats[w.Pick(6)]);
                if (w.Chance(50)) {
                    editor->SetSel(-1, -1);
                    w.view.Type("!");
                }
                // Ended by a press beside it or by Escape; a press that fell on the box keeps it open.
                if (w.Chance(50))
                    w.view.Click(w.Somewhere());
                if (w.view.view->GetActiveTextEditor())
                    w.view.Key(Qt::Key_Escape);
                QCoreApplication::processEvents();
            } },
        { "drag", 6,
            [](SWorld& w) {
                if (CWBObject* object = w.Object())
                    DragHandle(w, w.Host(), object);
            } },
        { "picture edit", 2,
            [](SWorld& w) {
                // The picture bar: a corner cropped, a colour picked as see-through, the opacity
                // set, one after the other on one picture.
                CWBObject* picture = w.Object([](const CWBObject& o) { return o.GetType() == CWBObject::kTypeImage; });
                if (!picture)
                    return;
                w.view.view->SelectTool(CWB2View::kSelector);
                w.Select({ picture });
                w.Command(ID_EDIT_PICTURE);
                CWB2SelectionManager& selection = w.view.view->GetSelectionManager();
                if (selection.GetMode() != CWB2SelectionManager::kModeCrop)
                    return;
                if (const CWB2SelectionBox* box = selection.GetBox(0)) {
                    const POINT corner = box->HandlePoint(w.Pick(4));
                    const POINT from = w.view.Client(corner.x, corner.y);
                    const CPoint middle = picture->GetRect().CenterPoint();
                    const POINT inward = w.view.Client(middle.x, middle.y);
                    w.view.DragClient(from,
                        POINT { from.x + (inward.x - from.x) * (1 + w.Pick(4)) / 10,
                            from.y + (inward.y - from.y) * (1 + w.Pick(4)) / 10 });
                }
                if (w.Chance(60)) {
                    w.Command(CWB2View::kCmdEditBarSelectColour);
                    const CRect& r = picture->GetRect();
                    w.view.Click(POINT { r.left + 2 + w.Pick(std::max(1, r.Width() - 4)),
                        r.top + 2 + w.Pick(std::max(1, r.Height() - 4)) });
                }
                if (w.Chance(60))
                    w.doc.PageEdits().ApplyEditBarValue(picture, 10 + w.Pick(90), false, true);
                if (w.Chance(20))
                    w.Command(ID_RESET_IMAGE);
                selection.SetMode(CWB2SelectionManager::kModeNormal);
                w.view.view->RebuildSelection();
            } },
        { "group of groups", 2,
            [](SWorld& w) {
                // A press on a grouped object takes its whole group: groups grouped again.
                CWBObject* a = w.Object([](const CWBObject& o) { return o.GetGroupId() != 0; });
                CWBObject* b = w.Object();
                if (!a || !b || a == b)
                    return;
                CPage* page = w.Page();
                page->ClearSelection(false);
                page->AddToSelection(a, true);
                page->AddToSelection(b, true);
                w.view.view->RebuildSelection();
                w.Command(w.Chance(80) ? ID_OBJ_GROUP : ID_OBJ_UNGROUP);
            } },
        { "group link", 1,
            [](SWorld& w) {
                CWBObject* member = w.Object([](const CWBObject& o) { return o.GetGroupId() != 0; });
                if (member)
                    w.Page()->SetGroupHyperlink(w.Page()->GetTopGroupOf(member),
                        CString(w.Chance(70) ? u"http://example.org/group" : u""), false);
            } },
        { "align", 2,
            [](SWorld& w) {
                CWBObject* a = w.Object();
                CWBObject* b = w.Object();
                if (!a || !b || a == b)
                    return;
                w.view.view->SelectTool(CWB2View::kSelector);
                w.Select({ a, b, w.Object() });
                const UINT commands[] = { ID_ALIGN_LEFT, ID_ALIGN_CENTER, ID_ALIGN_RIGHT, ID_ALIGN_TOP, ID_ALIGN_MIDDLE,
                    ID_ALIGN_BOTTOM, ID_DISTRIBUTE_HORIZONTALLY, ID_DISTRIBUTE_VERTICALLY };
                w.Command(commands[w.Pick(8)]);
            } },
        { "cut and paste", 2,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (!object)
                    return;
                w.Select({ object, w.Chance(40) ? w.Object() : nullptr });
                if (w.Command(ID_EDIT_CUT) && w.Chance(80)) {
                    if (w.Chance(40) && !w.doc.IsMasterPageMode())
                        w.doc.GoToPage(w.Pick(w.doc.GetPageCount()), false, true, false);
                    w.Command(ID_EDIT_PASTE);
                }
            } },
        { "duplicate", 2,
            [](SWorld& w) {
                CWBObject* object = w.Object();
                if (!object)
                    return;
                w.Select({ object, w.Chance(40) ? w.Object() : nullptr });
                w.Command(1979); // Duplicate, of the context menu
            } },
        { "paste from elsewhere", 2,
            [](SWorld& w) {
                // Objects copied in another document, or a picture or text another program put on
                // the clipboard.
                QClipboard* clipboard = QGuiApplication::clipboard();
                switch (w.Pick(3)) {
                case 0: {
                    SParityDoc other(1, u"Other");
                    SPersonView view(*other.doc);
                    view.view->SelectTool(CWB2View::kMarker);
                    view.Drag(w.Path(2 + w.Pick(10)));
                    view.view->SelectTool(CWB2View::kShape);
                    const POINT a = w.Somewhere();
                    view.Drag({ a, POINT { a.x + 60, a.y + 40 } });
                    other.doc->InsertPictureBytes(PictureBytes(24, 18, qRgb(40, 40, 200)), 300, 300, -1);
                    CPage* page = other.doc->GetCurrentPage();
                    page->ClearSelection(false);
                    for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i)
                        if (w.Chance(70))
                            page->AddToSelection(page->GetObjects().GetAt(i), true);
                    view.view->RebuildSelection();
                    if (!view.view->ExecuteCommand(ID_EDIT_COPY))
                        return;
                    break;
                }
                case 1: {
                    QImage image(30 + w.Pick(30), 20 + w.Pick(30), QImage::Format_RGB32);
                    image.fill(qRgb(w.Pick(255), 180, 60));
                    clipboard->setImage(image);
                    break;
                }
                default:
                    clipboard->setText(w.Chance(50) ? "Pasted words" : "Pasted\nlines");
                    break;
                }
                w.view.view->SelectTool(CWB2View::kSelector);
                w.Page()->ClearSelection(false);
                w.view.view->RebuildSelection();
                w.Command(ID_EDIT_PASTE);
            } },
        { "master page drawing", 1,
            [](SWorld& w) {
                // Ink and a shape on the master page, then back to the pages.
                const bool wasMaster = w.doc.IsMasterPageMode();
                if (!wasMaster)
                    w.doc.ToggleMasterPage();
                if (!w.doc.IsMasterPageMode())
                    return;
                w.view.view->SelectTool(CWB2View::kMarker);
                w.view.Drag(w.Path(2 + w.Pick(12)));
                if (w.Chance(50)) {
                    w.view.view->SelectTool(CWB2View::kShape);
                    const POINT a = w.Somewhere();
                    w.view.Drag({ a, POINT { a.x + 40 + w.Pick(100), a.y + 30 + w.Pick(80) } });
                }
                if (!wasMaster || w.Chance(50))
                    w.doc.ToggleMasterPage();
            } },
        { "template", 1,
            [](SWorld& w) {
                // A document's first page merged onto this page, or documents merged in.
                if (w.files.importable.IsEmpty() || w.doc.IsMasterPageMode())
                    return;
                if (w.Chance(60))
                    w.doc.Import().InsertTemplate(
                        w.Chance(50) || w.files.withMaster.IsEmpty() ? w.files.importable : w.files.withMaster, -1);
                else if (w.Chance(50) && !w.files.lesson.IsEmpty())
                    w.doc.Import().MergeFiles({ w.files.lesson }); // the gallery's Add to New Page
                else
                    w.doc.Import().MergeFiles({ w.files.importable });
            } },
        { "pages", 2,
            [](SWorld& w) {
                // The page list's own commands: pages cut, copied, pasted, deleted; a page with a
                // background duplicated.
                if (w.doc.IsMasterPageMode())
                    return;
                const int count = w.doc.GetPageCount();
                const int page = 1 + w.Pick(count);
                switch (w.Pick(5)) {
                case 0:
                    w.doc.PageList().CopyPages({ page });
                    w.doc.PageList().PastePages(w.Pick(count + 1));
                    break;
                case 1:
                    if (count > 1 && w.doc.PageList().CutPages({ page }))
                        w.doc.PageList().PastePages(w.Pick(count));
                    break;
                case 2:
                    if (count > 2)
                        w.doc.PageList().DeletePages({ page, 1 + (page % count) }, true);
                    break;
                case 3:
                    w.doc.SetPageBackground(PictureBytes(64, 48, qRgb(90, 220, w.Pick(255))));
                    w.doc.DuplicateCurrentPage();
                    break;
                default:
                    // Copied first: the page list's copies outlive a run, and a sequence must play
                    // alike again alone.
                    w.doc.PageList().CopyPages(
                        count > 1 ? std::vector<int> { page, 1 + (page % count) } : std::vector<int> { page });
                    w.doc.PageList().PastePages(count);
                    break;
                }
            } },
        { "clear page", 1,
            [](SWorld& w) {
                if (w.Chance(50)) {
                    w.Command(CWBDoc::kCmdClearPage);
                } else {
                    w.view.view->SelectTool(CWB2View::kSelector);
                    w.Command(ID_EDIT_SELECT_ALL);
                    w.Command(ID_EDIT_DELETE_SELECTION);
                }
            } },
        { "pen width", 2,
            [](SWorld& w) {
                // The width buttons of the tool bar also change the selected strokes.
                CWBObject* stroke = w.Object([](const CWBObject& o) { return o.IsStroke(); });
                if (!stroke)
                    return;
                w.Select({ stroke, w.Chance(40) ? w.Object() : nullptr });
                if (stroke->GetType() == CWBObject::kTypeHighlightStroke)
                    w.Page()->SetSelectedHighlighterWidth(static_cast<uint32_t>(10 + 10 * w.Pick(4)));
                else
                    w.Page()->SetSelectedPenWidth(static_cast<uint32_t>(2 + 3 * w.Pick(5)));
                w.doc.SetModifiedFlag(true);
            } },
        { "board ink", 2,
            [](SWorld& w) {
                // The pen of one of the board's sleeves (red, blue, black, green).
                const uint32_t sleeves[] = { 1, 2, 3, 5 };
                SPenSample sample;
                sample.toolId = sleeves[w.Pick(4)];
                const POINT at = w.Somewhere();
                sample.x = at.x;
                sample.y = at.y;
                w.view.view->OnPenDown(&sample);
                for (int i = 1, n = 2 + w.Pick(20); i < n; ++i) {
                    sample.x = at.x + i * 6;
                    sample.y = at.y + w.Pick(40);
                    w.view.view->OnPenMove(&sample);
                }
                w.view.view->OnPenUp(&sample);
            } },
        { "marker settings", 1,
            [](SWorld& w) {
                // The markers' sheet applied to the strokes drawn: widths, colours, this page or all.
                SMarkerApply apply;
                apply.widths = w.Chance(60);
                apply.widthsAllPages = w.Chance(40);
                apply.colours = w.Chance(60);
                apply.coloursAllPages = w.Chance(40);
                uint32_t colours[4], widths[4];
                for (int sleeve = 0; sleeve < 4; ++sleeve) {
                    colours[sleeve] = 0x101010u * static_cast<uint32_t>(w.Pick(16));
                    widths[sleeve] = static_cast<uint32_t>(2 + 3 * w.Pick(5));
                }
                if (ApplyMarkerSettings(apply, w.doc.GetAllPages(), w.Page()->GetPageId(), colours, widths))
                    w.doc.SetModifiedFlag(true);
            } },
        { "participant's board size", 1,
            [](SWorld& w) {
                // Another calibration on the participant's side: the meeting's pages keep theirs.
                const CRect board(0, 0, 400 + 100 * w.Pick(12), 300 + 100 * w.Pick(8));
                w.asGuest([&](SSide& guest) { guest.doc.SetBoardRect(board); });
            } },
        { "participant's template", 1,
            [](SWorld& w) {
                const bool whole = w.Chance(30);
                const CString file
                    = w.Chance(50) || w.files.withMaster.IsEmpty() ? w.files.importable : w.files.withMaster;
                if (file.IsEmpty())
                    return;
                w.asGuest([&](SSide& guest) {
                    if (!guest.doc.Meeting().CanAnnotate())
                        return;
                    if (whole)
                        guest.doc.Import().MergeFiles({ file });
                    else
                        guest.doc.Import().InsertTemplate(file, -1);
                });
            } },
        { "participant's pen width", 2,
            [](SWorld& w) {
                const int pick = w.Pick(1000);
                const int width = w.Pick(5);
                w.asGuest([&](SSide& guest) { GiveStrokeWidth(guest.doc, pick, width); });
            } },
        { "participant's ink", 3,
            [](SWorld& w) {
                // Drawn on the participant's page view, on the layer the host made active.
                const bool highlighter = w.Chance(25);
                const std::vector<POINT> path = w.Path(2 + w.Pick(20));
                w.asGuest([&](SSide& guest) {
                    guest.view.view->SelectTool(highlighter ? CWB2View::kHighlighter : CWB2View::kMarker);
                    guest.view.Drag(path);
                });
            } },
        { "participant's transform", 4,
            [](SWorld& w) {
                // The participant moves, resizes, turns or flips something the host made: a
                // stroke, a shape, a text box, a picture or a group.
                const int kind = w.Pick(5);
                const uint16_t host = w.doc.GetUserId();
                w.asGuest([&](SSide& guest) {
                    if (!guest.doc.Meeting().CanAnnotate())
                        return;
                    if (CWBObject* object = PickObject(guest.Page(), w.random,
                            [&](const CWBObject& o) { return MakerOf(o) == host && KindOf(o) == kind; }))
                        Transform(w, guest, object);
                });
            } },
        { "participant's edit while the host types", 2,
            [](SWorld& w) {
                // The host has a text box open while the participant changes what the host drew.
                w.view.view->SelectTool(CWB2View::kText);
                w.view.Click(w.Somewhere());
                if (!w.view.view->GetActiveTextEditor())
                    return;
                w.view.Type("Minutes");
                const bool width = w.Chance(60);
                const int pick = w.Pick(1000);
                const int size = w.Pick(5);
                const uint16_t host = w.doc.GetUserId();
                w.asGuest([&](SSide& guest) {
                    if (width)
                        GiveStrokeWidth(guest.doc, pick, size);
                    else if (CWBObject* object = PickObject(
                                 guest.Page(), w.random, [&](const CWBObject& o) { return MakerOf(o) == host; });
                             object && guest.doc.Meeting().CanAnnotate())
                        Transform(w, guest, object);
                });
                w.view.Type(" kept");
                if (w.view.view->GetActiveTextEditor())
                    w.view.Key(Qt::Key_Escape);
                QCoreApplication::processEvents();
            } },
        { "layer with participant's ink", 1,
            [](SWorld& w) {
                // A new layer the participant draws on, deleted by the host, then brought back.
                CPage* page = w.Page();
                CLayerController layers(&w.doc);
                if (!layers.AddLayer(page->GetPageId(), CString(u"Class")))
                    return;
                const int layer = page->GetActiveLayerId();
                const std::vector<POINT> path = w.Path(2 + w.Pick(15));
                w.asGuest([&](SSide& guest) {
                    guest.view.view->SelectTool(CWB2View::kMarker);
                    guest.view.Drag(path);
                });
                if (w.Chance(50)) {
                    w.view.view->SelectTool(CWB2View::kMarker);
                    w.view.Drag(w.Path(2 + w.Pick(10)));
                }
                layers.DeleteLayer(layer, page->GetPageId(), false);
                w.Command(ID_EDIT_UNDO);
                if (w.Chance(30)) {
                    w.Command(ID_EDIT_REDO);
                    if (w.Chance(50))
                        w.Command(ID_EDIT_UNDO);
                }
            } },
        { "private group", 2,
            [](SWorld& w) {
                // Things on the private layer grouped, a group taken into another, links on
                // groups and objects: none of it reaches the others.
                CPage* page = w.Page();
                CLayerController layers(&w.doc);
                const int before = page->GetActiveLayerId();
                layers.SetActiveLayer(CLayerList::kPrivateLayer, page->GetPageId(), false);
                if (page->GetActiveLayerId() != CLayerList::kPrivateLayer)
                    return;
                const auto secret = [&](const char* what) {
                    return CString(kavro::Utf8ToUtf16(
                        std::string("http://example.org/private/") + what + std::to_string(w.Pick(1000000)))
                                       .c_str());
                };
                for (int i = 0, n = 2 + w.Pick(2); i < n; ++i) {
                    if (w.Chance(50)) {
                        w.view.view->SelectTool(CWB2View::kShape);
                        const POINT a = w.Somewhere();
                        w.view.Drag({ a, POINT { a.x + 30 + w.Pick(100), a.y + 20 + w.Pick(80) } });
                    } else {
                        w.view.view->SelectTool(CWB2View::kMarker);
                        w.view.Drag(w.Path(2 + w.Pick(8)));
                    }
                }
                const auto mine = [](const CWBObject& o) { return IsPrivate(o); };
                CWBObject* a = w.Object(mine);
                CWBObject* b = w.Object(mine);
                if (a && b && a != b) {
                    w.view.view->SelectTool(CWB2View::kSelector);
                    w.Select({ a, b });
                    w.Command(ID_OBJ_GROUP);
                    if (const int32_t group = page->GetTopGroupOf(a); group && w.Chance(80))
                        page->SetGroupHyperlink(group, secret("group"), false);
                    CWBObject* c = w.Object(mine);
                    if (c && page->GetTopGroupOf(c) != page->GetTopGroupOf(a) && w.Chance(60)) {
                        w.Select({ a, c });
                        w.Command(ID_OBJ_GROUP);
                        if (const int32_t parent = page->GetTopGroupOf(a); parent && w.Chance(70))
                            page->SetGroupHyperlink(parent, secret("parent"), false);
                    }
                }
                if (a && w.Chance(50))
                    page->SetObjectHyperlinkById(a->GetObjectId(), secret("object"), false);
                layers.SetActiveLayer(
                    before == CLayerList::kPrivateLayer ? CLayerList::kDefaultLayer : before, page->GetPageId(), false);
            } },
        { "participant's forgery", 2,
            [](SWorld& w) {
                // The participant sends changes naming a private object or group of the host,
                // which it cannot see but can guess: the host's private things stay as they are.
                std::vector<std::pair<CPage*, uint32_t>> present;
                std::vector<CPage*> pages = w.doc.GetAllPages();
                if (CPage* master = w.doc.GetMasterPage())
                    pages.push_back(master);
                for (CPage* page : pages) {
                    for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i)
                        if (IsPrivate(*page->GetObjects().GetAt(i)))
                            present.emplace_back(page, page->GetObjects().GetAt(i)->GetObjectId());
                    for (int32_t group : PrivateGroups(*page))
                        present.emplace_back(page, static_cast<uint32_t>(group));
                }
                if (present.empty())
                    return;
                const auto [page, id] = present[static_cast<size_t>(w.Pick(int(present.size())))];
                const std::string before = PrivateLook(w.doc);
                const std::vector<std::vector<uint8_t>> forgeries = ForgeriesAbout(*page, id);
                w.asGuest([&](SSide& guest) {
                    for (const auto& message : forgeries) {
                        w.secrets.forged.insert(message);
                        guest.doc.SendPacket(message.data(), static_cast<int>(message.size()), true);
                    }
                });
                if (const std::string after = PrivateLook(w.doc); after != before) {
                    std::ostringstream out;
                    out << "the participant's messages naming private #" << std::hex << id << std::dec << " (";
                    for (const auto& message : forgeries)
                        out << int(message[0]) << (&message == &forgeries.back() ? "" : ", ");
                    out << ") changed the host's private layer from" << before << "\nto" << after;
                    w.failure = out.str();
                }
            } },
        { "participant on locked", 1,
            [](SWorld& w) {
                // The host locks an object; the participant takes hold of it as of any other.
                if (CWBObject* object = w.Object(); object && w.Chance(70)) {
                    w.view.view->SelectTool(CWB2View::kSelector);
                    w.Select({ object });
                    w.Command(ID_LOCK);
                }
                w.asGuest([&](SSide& guest) {
                    CWBObject* object = PickObject(
                        guest.Page(), w.random, [](const CWBObject& o) { return o.IsLocked(); }, false);
                    if (!object)
                        return;
                    if (w.Chance(30)) {
                        guest.view.view->SelectTool(CWB2View::kSelector);
                        guest.Select({ object });
                        guest.Command(ID_EDIT_DELETE_SELECTION);
                    } else {
                        Transform(w, guest, object);
                    }
                });
            } },
        { "view-only participant", 1,
            [](SWorld& w) {
                // The host takes the participant's right to annotate while the participant holds
                // something selected: what the participant then tries, on its page view or in
                // messages its program would not send, changes nothing anywhere; then the host
                // gives the right back.
                CWBObject* held = nullptr;
                w.asGuest([&](SSide& guest) {
                    guest.view.view->SelectTool(CWB2View::kSelector);
                    if ((held = PickObject(guest.Page(), w.random)))
                        guest.Select({ held });
                });
                if (!w.letGuestAnnotate(false)) {
                    w.failure = "the participant kept its right to annotate";
                    return;
                }
                w.asGuest([&](SSide& guest) {
                    if (held && w.Chance(50)) {
                        DragHandle(w, guest, held, false);
                    } else if (held) {
                        const UINT commands[]
                            = { ID_ROTATE_RIGHT, ID_FLIP_HORIZONTAL, ID_LOCK, ID_EDIT_DELETE_SELECTION };
                        guest.Command(commands[w.Pick(4)]);
                    }
                    guest.view.view->SelectTool(CWB2View::kMarker);
                    guest.view.Drag(w.Path(2 + w.Pick(10)));
                    const CWBObject* object = PickObject(guest.Page(), w.random);
                    if (std::unique_ptr<CWBObject> forged(object ? object->Clone(object->GetObjectId()) : nullptr);
                        forged) {
                        forged->Offset(30, 20, nullptr);
                        std::vector<std::vector<uint8_t>> messages;
                        SObjectRecords::State(*forged, guest.Page()->GetPageId(), messages);
                        for (const auto& message : messages)
                            guest.doc.SendPacket(message.data(), static_cast<int>(message.size()), true);
                    }
                });
                if (!w.letGuestAnnotate(true))
                    w.failure = "the participant did not get its right to annotate back";
            } },
        { "undo", 6, [](SWorld& w) { w.Command(ID_EDIT_UNDO); } },
        { "redo", 4, [](SWorld& w) { w.Command(ID_EDIT_REDO); } },
    };
    return table;
}

// --- one run

struct SStep {
    size_t operation = 0;
    uint32_t seed = 0;
};

std::string Listing(const std::vector<SStep>& steps)
{
    std::ostringstream out;
    for (size_t i = 0; i < steps.size(); ++i)
        out << (i ? ", " : "") << Operations()[steps[i].operation].name << "(" << steps[i].seed << ")";
    return out.str();
}

constexpr size_t kBatch = 12;

class CParityRun {
public:
    CParityRun(CRelliumProcess& server, SRunFiles& files, std::string meeting)
        : m_server(server)
        , m_files(files)
        , m_meeting(std::move(meeting))
    {
    }

    enum class EEnd { kBatchesOnly, kLateJoiner, kArchive };
    // Empty when every batch agreed, and as far as asked the late joiner (with the server's
    // history) and the archive; else what differed.
    std::string Run(const std::vector<SStep>& steps, EEnd end)
    {
        const bool withLateJoinerAndArchive = end == EEnd::kArchive;
        // Each run starts from an empty clipboard, so that a sequence plays alike again alone
        // (a run before in the same process, the one a failure is shrunk in, leaves its copies).
        QGuiApplication::clipboard()->clear();
        SParityDoc host(m_server.port, u"Hannah");
        host.settings.Set(u"Name", std::u16string(m_meeting.begin(), m_meeting.end()));
        CString error;
        if (!host.doc->Meeting().HostMeeting(error) || !WaitFor([&] { return host.doc->Meeting().IsUploadFinished(); }))
            return "the host could not share: " + error.ToUtf8();
        SArchiveClerk clerk;
        clerk.name = std::u16string(m_meeting.begin(), m_meeting.end());
        if (withLateJoinerAndArchive) {
            IMeetingDialogs::Install(&clerk);
            host.doc->Meeting().Archive().ArchiveMeeting();
            IMeetingDialogs::Install(nullptr);
            if (!host.doc->Meeting().Archive().IsArchiveRequested())
                return "the server did not take the archive request";
        }
        SParityDoc guest(m_server.port, u"Gero");
        if (!Join(guest) || !Fence(*host.doc, *guest.doc))
            return "the participant could not join";
        const uint16_t guestId = guest.doc->GetUserId();
        if (!WaitFor([&] { return host.doc->Meeting().GetParticipants().Find(guestId) != nullptr; }))
            return "the host did not see the participant";
        host.doc->Meeting().SendUserAnnotationRight(guestId, true);
        if (!WaitFor([&] { return guest.doc->Meeting().CanAnnotate(); }))
            return "the participant was not allowed to annotate";
        SPersonView view(*host.doc);
        SPersonView guestView(*guest.doc);
        SSide guestSide { *guest.doc, guestView };
        SPrivate secrets;
        bool heard = true;
        // The participant has all the host sent: at once when the host sent nothing since the
        // last fence and the participant did nothing itself.
        const size_t& sent = static_cast<CTracingDoc&>(*host.doc).sent;
        size_t fencedAt = 0;
        bool guestActed = true;
        const auto caughtUp = [&] {
            if (sent == fencedAt && !guestActed)
                return true;
            const bool ok = Fence(*host.doc, *guest.doc);
            fencedAt = sent;
            return ok;
        };
        const auto asGuest = [&](const std::function<void(SSide&)>& act) {
            heard = heard && caughtUp();
            guestActed = true;
            act(guestSide);
            heard = heard && Fence(*guest.doc, *host.doc);
        };
        const auto letGuestAnnotate = [&](bool allowed) {
            host.doc->Meeting().SendUserAnnotationRight(guestId, allowed);
            return WaitFor([&] { return guest.doc->Meeting().CanAnnotate() == allowed; });
        };
        int led = host.doc->GetCurrentPageId();
        for (size_t i = 0; i < steps.size(); ++i) {
            SWorld world { *host.doc, view, m_files, std::mt19937(steps[i].seed), secrets, asGuest, letGuestAnnotate,
                {} };
            const char* name = Operations()[steps[i].operation].name;
            if (std::getenv("KAVRO_PARITY_TRACE"))
                std::fprintf(stderr, "step %zu: %s\n", i, name);
            Operations()[steps[i].operation].run(world);
            world.NotePrivate();
            if (!host.doc->IsMasterPageMode())
                led = host.doc->GetCurrentPageId();
            if (::testing::Test::HasFatalFailure())
                return "a step failed";
            if (!heard)
                return "the host and the participant did not hear each other at step " + std::to_string(i);
            const auto failed = [&](const std::string& what) {
                m_failedAt = i;
                return "after step " + std::to_string(i) + " (" + name + "), " + what;
            };
            if (!world.failure.empty())
                return failed(world.failure);
            // What the participant shows is looked at once it has all the host sent: the page the
            // host shows, and its screen, which stay as they were when nothing reached it. The
            // documents are compared batch by batch.
            const bool reached = guestActed || sent != fencedAt;
            if (!caughtUp())
                return "the participant did not hear the host after step " + std::to_string(i);
            guestActed = false;
            if (std::string d = CurrentPageDifference(led, *guest.doc); !d.empty())
                return failed("the participant follows another page: " + d);
            if ((i + 1) % kBatch == 0 || i + 1 == steps.size()) {
                if (std::string d = Difference(*host.doc, *guest.doc); !d.empty())
                    return failed("the participant differs: " + d);
                if (std::string leak = PrivateIn(*guest.doc, secrets); !leak.empty())
                    return failed("the participant holds " + leak);
            }
            if (std::string s = view.StaleScreen("host"); !s.empty())
                return failed(s);
            if (std::string s = reached ? guestView.StaleScreen("participant") : std::string(); !s.empty())
                return failed(s);
        }
        m_failedAt = steps.size();
        if (end == EEnd::kBatchesOnly)
            return {};
        for (CPage* page : host.doc->GetAllPages())
            secrets.Note(*page);
        if (CPage* master = host.doc->GetMasterPage())
            secrets.Note(*master);
        SParityDoc late(m_server.port, u"Lena");
        if (!Join(late) || !Fence(*host.doc, *late.doc))
            return "the late joiner could not join";
        if (std::string d = Difference(*host.doc, *late.doc); !d.empty())
            return "the late joiner differs: " + d;
        if (std::string d = CurrentPageDifference(led, *late.doc); !d.empty())
            return "the late joiner follows another page: " + d;
        if (std::string leak = PrivateIn(*late.doc, secrets); !leak.empty())
            return "the late joiner holds " + leak;
        if (std::string leak = PrivateInHistory(secrets); !leak.empty())
            return leak;
        if (!withLateJoinerAndArchive)
            return {};
        // The meeting ends; the server archives it; the archive read back is the same document.
        IMeetingDialogs::Install(&clerk);
        host.doc->Meeting().EndMeeting();
        IMeetingDialogs::Install(nullptr);
        std::vector<uint8_t> archive;
        if (std::string failure = Retrieve(clerk.name, archive); !failure.empty())
            return failure;
        SParityDoc reader(m_server.port, u"Rita");
        if (!reader.doc->Meeting().LoadArchivedMeeting(archive))
            return "the archive could not be read";
        if (std::string d = Difference(*host.doc, *reader.doc); !d.empty())
            return "the archive differs: " + d;
        return {};
    }
    size_t FailedAt() const { return m_failedAt; }

private:
    bool Join(SParityDoc& participant)
    {
        CString error;
        return participant.doc->Meeting().JoinMeeting(
                   CString(std::u16string(m_meeting.begin(), m_meeting.end()).c_str()), CString(), error)
            && WaitFor([&] { return participant.doc->Meeting().GetParticipants().HostId().has_value(); });
    }

    bool Fence(CWBDoc& host, CWBDoc& other) { return road::Fence(host, other, m_fences); }

    // A raw newcomer reads the server's history; no message in it names a private object or
    // group or carries a private link's text, but those the participant made up itself.
    std::string PrivateInHistory(const SPrivate& secrets)
    {
        const std::vector<std::string> texts = secrets.Secrets();
        if (secrets.ids.empty() && texts.empty())
            return {};
        kavro::meetings::road::SParticipant raw(m_server.port);
        std::u16string error;
        if (!raw.session.JoinMeeting(std::u16string(m_meeting.begin(), m_meeting.end()), u"", error)
            || !WaitFor([&] { return raw.owner.LastOfType(msg::kMeetingConnected) != nullptr; }))
            return "the history could not be read";
        for (const Bytes& message : raw.owner.messages) {
            if (secrets.forged.count(message))
                continue;
            std::ostringstream out;
            SNetObjectIds::ForEach(message, [&](uint32_t id) {
                if (secrets.ids.count(id) && out.tellp() == 0)
                    out << "private #" << std::hex << id << std::dec;
            });
            for (const std::string& text : texts)
                if (out.tellp() == 0
                    && std::search(message.begin(), message.end(), text.begin(), text.end()) != message.end())
                    out << "the private link '" << text << "'";
            if (out.tellp() != 0)
                return "the server's history holds message " + std::to_string(message[0]) + " with " + out.str();
        }
        return {};
    }

    // Retrieves the archive by name and downloads its file.
    std::string Retrieve(const std::u16string& name, std::vector<uint8_t>& file)
    {
        struct SPage : CArchiveExchange::IPage {
            void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
            void OnReadyToDownload(const std::u16string& where, uint32_t bytes) override
            {
                location = where;
                size = bytes;
            }
            void OnFinished() override { ++finished; }
            std::vector<std::u16string> messages;
            std::u16string location;
            uint32_t size = 0;
            int finished = 0;
        } page;
        SParityDoc reader(m_server.port, u"Rita");
        CArchiveExchange exchange(static_cast<IServerSettingsStore*>(&reader.settings), page);
        exchange.Retrieve(name, u"");
        if (!WaitFor([&] { return page.finished > 0; }) || page.location.empty())
            return "the archive could not be retrieved";
        std::optional<std::string> path;
        CArchiveDownload download(nullptr, [&](CArchiveDownload::EResult result, const std::string& where) {
            path = result == CArchiveDownload::kDone ? where : std::string();
        });
        download.Start(page.location, page.size);
        if (!WaitFor([&] { return path.has_value(); }) || path->empty())
            return "the archive could not be downloaded";
        QFile saved(QString::fromStdString(*path));
        if (!saved.open(QIODevice::ReadOnly))
            return "the downloaded archive could not be opened";
        const QByteArray bytes = saved.readAll();
        saved.remove();
        file.assign(bytes.begin(), bytes.end());
        return {};
    }

    CRelliumProcess& m_server;
    SRunFiles& m_files;
    std::string m_meeting;
    size_t m_failedAt = 0;
    int m_fences = 0;
};

// --- seeds, sequences and shrinking

std::vector<unsigned> Seeds()
{
    const char* text = std::getenv("KAVRO_PARITY_SEEDS");
    if (!text || !*text)
        return { 1, 2, 3 };
    std::vector<unsigned> seeds;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const size_t dash = part.find('-');
        if (dash == std::string::npos) {
            seeds.push_back(static_cast<unsigned>(std::stoul(part)));
        } else {
            for (unsigned s = static_cast<unsigned>(std::stoul(part.substr(0, dash)));
                 s <= static_cast<unsigned>(std::stoul(part.substr(dash + 1))); ++s)
                seeds.push_back(s);
        }
    }
    return seeds;
}

size_t StepCount()
{
    const char* text = std::getenv("KAVRO_PARITY_STEPS");
    return text && *text ? static_cast<size_t>(std::stoul(text)) : 60;
}

std::vector<SStep> Sequence(unsigned seed, size_t count)
{
    const auto weight = [](const SOperation& op) { return op.weight; };
    std::mt19937 random(seed);
    int total = 0;
    for (const SOperation& op : Operations())
        total += weight(op);
    std::vector<SStep> steps;
    for (size_t i = 0; i < count; ++i) {
        int roll = static_cast<int>(random() % static_cast<unsigned>(total));
        size_t op = 0;
        while (roll >= weight(Operations()[op]))
            roll -= weight(Operations()[op++]);
        steps.push_back(SStep { op, static_cast<uint32_t>(random()) });
    }
    return steps;
}

// A sequence as a failure lists it ("ink(12), undo(34)"), to run it again.
std::vector<SStep> Parse(const std::string& listing)
{
    std::vector<SStep> steps;
    size_t at = 0;
    while (at < listing.size()) {
        const size_t open = listing.find('(', at);
        const size_t close = listing.find(')', open);
        if (open == std::string::npos || close == std::string::npos)
            break;
        std::string name = listing.substr(at, open - at);
        name.erase(0, name.find_first_not_of(", "));
        for (size_t op = 0; op < Operations().size(); ++op)
            if (name == Operations()[op].name)
                steps.push_back(
                    SStep { op, static_cast<uint32_t>(std::stoul(listing.substr(open + 1, close - open - 1))) });
        at = close + 1;
    }
    return steps;
}

// What a failure found, without where and in which numbers: "the participant's screen shows",
// "the late joiner differs: page".
std::string KindOf(const std::string& failure)
{
    std::string kind = failure;
    if (kind.rfind("after step ", 0) == 0)
        if (const size_t found = kind.find("), "); found != std::string::npos)
            kind.erase(0, found + 3);
    return kind.substr(0, kind.find_first_of("0123456789#"));
}

class MeetingParity : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_files = new SRunFiles;
        InstallRichEditTextEngine();
        // A box that a step raises is answered as a person most often would; unanswered, it
        // would hold the run until its deadline.
        s_previousResponder = CMessageBox::SetResponder([](const CString& text, UINT type) {
            std::fprintf(stderr, "message box: %s\n", text.ToUtf8().c_str());
            return CMessageBox::FirstButton(type);
        });
        // A document of two pages with a little of everything, to import.
        SParityDoc source(1, u"Source");
        CWBDoc& doc = *source.doc;
        doc.AppendNewPage();
        DrawStroke(doc, 0, CWBDoc::kStrokeMouse, 0x3366CC, 100, 100, 12);
        DrawStroke(doc, 1, CWBDoc::kStrokeBoard, 0x0000FF, 300, 200, 30);
        SShapeStyle style;
        style.kind = SShapeStyle::kEllipse;
        auto* shape = new CWBShape(doc.NewObjectId(), 400, 300, style);
        shape->SetStartPoint(400, 300);
        shape->SetEndPoint(520, 380);
        shape->UpdateRectFromEndpoints();
        shape->SetHyperlink(u"http://example.org/shape");
        doc.GetPageByNumber(1)->AddObject(shape, false, 0, -1);
        doc.GoToPage(1, false, true, false);
        doc.InsertPictureBytes(PictureBytes(30, 20, qRgb(10, 200, 30)), 200, 500, -1);
        s_files->importable = CString(s_files->folder.filePath("import.wbd").toStdU16String());
        if (!doc.SavePagesToFile(s_files->importable, nullptr, false, true))
            s_files->importable = CString();
        doc.ToggleMasterPage();
        if (CPage* master = doc.GetMasterPage()) {
            CWBStroke* line = doc.CreateStroke(4, 0x00AA00, 50, 600, 50.0f, 600.0f, CWBDoc::kStrokeMouse, 1);
            for (int i = 1; i < 12; ++i)
                line->AddPoint(50.0f + 20 * i, 600.0f + (i % 3) * 10);
            master->AddObject(line, false, 0, -1);
            auto* frame = new CWBShape(doc.NewObjectId(), 700, 40, style);
            frame->SetStartPoint(700, 40);
            frame->SetEndPoint(900, 140);
            frame->UpdateRectFromEndpoints();
            master->AddObject(frame, false, 0, -1);
            doc.ToggleMasterPage();
            s_files->withMaster = CString(s_files->folder.filePath("master.wbd").toStdU16String());
            if (!doc.SavePagesToFile(s_files->withMaster, nullptr, false, true))
                s_files->withMaster = CString();
        }
        // A template of the gallery: a document under the template extension.
        const QString lesson = s_files->folder.filePath("lesson.tsb");
        if (!s_files->importable.IsEmpty() && QFile::copy(QString::fromStdU16String(s_files->importable.str()), lesson))
            s_files->lesson = CString(lesson.toStdU16String());
        // A short movie, when ffmpeg is there to make one.
        const QString movie = s_files->folder.filePath("clip.flv");
        kavro::SHelperRequest ffmpeg;
        ffmpeg.program = "/usr/bin/ffmpeg";
        ffmpeg.arguments = { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1",
            "-c:v", "flv", movie.toStdString() };
        ffmpeg.timeLimitMs = 60000;
        if (QFile::exists("/usr/bin/ffmpeg") && kavro::RunHelper(ffmpeg).outcome == kavro::EHelperOutcome::Answered)
            s_files->movie = movie;
    }
    static void TearDownTestSuite()
    {
        CMessageBox::SetResponder(s_previousResponder);
        delete s_files;
        s_files = nullptr;
    }
    void SetUp() override
    {
        // A server started beside the test, with an archive, for a run whose runtime cannot start
        // children itself (the thread sanitizer's).
        if (const char* port = std::getenv("KAVRO_PARITY_SERVER_PORT")) {
            m_server.port = static_cast<uint16_t>(std::stoul(port));
            return;
        }
        ASSERT_TRUE(m_archive.isValid());
        ASSERT_TRUE(m_server.Start({ "--archive", m_archive.path() })) << "Rellium did not start";
    }

    std::string Meeting() { return "Parity " + std::to_string(++m_meetings); }

    // The shortest sequence found that fails the same way, within a bounded number of tries.
    std::vector<SStep> Shrink(std::vector<SStep> steps, size_t failedAt, CParityRun::EEnd end, const std::string& how)
    {
        steps.resize(std::min(steps.size(), failedAt + 1));
        int tries = 0;
        for (size_t chunk = steps.size() / 2; chunk >= 1 && tries < 60; chunk /= 2) {
            for (size_t at = 0; at + chunk <= steps.size() && tries < 60;) {
                std::vector<SStep> fewer(steps.begin(), steps.begin() + static_cast<ptrdiff_t>(at));
                fewer.insert(fewer.end(), steps.begin() + static_cast<ptrdiff_t>(at + chunk), steps.end());
                ++tries;
                CParityRun trial(m_server, *s_files, Meeting());
                if (!fewer.empty() && KindOf(trial.Run(fewer, end)) == how) {
                    steps = fewer;
                    steps.resize(std::min(steps.size(), trial.FailedAt() + 1));
                } else {
                    at += chunk;
                }
            }
            if (chunk == 1)
                break;
        }
        return steps;
    }

    static SRunFiles* s_files;
    static CMessageBox::Responder s_previousResponder;
    QTemporaryDir m_archive;
    CRelliumProcess m_server;
    int m_meetings = 0;
};

SRunFiles* MeetingParity::s_files = nullptr;
CMessageBox::Responder MeetingParity::s_previousResponder;

TEST_F(MeetingParity, EveryParticipantEndsUpWithTheHostsDocument)
{
    if (const char* replay = std::getenv("KAVRO_PARITY_REPLAY")) {
        const std::vector<SStep> steps = Parse(replay);
        CParityRun run(m_server, *s_files, Meeting());
        const std::string failure = run.Run(steps, CParityRun::EEnd::kLateJoiner);
        EXPECT_TRUE(failure.empty()) << Listing(steps) << "\nfails with: " << failure;
        return;
    }
    for (unsigned seed : Seeds()) {
        const std::vector<SStep> steps = Sequence(seed, StepCount());
        CParityRun run(m_server, *s_files, Meeting());
        const std::string failure = run.Run(steps, CParityRun::EEnd::kArchive);
        if (failure.empty())
            continue;
        // A failure after the batches is looked for again with the late joiner and the history;
        // one only the archive shows keeps its whole sequence.
        const auto end = run.FailedAt() < steps.size() ? CParityRun::EEnd::kBatchesOnly : CParityRun::EEnd::kLateJoiner;
        CParityRun probe(m_server, *s_files, Meeting());
        const bool shrinkable = end == CParityRun::EEnd::kBatchesOnly || !probe.Run(steps, end).empty();
        std::vector<SStep> shortest = shrinkable ? Shrink(steps, run.FailedAt(), end, KindOf(failure)) : steps;
        CParityRun again(m_server, *s_files, Meeting());
        const std::string shortFailure = shortest.size() < steps.size() ? again.Run(shortest, end) : failure;
        ADD_FAILURE() << "seed " << seed << ": " << failure << "\nshortest failing sequence (" << shortest.size()
                      << " of " << steps.size() << " steps): " << Listing(shortest)
                      << "\nwhich fails with: " << shortFailure;
        return;
    }
}

} // namespace
