/*
 * Turns lookup failures, answers cut short and the no-service case into one-line UTF-8 texts in
 * Chinese or English. Each reason is looked up in a constant table by linear scan; the table holds
 * one template per language. Fill replaces the template's "{key}" placeholders with the bounds in
 * force, formatted by Duration, Size and Number. For server failures it also fills in facts
 * carried by the failure, such as the wait, the HTTP status and reason, and the addresses tried.
 * FailureFromConnect maps connection failures onto reasons, and FailureLines puts each server's
 * name before its description.
 */
#include "lookup/FailureText.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace whois {
namespace {

// One row of a language's table: the words, with the bounds and facts filled in where
// "{...}" stands.
struct Words {
    FailureReason reason;
    // Shown when the language is Chinese; the text may hold placeholders such as {connect} that
    // Fill replaces.
    const char* chinese;
    const char* english;
};

// The failures, said in each language. {connect} and the like are the bounds in force.
constexpr std::array kFailureWords{
    Words{FailureReason::InvalidName, "服务器名称无效", "not a server name"},
    Words{FailureReason::NameNotFound, "找不到该服务器名称", "name not found"},
    Words{FailureReason::NoAddress, "服务器名称没有地址", "the name has no address"},
    Words{FailureReason::ResolverFailed, "无法解析服务器名称（域名服务器无应答）",
          "name lookup failed (no name server answered)"},
    Words{FailureReason::NameTimedOut, "{name}内未能解析服务器名称",
          "name lookup took longer than {name}"},
    Words{FailureReason::Refused, "连接被拒绝", "connection refused"},
    Words{FailureReason::Unreachable, "网络不可达", "network unreachable"},
    Words{FailureReason::ConnectTimedOut, "{connect}内未能连接{addresses}",
          "no connection within {connect}{addresses}"},
    Words{FailureReason::KnownUnresponsive,
          "本次查询中已在{connect}内未能连接{addresses}，不再重试",
          "no connection within {connect} earlier in this lookup{addresses}; not tried again"},
    Words{FailureReason::ConnectReset, "连接被重置", "connection reset"},
    Words{FailureReason::PrivateAddress, "服务器位于本机或内网地址，未连接",
          "at a private or local address, not connected"},
    Words{FailureReason::ClosedWithoutAnswer, "服务器未作回答即关闭连接",
          "closed without an answer"},
    Words{FailureReason::ResetWithoutAnswer, "连接被重置，服务器未作回答",
          "connection reset without an answer"},
    Words{FailureReason::SilentWithoutAnswer, "服务器没有回答", "no answer"},
    Words{FailureReason::NoServerNamed, "IANA 未列出可查询的 whois 服务器",
          "IANA names no whois server for this query"},
    Words{FailureReason::Limited, "服务器限制查询次数，暂不回答{wait}",
          "the server limits queries and refused this one{wait}"},
    Words{FailureReason::NoRdapService, "没有为此查询提供服务的 RDAP 服务器",
          "no RDAP server serves this query"},
    Words{FailureReason::RdapTransport, "{http}", "{http}"},
    Words{FailureReason::RdapStatus, "HTTP 状态 {status}{words}", "HTTP status {status}{words}"},
    Words{FailureReason::RdapNotRdap, "回答不是 RDAP 格式", "the answer is not RDAP"},
};

// One row of the table for RDAP transport failures; its placeholders are filled from the bounds
// alone.
struct HttpWords {
    HttpFailure failure;
    const char* chinese;
    const char* english;
};

// The rows for None and Other carry the same generic words, so an unset failure still reads as a
// failed request.
constexpr std::array kHttpWords{
    HttpWords{HttpFailure::None, "请求失败", "the request failed"},
    HttpWords{HttpFailure::InvalidUrl, "地址无效", "not a valid address"},
    HttpWords{HttpFailure::NotHttps, "地址不是 https://，未使用（只用 https）",
              "the address is not https://, not used (https only)"},
    HttpWords{HttpFailure::NameNotFound, "找不到该服务器名称", "name not found"},
    HttpWords{HttpFailure::Refused, "连接被拒绝", "connection refused"},
    HttpWords{HttpFailure::ConnectTimedOut, "{rdapConnect}内未能连接",
              "no connection within {rdapConnect}"},
    HttpWords{HttpFailure::TimedOut, "{rdapTotal}内未收到完整回答",
              "no whole answer within {rdapTotal}"},
    HttpWords{HttpFailure::TlsCertificate, "证书无法验证（签发机构不受信任）",
              "certificate not trusted (unknown authority)"},
    HttpWords{HttpFailure::TlsHostname, "证书不属于该服务器名称",
              "certificate issued for another name"},
    HttpWords{HttpFailure::TlsExpired, "证书已过期", "certificate expired"},
    HttpWords{HttpFailure::TlsNotYetValid, "证书尚未生效", "certificate not valid yet"},
    HttpWords{HttpFailure::TlsSelfSigned, "证书无法验证（自签名证书）",
              "certificate not trusted (self-signed)"},
    HttpWords{HttpFailure::TlsRevoked, "证书已被吊销", "certificate revoked"},
    HttpWords{HttpFailure::TlsOther, "TLS 握手失败", "TLS handshake failed"},
    HttpWords{HttpFailure::TooLarge, "回答超过 {rdapSize}", "answer over {rdapSize}"},
    HttpWords{HttpFailure::TooManyRedirects, "重定向超过 {redirects} 次",
              "more than {redirects} redirects"},
    HttpWords{HttpFailure::Reset, "连接被重置", "connection reset"},
    HttpWords{HttpFailure::PrivateAddress, "服务器位于本机或内网地址，未询问",
              "at a private or local address, not asked"},
    HttpWords{HttpFailure::Other, "请求失败", "the request failed"},
};

// One row for an answer that ended early; an ending with no row here yields an empty note.
struct EndWords {
    AnswerEnd end;
    const char* chinese;
    const char* english;
};

constexpr std::array kCutShortWords{
    EndWords{AnswerEnd::Silence, "（服务器 {silence}无新数据，回答可能不完整）",
             "(the server sent nothing for {silence}; the answer may be incomplete)"},
    EndWords{AnswerEnd::SizeCap, "（回答超过 {size}，其后部分未显示）",
             "(the answer passed {size}; the rest is not shown)"},
    EndWords{AnswerEnd::Deadline, "（回答超过 {deadline}，其后部分未显示）",
             "(the answer took over {deadline}; the rest is not shown)"},
    EndWords{AnswerEnd::Reset, "（连接被重置，回答可能不完整）",
             "(the connection was reset; the answer may be incomplete)"},
};

// Any language other than Chinese gets the English text.
const char* Pick(Language language, const char* chinese, const char* english)
{
    return language == Language::Chinese ? chinese : english;
}

std::string Number(long long value)
{
    return std::to_string(value);
}

// "10 s", "300 ms", "2 min", "24 h": as a person would say the bound.
std::string Duration(std::chrono::milliseconds duration, Language language)
{
    // Picks the largest unit that divides the bound exactly. For example, 300 ms stays "300 ms".
    // 90000 ms becomes "90 s", because anything under 120 s stays in seconds. 120000 ms becomes "2
    // min". 150000 ms becomes "150 s", since it is not a whole number of minutes. 7200000 ms
    // becomes "2 h".
    const long long ms = duration.count();
    const bool chinese = language == Language::Chinese;
    if (ms % 1000 != 0) {
        return Number(ms) + (chinese ? " 毫秒" : " ms");
    }
    const long long s = ms / 1000;
    if (s < 120 || s % 60 != 0) {
        return Number(s) + (chinese ? " 秒" : " s");
    }
    if (s < 2 * 3600 || s % 3600 != 0) {
        return Number(s / 60) + (chinese ? " 分钟" : " min");
    }
    return Number(s / 3600) + (chinese ? " 小时" : " h");
}

std::string Size(std::size_t bytes)
{
    // Units are the same in both languages. For example, 4 << 20 gives "4 MiB", 2048 gives "2
    // KiB", and 1536 gives "1536 bytes" because it is not a whole KiB.
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
        return Number(static_cast<long long>(bytes >> 20)) + " MiB";
    }
    if (bytes >= 1024 && bytes % 1024 == 0) {
        return Number(static_cast<long long>(bytes >> 10)) + " KiB";
    }
    return Number(static_cast<long long>(bytes)) + " bytes";
}

using Values = std::vector<std::pair<std::string_view, std::string>>;

// `text` with each "{key}" replaced by its value, in one pass: a value is never read again
// for keys. Unknown keys stay as they are.
std::string Fill(std::string_view text, const Values& values)
{
    // For example, "no connection within {connect}{addresses}" with connect set to 10 s and no
    // addresses becomes "no connection within 10 s". A "{" with no later "}" leaves the rest of
    // the text unchanged.
    std::string filled;
    while (!text.empty()) {
        const std::size_t open = text.find('{');
        // The search for "}" starts at the "{", so a "}" earlier in the text is copied as ordinary
        // text; when open is npos this find also gives npos.
        const std::size_t close = text.find('}', open);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            filled += text;
            break;
        }
        filled += text.substr(0, open);
        const std::string_view key = text.substr(open + 1, close - open - 1);
        const auto value = std::find_if(values.begin(), values.end(),
                                        [key](const auto& pair) { return pair.first == key; });
        if (value == values.end()) {
            filled += text.substr(open, close - open + 1);
        } else {
            filled += value->second;
        }
        text.remove_prefix(close + 1);
    }
    return filled;
}

// The keys every table may use. Durations are said in the chosen language, while sizes and the
// redirect count read the same in both.
Values BoundValues(Language language, const FailureBounds& bounds)
{
    return {{"name", Duration(bounds.nameLookup, language)},
            {"connect", Duration(bounds.connect, language)},
            {"silence", Duration(bounds.silence, language)},
            {"deadline", Duration(bounds.deadline, language)},
            {"size", Size(bounds.answerBytes)},
            {"rdapConnect", Duration(bounds.rdapConnect, language)},
            {"rdapTotal", Duration(bounds.rdapTotal, language)},
            {"rdapSize", Size(bounds.rdapBytes)},
            {"redirects", Number(bounds.redirects)}};
}

std::string BoundsFilled(std::string_view text, Language language, const FailureBounds& bounds)
{
    return Fill(text, BoundValues(language, bounds));
}

// For example, the addresses a and b become " (a, b)" in English, with a leading space, and "（a,
// b）" in Chinese. No addresses gives an empty string, so the {addresses} placeholder vanishes.
std::string AddressList(const std::vector<std::string>& addresses, Language language)
{
    if (addresses.empty()) {
        return {};
    }
    std::string list;
    for (const std::string& address : addresses) {
        list += (list.empty() ? "" : ", ") + address;
    }
    return language == Language::Chinese ? "（" + list + "）" : " (" + list + ")";
}

} // namespace

// Mostly maps each case to the reason of the same name. TimedOut becomes ConnectTimedOut,
// InvalidTarget becomes InvalidName, and Reset becomes ConnectReset. A value outside the listed
// cases falls through to Refused.
FailureReason FailureFromConnect(ConnectFailure failure)
{
    switch (failure) {
    case ConnectFailure::InvalidTarget:
        return FailureReason::InvalidName;
    case ConnectFailure::NameNotFound:
        return FailureReason::NameNotFound;
    case ConnectFailure::NoAddress:
        return FailureReason::NoAddress;
    case ConnectFailure::ResolverFailed:
        return FailureReason::ResolverFailed;
    case ConnectFailure::NameTimedOut:
        return FailureReason::NameTimedOut;
    case ConnectFailure::Refused:
        return FailureReason::Refused;
    case ConnectFailure::Unreachable:
        return FailureReason::Unreachable;
    case ConnectFailure::TimedOut:
        return FailureReason::ConnectTimedOut;
    case ConnectFailure::KnownUnresponsive:
        return FailureReason::KnownUnresponsive;
    case ConnectFailure::Reset:
        return FailureReason::ConnectReset;
    case ConnectFailure::PrivateAddress:
        return FailureReason::PrivateAddress;
    }
    return FailureReason::Refused;
}

// Scans kHttpWords for the first row that matches; a failure with no row gets the generic words.
std::string DescribeHttpFailure(HttpFailure failure, Language language, const FailureBounds& bounds)
{
    for (const HttpWords& words : kHttpWords) {
        if (words.failure == failure) {
            return BoundsFilled(Pick(language, words.chinese, words.english), language, bounds);
        }
    }
    return Pick(language, "请求失败", "the request failed");
}

std::string DescribeFailure(const ServerFailure& failure, Language language,
                            const FailureBounds& bounds)
{
    // The scan does not stop at a match, so if a reason had two rows the last one would be used.
    const Words* row = nullptr;
    for (const Words& words : kFailureWords) {
        if (words.reason == failure.reason) {
            row = &words;
        }
    }
    // The fallback word keeps the result non-empty for a reason the table lacks.
    if (row == nullptr) {
        return Pick(language, "失败", "failed");
    }
    const bool chinese = language == Language::Chinese;
    std::string wait;
    // For example, a wait of 120 seconds is read by Duration as 120000 ms and reads " (try again
    // in 2 min)".
    if (failure.wait) {
        const std::string after = Duration(*failure.wait, language);
        wait = chinese ? "（" + after + "后再试）" : " (try again in " + after + ")";
    }
    std::string words;
    // The server's own words, set off by a colon. For example, status 404 with words x reads "HTTP
    // status 404: x".
    if (!failure.words.empty()) {
        words = (chinese ? "：" : ": ") + failure.words;
    }
    // Every key is computed even when the chosen row uses none of them. {http} is filled from
    // failure.http whatever the reason, but only the RdapTransport row shows it.
    Values values = BoundValues(language, bounds);
    values.insert(values.end(), {{"http", DescribeHttpFailure(failure.http, language, bounds)},
                                 {"status", Number(failure.status)},
                                 {"words", words},
                                 {"wait", wait},
                                 {"addresses", AddressList(failure.addresses, language)}});
    return Fill(Pick(language, row->chinese, row->english), values);
}

std::string FailureLines(const std::vector<ServerFailure>& failures, Language language,
                         const FailureBounds& bounds)
{
    std::string lines;
    // Each line ends in a line feed, and RDAP failures start with "RDAP ". An empty list gives an
    // empty string.
    for (const ServerFailure& failure : failures) {
        lines += (failure.rdap ? "RDAP " : "") + failure.server + ": " +
                 DescribeFailure(failure, language, bounds) + "\n";
    }
    return lines;
}

std::string DescribeCutShort(AnswerEnd end, Language language, const FailureBounds& bounds)
{
    // Returns empty for any ending that has no row, which covers an answer that arrived whole.
    for (const EndWords& words : kCutShortWords) {
        if (words.end == end) {
            return BoundsFilled(Pick(language, words.chinese, words.english), language, bounds);
        }
    }
    return {};
}

// Puts a dot before `tld`; the name itself is not translated.
std::string DescribeNoService(const std::string& tld, Language language)
{
    return language == Language::Chinese
               ? "." + tld + " 没有 whois 服务器，也没有 RDAP 服务；以下是 IANA 对它的记录："
               : "." + tld +
                     " has no whois server and no RDAP service; IANA's record for it follows:";
}

} // namespace whois
