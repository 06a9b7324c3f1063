/*
 * Tracks one running operation. The constructor records the pid and running status, maps and opens
 * the two logs, and writes the status at once. Log lines go through Append, which stamps local
 * time, escapes control characters, writes UTF-8 and flushes. Progress is kept in bytes
 * (doneBytes_, totalBytes_) and published in KB. Advance adds the throttle's sleeps and the
 * periodic cancel checks. Write publishes op_, at most every 100 ms unless forced.
 */
#include "operation_run.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "rescuvault/backup_server.h"
#include "win/clock.h"
#include "win/format.h"
#include "win/machine.h"
#include "win/text.h"

namespace backupserver {
namespace {

using Clock = std::chrono::steady_clock;

// Returns "" when the Windows path cannot be mapped; OpenLog then yields null and Append does
// nothing. A failure to create the folder is ignored, and fopen fails in its place.
std::string LogFile(const std::u16string& folder, const std::u16string& file) {
  std::string host;
  if (win::MapPath(folder + u"\\" + file, host) != win::ERROR_SUCCESS) return {};
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  return host;
}

// "wb" truncates any earlier log of the same name.
std::FILE* OpenLog(const std::string& path) { return path.empty() ? nullptr : std::fopen(path.c_str(), "wb"); }

// A line of a log is one line whatever its parts hold: names come from
// drives and archives that others may have written, and a line break in one
// would start a line of its own. Control characters are written \xHH (or
// \uHHHH for the Unicode line and paragraph separators).
std::u16string OneLine(const std::u16string& line) {
  std::u16string out;
  out.reserve(line.size());
  for (char16_t c : line) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (!control && c != 0x2028 && c != 0x2029) {
      out += c;
      continue;
    }
    out += control ? win::FormatW(u"\\x%02X", static_cast<unsigned>(c)) : win::FormatW(u"\\u%04X", static_cast<unsigned>(c));
  }
  return out;
}

}  // namespace

OperationRun::OperationRun(Operation operation, ServerConfig config)
    : op_(std::move(operation)), config_(std::move(config)) {
  op_.pid = static_cast<win::DWORD>(::getpid());
  op_.status = rescuvault::OPERATION_RUNNING;
  detailedPath_ = LogFile(config_.logFolder, op_.name + u".log");
  summaryPath_ = LogFile(config_.logFolder, u"cust" + op_.name + u".log");
  detailed_ = OpenLog(detailedPath_);
  summary_ = OpenLog(summaryPath_);
  // started_ is the throttle's base, so time since the start counts toward it.
  started_ = lastCancelCheck_ = Clock::now();
  Write(true);
}

OperationRun::~OperationRun() {
  if (detailed_) std::fclose(detailed_);
  if (summary_) std::fclose(summary_);
}

void OperationRun::Append(std::FILE* log, const std::u16string& line) {
  if (!log) return;
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  const std::u16string text = win::FormatW(u"%04u/%02u/%02u %02u:%02u:%02u  %s\r\n", t.wYear, t.wMonth, t.wDay,
                                           t.wHour, t.wMinute, t.wSecond, OneLine(line).c_str());
  const std::string bytes = win::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), log);
  // Flushing per line puts each line in the file before the next step.
  std::fflush(log);
}

void OperationRun::Detail(const std::u16string& line) { Append(detailed_, line); }
void OperationRun::Summary(const std::u16string& line) {
  Append(summary_, line);
  Append(detailed_, line);
}

void OperationRun::Error(const std::u16string& line) {
  ++op_.errors;
  Summary(u"ERROR: " + line);
  // Not forced, so it may be skipped within 100 ms of the last write.
  Write(false);
}

void OperationRun::SetTotalBytes(std::uint64_t bytes) {
  // The total never drops below what is done. KB round up: 1025 bytes gives totalKB 2.
  totalBytes_ = std::max(bytes, doneBytes_);
  op_.totalKB = static_cast<std::int64_t>((totalBytes_ + 1023) / 1024);
  Write(true);
}

void OperationRun::CorrectEstimate(std::uint64_t estimated, std::uint64_t actual) {
  // Example: total 1000, estimated 300, actual 500 gives 1200. The min keeps an estimate above the
  // total from wrapping.
  SetTotalBytes(totalBytes_ - std::min(estimated, totalBytes_) + actual);
}

void OperationRun::CheckCancel() {
  lastCancelCheck_ = Clock::now();
  if (CancelRequested()) throw Canceled{};
}

void OperationRun::Advance(std::uint64_t bytes) {
  // An estimate that fell short grows with the work: progress never goes back.
  doneBytes_ += bytes;
  totalBytes_ = std::max(totalBytes_, doneBytes_);
  // Rounds down, so completed never shows more than the rounded-up total.
  op_.completedKB = static_cast<std::int64_t>(doneBytes_ / 1024);
  op_.totalKB = std::max(op_.totalKB, static_cast<std::int64_t>((totalBytes_ + 1023) / 1024));
  if (config_.throttleKBps > 0) {
    // Hold back until the work so far took as long as the throttle allows.
    throttledBytes_ += bytes;
    // Example: at 100 KB/s, 512000 throttled bytes are due 5,000,000 µs (5 s) after the start.
    const auto due = started_ + std::chrono::microseconds(throttledBytes_ * 1000000 / (config_.throttleKBps * 1024ull));
    while (Clock::now() < due) {
      // Sleeps of at most 50 ms keep the status and the cancel check going while held back.
      std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(50)));
      Write(false);
      CheckCancel();
    }
  }
  Write(false);
  // Without throttling, cancel is checked only once 100 ms have passed since the last check.
  if (Clock::now() - lastCancelCheck_ > std::chrono::milliseconds(100)) CheckCancel();
}

void OperationRun::Finish(std::int32_t status) {
  // Only success or some-skipped fills the bar; other statuses keep the progress reached.
  if (status == rescuvault::OPERATION_SUCCEEDED || status == rescuvault::OPERATION_SOME_SKIPPED) {
    op_.completedKB = op_.totalKB = std::max(op_.totalKB, op_.completedKB);
  }
  op_.status = status;
  Write(true);
}

void OperationRun::Write(bool force) {
  const auto now = Clock::now();
  // An unforced write within 100 ms of the last one is dropped.
  if (!force && now - lastWrite_ < std::chrono::milliseconds(100)) return;
  lastWrite_ = now;
  WriteOperation(op_);
}

}  // namespace backupserver
