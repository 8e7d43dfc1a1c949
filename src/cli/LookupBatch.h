#pragma once

#include "QueryReader.h"

#include "lookup/LookupObserver.h"
#include "lookup/LookupSession.h"
#include "net/PollEventLoop.h"
#include "net/Resolver.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace whois::cli {

// How one query ended, as the command line writes it.
struct BatchResult {
    std::size_t index = 0; // in the order the queries were given
    std::string query;
    std::string refusal;                  // not empty: the query was refused, nothing sent
    std::optional<LookupOutcome> outcome; // the lookup's end, when it was looked up
    int attempts = 0;                     // how many times it was asked (a limit asks again)
};

// Counts for the status line.
struct BatchProgress {
    std::size_t done = 0;
    std::optional<std::size_t> total;
    std::size_t answered = 0; // answered or no match
    std::size_t limited = 0;
    std::size_t failed = 0; // failed, no service or refused
    std::chrono::steady_clock::duration elapsed{};
};

// Many lookups at once on one event loop, no thread per lookup: at most `jobs` of them
// running, paced per server host through the services' pacer, so that one query waits only
// for its own server's limits. A query that a server refused for its limits is asked again,
// at most three times in all. Results come out in the order the queries were given, each as
// soon as it and every one before it are done, so a long list streams.
class LookupBatch {
  public:
    static constexpr int kMostAttempts = 3;

    LookupBatch(PollEventLoop& loop, Resolver& resolver, LookupOptions options, int jobs);
    ~LookupBatch();
    LookupBatch(const LookupBatch&) = delete;
    LookupBatch& operator=(const LookupBatch&) = delete;

    // Looks up every query `reader` gives. `emit` gets each result in order; `tick` runs
    // after every result and about once a second, for a status line. Returns once every
    // result has been emitted, or at once when `emit` returns false (the output is gone).
    void Run(QueryReader& reader, const std::function<bool(BatchResult)>& emit,
             const std::function<void(const BatchProgress&)>& tick);

    // Makes the observer each lookup also reports its steps to (for --verbose), given the
    // query; nothing when it returns null.
    using ObserverMaker = std::function<std::unique_ptr<LookupObserver>(const std::string& query)>;
    void SetStepObserver(ObserverMaker make) { makeObserver_ = std::move(make); }

  private:
    struct Slot;

    void Start(Slot& slot);
    bool Fill(QueryReader& reader);
    std::size_t Running() const;

    PollEventLoop& loop_;
    Resolver& resolver_;
    LookupOptions options_;
    int jobs_;
    LookupServices services_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::map<std::size_t, BatchResult> ready_; // done, waiting for an earlier query
    std::size_t nextIndex_ = 0;                // the index the next query read gets
    std::size_t nextEmit_ = 0;                 // the index to emit next
    bool readerEnded_ = false;
    BatchProgress progress_;
    ObserverMaker makeObserver_;
};

} // namespace whois::cli
