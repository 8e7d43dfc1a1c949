#include "Cp936Text.h"

#include "encoding/CodePageConversion.h"

#include <string_view>

namespace whois::app {

// UTF-16 buffers are little-endian, as QString's units are in memory on the machines this
// program is built for.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);

Text ToCp936(const QString& text)
{
    const std::string_view units(reinterpret_cast<const char*>(text.utf16()),
                                 static_cast<std::size_t>(text.size()) * sizeof(char16_t));
    return Utf16ToCp936(units);
}

} // namespace whois::app
