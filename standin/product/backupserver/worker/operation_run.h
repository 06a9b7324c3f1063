// One operation as the worker runs it: its status in the operation file
// (written as it goes, at most every 100 ms, and at its end), its progress
// in KB that only grows, the throttle, the cancel request, and its two logs
// in the server's log folder: the detailed log N.log and the summary log
// custN.log of an operation named N (lines "yyyy/mm/dd HH:MM:SS  text").
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "operation_file.h"
#include "server_config.h"

namespace backupserver {

// Thrown by Advance once a cancel has been asked for.
struct Canceled {};

class OperationRun {
 public:
  OperationRun(Operation operation, ServerConfig config);
  ~OperationRun();
  OperationRun(const OperationRun&) = delete;
  OperationRun& operator=(const OperationRun&) = delete;

  const Operation& Request() const { return op_; }
  const ServerConfig& Config() const { return config_; }
  // Host paths of the two logs (left out of a backup of the drives).
  const std::string& DetailedLogPath() const { return detailedPath_; }
  const std::string& SummaryLogPath() const { return summaryPath_; }

  // A line of the detailed log; a line of the summary, which the detailed
  // log has too.
  void Detail(const std::u16string& line);
  void Summary(const std::u16string& line);
  // An item that could not be handled: counted, and logged in both logs.
  void Error(const std::u16string& line);
  std::int32_t Errors() const { return op_.errors; }
  std::int64_t CompletedKB() const { return op_.completedKB; }

  void SetTotalBytes(std::uint64_t bytes);
  // An item whose size was estimated turned out to have `actual` bytes.
  void CorrectEstimate(std::uint64_t estimated, std::uint64_t actual);
  // Work done: progress grows by bytes, the throttle may hold the worker
  // back, and a cancel request ends the work by throwing Canceled.
  void Advance(std::uint64_t bytes);
  // Throws Canceled when a cancel has been asked for.
  void CheckCancel();
  // The end: progress at its total, the final status written.
  void Finish(std::int32_t status);

 private:
  void Write(bool force);
  void Append(std::FILE* log, const std::u16string& line);

  Operation op_;
  ServerConfig config_;
  std::string detailedPath_, summaryPath_;
  std::FILE* detailed_ = nullptr;
  std::FILE* summary_ = nullptr;
  std::uint64_t totalBytes_ = 0, doneBytes_ = 0, throttledBytes_ = 0;
  std::chrono::steady_clock::time_point started_, lastWrite_, lastCancelCheck_;
};

}  // namespace backupserver
