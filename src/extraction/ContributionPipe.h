// The row writer's work on a thread of its own while the extraction reads the next records: the
// contributions (and the cost-centre shares they are split by) are handed over in batches, in the
// order they were made, and applied to the working rows in that order. Applying them (taking each
// employee's rows out of the spill store and parking them again, the year-to-date carry) is about
// half of the extraction's time; the reading is the database's, on the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "extraction/ReportAmount.h"
#include "extraction/ReportRowWriter.h"

namespace tarno::extraction {

// One call to the writer, as it was made.
struct WriterStep {
  bool costCentres = false;  // SetCostCentres (else AddReportAmount)
  ReportAmount amount;
  std::vector<CostCentreShare> records;
  HomeCostCentre home;
};

class ContributionPipe {
 public:
  using Apply = std::function<void(const WriterStep&)>;

  // Starts the thread that applies the steps.
  explicit ContributionPipe(Apply apply);
  // Ends the thread; steps not yet applied are dropped.
  ~ContributionPipe();
  ContributionPipe(const ContributionPipe&) = delete;
  ContributionPipe& operator=(const ContributionPipe&) = delete;

  // Queues a step; throws the failure of a step applied before it, after which no step is applied.
  void Add(WriterStep&& step);
  // Returns once every step added has been applied, and throws a failure of one of them; the
  // writer is then the caller's until the next Add.
  void Drain();

 private:
  using Batch = std::vector<WriterStep>;
  static constexpr std::size_t kStepsPerBatch = 256;
  static constexpr std::size_t kWaitingBatches = 2;

  void HandOver(std::unique_lock<std::mutex>& lock);  // the filling batch to the thread
  void Run();

  Apply m_apply;
  Batch m_filling;  // the calling thread's
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Batch> m_waiting;       // handed over, not yet applied
  std::vector<Batch> m_applied;      // given back, so that the calling thread releases their texts
  bool m_busy = false;               // the thread is applying a batch
  std::atomic<bool> m_stop = false;  // also read by the thread between steps
  std::exception_ptr m_failure;
  std::thread m_thread;  // last: started once the members above exist
};

}  // namespace tarno::extraction
