/*
 * Turns each HttpFailure into the spelling of its enumerator through a single switch, so
 * HttpFailure::TlsHostname gives "TlsHostname".
 */
#include "http/HttpResponse.h"

namespace whois {

std::string_view HttpFailureName(HttpFailure failure)
{
    // Every enumerator has its own case and there is no default.
    switch (failure) {
    case HttpFailure::None:
        return "None";
    case HttpFailure::InvalidUrl:
        return "InvalidUrl";
    case HttpFailure::NotHttps:
        return "NotHttps";
    case HttpFailure::NameNotFound:
        return "NameNotFound";
    case HttpFailure::Refused:
        return "Refused";
    case HttpFailure::ConnectTimedOut:
        return "ConnectTimedOut";
    case HttpFailure::TimedOut:
        return "TimedOut";
    case HttpFailure::TlsCertificate:
        return "TlsCertificate";
    case HttpFailure::TlsHostname:
        return "TlsHostname";
    case HttpFailure::TlsExpired:
        return "TlsExpired";
    case HttpFailure::TlsNotYetValid:
        return "TlsNotYetValid";
    case HttpFailure::TlsSelfSigned:
        return "TlsSelfSigned";
    case HttpFailure::TlsRevoked:
        return "TlsRevoked";
    case HttpFailure::TlsOther:
        return "TlsOther";
    case HttpFailure::TooLarge:
        return "TooLarge";
    case HttpFailure::TooManyRedirects:
        return "TooManyRedirects";
    case HttpFailure::Reset:
        return "Reset";
    case HttpFailure::PrivateAddress:
        return "PrivateAddress";
    case HttpFailure::Other:
        return "Other";
    }
    // Reached only with a value outside the enumerators, which still gets a non-empty name.
    return "Other";
}

} // namespace whois
