/*
 * Runs each PC's main window on a thread of its own inside its network namespace and lets the test
 * reach that window only through a queue of closures. SessionPc guards the queue, the stop flag
 * and the ready flag with one mutex. serve takes the whole queue each round, runs it, then pumps
 * the loop and moves the virtual clock. SessionLab builds the server before the client, attaches
 * the client's programmers, and opens the forger in the third namespace. Its connect, search,
 * choose and disconnect steps are built from run and waitFor.
 */
#include "session_rig.h"

#include <chrono>

#include "app/main_window_ids.h"
#include "app/main_window_remote.h"
#include "app/programmer_select_dialog.h"

namespace bx::app::test {

SessionPc::SessionPc(const remote::test::NetLab& lab, int peer) {
    thread_ = std::thread([this, &lab, peer] {
        // inside returns false when the namespace could not be entered: serve then never runs and
        // rig_ stays empty.
        const bool entered = lab.inside(peer, [&] { serve(); });
        if (!entered) {
            std::lock_guard lock(mutex_);
            ready_ = true;
            changed_.notify_all();
        }
    });
    // Blocks until serve has opened the rig, or entry failed, so anything called after
    // construction finds a window.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
}

SessionPc::~SessionPc() {
    {
        std::lock_guard lock(mutex_);
        // serve leaves only when stop_ is set and the queue is empty, so closures queued before
        // destruction still run and their futures are fulfilled before join returns.
        stop_ = true;
    }
    thread_.join();
}

void SessionPc::serve() {
    rig_ = std::make_unique<DownloadRig>(false);
    rig_->open();
    {
        std::lock_guard lock(mutex_);
        ready_ = true;
        changed_.notify_all();
    }
    for (;;) {
        std::deque<std::packaged_task<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            if (stop_ && tasks_.empty()) break;
            // Swapping the queue out lets closures run without the lock, so other threads can
            // queue more while a round runs.
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
        rig_->loop.pumpFor(5);
        // Each round advances the virtual clock 5 ms unless a test has turned autoAdvance off to
        // step the clock itself.
        if (autoAdvance) rig_->loop.advance(5);
    }
    // The rig is destroyed on its own thread, still inside the namespace.
    rig_.reset();
}

std::future<void> SessionPc::start(const std::function<void()>& fn) {
    // The packaged_task stores whatever fn throws in the future.
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    return done;
}

void SessionPc::run(const std::function<void()>& fn) {
    // get() waits for the round that runs fn and rethrows anything fn threw.
    start(fn).get();
}

bool SessionPc::waitFor(const std::function<bool()>& pred, unsigned timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool ok = false;
        // Every poll is a full round trip to the window thread; pred is checked before the
        // deadline, so it runs at least once even with a zero timeout.
        run([&] { ok = pred(); });
        if (ok) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> SessionPc::lines() {
    std::vector<std::string> out;
    run([&] { out = logLines(dialog()); });
    return out;
}

bool SessionPc::logged(const std::string& line) {
    const std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

int SessionPc::remoteState() {
    int state = -1;
    run([&] { state = window().remoteState; });
    return state;
}

SessionLab::SessionLab(std::vector<sim::ProgrammerConfig> clientProgrammers) {
    // When the lab failed, server, client and forger stay unset; callers check ok() first.
    if (!lab.ok()) return;
    // The device directory is the process's: the client's is set last.
    server = std::make_unique<SessionPc>(lab, kServerPeer);
    client = std::make_unique<SessionPc>(lab, kClientPeer);
    // Served from this thread's namespace: Parlink tells live programmer
    // sockets from stale ones by the process's list of listening sockets.
    if (!clientProgrammers.empty()) client->rig().attach(clientProgrammers);
    // The forger socket is opened inside the third namespace so its frames come from that peer's
    // address.
    lab.inside(kForgerPeer, [&] { forger.open(0); });
}

bool SessionLab::search(int rows) {
    server->run([&] { EXPECT_TRUE(server->dialog().clickTool(kCmdRemote)); });
    const bool found = server->waitFor([&] {
        ui::HeadlessDialog* list = server->rig().backend.findDialog(kListDialog);
        return list && list->rowCount(kListControl) >= rows;
    });
    // A miss fails the test here as well as returning false.
    EXPECT_TRUE(found);
    return found;
}

void SessionLab::choose(int row) {
    server->run([&] {
        ui::HeadlessDialog* list = server->rig().backend.findDialog(kListDialog);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->selectItem(kListControl, row));
        EXPECT_TRUE(list->click(ui::IdOk));
    });
}

bool SessionLab::connect(bool accept, bool answered) {
    // The answer is queued on the client before the search, so it is already waiting when the
    // client's question box appears.
    if (answered)
        client->run(
            [&] { client->rig().backend.queueMessageBoxAnswer(accept ? ui::IdYes : ui::IdNo); });
    if (!search()) return false;
    choose();
    if (!accept) return false;
    return server->waitFor([&] { return server->window().remoteState == RemoteServer; }) &&
           client->waitFor([&] { return client->window().remoteState == RemoteClient; });
}

void SessionLab::disconnectFrom(SessionPc& from) {
    // The other side is found by comparing addresses with server.
    SessionPc& other = &from == server.get() ? *client : *server;
    from.run([&] {
        // Yes is queued before the click so the confirmation box is answered at once; from's state
        // is checked in the same closure, while the other side is polled.
        from.rig().backend.queueMessageBoxAnswer(ui::IdYes);
        EXPECT_TRUE(from.dialog().clickTool(kCmdRemote));
        EXPECT_EQ(from.window().remoteState, RemoteIdle);
    });
    EXPECT_TRUE(from.logged("断开远程开连接!!"));
    EXPECT_TRUE(other.waitFor([&] { return other.window().remoteState == RemoteIdle; }));
    EXPECT_TRUE(other.logged("远程端断开连接!!"));
}

void SessionLab::attach(int selectIndex) {
    server->run([&] {
        // selectIndex is copied into the handler because the handler is stored and runs after this
        // frame has gone.
        server->rig().backend.onModal(kSelectDialog, [selectIndex](ui::HeadlessDialog& s) {
            ASSERT_TRUE(s.selectItem(kSelectList, selectIndex));
            ASSERT_TRUE(s.click(ui::IdOk));
        });
        EXPECT_TRUE(server->dialog().clickTool(kCmdConnect));
    });
}

void SessionLab::chooseModel(const std::string& model) {
    server->run([&] { server->rig().chooseModel(model); });
}

void SessionLab::forge(int peer, uint16_t port, const remote::Bytes& frame) {
    forger.sendTo(lab.address(peer), port, frame.data(), int(frame.size()));
}

uint16_t SessionLab::clientSessionPort() {
    uint16_t port = 0;
    client->run([&] { port = client->window().remoteLayer->sessionEndpoint.localPort(); });
    return port;
}

}  // namespace bx::app::test
