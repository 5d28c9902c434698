// The person's certificate store: what comes in as PKCS#12 is kept with its
// key protected, found again by name, and anything else is refused.

#include "TestCertificates.h"

#include "capture/meetings/ClientCertificateStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/pkcs12.h>

#include <filesystem>
#include <fstream>

using namespace kavro::meetings;
using namespace kavro::meetings::testing;

namespace {

class ClientCertificateStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        setenv("KAVRO_REGISTRY_DIR", folder.filePath("registry").toLocal8Bit().constData(), 1);
    }
    SCertificate Person(const char* name)
    {
        SCertificateRequest request;
        request.commonName = name;
        request.usage = "clientAuth";
        request.altNames = "";
        return MakeCertificate(request, &authority);
    }

    QTemporaryDir folder;
    SCertificate authority = MakeAuthority();
};

TEST_F(ClientCertificateStore, AnImportedCertificateIsFoundByNameWithItsKeyKeptOnlyProtected)
{
    CClientCertificateStore store;
    const SCertificate jo = Person("Jo Board");
    std::string error;
    const auto name = store.Import(MakePkcs12(jo, "open sesame"), u"open sesame", error);
    ASSERT_TRUE(name) << error;
    EXPECT_EQ(*name, u"Jo Board");
    ASSERT_TRUE(store.Import(MakePkcs12(Person("Al Chalk"), "x"), u"x", error)) << error;
    EXPECT_EQ(store.Names(), (std::vector<std::u16string> { u"Al Chalk", u"Jo Board" }));

    const auto found = store.Find(u"Jo Board");
    ASSERT_TRUE(found);
    EXPECT_EQ(X509_cmp(found->certificate.get(), jo.certificate.get()), 0);
    EXPECT_EQ(EVP_PKEY_eq(found->key.get(), jo.key.get()), 1);
    EXPECT_FALSE(store.Find(u"Jo"));

    // No file of the store holds a private key in clear.
    const auto kept = std::filesystem::path(folder.filePath("registry").toStdString()) / "Certificates";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("PRIVATE KEY"), std::string::npos) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 4); // a certificate and a protected key each
    EXPECT_EQ(
        std::filesystem::status(kept).permissions() & std::filesystem::perms::others_all, std::filesystem::perms::none);
}

TEST_F(ClientCertificateStore, WhatIsNotACertificateWithItsKeyIsRefusedAndNothingIsKept)
{
    const auto good = MakePkcs12(Person("Jo Board"), "pw");
    SCertificateRequest nameless;
    nameless.commonName = "";
    auto cut = good;
    cut.resize(good.size() / 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::u16string password;
    };
    const Case cases[] = {
        { "nothing", {}, u"pw" },
        { "not PKCS#12", { 'h', 'e', 'l', 'l', 'o' }, u"pw" },
        { "cut short", cut, u"pw" },
        { "wrong password", good, u"guess" },
        { "too large", std::vector<uint8_t>(CClientCertificateStore::kMaxImportSize + 1, 0x30), u"pw" },
        { "no common name", MakePkcs12(MakeCertificate(nameless, &authority), "pw"), u"pw" },
    };
    CClientCertificateStore store;
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(store.Import(c.bytes, c.password, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_TRUE(store.Names().empty());
}

// The file with its integrity check's count changed afterwards (its check then fails, but only
// after that many iterations).
std::vector<uint8_t> WithMacIterations(const std::vector<uint8_t>& bytes, uint64_t iterations)
{
    const unsigned char* at = bytes.data();
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> file(
        d2i_PKCS12(nullptr, &at, static_cast<long>(bytes.size())), &PKCS12_free);
    const ASN1_INTEGER* count = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, file.get());
    if (!count || ASN1_INTEGER_set_uint64(const_cast<ASN1_INTEGER*>(count), iterations) != 1)
        return {};
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(file.get(), &der);
    std::vector<uint8_t> changed(der, der + std::max(length, 0));
    OPENSSL_free(der);
    return changed;
}

// A file decides how long its password takes to check: each key derivation and all of them
// together are held to limits before any of them runs, so a file cannot tie a processor up.
TEST_F(ClientCertificateStore, AFileThatAsksForTooMuchWorkIsRefusedBeforeTheWork)
{
    const SCertificate jo = Person("Jo Board");
    const CClientCertificateStore::SWorkLimits limits { 3000, 7000 };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        CClientCertificateStore::SWorkLimits limits;
        bool opens;
    };
    const Case cases[] = {
        { "counts within the limits", MakePkcs12(jo, "pw", 2048, 2048), limits, true },
        { "the integrity check over the limit", MakePkcs12(jo, "pw", 1000, 3001), limits, false },
        { "the key and its part over the limit", MakePkcs12(jo, "pw", 3001, 1000), limits, false },
        { "all of them over the limit together", MakePkcs12(jo, "pw", 2500, 2500), limits, false },
        // Fifty million iterations would take a processor many seconds before the check fails.
        { "a count no export uses", WithMacIterations(MakePkcs12(jo, "pw"), 50'000'000), {}, false },
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        std::string error;
        const auto identity = CClientCertificateStore::ReadPkcs12(c.bytes, u"pw", error, c.limits);
        EXPECT_EQ(identity.has_value(), c.opens) << c.what << ": " << error;
        if (!c.opens) {
            EXPECT_NE(error.find("work"), std::string::npos) << c.what << ": " << error;
        }
    }
}

} // namespace
