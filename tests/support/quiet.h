// Waiting for a window program to have handled the input sent to it. After
// a click or a key the program is woken by the event, draws, and blocks
// again waiting for the next one. "Quiet" is the moment both the program's
// X thread and the X server are asleep, the program in a wait for input
// (poll or select), and neither has run since the last look 20 ms before:
// every request it sent is drawn and every event it was sent is handled.
// Nothing can then change the window until the test acts again.
//
// The look is read from /proc: the state letter of the task (S asleep, R
// running), the number of times it went to sleep (a wake and a sleep in
// between add one) and the system call it waits in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kel_test {

struct TaskLook {
    bool exists = false;
    char state = '?';
    long long switches = -1;  // voluntary and involuntary context switches
    long call = -1;           // system call it waits in; -1 not readable, -2 running
};

// The look of task `tid` of process `pid` (the main thread when tid is 0).
inline TaskLook look_at(pid_t pid, pid_t tid = 0) {
    TaskLook t;
    const std::string dir =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid != 0 ? tid : pid) + "/";
    std::ifstream stat(dir + "stat");
    std::string line;
    if (!std::getline(stat, line)) return t;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return t;
    t.exists = true;
    t.state = line[close + 2];
    std::ifstream status(dir + "status");
    long long sum = 0;
    int found = 0;
    for (std::string s; std::getline(status, s);) {
        if (s.rfind("voluntary_ctxt_switches:", 0) == 0 || s.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            sum += std::stoll(s.substr(s.find(':') + 1));
            ++found;
        }
    }
    if (found == 2) t.switches = sum;
    std::ifstream sc(dir + "syscall");  // readable for the tester's own processes only
    std::string first;
    if (sc >> first) t.call = first == "running" ? -2 : std::atol(first.c_str());
    return t;
}

// Asleep in a wait for input: poll, select, or their like, or a read of the
// connection. Where the system call cannot be read (another user's
// process) the state alone tells.
inline bool waits_for_input(const TaskLook& t) {
    if (t.state != 'S') return false;
    if (t.call == -1) return true;
#if defined(__x86_64__)
    switch (t.call) {
    case 0:    // read
    case 7:    // poll
    case 23:   // select
    case 45:   // recvfrom
    case 47:   // recvmsg
    case 232:  // epoll_wait
    case 270:  // pselect6
    case 271:  // ppoll
    case 281:  // epoll_pwait
    case 441:  // epoll_pwait2
        return true;
    default: return false;
    }
#else
    return true;
#endif
}

// The switch count of the program's X thread now: what quiet_after takes
// as the moment before an action.
inline long long switches_of(pid_t pid, pid_t tid = 0) { return look_at(pid, tid).switches; }

// Waits, looking every 20 ms for up to `timeout_ms`, until program `pid`
// (its task `tid`, the main thread when 0) and the X server `server` are
// quiet (see above) and, when `before` is not negative, the program ran
// since its switch count was `before` (the action's event reached it).
// True when quiet, or when the program has ended (nothing will draw) or
// `over` says the wait is over (a widget returned); false on time-out.
inline bool wait_quiet(pid_t pid, pid_t server, long long before = -1, int timeout_ms = 20000, pid_t tid = 0,
                       const std::function<bool()>& over = nullptr) {
    TaskLook last_p, last_s;
    bool last_quiet = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (over && over()) return true;
        const TaskLook p = look_at(pid, tid);
        if (!p.exists || p.state == 'Z' || p.state == 'X') return true;
        const TaskLook s = server > 0 ? look_at(server) : TaskLook{true, 'S', 0, -1};
        const bool quiet = waits_for_input(p) && s.state == 'S' && (before < 0 || p.switches > before);
        if (quiet && last_quiet && p.switches == last_p.switches && s.switches == last_s.switches) return true;
        last_p = p;
        last_s = s;
        last_quiet = quiet;
        if (std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "not quiet: program %c in call %ld (%lld switches, %lld before), server %c\n",
                         p.state, p.call, p.switches, before, s.state);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace kel_test
