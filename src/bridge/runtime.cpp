// The shared async runtime: sizes the task pool and the blocking pool and owns their shutdown.
#include "bridge/runtime.hpp"

#include <algorithm>

#include "common/usable_cores.hpp"

namespace lumeno::bridge {
namespace {

unsigned cores() {
  return static_cast<unsigned>(usable_cores());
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
