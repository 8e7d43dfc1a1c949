#include "LookupBatch.h"

#include "encoding/CodePageConversion.h"

#include <algorithm>

namespace whois::cli {
namespace {

// Queries read ahead of the first one not yet written out: a query held up by its server's
// limits lets this many later ones run meanwhile, and bounds what is kept waiting to be
// written, however long the list.
std::size_t Window(int jobs)
{
    return std::max<std::size_t>(256, static_cast<std::size_t>(jobs) * 32);
}

constexpr auto kTick = std::chrono::seconds{1};

} // namespace

// One lookup at a time: the boxes and the observer of a session that runs query after query.
struct LookupBatch::Slot : public LookupBoxes, public LookupObserver {
    explicit Slot(LookupBatch& batch)
        : session(batch.loop_, batch.services_, batch.resolver_, state, *this, this, batch.options_)
    {
    }

    Text ReadQueryBox() const override
    {
        return Utf16ToMultiByte(MultiByteToUtf16(result.query, CodePage::Utf8), CodePage::Cp936);
    }
    std::string ReadQueryBoxUtf8() const override { return result.query; }
    void WriteServerBox(const std::string&) override {}
    // Writing the result raises the content-changed event, as the window's box does.
    void WriteResultBox(const std::string&) override { session.StartFollowUp(); }

    void LookupStarted(const std::string& request) override
    {
        if (extra) {
            extra->LookupStarted(request);
        }
    }
    void StepTaken(const StepReport& report) override
    {
        if (extra) {
            extra->StepTaken(report);
        }
    }
    void AttemptStarted(const std::string& server, const std::string& address) override
    {
        if (extra) {
            extra->AttemptStarted(server, address);
        }
    }
    void ExchangeEnded(const ExchangeReport& report) override
    {
        if (extra) {
            extra->ExchangeEnded(report);
        }
    }
    void Paced(const std::string& server, bool waiting) override
    {
        paced = waiting;
        if (extra) {
            extra->Paced(server, waiting);
        }
    }
    void LookupFinished(const LookupOutcome& outcome) override
    {
        result.outcome = outcome;
        done = true;
        paced = false;
        if (extra) {
            extra->LookupFinished(outcome);
        }
    }

    LookupState state;
    LookupSession session;
    std::unique_ptr<LookupObserver> extra;
    BatchResult result;
    bool busy = false;  // holds a query whose result has not been taken
    bool done = false;  // its lookup has ended
    bool paced = false; // waits for the pacer's leave to connect
};

LookupBatch::LookupBatch(PollEventLoop& loop, Resolver& resolver, LookupOptions options, int jobs)
    : loop_(loop), resolver_(resolver), options_(std::move(options)), jobs_(jobs),
      services_(loop, options_)
{
}

LookupBatch::~LookupBatch() = default;

std::size_t LookupBatch::Running() const
{
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const std::unique_ptr<Slot>& slot) {
            return slot->busy && !slot->done && !slot->paced;
        }));
}

void LookupBatch::Start(Slot& slot)
{
    ++slot.result.attempts;
    slot.result.outcome.reset();
    slot.busy = true;
    slot.done = false;
    slot.paced = false;
    slot.extra = makeObserver_ ? makeObserver_(slot.result.query) : nullptr;
    slot.session.RunQuery();
}

// Starts queries while fewer than `jobs` lookups run and the window has room; false once the
// reader has no more.
bool LookupBatch::Fill(QueryReader& reader)
{
    const std::size_t window = Window(jobs_);
    while (!readerEnded_ && Running() < static_cast<std::size_t>(jobs_) &&
           nextIndex_ - nextEmit_ < window) {
        std::optional<QueryItem> item = reader.Next();
        if (!item) {
            readerEnded_ = true;
            break;
        }
        BatchResult result;
        result.index = nextIndex_++;
        result.query = std::move(item->query);
        result.refusal = std::move(item->refusal);
        if (!result.refusal.empty()) {
            ready_.emplace(result.index, std::move(result));
            continue;
        }
        const auto free =
            std::find_if(slots_.begin(), slots_.end(),
                         [](const std::unique_ptr<Slot>& slot) { return !slot->busy; });
        Slot& slot =
            free != slots_.end() ? **free : *slots_.emplace_back(std::make_unique<Slot>(*this));
        slot.result = std::move(result);
        Start(slot);
    }
    progress_.total = reader.Total();
    return !readerEnded_;
}

void LookupBatch::Run(QueryReader& reader, const std::function<bool(BatchResult)>& emit,
                      const std::function<void(const BatchProgress&)>& tick)
{
    const auto started = std::chrono::steady_clock::now();
    auto lastTick = started;
    for (;;) {
        // Take what has ended: a refusal for the server's limits is asked again, the pacer
        // having paused that server; anything else waits for its turn to be written.
        for (const std::unique_ptr<Slot>& slot : slots_) {
            if (!slot->busy || !slot->done) {
                continue;
            }
            const LookupOutcome& outcome = *slot->result.outcome;
            // Asked again only where a pacer holds the server back meanwhile.
            if (outcome.ending == LookupEnding::Limited && options_.pace &&
                slot->result.attempts < kMostAttempts) {
                Start(*slot);
                continue;
            }
            switch (outcome.ending) {
            case LookupEnding::Answered:
            case LookupEnding::NoMatch:
                ++progress_.answered;
                break;
            case LookupEnding::Limited:
                ++progress_.limited;
                break;
            case LookupEnding::Failed:
            case LookupEnding::NoService:
                ++progress_.failed;
                break;
            }
            slot->busy = false;
            slot->done = false;
            slot->extra.reset();
            ready_.emplace(slot->result.index, std::move(slot->result));
        }
        bool wrote = false;
        for (auto next = ready_.find(nextEmit_); next != ready_.end();
             next = ready_.find(nextEmit_)) {
            if (!next->second.refusal.empty()) {
                ++progress_.failed;
            }
            ++progress_.done;
            BatchResult result = std::move(next->second);
            ready_.erase(next);
            ++nextEmit_;
            if (!emit(std::move(result))) {
                return;
            }
            wrote = true;
        }
        Fill(reader);
        const auto now = std::chrono::steady_clock::now();
        progress_.elapsed = now - started;
        if (wrote || now - lastTick >= kTick) {
            lastTick = now;
            tick(progress_);
        }
        if (readerEnded_ && ready_.empty() &&
            std::none_of(slots_.begin(), slots_.end(),
                         [](const std::unique_ptr<Slot>& slot) { return slot->busy; })) {
            return;
        }
        if (!ready_.empty() && ready_.begin()->first == nextEmit_) {
            continue;
        }
        const std::size_t running = Running();
        loop_.RunUntil(
            [&] {
                return std::any_of(slots_.begin(), slots_.end(),
                                   [](const std::unique_ptr<Slot>& slot) {
                                       return slot->busy && slot->done;
                                   }) ||
                       Running() < running;
            },
            kTick);
    }
}

} // namespace whois::cli
