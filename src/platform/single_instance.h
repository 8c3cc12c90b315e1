// One running copy per user. The first start holds a lock file and listens
// on a local socket next to it; a later start finds the lock taken, asks the
// first copy over the socket to raise its window, and ends.
//
//   SingleInstance instance;
//   if (instance.acquire("braxo") == InstanceSecond) { instance.notifyFirst(); return 0; }
//   instance.listen(loop, [&] { mainWindow.bringToFront(); });
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace bx {

class WindowLoop;

enum : int {
    InstanceFirst = 1,
    InstanceSecond = 2,
    InstanceFailed = -1,    // lock or socket could not be set up
    InstanceNoAnswer = -2,  // notifyFirst: the first copy did not confirm in time
};

class SingleInstance {
  public:
    SingleInstance() = default;
    ~SingleInstance();  // stops listening, removes the socket, releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the per-user lock `name` in `dir` (default: $XDG_RUNTIME_DIR when
    // it is the user's own, else the private directory /tmp/<name>-<uid>,
    // created 0700 and checked). The directory must be one only the user can
    // create files in; a lock file there that is not the user's is removed.
    // InstanceFirst: this copy holds the lock and its socket is bound
    // (requests wait until listen()). InstanceSecond: another copy holds it.
    // InstanceFailed: problem() says why.
    int acquire(std::string_view name, std::string_view dir = {});

    // Second copy: asks the first to raise its window. 0 when it confirmed.
    int notifyFirst(unsigned timeoutMs = 3000);

    // First copy, on the window thread: from now on every request calls
    // onRaise on the window thread (through message MsgActivate). The loop
    // must outlive this object. Returns 0, or InstanceFailed.
    int listen(WindowLoop& loop, std::function<void()> onRaise);

    const std::string& socketPath() const { return socketPath_; }
    // Why acquire failed (with the path).
    const std::string& problem() const { return problem_; }

  private:
    void serve(WindowLoop* loop);

    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::string lockPath_, socketPath_, problem_;
    std::thread thread_;
};

}  // namespace bx
