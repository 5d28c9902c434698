/*
 * Checks the archive's byte format and its failures by writing to memory files and by reading
 * hand-built byte sequences. Store turns a writing callback into bytes, Loader opens bytes for
 * reading, and ClassRecord and Cat assemble object streams piece by piece. The tests cover
 * numbers, counts, text lengths, object references and their numbering, then the buffer's
 * bookkeeping of position and remaining bytes. Classes and objects share one numbering that starts
 * at 1, so many expected values depend on the order in which records appear.
 */
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<BYTE>;

// A minimal persistent class: one u32 and an optional reference to another item.
class CTestItem : public CObject {
    DECLARE_SERIAL(CTestItem)
public:
    DWORD m_value = 0;
    // Not owned: the item it points to is also held by the test, which frees each item once.
    CTestItem* m_next = nullptr;
    void Serialize(CArchive& ar) override
    {
        // Both branches must handle the same fields in the same order, as the stream carries no
        // field names. On disk this is 4 bytes of value followed by a reference, 2 bytes when that
        // is null.
        if (ar.IsStoring()) {
            ar << m_value;
            ar.WriteObject(m_next);
        } else {
            ar >> m_value;
            m_next = static_cast<CTestItem*>(ar.ReadObject(RUNTIME_CLASS(CTestItem)));
        }
    }
};
IMPLEMENT_SERIAL(CTestItem, CObject, 0)

class CTestOther : public CObject {
    DECLARE_SERIAL(CTestOther)
};
IMPLEMENT_SERIAL(CTestOther, CObject, 0)

class CTestVersioned : public CObject {
    DECLARE_SERIAL(CTestVersioned)
};
// The last argument is the schema a class record must carry; 2 here, against 0 for the other
// classes, lets a test use a nonzero one.
IMPLEMENT_SERIAL(CTestVersioned, CObject, 2)

} // namespace archive_test

using namespace archive_test;

namespace {

// Runs write on a storing archive over an empty memory file and returns the bytes produced.
Bytes Store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // The archive buffers its output, so it has to be closed before Detach takes the bytes
        // from the file.
        ar.Close();
    }
    return file.Detach();
}

// The file is declared before the archive because members are built in that order and destroyed in
// reverse: the archive has a live file for its whole life.
struct Loader {
    explicit Loader(const Bytes& bytes)
        : file(bytes.data(), static_cast<UINT>(bytes.size()))
        , ar(&file, CArchive::load)
    {
    }
    CMemFile file;
    CArchive ar;
};

// Builds the introduction of a new class: the tag 0xFFFF, the schema and the name length as
// little-endian words, then the name without a terminator. The length's high byte is fixed at 0,
// so names must stay below 256 bytes. For "CTestItem" this gives 6 + 9 = 15 bytes.
Bytes ClassRecord(const std::string& name, WORD schema = 0)
{
    Bytes b { 0xFF, 0xFF, static_cast<BYTE>(schema), static_cast<BYTE>(schema >> 8), static_cast<BYTE>(name.size()),
        0 };
    for (char c : name)
        b.push_back(static_cast<BYTE>(c));
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Reads two references and returns the cause of the first archive exception, or none. The second
// read lets a case put a good object before the faulty reference. Both results are owned, so the
// bytes must not make the second reference resolve to the first object, which would be deleted
// twice.
int ArchiveCause(const Bytes& bytes, const CRuntimeClass* expected = RUNTIME_CLASS(CTestItem))
{
    Loader l(bytes);
    try {
        std::unique_ptr<CObject> first(l.ar.ReadObject(expected));
        std::unique_ptr<CObject> second(l.ar.ReadObject(expected));
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

} // namespace

// Each value takes the width of its C++ type: the int -2 becomes FE FF FF FF, and 1.0f, with the
// bits 0x3F800000, becomes 00 00 80 3F.
TEST(CArchive, NumbersAreLittleEndianInTheirWidths)
{
    const Bytes got = Store([](CArchive& ar) {
        ar << static_cast<BYTE>(0x12) << static_cast<WORD>(0x3456) << static_cast<DWORD>(0x789ABCDE) << -2 << 1.0f
           << static_cast<LONGLONG>(-1);
    });
    const Bytes want { 0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(got, want);

    Loader l(got);
    BYTE b;
    WORD w;
    DWORD d;
    int i;
    float f;
    LONGLONG ll;
    l.ar >> b >> w >> d >> i >> f >> ll;
    EXPECT_EQ(b, 0x12);
    EXPECT_EQ(w, 0x3456);
    EXPECT_EQ(d, 0x789ABCDEu);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(ll, -1);
}

// Counts up to 0xFFFE fit in one word. The word 0xFFFF announces a 32-bit count, so the count
// 0xFFFF itself already needs the long form of 6 bytes.
TEST(CArchive, CountWordForms)
{
    struct Case {
        DWORD count;
        Bytes bytes;
    };
    const Case cases[] = {
        { 0, { 0x00, 0x00 } },
        { 0xFFFE, { 0xFE, 0xFF } },
        { 0xFFFF, { 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00 } },
        { 0x12345678, { 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12 } },
    };
    for (auto& c : cases) {
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
        Loader l(c.bytes);
        EXPECT_EQ(l.ar.ReadCount(), c.count);
    }
}

// The lengths sit on both sides of each change of form. One byte serves up to 254, as 0xFF leads
// to a word; the word serves up to 0xFFFD, as 0xFFFE marks wide text and 0xFFFF leads to 32 bits.
// Length 0xFFFE therefore takes a prefix of 1 + 2 + 4 = 7 bytes.
TEST(CArchive, NarrowTextLengthForms)
{
    struct Case {
        size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        { 0, { 0x00 } },
        { 254, { 0xFE } },
        { 255, { 0xFF, 0xFF, 0x00 } },
        { 0xFFFD, { 0xFF, 0xFD, 0xFF } },
        { 0xFFFE, { 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00 } },
    };
    for (auto& c : cases) {
        const CString text(u'x', static_cast<int>(c.length));
        const Bytes got = Store([&](CArchive& ar) { ar << text; });
        // Each x is one byte in the code page. The check must stop the test on a mismatch, because
        // the next line takes a range of the prefix's size from got.
        ASSERT_EQ(got.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(c.prefix.size())), c.prefix) << c.length;
        Loader l(got);
        CString back;
        l.ar >> back;
        EXPECT_EQ(back, text);
    }
}

TEST(CArchive, TextsGoNarrowThroughTheAnsiCodePageAndWideOnesAreRead)
{
    // The euro sign and é have code page bytes 0x80 and 0xE9; the Chinese character has none and
    // is stored as a question mark.
    EXPECT_EQ(Store([](CArchive& ar) { ar << CString(u"\u20AC\u00E9\u4E2D"); }), (Bytes { 3, 0x80, 0xE9, '?' }));

    // 0xFF and the word 0xFFFE mark wide text; the 2 counts code units, not bytes, and each unit
    // follows in little-endian order.
    const Bytes wide { 0xFF, 0xFE, 0xFF, 2, 0x2D, 0x4E, 0x41, 0x00 };
    Loader l(wide);
    CString back;
    l.ar >> back;
    EXPECT_EQ(back, CString(u"\u4E2DA"));

    // The second character lies beyond 16 bits and is held as a surrogate pair, so this also
    // checks that both halves survive the round trip.
    const CString text(u"\u4E2D\U0001F600");
    Loader l2(Store([&](CArchive& ar) { ar.WriteWideString(text); }));
    EXPECT_EQ(l2.ar.ReadString(), text);
}

TEST(CArchive, HostileTextLengthsFailBeforeAllocating)
{
    const Bytes cases[] = {
        { 0x05, 'a', 'b' }, // shorter than announced
        { 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F }, // two gigabytes announced
        { 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, // wide, 64-bit length marker
        { 0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF }, // the wide marker twice
        { 0xFF, 0x10 }, // cut inside the length
    };
    for (auto& bytes : cases) {
        Loader l(bytes);
        EXPECT_THROW(l.ar.ReadString(), CArchiveException);
    }
}

TEST(CArchive, EveryNewObjectCarriesItsClassInFull)
{
    CTestItem second;
    second.m_value = 2;
    CTestItem first;
    first.m_value = 1;
    first.m_next = &second;

    // Writing first writes second inside it through m_next, so second already has its number when
    // it is written again, and two bytes suffice.
    const Bytes got = Store([&](CArchive& ar) {
        ar.WriteObject(&first);
        ar.WriteObject(&second); // already written: a back-reference
        ar.WriteObject(nullptr);
    });
    // Numbering: class 1, first 2, class 3, second 4.
    const Bytes want = Cat({ ClassRecord("CTestItem"), { 1, 0, 0, 0 }, ClassRecord("CTestItem"), { 2, 0, 0, 0 },
        { 0x00, 0x00 }, { 0x04, 0x00 }, { 0x00, 0x00 } });
    EXPECT_EQ(got, want);

    Loader l(got);
    // The object behind a->m_next is the one the next read returns by back-reference. Since m_next
    // does not own it, a and b each free one object.
    std::unique_ptr<CTestItem> a(static_cast<CTestItem*>(l.ar.ReadObject(RUNTIME_CLASS(CTestItem))));
    std::unique_ptr<CTestItem> b(static_cast<CTestItem*>(l.ar.ReadObject(RUNTIME_CLASS(CTestItem))));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_value, 1u);
    EXPECT_EQ(a->m_next, b.get());
    EXPECT_EQ(b->m_value, 2u);
    EXPECT_EQ(l.ar.ReadObject(nullptr), nullptr);
}

TEST(CArchive, ReadsClassBackReferencesAndLongForms)
{
    // First object: class 1, object 2. Then new objects of class 1 by 0x8000 + 1 and by the long
    // form 0x80000001, and a long back-reference to object 2.
    const Bytes bytes = Cat({ ClassRecord("CTestItem"), { 7, 0, 0, 0, 0, 0 }, { 0x01, 0x80 }, { 8, 0, 0, 0, 0, 0 },
        { 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80 }, { 9, 0, 0, 0, 0, 0 }, { 0xFF, 0x7F, 0x02, 0x00, 0x00, 0x00 } });
    Loader l(bytes);
    // Each new object is owned here once. The last read returns the first object again, so that
    // pointer is only compared and not wrapped in another owner.
    std::vector<std::unique_ptr<CObject>> owned;
    for (DWORD want : { 7u, 8u, 9u }) {
        auto* item = static_cast<CTestItem*>(l.ar.ReadObject(RUNTIME_CLASS(CTestItem)));
        ASSERT_NE(item, nullptr);
        owned.emplace_back(item);
        EXPECT_EQ(item->m_value, want);
    }
    EXPECT_EQ(l.ar.ReadObject(RUNTIME_CLASS(CTestItem)), owned[0].get());
}

TEST(CArchive, ForgottenObjectsCannotBeReachedButTheirClassStill)
{
    // Object 2 (class 1) is read, then forgotten; a back-reference to it fails, a new object of
    // its class by the class's number is still read.
    const Bytes bytes = Cat({ ClassRecord("CTestItem"), { 7, 0, 0, 0, 0, 0 }, { 0x02, 0x00 }, { 0x01, 0x80 },
        { 8, 0, 0, 0, 0, 0 }, { 0x03, 0x00 } });
    Loader l(bytes);
    // Taken before anything is read, so forgetting from this mark covers the object that follows.
    const size_t first = l.ar.GetLoadedCount();
    std::unique_ptr<CObject> item(l.ar.ReadObject(RUNTIME_CLASS(CTestItem)));
    ASSERT_NE(item, nullptr);
    l.ar.ForgetLoadedObjects(first);
    try {
        l.ar.ReadObject(RUNTIME_CLASS(CTestItem));
        ADD_FAILURE() << "a forgotten object was handed out";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
    // The failed reference has been consumed, so this read starts at the class reference behind
    // it.
    std::unique_ptr<CObject> next(l.ar.ReadObject(RUNTIME_CLASS(CTestItem)));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(static_cast<CTestItem*>(next.get())->m_value, 8u);
    // The new object answers to number 3, not 2: forgetting an object does not give its number out
    // again.
    EXPECT_EQ(l.ar.ReadObject(RUNTIME_CLASS(CTestItem)), next.get());
}

TEST(CArchive, BadReferencesRaiseTheirCause)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // A complete record: its class takes number 1 and the object number 2, with value 1 and a null
    // next.
    const Bytes item = Cat({ ClassRecord("CTestItem"), { 1, 0, 0, 0, 0, 0 } });
    // In a reference word the bit 0x8000 selects a class, and 0x7FFF announces a 32-bit form whose
    // top bit does the same. After item, 3 is thus beyond the numbering, 1 names a class where an
    // object is wanted, and 0x8002 names an object where a class is wanted. The self reference
    // resolves because the object is numbered before its record is read; the end of file comes
    // from the second read.
    const Case cases[] = {
        { "empty stream", {}, CArchiveException::endOfFile },
        { "cut in the class name", Bytes(item.begin(), item.begin() + 12), CArchiveException::endOfFile },
        { "cut in the record", Cat({ ClassRecord("CTestItem"), { 1, 0 } }), CArchiveException::endOfFile },
        { "unknown class", Cat({ ClassRecord("CNoSuchClass"), { 1, 0, 0, 0, 0, 0 } }), CArchiveException::badClass },
        { "name of 64 bytes", Cat({ ClassRecord(std::string(64, 'C')) }), CArchiveException::badClass },
        { "wrong schema", Cat({ ClassRecord("CTestItem", 1), { 1, 0, 0, 0, 0, 0 } }), CArchiveException::badSchema },
        { "other class than asked", ClassRecord("CTestOther"), CArchiveException::badClass },
        { "back-reference beyond the numbering", Cat({ item, { 0x03, 0x00 } }), CArchiveException::badIndex },
        { "back-reference to a class", Cat({ item, { 0x01, 0x00 } }), CArchiveException::badIndex },
        { "class reference 0", { 0x00, 0x80 }, CArchiveException::badIndex },
        { "class reference to an object", Cat({ item, { 0x02, 0x80 } }), CArchiveException::badIndex },
        { "long class reference beyond", { 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF }, CArchiveException::badIndex },
        { "long back-reference beyond", { 0xFF, 0x7F, 0x05, 0x00, 0x00, 0x00 }, CArchiveException::badIndex },
        { "self reference inside the record is fine", Cat({ ClassRecord("CTestItem"), { 1, 0, 0, 0, 2, 0 } }),
            CArchiveException::endOfFile },
    };
    for (auto& c : cases)
        EXPECT_EQ(ArchiveCause(c.bytes), c.cause) << c.what;
}

TEST(CArchive, WrongDirectionAndUnstorableClasses)
{
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    BYTE b = 0;
    try {
        storing >> b;
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    Loader l(Bytes { 1, 2 });
    try {
        l.ar << b;
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
    // A class registered without a storable schema can neither be written nor read.
    class CPlain : public CObject { };
    CPlain plain;
    EXPECT_THROW(storing.WriteObject(&plain), CNotSupportedException);
    // The name CObject is known but its class cannot be stored, which is reported differently from
    // an unknown name.
    Loader l2(ClassRecord("CObject"));
    EXPECT_THROW(l2.ar.ReadObject(nullptr), CNotSupportedException);
}

TEST(CArchive, SchemaIsVisibleWhileTheRecordIsRead)
{
    struct Probe : CObject { };
    Loader l(ClassRecord("CTestVersioned", 2));
    // The value -1 means that no object record is being read; it must be back once ReadObject
    // returns. CTestVersioned has no fields of its own to read, so the class record alone is a
    // complete object.
    EXPECT_EQ(l.ar.GetObjectSchema(), static_cast<UINT>(-1));
    std::unique_ptr<CObject> object(l.ar.ReadObject(nullptr));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CTestVersioned)));
    EXPECT_FALSE(object->IsKindOf(RUNTIME_CLASS(CTestItem)));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_EQ(l.ar.GetObjectSchema(), static_cast<UINT>(-1));
}

TEST(CArchive, LoadingFlushPutsTheFileAtTheLogicalPosition)
{
    Bytes bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i);
    Loader l(bytes);
    DWORD first;
    l.ar >> first;
    // Remaining bytes are counted from what the caller has consumed, 100 - 4, not from how far the
    // buffer has read ahead.
    EXPECT_EQ(l.ar.GetRemaining(), 96u);
    l.ar.Flush();
    EXPECT_EQ(l.file.GetPosition(), 4u);
}

TEST(CArchive, RemainingBytesAreCountedWithoutAskingTheFileForEachCheck)
{
    // A file that counts how often it is asked where it stands.
    struct CCountingFile : CMemFile {
        using CMemFile::CMemFile;
        // Mutable because the overrides that count are const.
        mutable int asked = 0;
        ULONGLONG GetLength() const override
        {
            ++asked;
            return CMemFile::GetLength();
        }
        ULONGLONG GetPosition() const override
        {
            ++asked;
            return CMemFile::GetPosition();
        }
    };
    Bytes bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i);
    CCountingFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    // The 128-byte buffer is smaller than the reads of 130, 300 and 565 below, so the count is
    // checked across reads that one buffer cannot serve.
    CArchive ar(&file, CArchive::load, 128);
    // Small reads through the buffer, a read larger than the buffer, then small reads again.
    const struct {
        UINT read;
        ULONGLONG left;
    } steps[] = { { 4, 996 }, { 130, 866 }, { 300, 566 }, { 1, 565 }, { 565, 0 } };
    std::vector<BYTE> into(1000);
    for (const auto& step : steps) {
        ar.EnsureRead(into.data(), step.read);
        for (int check = 0; check < 100; ++check)
            ar.CheckRemaining(step.left);
        EXPECT_EQ(ar.GetRemaining(), step.left) << "after reading " << step.read;
    }
    EXPECT_THROW(ar.CheckRemaining(1), CArchiveException);
    // Two questions to the file in total, for 500 checks and five counts.
    EXPECT_EQ(file.asked, 2);

    // After a flush the caller may move the file: the archive asks again.
    CCountingFile second(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive again(&second, CArchive::load, 128);
    again.EnsureRead(into.data(), 10);
    EXPECT_EQ(again.GetRemaining(), 990u);
    again.Flush();
    second.Seek(500, CFile::begin);
    // The file has 1000 - 500 bytes left after the seek; a count kept from before the flush would
    // still say 990.
    EXPECT_EQ(again.GetRemaining(), 500u);
}
