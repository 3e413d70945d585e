#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kivgui/error.h"
#include "kivsec/pkcs7_msg.h"
#include "kivsec/signing.h"
#include "mime/writing/signed_mail.h"
#include "support/temp_folder.h"

namespace KivOssSec {
namespace {

using KivGuiBase::AnsiStr;
using KivGuiBase::File;
using KivGuiBase::GetLastError;
using MIME::Test::TempFolder;
using MIME::Test::WriteWholeFile;
using Test::GetKeyFile;
using Test::GetPassPhrase;

class SignDetachedTest : public testing::Test {
protected:
    SignDetachedTest() { WriteWholeFile(content_, "x"); }

    bool Sign(const char* signer, const AnsiStr& passPhrase) const {
        KivGuiBase::SetLastError(0);
        return PKCS7Msg().Sign(File(AnsiStr(content_)), GetKeyFile(signer), passPhrase, true);
    }

    const TempFolder folder_;
    const std::string content_ = folder_.At("content");
};

TEST_F(SignDetachedTest, FilesThatSignNothing) {
    struct Case {
        const char* file;
        const char* passPhrase;  ///< null: the right one
        uint32_t want;
    };
    const Case cases[] = {
        {"rsa-locked.pem", "wrong", KivGuiBase::kErrorInvalidPassword},
        {"rsa-locked.pem", "", KivGuiBase::kErrorInvalidPassword},
        {"rsa-old-locked.pem", "wrong", KivGuiBase::kErrorInvalidPassword},
        {"rsa-nomac.p12", "wrong", KivGuiBase::kErrorInvalidPassword},
        {"nokey.pem", nullptr, KivGuiBase::kErrorNoKey},
        {"nocertificate.pem", nullptr, KivGuiBase::kErrorNoCertificate},
        {"mismatch.pem", nullptr, KivGuiBase::kErrorBadKey},
        {"damaged.pem", nullptr, KivGuiBase::kErrorBadEncoding},
        {"expired.pem", nullptr, KivGuiBase::kErrorCertificateExpired},
        {"sealing.pem", nullptr, KivGuiBase::kErrorCertificateUsage},
        {"ed25519.pem", nullptr, KivGuiBase::kErrorBadAlgorithm},
        {"pss512.pem", nullptr, KivGuiBase::kErrorBadAlgorithm},
    };
    for (const Case& c : cases) {
        const AnsiStr passPhrase =
            c.passPhrase != nullptr ? AnsiStr(c.passPhrase) : GetPassPhrase();
        EXPECT_FALSE(Sign(c.file, passPhrase)) << c.file;
        EXPECT_EQ(GetLastError(), c.want) << c.file;
        EXPECT_FALSE(
            std::string_view(KivGuiBase::GetErrorMessage(c.want, 0, 1)).starts_with("Error "))
            << c.file << ": a text of its own";
    }
}

// Each with its own way to a key.
constexpr const char* kForms[] = {
    "rsa.pem",       "rsa-locked.pem", "rsa-old-locked.pem", "rsa.p12",       "pss.p12",
    "ec-locked.pem", "ec.p12",         "rsa-legacy.p12",     "rsa-nomac.p12", "rsa-plainkey.p12"};

TEST_F(SignDetachedTest, TheErrorQueueOfTheHostStaysAsItWas) {
    constexpr int kReasons[] = {101, 102, 103};
    ERR_clear_error();
    for (const int reason : kReasons) ERR_raise(ERR_LIB_USER, reason);
    for (const char* form : kForms) EXPECT_TRUE(Sign(form, GetPassPhrase())) << form;
    for (const char* form : {"rsa-locked.pem", "rsa-legacy.p12", "cut.p12", "damaged.pem",
                             "mismatch.pem", "pss512.pem", "missing"}) {
        EXPECT_FALSE(Sign(form, "wrong")) << form;
    }
    for (const int reason : kReasons) EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), reason);
    EXPECT_EQ(ERR_get_error(), 0u);
}

/// In a process that has not used OpenSSL yet: the host's configuration leaves it no algorithm.
void SignWithoutTheHostsAlgorithms(const std::string& configuration, const std::string& content) {
    WriteWholeFile(configuration,
                   "openssl_conf = start\n[start]\nproviders = those\n[those]\nbase = one\n"
                   "[one]\nactivate = 1\n");
    setenv("OPENSSL_CONF", configuration.c_str(), 1);
    for (const char* form : kForms) {
        if (!PKCS7Msg().Sign(File(AnsiStr(content)), GetKeyFile(form), GetPassPhrase(), true)) {
            std::fprintf(stderr, "%s: error %x\n", form, GetLastError());
            std::exit(1);
        }
    }
    std::exit(EVP_MD_fetch(nullptr, "SHA256", nullptr) == nullptr ? 0 : 2);
}

TEST_F(SignDetachedTest, TheConfigurationOfTheHostNeitherMattersNorChanges) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SignWithoutTheHostsAlgorithms(folder_.At("openssl.cnf"), content_),
                testing::ExitedWithCode(0), "");
}

TEST_F(SignDetachedTest, MailThatIsSignedAsItIsWrittenVerifies) {
    for (const char* form : kForms) {
        const MIME::MailSigner signer(GetKeyFile(form), GetPassPhrase().GetStr());
        const auto write = [](const MIME::Take& take) {
            for (int i = 0; i < 9000; ++i) take(i == 0 ? "A: b\r\n\r\n" : ".From \xFF \r\n");
        };
        const auto mail = MIME::Collect(
            [&](const MIME::Take& take) { signer.Write("Subject: x\r\n", "=_x", write, take); });
        BIO* const in = BIO_new_mem_buf(mail->data(), static_cast<int>(mail->size()));
        BIO* content = nullptr;
        CMS_ContentInfo* const message = SMIME_read_CMS(in, &content);
        constexpr unsigned kFlags = CMS_NO_SIGNER_CERT_VERIFY;
        EXPECT_EQ(CMS_verify(message, nullptr, nullptr, content, nullptr, kFlags), 1) << form;
        CMS_ContentInfo_free(message);
        BIO_free(content);
        BIO_free(in);
    }
}

// ------------------------------------------------------------------------- what stays in memory --

/// Bytes to look for, kept inverted so that they do not find themselves.
std::string Hide(const unsigned char* bytes, size_t size) {
    std::string hidden;
    for (size_t i = 0; i < size; ++i) hidden += static_cast<char>(~bytes[i]);
    return hidden;
}

/// Whether the bytes are in a piece of memory; reads what the sanitizers keep closed, too.
__attribute__((no_sanitize("address", "undefined", "thread"))) bool IsIn(
    const char* start, const char* end, const std::string& hidden) {
    const size_t size = hidden.size();
    const char* const bytes = hidden.data();
    for (; static_cast<size_t>(end - start) >= size; ++start) {
        size_t same = 0;
        while (same < size && static_cast<char>(~start[same]) == bytes[same]) ++same;
        if (same == size) return true;
    }
    return false;
}

/// Whether the bytes are in this process's writable memory.
bool IsInMemory(const std::string& hidden) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    bool found = false;
    for (char line[512]; maps != nullptr && std::fgets(line, sizeof line, maps) != nullptr;) {
        size_t start = 0;
        size_t end = 0;
        char access[5] = {};
        if (std::sscanf(line, "%zx-%zx %4s", &start, &end, access) != 3) continue;
        constexpr size_t kShadow = size_t{1} << 32;  // the sanitizer's own
        if (std::strncmp(access, "rw", 2) != 0 || end - start >= kShadow) continue;
        found = found || IsIn(reinterpret_cast<const char*>(start),
                              reinterpret_cast<const char*>(end), hidden);
    }
    if (maps != nullptr) std::fclose(maps);
    return found;
}

/// Reads a part of a file into a buffer that is wiped afterwards.
size_t ReadSecret(const char* path, off_t from, unsigned char* bytes, size_t size) {
    const int file = open(path, O_RDONLY);
    const ssize_t got = pread(file, bytes, size, from);
    close(file);
    return got < 0 ? 0 : static_cast<size_t>(got);
}

/// The ninth line of base64 in "rsa.key", 48 bytes of the private exponent: as it is in the file,
/// decoded, and reversed as a number is in memory.
std::vector<std::string> HideKey() {
    constexpr size_t kLine = 64;
    unsigned char line[kLine];
    unsigned char der[kLine];
    if (ReadSecret(MIME_TEST_KEYS_DIR "/rsa.key",
                   sizeof "-----BEGIN PRIVATE KEY-----\n" - 1 + 8 * (kLine + 1), line,
                   kLine) != kLine ||
        EVP_DecodeBlock(der, line, kLine) != 48) {
        std::exit(2);
    }
    std::vector<std::string> hidden = {Hide(line, kLine), Hide(der, 48)};
    hidden.emplace_back(hidden[1].rbegin(), hidden[1].rend());
    OPENSSL_cleanse(line, sizeof line);
    OPENSSL_cleanse(der, sizeof der);
    return hidden;
}

/// Signs with each form of a key and exits with 0 when nothing secret is left in memory. In a process
/// of its own, where no other test has left a copy of the pass phrase.
void SignAndSearchMemory(const File& content) {
    std::vector<std::string> secrets = HideKey();
    char* pass = nullptr;
    const AnsiStr passPhrase(64, pass);
    auto* const bytes = reinterpret_cast<unsigned char*>(pass);
    const size_t size = ReadSecret(MIME_TEST_KEYS_DIR "/pass", 0, bytes, 64) - 1;
    pass[size] = '\0';  // the line end
    const std::string hiddenPass = Hide(bytes, size);
    int status = IsInMemory(hiddenPass) ? 0 : 3;  // the search finds what is there
    for (const char* form : kForms) {
        if (!PKCS7Msg().Sign(content, GetKeyFile(form), passPhrase, true)) status = 4;
        for (const std::string& secret : secrets) {
            if (!IsInMemory(secret)) continue;
            std::fprintf(stderr, "%s leaves its key\n", form);
            status = 1;
        }
    }
    {
        MIME::MailSigner first(GetKeyFile("rsa.pem"), pass);
        MIME::MailSigner second(std::move(first));
        first = std::move(second);
        const auto drop = [](std::string_view) {};
        first.Write(
            "", "=_x", [](const MIME::Take& take) { take("x"); }, drop);
    }
    OPENSSL_cleanse(pass, 64);
    std::exit(IsInMemory(hiddenPass) ? 5 : status);
}

TEST_F(SignDetachedTest, KeysAndPassPhrasesAreWipedFromMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SignAndSearchMemory(File(AnsiStr(content_))), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace KivOssSec
