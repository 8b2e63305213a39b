/*
 * Sorts libcurl error codes into the few families the program can describe, with a plain switch
 * that keeps no state.
 */
#include "platform/inet/InternetFailure.h"

#include <curl/curl.h>

InternetFailure InternetFailureOf(unsigned long code) {
    switch (static_cast<CURLcode>(code)) {
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        // libcurl gives this when the body's size differs from the announced one.
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return InternetFailure::connectionCut;
        case CURLE_OPERATION_TIMEDOUT:
            return InternetFailure::noAnswer;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_PROXY:
        case CURLE_QUIC_CONNECT_ERROR:
            return InternetFailure::unreachable;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return InternetFailure::secureChannel;
        // libcurl reports this when a write callback takes fewer bytes than it was given.
        case CURLE_WRITE_ERROR:
            return InternetFailure::tooMuchAtOnce;
        // CHttpFile also throws this code when a body stops decoding part-way.
        case CURLE_BAD_CONTENT_ENCODING:
            return InternetFailure::unaskedEncoding;
        case CURLE_OUT_OF_MEMORY:
            return InternetFailure::outOfMemory;
        // Unlisted codes land here, CURLE_OK included, so a new code needs its own case to get a
        // family.
        default:
            return InternetFailure::other;
    }
}
