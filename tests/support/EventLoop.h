#pragma once
// Waiting in tests and benchmarks while the event loop runs, so that timers fire, sockets are read
// and objects deleted later are deleted meanwhile.

#include <functional>

namespace zktest {

// Runs the event loop for ms. It waits in the loop itself (no sleeping in steps), so timers fire
// on time meanwhile.
void runEventLoop(int ms);

// Runs the event loop until done() holds or timeoutMs have passed, and returns done(). done() is
// checked after every pass; pauseMs is the sleep between passes (0 for a measurement: done() is
// seen as soon as it holds). Objects deleted later are deleted on the way, as QTest::qWait does.
bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pauseMs = 10);

} // namespace zktest
