// The product's record-file library of its multimedia file system KORD
// (qmkordaccess.dll): a record file is a sequence of numbered records of
// bytes, opened by its KORD name and read record by record.
//
//   CQMkordRecordFile file(nullptr);
//   file.bOpen(u"_F1\\cust\\cust1\\qmsys", QMKORD_OPEN_READ | QMKORD_SHARE_READ, nullptr);
//   file.SeekToBegin();
//   file.SeekRecord(3);
//   std::uint8_t profile[572];
//   file.ulRead(profile, sizeof profile);
//
// What it promises:
//   - A KORD name ("_F1\cust\cust1\qmsys") is a file under the KORD root of
//     the machine, D:\Orvane\KORD (so "D:\Orvane\KORD\_F1\cust\cust1\qmsys");
//     a name with a drive letter is taken as it stands.
//   - SeekRecord finds a record searching forward from the current record;
//     SeekToBegin goes back before the first, so a record already passed is
//     found again only after it.
//   - ulRead reads the next bytes of the current record and never past its
//     end: a read or a seek that would leave the record raises
//     QMKORD_E_PAST_END and moves nothing.
//   - Every failure raises CQMkordException (bOpen fills the exception object
//     it is given instead, and answers false). An error the system reported
//     is QMKORD_E_SYSTEM with the system's error code (2 file not found, 3
//     path not found, 5 access denied) as the second code.
//
// The file's layout is this stand-in's own (src/record_file_format.h);
// fixtures are written by its writer from a text description
// (qmkord/record_file_writer.h).
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "sv_export.h"

// Open flags: the file is read; others may read it meanwhile. Writing is
// not supported.
inline constexpr unsigned long QMKORD_OPEN_READ = 0x0002;
inline constexpr unsigned long QMKORD_SHARE_READ = 0x0400;

// Error codes (the first code of CQMkordException).
enum : long {
  QMKORD_E_NOT_OPEN = 54701,      // the file is not open, or no record is current
  QMKORD_E_BAD_FILE = 54702,      // not a record file, or its directory does not fit it
  QMKORD_E_SYSTEM = 54703,        // the system refused; the second code is its error
  QMKORD_E_NO_RECORD = 54704,     // no such record after the current one
  QMKORD_E_PAST_END = 54705,      // a read or seek past the end of the record
  QMKORD_E_BAD_ARGUMENT = 54706,  // flags, origin or buffer
};

// Seek origins of ulSeek.
enum : int { QMKORD_SEEK_BEGIN = 0, QMKORD_SEEK_CURRENT = 1, QMKORD_SEEK_END = 2 };

class SV_CLASS_API CQMkordException : public std::exception {
 public:
  CQMkordException() = default;
  CQMkordException(long errorCode, long secondCode);
  long GetErrorCode() const { return errorCode_; }
  long GetSecondCode() const { return secondCode_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  long errorCode_ = 0;
  long secondCode_ = 0;
  std::string what_;
};

class SV_CLASS_API CQMkordRecordFile {
 public:
  // A null name leaves the file closed until bOpen.
  explicit CQMkordRecordFile(const char16_t* name = nullptr);
  virtual ~CQMkordRecordFile();  // closes the file
  CQMkordRecordFile(const CQMkordRecordFile&) = delete;
  CQMkordRecordFile& operator=(const CQMkordRecordFile&) = delete;

  // Opens the record file of that KORD name for reading. On failure: with
  // `error` given, fills it and answers false; without, raises.
  bool bOpen(const std::u16string& name, unsigned long flags, CQMkordException* error = nullptr);
  void SeekToBegin();
  void SeekRecord(unsigned long record);
  // Reads `count` bytes of the current record from the current position.
  unsigned long ulRead(void* buffer, unsigned long count);
  // Moves within the current record; answers the new position.
  unsigned long ulSeek(long offset, int origin);
  // The length in bytes of the current record.
  unsigned long ulRecordSize() const;
  void Close();
  bool IsOpen() const { return open_; }

 private:
  struct Record {
    unsigned long number;
    std::uint32_t offset;
    std::uint32_t length;
  };
  const Record& Current() const;

  bool open_ = false;
  std::vector<std::uint8_t> bytes_;
  std::vector<Record> records_;  // the present records, by number
  long current_ = -1;            // index into records_, -1 before the first
  std::uint32_t position_ = 0;   // within the current record
};
