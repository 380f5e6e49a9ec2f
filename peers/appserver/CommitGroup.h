// Submissions that reach one database at the same moment share one durable commit. The first
// caller that finds no commit under way becomes the writer: it takes every submission waiting at
// that moment (its own among them) and writes them in one transaction on its own connection,
// while the others wait; every caller learns its outcome only once that commit has returned, so
// nothing is acknowledged before it is on disk. The next writer is whichever waiting caller
// wakes first. A caller alone pays a lock and nothing more.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::appserver {

template <typename In, typename Out>
class CommitGroup {
 public:
  // One submission and, once its batch was written, its outcome: a result or an error.
  struct Entry {
    const In* Item = nullptr;
    Out Result{};
    std::exception_ptr Error;
    bool Done = false;
  };
  // Writes a batch: sets each entry's Result or Error (should it throw, every entry of the
  // batch fails with what it threw).
  using Writer = std::function<void(const std::vector<Entry*>&)>;

  // Bounds how long one transaction holds the database.
  static constexpr std::size_t kLargestBatch = 256;

  // The group of the database `key` names (anything that tells databases apart); groups live
  // as long as the process.
  static CommitGroup& For(const std::string& key) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CommitGroup>> groups;
    const std::lock_guard lock(mutex);
    std::unique_ptr<CommitGroup>& group = groups[key];
    if (!group) group = std::make_unique<CommitGroup>();
    return *group;
  }

  // Submissions waiting for a batch to take them (for tests and diagnostics).
  std::size_t Waiting() {
    const std::lock_guard lock(mutex_);
    return waiting_.size();
  }

  // Waits until `item` is written, writing it (and whatever waits with it) when no other caller
  // is writing; answers its result or raises its error. `write` runs on this thread, and at most
  // one batch of a group is written at a time.
  Out Submit(const In& item, const Writer& write) {
    Entry mine;
    mine.Item = &item;
    std::unique_lock lock(mutex_);
    waiting_.push_back(&mine);
    while (!mine.Done) {
      if (writing_) {
        written_.wait(lock);
        continue;
      }
      writing_ = true;
      const auto end = waiting_.begin() +
                       static_cast<std::ptrdiff_t>(std::min(waiting_.size(), kLargestBatch));
      const std::vector<Entry*> batch(waiting_.begin(), end);
      waiting_.erase(waiting_.begin(), end);
      lock.unlock();
      try {
        write(batch);
      } catch (...) {
        // A writer that broke its word: nothing of the batch counts as written.
        for (Entry* entry : batch) entry->Error = std::current_exception();
      }
      lock.lock();
      for (Entry* entry : batch) entry->Done = true;
      writing_ = false;
      written_.notify_all();
    }
    if (mine.Error) std::rethrow_exception(mine.Error);
    return std::move(mine.Result);
  }

 private:
  std::mutex mutex_;
  std::condition_variable written_;
  std::vector<Entry*> waiting_;  // oldest first
  bool writing_ = false;
};

}  // namespace qm::appserver
