#pragma once

#include "rdap/RdapJson.h"

#include <string>
#include <string_view>
#include <vector>

namespace whois {

// The object's entities and the entities inside them, parents first, down to kMaxEntityDepth
// levels. Never fails.
std::vector<const Json*> CollectEntities(const Json& object);

// Among `entities`, the registrant that is an organisation, else the first registrant;
// nullptr when there is none.
const Json* RegistrantEntity(const std::vector<const Json*>& entities);

// The first of the object's own entities (not nested ones) with `role`; nullptr when none.
const Json* FirstEntityWithRole(const Json& object, std::string_view role);

// The identifier of the entity's "IANA Registrar ID" public ID; empty when it has none.
std::string IanaRegistrarId(const Json& registrar);

} // namespace whois
