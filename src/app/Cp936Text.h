#pragma once

#include "text/Text.h"

#include <QString>

namespace whois::app {

// The query box's Unicode text as the core's code page 936 text, for the rules that compare
// it. A character that code page 936 lacks becomes "?".
Text ToCp936(const QString& text);

} // namespace whois::app
