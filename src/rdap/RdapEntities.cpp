/*
 * Finds the entities of an RDAP object for the text and record writers. CollectEntities walks the
 * "entities" arrays depth first, adding each entity before its children, so the result is in
 * parents-first order; its pointers point into the given Json and are valid only while it lives.
 * RegistrantEntity chooses from such a list, while FirstEntityWithRole and IanaRegistrarId look
 * only at an object's own members.
 */
#include "rdap/RdapEntities.h"
#include "rdap/RdapVCard.h"

namespace whois {
namespace {

void CollectEntities(const Json& object, int depth, std::vector<const Json*>& found)
{
    const auto* entities = ArrayMember(object, "entities");
    // Depth 0 is the object's own entities; at kMaxEntityDepth no further level is taken, which
    // also bounds the recursion on deeply nested input.
    if (entities == nullptr || depth >= kMaxEntityDepth) {
        return;
    }
    for (const Json& entity : *entities) {
        // Entries that are not objects are skipped together with anything under them.
        if (entity.is_object()) {
            found.push_back(&entity);
            CollectEntities(entity, depth + 1, found);
        }
    }
}

} // namespace

std::vector<const Json*> CollectEntities(const Json& object)
{
    std::vector<const Json*> found;
    CollectEntities(object, 0, found);
    return found;
}

const Json* RegistrantEntity(const std::vector<const Json*>& entities)
{
    const Json* first = nullptr;
    for (const Json* entity : entities) {
        if (!HasRole(*entity, "registrant")) {
            continue;
        }
        // An organisation registrant wins at once; e.g. [individual A, org B] gives B, and with no
        // org the first registrant A is kept.
        if (EqualsIgnoringCase(ReadVCard(*entity).kind, "org")) {
            return entity;
        }
        if (first == nullptr) {
            first = entity;
        }
    }
    return first;
}

const Json* FirstEntityWithRole(const Json& object, std::string_view role)
{
    if (const auto* entities = ArrayMember(object, "entities")) {
        for (const Json& entity : *entities) {
            if (HasRole(entity, role)) {
                return &entity;
            }
        }
    }
    return nullptr;
}

std::string IanaRegistrarId(const Json& registrar)
{
    if (const auto* ids = ArrayMember(registrar, "publicIds")) {
        for (const Json& id : *ids) {
            if (EqualsIgnoringCase(StringMember(id, "type"), "IANA Registrar ID")) {
                // A matching public ID without an identifier member is passed over and the search
                // goes on.
                if (const Json* identifier = MemberOf(id, "identifier")) {
                    return ScalarText(*identifier);
                }
            }
        }
    }
    return {};
}

} // namespace whois
