#pragma once

#include "net/EventLoop.h"

#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace whois::test {

// An event loop of timers only, on a clock the test moves: a bound of minutes is tested in
// microseconds and never races the machine's load.
class ManualClock : public EventLoop {
  public:
    using Clock = std::chrono::steady_clock;

    Clock::time_point Now() const { return now_; }

    // Moves the clock on by `span`, running each timer that falls due, in order, at its time.
    void Advance(Clock::duration span)
    {
        const Clock::time_point end = now_ + span;
        for (;;) {
            auto next = timers_.end();
            for (auto timer = timers_.begin(); timer != timers_.end(); ++timer) {
                if (timer->second.first <= end &&
                    (next == timers_.end() || timer->second.first < next->second.first)) {
                    next = timer;
                }
            }
            if (next == timers_.end()) {
                break;
            }
            now_ = std::max(now_, next->second.first);
            auto run = std::move(next->second.second);
            timers_.erase(next);
            run();
        }
        now_ = end;
    }

    std::size_t TimerCount() const { return timers_.size(); }

    WatchId Watch(int, unsigned, std::function<void(unsigned)>) override { return 0; }
    void Unwatch(WatchId) override {}
    TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> onTimeout) override
    {
        timers_.emplace(next_, std::make_pair(now_ + delay, std::move(onTimeout)));
        return next_++;
    }
    void CancelTimer(TimerId id) override { timers_.erase(id); }

  private:
    Clock::time_point now_{std::chrono::hours{1}};
    std::map<TimerId, std::pair<Clock::time_point, std::function<void()>>> timers_;
    TimerId next_ = 1;
};

} // namespace whois::test
