#pragma once

// A TCP port on 127.0.0.1 that the kernel chooses, listening: the kernel completes the connections
// to it, and nothing answers them unless the owner accepts them on Socket().
namespace keo::test {

class LoopbackListener {
  public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // 0 when no port could be had.
    int Port() const { return port_; }
    int Socket() const { return socket_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace keo::test
