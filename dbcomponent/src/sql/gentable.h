// Cgentable: the record-set probe that tells whether a row matching a filter
// exists in an owner's table. Opened with a filter it runs
//   SELECT 1 FROM [owner].[table] WHERE <filter>
// and its record count is nonzero when at least one row matches. Users: the
// idempotent executor, and the install's user and group set-up.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "classlib/record_set.h"

namespace schemora {

class Cgentable : public classlib::RecordSet {
  CLASSLIB_DECLARE_RUNTIME(Cgentable)
 public:
  // `connection` is the open connection to probe on.
  explicit Cgentable(classlib::OdbcConnection* connection);
  ~Cgentable() override;

  // Used only when the connection given is not open.
  std::u16string GetDefaultConnect() const override;
  // "[owner].[table]"
  std::u16string GetDefaultSQL() const override;
  // One output column named by the constant's text ("1"), bound to the value.
  void DoFieldExchange(classlib::FieldExchange& fx) override;

  std::u16string owner;
  std::u16string table;
  std::int32_t constant = 1;
  std::int32_t boundValue = 0;
};

// Whether [owner].[table] holds a row matching `filter`, probed on
// InstallConnection; nullopt with *rc set (the database error text logged)
// when the probe fails or the connection is not open.
std::optional<bool> ProbeInstallConnection(const std::u16string& owner, const std::u16string& table,
                                           const std::u16string& filter, int* rc);

}  // namespace schemora
