#pragma once

#include "servers/ServerFacts.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace whois {

struct ServerTableParse;

// The facts of the known whois servers, keyed by host and by directory alias; immutable once
// made.
class ServerTable {
  public:
    // The three tables of data/servers (servers.tsv, requests.tsv, answers.tsv) read into one.
    // Nothing, with the table, line and reason, when a row lacks a column or its source, holds
    // a value of the wrong form, names a server or alias twice, or names a server the servers
    // table does not hold.
    static ServerTableParse Parse(std::string_view servers, std::string_view requests,
                                  std::string_view answers);

    // The facts of `host` (any case, a trailing dot ignored); for "<tld>.whois-servers.net",
    // those of the server the alias stands for. nullptr when the table does not know it.
    const ServerFacts* Find(std::string_view host) const;

    // Texts that give a verdict whichever server sent them.
    std::span<const AnswerText> AnyServerTexts() const { return anyServer_; }

    // Every server, in the table's order.
    std::span<const ServerFacts> Servers() const { return servers_; }

  private:
    std::vector<ServerFacts> servers_;
    std::vector<AnswerText> anyServer_;
    std::unordered_map<std::string, std::size_t> byHost_;
    std::unordered_map<std::string, std::size_t> byTld_;
};

// A table, or why the text is none.
struct ServerTableParse {
    std::optional<ServerTable> table;
    std::string error;
};

// The tables the program carries, parsed once, on first use. Never fails: tables that did not
// parse would be an empty table (the tests make sure they parse).
const ServerTable& BuiltInServerTable();

// The user's own rows, read once from "servers.tsv" in the program's configuration directory
// (the columns of data/servers/servers.tsv), for servers the program does not know or knows
// otherwise: their limits, character set, aliases. Empty when there is no such file or it
// does not parse (`UserServerTableError` then says why).
const ServerTable& UserServerTable();
const std::string& UserServerTableError();

// The facts of `host`: the user's row for it, else the program's.
const ServerFacts* FactsForServer(std::string_view host);

} // namespace whois
