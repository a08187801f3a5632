// The shared async runtime: sizes the task pool and the blocking pool and owns their shutdown.
#include "bridge/runtime.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace lumeno::bridge {
namespace {

// The cores this process may run on: a program confined to some (taskset, a container's cpuset)
// gains nothing from a thread per core of the machine, and each thread costs memory. Falls back to
// hardware_concurrency, which may report 0 when the core count is unknown.
unsigned cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return std::max(1U, static_cast<unsigned>(CPU_COUNT(&set)));
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

// Tasks mostly wait (on the blocking pool, on the network), so one per core is plenty; two keeps a
// slow task from holding up every other command on a single-core machine.
unsigned task_pool_size(unsigned requested) {
  return requested != 0 ? requested : std::max(2U, cores());
}

// Blocking workers spend part of their time waiting on the disk, so allow a few more than cores.
unsigned blocking_pool_size(unsigned requested) {
  return requested != 0 ? requested : std::max(4U, cores());
}

}  // namespace

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : tasks_(task_pool_size(task_threads)), blocking_(blocking_pool_size(blocking_threads)) {}

// The pools are destroyed after this (blocking_ first, then tasks_), which destroys the work they
// never ran. tasks_ must outlive blocking_: a task awaiting the blocking pool is torn down through
// the task pool when its abandoned worker is destroyed.
Runtime::~Runtime() {
  shutdown();
}

asio::any_io_executor Runtime::tasks() {
  return tasks_.get_executor();
}

asio::any_io_executor Runtime::blocking() {
  return blocking_.get_executor();
}

void Runtime::shutdown() {
  // Stop both before joining either, so that a worker finishing during the join cannot resume its
  // task, which could start more work. Stop and join are both no-ops the second time.
  blocking_.stop();
  tasks_.stop();
  blocking_.join();
  tasks_.join();
}

}  // namespace lumeno::bridge
