// The shared multi-threaded async runtime: a task pool that runs async commands and a pool of
// blocking workers for disk and image work. Both are Asio thread pools.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace lumeno::bridge {

class Runtime {
 public:
  // Zero picks a size from the machine's core count.
  explicit Runtime(unsigned task_threads = 0, unsigned blocking_threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor tasks();
  asio::any_io_executor blocking();

  // Stops both pools and waits for their threads; work not yet started is abandoned.
  void shutdown();

 private:
  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
};

}  // namespace lumeno::bridge
