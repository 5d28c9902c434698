/*
 * Checks that CSecretProtector turns a UTF-16 secret into storable text and back, using a key kept
 * in a file. Every test gets a temporary folder of its own, and the protectors' key files live in
 * it. Unprotect answers bad input with an empty string, so that is what the failure cases look
 * for.
 */
#include "capture/meetings/SecretProtector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using namespace kavro::meetings;

namespace {

class SecretProtectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/kavro-secret-XXXXXX";
        m_dir = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(SecretProtectorTest, AStoredSecretComesBackAndIsNeverPlainText)
{
    const CSecretProtector protector(m_dir / "keys" / "secret.key");
    const std::u16string secret = u"pässwört 7391526";
    const std::string stored = protector.Protect(secret);
    ASSERT_FALSE(stored.empty());
    // A run long enough that the stored form never holds it by chance (two digits did, now
    // and then).
    EXPECT_EQ(stored.find("7391526"), std::string::npos);
    EXPECT_NE(protector.Protect(secret), stored) << "each protection is fresh";
    EXPECT_EQ(protector.Unprotect(stored), secret);
    struct stat info { };
    ASSERT_EQ(::stat((m_dir / "keys" / "secret.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SecretProtectorTest, AnythingThatDoesNotUnprotectReadsAsEmpty)
{
    const CSecretProtector protector(m_dir / "secret.key");
    std::string changed = protector.Protect(u"secret99");
    // Writing 'A', or 'B' where an 'A' already stands, makes sure the stored text really differs
    // from what Protect returned.
    changed[changed.size() - 3] = changed[changed.size() - 3] == 'A' ? 'B' : 'A';
    const CSecretProtector otherKey(m_dir / "other.key");
    const std::string cases[] = {
        "secret99", // plain text from elsewhere
        "v1:not base64!",
        "v1:",
        changed,
        otherKey.Protect(u"secret99"),
    };
    for (const auto& stored : cases)
        EXPECT_TRUE(protector.Unprotect(stored).empty()) << stored;
    ::chmod((m_dir / "secret.key").c_str(), 0644);
    EXPECT_TRUE(protector.Unprotect(protector.Protect(u"x")).empty()) << "a key others may read is no key";
}

} // namespace
