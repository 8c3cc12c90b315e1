// Test support: network namespaces joined by veth links to a bridge, so
// several peers can each bind the fixed UDP ports. Peer i lives in its own
// namespace with address 10.77.0.(i+1)/24 on eth0 and a default route there
// (so 255.255.255.255 leaves it). Names are unique per lab; the destructor
// deletes every namespace it made, also when a test failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bx::remote::test {

class NetLab {
  public:
    explicit NetLab(int peers);
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    // False when the namespaces could not be made (not root, no ip tool);
    // why() says what failed.
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

    const std::string& name(int peer) const { return names_[size_t(peer)]; }
    uint32_t address(int peer) const { return 0x0A4D0001u + uint32_t(peer); }
    std::string dotted(int peer) const;

    // Runs fn on a thread inside the peer's namespace and waits for it:
    // sockets made there stay in that namespace wherever they are used.
    // False when the namespace could not be entered (fn did not run).
    bool inside(int peer, const std::function<void()>& fn) const;
    // A shell command prefixed to run inside the peer's namespace.
    std::string exec(int peer) const { return "ip netns exec " + name(peer) + " "; }

  private:
    bool run(const std::string& command);

    std::string hub_;
    std::vector<std::string> names_;
    bool ok_ = false;
    std::string why_;
};

}  // namespace bx::remote::test
