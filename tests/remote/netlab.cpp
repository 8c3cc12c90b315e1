/*
 * Builds the lab with the ip tool: a hub namespace holding a bridge, and one namespace per peer
 * joined to that bridge by a veth pair whose far end is moved into the hub. Each setup command
 * runs only while every earlier one succeeded, and the first failure is kept for why(). inside()
 * enters a namespace on a separate thread.
 */
#include "netlab.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace bx::remote::test {

namespace {

// Counts labs within this process; together with the process id, it keeps two labs from sharing
// names.
std::atomic<int> labCount{0};

}  // namespace

NetLab::NetLab(int peers) {
    const std::string prefix =
        "bxnet" + std::to_string(::getpid()) + "_" + std::to_string(labCount++) + "_";
    hub_ = prefix + "hub";
    for (int i = 0; i < peers; ++i) names_.push_back(prefix + std::to_string(i));
    // Leftovers of an earlier process with the same id would make the adds fail.
    for (const std::string& n : names_) run("ip netns del " + n + " 2>/dev/null");
    run("ip netns del " + hub_ + " 2>/dev/null");
    // Each command in this chain runs only if the one before it returned 0.
    ok_ = run("ip netns add " + hub_) && run("ip -n " + hub_ + " link add br0 type bridge") &&
          run("ip -n " + hub_ + " link set br0 up");
    for (int i = 0; ok_ && i < peers; ++i) {
        const std::string& ns = names_[size_t(i)];
        const std::string port = "p" + std::to_string(i);
        ok_ =
            run("ip netns add " + ns) &&
            run("ip -n " + ns + " link add eth0 type veth peer name " + port + " netns " + hub_) &&
            run("ip -n " + hub_ + " link set " + port + " master br0 up") &&
            run("ip -n " + ns + " addr add " + dotted(i) + "/24 brd + dev eth0") &&
            run("ip -n " + ns + " link set eth0 up") && run("ip -n " + ns + " link set lo up") &&
            run("ip -n " + ns + " route add default dev eth0");
    }
}

NetLab::~NetLab() {
    for (const std::string& n : names_) run("ip netns del " + n + " 2>/dev/null");
    run("ip netns del " + hub_ + " 2>/dev/null");
}

// std::system returns 0 only when the command exits with 0. Only the first failure is kept, so
// why() names the step that stopped the setup.
bool NetLab::run(const std::string& command) {
    if (std::system(command.c_str()) == 0) return true;
    if (why_.empty()) why_ = "failed: " + command;
    return false;
}

std::string NetLab::dotted(int peer) const {
    return "10.77.0." + std::to_string(peer + 1);
}

bool NetLab::inside(int peer, const std::function<void()>& fn) const {
    const std::string path = "/var/run/netns/" + name(peer);
    bool entered = false;
    // setns moves only the calling thread, so a fresh thread enters the namespace and is joined.
    // The caller's thread stays where it was.
    std::thread([&] {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        // If the namespace file cannot be opened or entered, entered stays false and fn does not
        // run.
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered) fn();
    }).join();
    return entered;
}

}  // namespace bx::remote::test
