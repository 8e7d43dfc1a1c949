#include "servers/EmbeddedServerData.h"
#include "servers/ServerTable.h"

namespace whois {

const ServerTable& BuiltInServerTable()
{
    static const ServerTable table =
        ServerTable::Parse(embedded::kServersTable, embedded::kRequestsTable,
                           embedded::kAnswersTable)
            .table.value_or(ServerTable());
    return table;
}

const ServerFacts* FactsForServer(std::string_view host)
{
    return BuiltInServerTable().Find(host);
}

} // namespace whois
