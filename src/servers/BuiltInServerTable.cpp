/*
 * Keeps the built-in server table, parsed from the embedded data files, and the user's servers.tsv
 * from the config directory. Each is built on first use and kept for the life of the process.
 * FactsForServer asks the user's table first, so a host found there takes its whole entry from it,
 * with nothing merged from the built-in one.
 */
#include "files/CacheDirectory.h"
#include "files/ReplaceFile.h"
#include "servers/EmbeddedServerData.h"
#include "servers/ServerTable.h"

#include <utility>

namespace whois {

// Should the embedded data fail to parse, the returned table is empty and every lookup in it finds
// nothing.
const ServerTable& BuiltInServerTable()
{
    // Never destroyed: a command that exits gives its memory back at once, without freeing
    // the table's strings one by one.
    static const ServerTable& table =
        *new ServerTable(ServerTable::Parse(embedded::kServersTable, embedded::kRequestsTable,
                                            embedded::kAnswersTable)
                             .table.value_or(ServerTable()));
    return table;
}

namespace {

// Far larger than a table anyone writes by hand.
constexpr std::size_t kMostUserTableBytes = std::size_t{1} << 20;

std::pair<ServerTable, std::string> ReadUserTable()
{
    const auto directory = ConfigDirectory();
    // No config directory, or nothing read from the file, gives an empty table and no error.
    if (!directory) {
        return {};
    }
    const std::string file = (*directory / "servers.tsv").string();
    const std::optional<std::string> text = ReadRegularFile(file, kMostUserTableBytes);
    if (!text) {
        return {};
    }
    // Only server rows come from the user's file: the request and answer tables passed here are
    // header lines alone, so they add no templates and no texts.
    ServerTableParse parse = ServerTable::Parse(*text, "host\tkinds\ttemplate\tlocale\tsource\n",
                                                "host\tverdict\ttext\tsource\n");
    if (!parse.table) {
        return {ServerTable(), file + ": " + parse.error};
    }
    return {std::move(*parse.table), {}};
}

const std::pair<ServerTable, std::string>& UserTable()
{
    static const std::pair<ServerTable, std::string> table = ReadUserTable();
    return table;
}

} // namespace

const ServerTable& UserServerTable()
{
    return UserTable().first;
}

const std::string& UserServerTableError()
{
    return UserTable().second;
}

const ServerFacts* FactsForServer(std::string_view host)
{
    if (const ServerFacts* own = UserServerTable().Find(host)) {
        return own;
    }
    return BuiltInServerTable().Find(host);
}

} // namespace whois
