/*
 * Checks, against a loopback HTTP server, how an opened stream undoes content codings and reports
 * the charset of the answer. A test opens a route through the fixture, drains the stream, then
 * compares the bytes, the body note and the header values. The coded routes carry a text that is
 * built again on this side, while the charset routes get their text in the query. The charset test
 * goes one step further and passes the raw bytes through ChooseText and a UTF-8 conversion, since
 * the stream itself leaves the charset alone.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/decode/TextChoice.h"
#include "platform/inet/HttpFile.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetSession.h"
#include "tests/servers/LoopbackServer.h"
#include "tests/support/InetTestSupport.h"

namespace {

using inet_test::readAll;
using Note = CHttpFile::BodyNote;

// The text of every /coded body of the test server.
std::string codedText() {
    std::string text;
    // The loop yields 588,890 bytes, nearly nine times the largest read block used below, so a
    // body spans many reads. The number in each line makes a lost or repeated stretch show up in
    // the comparison.
    for (int i = 0; i < 20000; ++i)
        text += "ligne " + std::to_string(i) + " : \xC3\xA9l\xC3\xA8ve, na\xC3\xAFve\n";
    return text;
}

// Percent-encodes every byte, as a query.
std::string query(const std::string& text) {
    std::string out;
    // Unsigned, because a negative char would be widened with its sign and print as FFFFFFC3; this
    // way the byte C3 gives "%C3".
    for (const unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    }
    return out;
}

class HttpDecodeTest : public testing::Test {
protected:
    // Hands the stream over from its base pointer to the derived one. The cast looks at the object
    // while file still owns it, and release then gives it up, so that just the returned pointer
    // deletes it.
    std::unique_ptr<CHttpFile> open(const std::string& path) {
        std::unique_ptr<CStdioFile> file = m_session.OpenURL(m_server.Url("http", path).c_str());
        auto* http = dynamic_cast<CHttpFile*>(file.get());
        EXPECT_NE(http, nullptr);
        file.release();
        return std::unique_ptr<CHttpFile>(http);
    }

    CInternetSession m_session;
    LoopbackServer m_server{"http_server.py"};
};

// Support for br and zstd is a build option of libcurl, so this fails with a libcurl that was
// built without them.
TEST_F(HttpDecodeTest, AsksForEveryCodingLibcurlKnows) {
    const std::string asked = readAll(*open("/accept-encoding"));
    for (const char* coding : {"gzip", "deflate", "br", "zstd"})
        EXPECT_NE(asked.find(coding), std::string::npos) << asked;
}

TEST_F(HttpDecodeTest, EachContentEncodingReadsAsTheText) {
    const std::string text = codedText();
    // The two names differ for raw-deflate: both deflate routes announce the same coding, so the
    // stream cannot tell their bodies apart by the header.
    const struct {
        const char* coding;  // as the route names it
        const char* sent;    // as the answer names it
    } cases[] = {
        {"gzip", "gzip"},           {"x-gzip", "x-gzip"}, {"deflate", "deflate"},
        {"raw-deflate", "deflate"}, {"br", "br"},         {"zstd", "zstd"},
        {"identity", "identity"},
    };
    for (const auto& c : cases) {
        // One and seven bytes make the decoded data outlast many reads; 65536 asks for a large
        // block at once.
        for (const unsigned count : {1u, 7u, 65536u}) {
            const auto file = open(std::string("/coded/") + c.coding);
            EXPECT_EQ(file->GetContentCoding(), c.sent);
            EXPECT_EQ(file->GetCharset(), "utf-8");
            const std::string body = readAll(*file, count);
            // Compared inside EXPECT_TRUE, so that a mismatch does not print two texts of more
            // than half a megabyte.
            EXPECT_TRUE(body == text)
                << c.coding << " read " << count << " at a time: " << body.size() << " bytes";
            EXPECT_EQ(file->GetBodyNote(), Note::none) << c.coding;
            EXPECT_TRUE(file->AtEnd());
            if (std::string(c.coding) != "identity") {
                // An announced length would count coded bytes, which says nothing about the
                // decoded size, so 0 stands for unknown.
                EXPECT_EQ(file->GetExpectedSize(), 0u);
            }
        }
    }
}

TEST_F(HttpDecodeTest, AFalseClaimShowsTheRawBodyAndSaysSo) {
    const std::string text = codedText();
    for (const char* coding : {"gzip", "deflate", "zstd", "br"}) {
        const auto file = open(std::string("/false-coding/") + coding);
        EXPECT_TRUE(readAll(*file, 1000) == text) << coding;
        // The note is asked for after the body has been read, as the claim is judged by the data.
        EXPECT_EQ(file->GetBodyNote(), Note::falseCoding) << coding;
    }
    // Unlike the four codings above, compress is not decoded at all: the body comes as it was sent
    // and the note differs.
    const auto unread = open("/false-coding/compress");
    EXPECT_TRUE(readAll(*unread) == text);
    EXPECT_EQ(unread->GetBodyNote(), Note::unreadCoding);
}

TEST_F(HttpDecodeTest, ACutOrDamagedBodyGivesWhatDecodedThenFails) {
    const std::string text = codedText();
    for (const char* route : {"/coded-cut/gzip", "/coded-cut/zstd", "/coded-cut/br",
                              "/coded-corrupt/gzip", "/coded-corrupt/zstd"}) {
        const auto file = open(route);
        std::string body;
        std::vector<char> block(4096);
        // readAll would lose its text when a read throws, so the loop appends to a body that
        // outlives the try block.
        try {
            while (const unsigned n = file->Read(block.data(), 4096)) body.append(block.data(), n);
            ADD_FAILURE() << route << " ended without a failure";
        } catch (const CInternetException& e) {
            EXPECT_EQ(e.m_dwError, static_cast<unsigned long>(CURLE_BAD_CONTENT_ENCODING)) << route;
        }
        EXPECT_GT(body.size(), 0u) << route;
        // Damaged data may decode to anything before its check fails; cut data to a prefix.
        if (std::string(route).find("cut") != std::string::npos) {
            EXPECT_LT(body.size(), text.size()) << route;
            EXPECT_TRUE(text.compare(0, body.size(), body) == 0) << route;
        }
        // The coding was truly applied here, so the note must not call it false although decoding
        // failed.
        EXPECT_EQ(file->GetBodyNote(), Note::none) << route;
    }
}

TEST_F(HttpDecodeTest, TheCharsetOfTheAnswerChoosesTheDecoder) {
    const struct {
        const char* charset;
        std::string text;  // UTF-8
    } cases[] = {
        {"Shift_JIS",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3"
         "\x83\x88\n"},
        {"windows-1251",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80\n"},
        {"KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"},
        {"iso-8859-15", "\xE2\x82\xAC \xC3\xA9t\xC3\xA9\n"},
        {"GB18030", "\xE4\xB8\xAD\xE6\x96\x87\n"},
        {"euc-kr", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\n"},
        {"utf-8", "\xC3\xA9t\xC3\xA9\n"},
    };
    for (const auto& c : cases) {
        const auto file = open(std::string("/charset/") + c.charset + "?" + query(c.text));
        EXPECT_EQ(file->GetCharset(), c.charset);
        const std::string body = readAll(*file);
        if (std::string(c.charset) != "utf-8") {
            // The stream must deliver the bytes of the charset unconverted. In iso-8859-15 the
            // euro sign is the single byte A4, for example, where the expected UTF-8 text has E2
            // 82 AC.
            EXPECT_NE(body, c.text) << c.charset;
        }
        const TextChoice choice = ChooseText(file->GetCharset(), body);
        std::string shown;
        // The first choice.skip bytes are left out of the conversion, so they do not appear in the
        // shown text.
        text_decoder::AppendUtf8(std::string_view(body).substr(choice.skip), choice.encoding,
                                 shown);
        EXPECT_EQ(shown, c.text) << c.charset;
    }
    const auto none = open("/charset/none?" + query("\xC3\xA9t\xC3\xA9"));
    // Without a charset in the answer the name is empty, and the choice of decoder is left to the
    // automatic one.
    EXPECT_EQ(none->GetCharset(), "");
    EXPECT_EQ(ChooseText(none->GetCharset(), readAll(*none)).encoding,
              text_decoder::Encoding::automatic);
}

}  // namespace
