/*
 * Checks a registry kept in a file, from the in-memory hive up to the store that saves typed
 * values. The hive tests work on memory and byte arrays alone: paths, names without regard to
 * case, deletion and the serialized form. The store tests place a hive file in a temporary folder
 * and often open a second store on it, so that what they read has gone through the disk. They also
 * cover a damaged file, several processes writing at once and the choice of folder by environment
 * variable.
 */
#include "platform/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavro;

namespace {

// Deletes its folder with all contents when it goes out of scope. A copy would delete the same
// folder a second time, so hand out Path() and not the object.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/kavro-reg-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Returns the raw bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST(RegistryHive, NormalizesPaths)
{
    // An empty result is the root and is valid, while nullopt means the path was refused. Surplus
    // backslashes vanish, but one component of 256 characters spoils the whole path; 255 is the
    // longest allowed.
    struct Case {
        std::u16string in;
        std::optional<std::u16string> out;
    } cases[] = {
        { u"", u"" },
        { u"\\", u"" },
        { u"A\\B", u"A\\B" },
        { u"\\A\\\\B\\", u"A\\B" },
        { std::u16string(255, u'k'), std::u16string(255, u'k') },
        { u"A\\" + std::u16string(256, u'k'), std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ(CRegistryHive::NormalizePath(c.in), c.out);
}

TEST(RegistryHive, NamesIgnoreCaseButKeepTheFirstSpelling)
{
    CRegistryHive hive;
    ASSERT_TRUE(hive.SetValue(u"Software\\Varnok", u"Mode", { REG_DWORD, { 1, 0, 0, 0 } }));
    // Must replace the value set above and not add a second one: the data becomes 2, while the
    // listings below keep the spelling used first.
    ASSERT_TRUE(hive.SetValue(u"SOFTWARE\\varnok", u"MODE", { REG_DWORD, { 2, 0, 0, 0 } }));
    ASSERT_NE(hive.FindValue(u"software\\VARNOK", u"mode"), nullptr);
    EXPECT_EQ(hive.FindValue(u"software\\VARNOK", u"mode")->data[0], 2);
    EXPECT_EQ(hive.SubKeyNames(u""), std::vector<std::u16string> { u"Software" });
    EXPECT_EQ(hive.SubKeyNames(u"software"), std::vector<std::u16string> { u"Varnok" });
    EXPECT_EQ(hive.ValueNames(u"Software\\Varnok"), std::vector<std::u16string> { u"Mode" });
}

TEST(RegistryHive, DeleteKeyTakesSubkeysButNotSiblingsWithTheSamePrefix)
{
    CRegistryHive hive;
    // Removing everything that starts with "Root\A" would take the three siblings too. In sorted
    // order '!' and '0' also come before the backslash, so A! and A0 stand between A and its
    // subkeys, where a scan that stops at the first stranger would miss Deep.
    for (auto path : { u"Root\\A", u"Root\\A\\Deep\\Er", u"Root\\A!", u"Root\\AB", u"Root\\A0" })
        ASSERT_TRUE(hive.SetValue(path, u"v", { REG_SZ, { 0, 0 } }));
    EXPECT_TRUE(hive.DeleteKey(u"root\\a"));
    EXPECT_FALSE(hive.HasKey(u"Root\\A"));
    EXPECT_FALSE(hive.HasKey(u"Root\\A\\Deep"));
    for (auto path : { u"Root\\A!", u"Root\\AB", u"Root\\A0" })
        EXPECT_NE(hive.FindValue(path, u"v"), nullptr) << "lost a sibling";
    EXPECT_FALSE(hive.DeleteKey(u"Root\\A"));
    // The hive still holds the siblings here, so false means that the root cannot be deleted, not
    // that there was nothing to delete.
    EXPECT_FALSE(hive.DeleteKey(u""));
}

TEST(RegistryHive, FileRoundTripsAndRejectsEveryTruncationAndFlip)
{
    CRegistryHive hive;
    // The contents are edge cases for the format: a key without values, a value at the root, a
    // value with an empty name and text beyond ASCII.
    hive.CreateKey(u"Empty\\Key");
    hive.SetValue(
        u"Software\\Varnok\\KavroDeviceService\\PortSettings", u"App3_PortNumber", { REG_DWORD, { 3, 0, 0, 0 } });
    hive.SetValue(u"", u"AtRoot", { REG_BINARY, { 1, 2, 3 } });
    hive.SetValue(u"Text", u"", { REG_SZ, EncodeRegistryString(u"d\u00e9faut") });
    auto bytes = hive.Serialize();
    auto parsed = CRegistryHive::Parse(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, hive);
    EXPECT_EQ(parsed->Serialize(), bytes);
    // Starts at 0, so empty input must be refused as well.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(CRegistryHive::Parse(bytes.data(), cut)) << "accepted a file cut at " << cut;
    for (size_t at = 0; at < bytes.size(); ++at) {
        auto damaged = bytes;
        // Flips one bit in each byte in turn. Inside value data the result is still well formed,
        // such as a binary 1 turned into 0x41, so only a check over the contents can notice it.
        damaged[at] ^= 0x40;
        EXPECT_FALSE(CRegistryHive::Parse(damaged.data(), damaged.size())) << "accepted a flip at " << at;
    }
}

class RegistryStoreTest : public ::testing::Test {
protected:
    TempDir m_dir;
    std::filesystem::path HiveFile() const { return m_dir.Path() / "machine.hive"; }
};

TEST_F(RegistryStoreTest, TypedValuesSurviveANewStoreAndReadOnlyAsTheirOwnType)
{
    {
        // The inner scope ends this store before the next one opens, so the values below come from
        // the file.
        CRegistryStore store(HiveFile());
        ASSERT_TRUE(store.SetString(u"PortSettings", u"Name", u"Board \u2460"));
        // The top bit is set, which would expose a signed conversion on the way. The binary block
        // holds 0 and 255 for a similar reason: a zero must not end the data.
        ASSERT_TRUE(store.SetDword(u"PortSettings", u"App3_PortNumber", 0xFEDCBA98));
        const std::uint8_t block[] = { 0, 1, 2, 255 };
        ASSERT_TRUE(store.SetBinary(u"PortSettings", u"StitchCalInfo", block));
    }
    CRegistryStore store(HiveFile());
    EXPECT_EQ(store.GetString(u"portsettings", u"name"), u"Board \u2460");
    EXPECT_EQ(store.GetDword(u"PortSettings", u"App3_PortNumber"), 0xFEDCBA98u);
    EXPECT_EQ(store.GetBinary(u"PortSettings", u"StitchCalInfo"), (std::vector<std::uint8_t> { 0, 1, 2, 255 }));
    // Asking for another type gives nothing; there is no conversion, not even from a string to its
    // raw bytes.
    EXPECT_FALSE(store.GetString(u"PortSettings", u"App3_PortNumber"));
    EXPECT_FALSE(store.GetDword(u"PortSettings", u"Name"));
    EXPECT_FALSE(store.GetBinary(u"PortSettings", u"Name"));
    EXPECT_FALSE(store.GetDword(u"Missing", u"App3_PortNumber"));
    struct stat st { };
    ASSERT_EQ(::stat(HiveFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryStoreTest, DamagedHiveReadsEmptyAndIsKeptAsideOnTheNextWrite)
{
    const std::string garbage = "KVRHIVE1 this is not a hive";
    std::ofstream(HiveFile(), std::ios::binary) << garbage;
    CRegistryStore store(HiveFile());
    EXPECT_FALSE(store.KeyExists(u"Anything"));
    EXPECT_TRUE(store.SubKeyNames(u"").empty());
    // Reading left the damaged file alone; this first write starts a new hive and keeps the old
    // bytes under another name.
    ASSERT_TRUE(store.SetDword(u"A", u"B", 7));
    EXPECT_EQ(store.GetDword(u"A", u"B"), 7u);
    auto aside = HiveFile();
    // The += operator extends the file name to machine.hive.corrupt; /= would have made it a path
    // inside machine.hive.
    aside += ".corrupt";
    auto kept = ReadAll(aside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), garbage);
}

TEST_F(RegistryStoreTest, ConcurrentWritersFromSeveralProcessesLoseNothing)
{
    constexpr int kProcesses = 4;
    constexpr int kValuesEach = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child opens its own store after the fork, so the processes meet only in the file. It
        // must leave through _exit, because a normal return would destroy the fixture and delete
        // the folder the others still use.
        if (pid == 0) {
            CRegistryStore store(HiveFile());
            bool ok = true;
            for (int v = 0; v < kValuesEach; ++v) {
                // For p = 3 and v = 24 the name is P3_Y and the value 3 * 100 + 24 = 324, which is
                // checked at the end. The scheme has one digit for the process and one letter for
                // the value, so it suits at most 10 processes and 26 values.
                auto name = u"P" + std::u16string(1, static_cast<char16_t>(u'0' + p)) + u"_"
                    + std::u16string(1, static_cast<char16_t>(u'A' + v));
                // The call stands left of &&, so the remaining values are written even after one
                // fails.
                ok = store.SetDword(u"Shared", name, static_cast<std::uint32_t>(p * 100 + v)) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CRegistryStore store(HiveFile());
    // 4 * 25 = 100 names. A writer that saved an older copy of the hive over another's change
    // would leave fewer.
    EXPECT_EQ(store.ValueNames(u"Shared").size(), static_cast<size_t>(kProcesses * kValuesEach));
    EXPECT_EQ(store.GetDword(u"Shared", u"P3_Y"), 324u);
}

TEST_F(RegistryStoreTest, HivesLiveInTheFolderNamedByTheEnvironment)
{
    ::setenv("KAVRO_REGISTRY_DIR", m_dir.Path().c_str(), 1);
    EXPECT_EQ(CRegistryStore::HiveFileOf(RegistryRoot::LocalMachine), m_dir.Path() / "machine.hive");
    CRegistryStore user(RegistryRoot::CurrentUser);
    ASSERT_TRUE(user.SetString(u"Software\\Varnok", u"X", u"y"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() / "user.hive"));
    // The key was written for the user only, so finding it here would mean that the two roots
    // share a file.
    EXPECT_FALSE(CRegistryStore(RegistryRoot::LocalMachine).KeyExists(u"Software"));
    ::unsetenv("KAVRO_REGISTRY_DIR");
}

} // namespace
