/*
 * Maps the result of a finished curl transfer to an HttpFailure. FailureFromCurl switches on the
 * CURLcode. Only for a failed peer verification does it look further: first at OpenSSL's
 * verification result through FromVerifyResult, then at keywords in curl's error text, and
 * otherwise it gives TlsOther. A time-out is split by whether the TLS handshake had finished.
 */
#include "http/CurlFailure.h"

#include <optional>

#include <openssl/x509_vfy.h>

namespace whois {

namespace {

// What OpenSSL's verdict says for sure; nothing for a verdict that names no cause.
std::optional<HttpFailure> FromVerifyResult(long verifyResult)
{
    switch (verifyResult) {
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
        // Returning nothing sends FailureFromCurl on to read curl's error text.
        return std::nullopt;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return HttpFailure::TlsHostname;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return HttpFailure::TlsExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return HttpFailure::TlsNotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return HttpFailure::TlsSelfSigned;
    case X509_V_ERR_CERT_REVOKED:
        return HttpFailure::TlsRevoked;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    // A self-signed certificate inside the chain counts as an untrusted chain. Only a self-signed
    // certificate at depth zero maps to TlsSelfSigned.
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CERT_REJECTED:
        return HttpFailure::TlsCertificate;
    default:
        // Any other verdict, known or not, is still reported as a TLS failure.
        return HttpFailure::TlsOther;
    }
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

HttpFailure FailureFromCurl(CURLcode code, long verifyResult, std::string_view detail,
                            bool handshakeDone)
{
    switch (code) {
    case CURLE_OK:
        return HttpFailure::None;
    case CURLE_URL_MALFORMAT:
        return HttpFailure::InvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpFailure::NotHttps;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpFailure::NameNotFound;
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        // A time-out before the handshake finished gives ConnectTimedOut; one after it gives
        // TimedOut.
        return handshakeDone ? HttpFailure::TimedOut : HttpFailure::ConnectTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
        if (const auto verdict = FromVerifyResult(verifyResult)) {
            return *verdict;
        }
        // curl checks the name itself once OpenSSL has accepted the chain.
        if (Contains(detail, "subject name") || Contains(detail, "does not match")) {
            return HttpFailure::TlsHostname;
        }
        // Other TLS back ends say it only in words.
        if (Contains(detail, "expired")) {
            return HttpFailure::TlsExpired;
        }
        if (Contains(detail, "not yet valid")) {
            return HttpFailure::TlsNotYetValid;
        }
        if (Contains(detail, "revoked")) {
            return HttpFailure::TlsRevoked;
        }
        if (Contains(detail, "local issuer") || Contains(detail, "self-signed") ||
            Contains(detail, "self signed")) {
            return HttpFailure::TlsCertificate;
        }
        return HttpFailure::TlsOther;
    // These setup, trust-file and pinning errors get no finer category.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
        return HttpFailure::TlsOther;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpFailure::TooLarge;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpFailure::TooManyRedirects;
    // Broken or short transfers, HTTP/2 stream errors included, all count as a reset connection.
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpFailure::Reset;
    // Codes not listed here, such as CURLE_WRITE_ERROR, map to Other.
    default:
        return HttpFailure::Other;
    }
}

} // namespace whois
