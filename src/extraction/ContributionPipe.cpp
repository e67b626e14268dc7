// The row writer's thread and the batches of steps handed to it.
#include "extraction/ContributionPipe.h"

#include <utility>

#include "base/WorkerThreads.h"

namespace tarno::extraction {

ContributionPipe::ContributionPipe(Apply apply) : m_apply(std::move(apply)) {
  m_filling.reserve(kStepsPerBatch);
  m_thread = std::thread([this] { Run(); });
}

ContributionPipe::~ContributionPipe() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
  ReleaseFreeMemory();
}

void ContributionPipe::Add(WriterStep&& step) {
  m_filling.push_back(std::move(step));
  if (m_filling.size() < kStepsPerBatch) return;
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_waiting.size() < kWaitingBatches || m_failure; });
  HandOver(lock);
}

void ContributionPipe::Drain() {
  std::vector<Batch> applied;  // released after the lock, on the thread that made their texts
  std::unique_lock lock(m_mutex);
  HandOver(lock);
  m_changed.wait(lock, [this] { return (m_waiting.empty() && !m_busy) || m_failure; });
  applied.swap(m_applied);
  if (m_failure) std::rethrow_exception(m_failure);
}

void ContributionPipe::HandOver(std::unique_lock<std::mutex>& lock) {
  if (m_failure) std::rethrow_exception(m_failure);
  if (m_filling.empty()) return;
  m_waiting.push_back(std::move(m_filling));
  // The next batch to fill: one the thread gave back (released here, outside the lock), or new.
  Batch next;
  if (!m_applied.empty()) {
    next = std::move(m_applied.back());
    m_applied.pop_back();
  }
  m_changed.notify_all();
  lock.unlock();
  next.clear();
  next.reserve(kStepsPerBatch);
  m_filling = std::move(next);
  lock.lock();
}

void ContributionPipe::Run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_changed.wait(lock, [this] { return m_stop.load() || !m_waiting.empty(); });
    if (m_stop) break;
    Batch batch = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_busy = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      for (const WriterStep& step : batch) {
        m_apply(step);
        // A stop (the run ending early) need not wait for the rest of the batch.
        if (m_stop) break;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    m_busy = false;
    if (failure) {
      m_failure = failure;
      m_waiting.clear();
    }
    if (m_applied.size() < kWaitingBatches) m_applied.push_back(std::move(batch));
    m_changed.notify_all();
    if (m_failure) {
      // Nothing more is applied; the calling thread throws the failure at its next call.
      m_changed.wait(lock, [this] { return m_stop.load(); });
      break;
    }
  }
}

}  // namespace tarno::extraction
