/*
 * Checks the French cause that ReadFailureCause gives for a caught exception. Each row holds a
 * function that throws; the loop runs it, catches the result as std::exception and compares the
 * whole text, so the exception's real type must be found behind the base reference.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "located/ReadFailureWords.h"
#include "platform/file/FileException.h"
#include "platform/inet/InternetException.h"

namespace {

struct WordsCase {
    std::string label;
    std::function<void()> fail;
    std::string cause;
};

TEST(ReadFailureWords, EachFamilyOfFailuresHasFrenchWordsOfItsOwn) {
    // Returns a second function, so the throw happens when the case runs and not while the table
    // is built. The code is captured by value because the outer call has ended by then.
    const auto internet = [](CURLcode code) { return [code] { throw CInternetException(code); }; };
    const std::vector<WordsCase> cases = {
        {"connection reset", internet(CURLE_RECV_ERROR), "la connexion a été coupée"},
        {"body shorter than announced", internet(CURLE_PARTIAL_FILE), "la connexion a été coupée"},
        {"nothing for too long", internet(CURLE_OPERATION_TIMEDOUT), "le serveur ne répond plus"},
        {"host unknown", internet(CURLE_COULDNT_RESOLVE_HOST), "le serveur est injoignable"},
        {"certificate refused", internet(CURLE_PEER_FAILED_VERIFICATION),
         "la connexion sécurisée a échoué"},
        {"pushed past the cap", internet(CURLE_WRITE_ERROR),
         "le serveur a envoyé plus que je ne peux garder d'un coup"},
        {"coding not asked for", internet(CURLE_BAD_CONTENT_ENCODING),
         "le serveur a envoyé le contenu dans un codage que je ne lis pas"},
        {"any other code", internet(CURLE_TOO_MANY_REDIRECTS), "la lecture a échoué"},
        {"a local file's read",
         [] { throw CFileException(CFileException::generic, 5, "/proc/self/mem"); },
         "le fichier ne se laisse pas lire"},
        {"anything else", [] { throw std::runtime_error("Transferred a partial file"); },
         "la lecture a échoué"},
    };
    for (const WordsCase& c : cases) {
        try {
            c.fail();
            // Without this, a row that throws nothing would pass unnoticed.
            ADD_FAILURE() << c.label << ": nothing thrown";
        } catch (const std::exception& e) {
            // The std::runtime_error row carries wording about a partial file yet expects the
            // general cause: the type decides, not the message.
            EXPECT_EQ(ReadFailureCause(e), c.cause) << c.label;
        }
    }
}

}  // namespace
