// A thread that works on the server's database in rounds: after each round it sleeps until the
// next work is due (WaitMs) or it is woken, and ends when stopped. A round that fails is logged
// and the database opened again for the next. The job runner and the notice delivery are two.
#pragma once

#include "peers/appserver/AppServerStore.h"
#include "peers/appserver/Server.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qm::appserver {

class StoreWorker {
 public:
  StoreWorker(const StoreWorker&) = delete;
  StoreWorker& operator=(const StoreWorker&) = delete;

  void Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  }
  // Looks for due work now.
  void Wake() {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    wake_.notify_one();
  }
  // Ends the thread once the round under way has seen the stop (a round stops between two
  // pieces of work; the job runner also stops the run under way).
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 protected:
  // `name` prefixes the log lines of failed rounds. A derived worker stops in its own
  // destructor, before its part of the object is gone.
  StoreWorker(QString platformFolder, int pollMs, QString name)
      : folder_(std::move(platformFolder)), pollMs_(pollMs), name_(std::move(name)) {}
  virtual ~StoreWorker() { Stop(); }

  // One round of work; it ends early, between two pieces, once `stop` is set.
  virtual void Round(AppServerStore& store, const std::atomic<bool>* stop) = 0;
  // How long to sleep after a round: until the next work is due, at most the poll interval.
  virtual int WaitMs(AppServerStore& store) const = 0;
  int PollMs() const { return pollMs_; }

 private:
  void Loop() {
    std::unique_ptr<AppServerStore> store;
    for (;;) {
      int waitMs = pollMs_;
      try {
        if (!store) store = std::make_unique<AppServerStore>(folder_);
        Round(*store, &stopping_);
        waitMs = WaitMs(*store);
      } catch (const Exception& e) {
        Log(QStringLiteral("%1: %2").arg(name_, e.Message()));
        store.reset();  // opened again on the next round
      } catch (const std::exception& e) {
        Log(QStringLiteral("%1: %2").arg(name_, QString::fromUtf8(e.what())));
        store.reset();
      }
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(waitMs),
                     [this] { return woken_ || stopping_; });
      if (stopping_) return;
      woken_ = false;
    }
  }

  QString folder_;
  int pollMs_;
  QString name_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;                 // guarded by mutex_
  std::atomic<bool> stopping_{false};  // set under mutex_ too, for the wait
};

}  // namespace qm::appserver
