#include "server_fault.h"

#include "win/text.h"

namespace backupserver {

ServerFault::ServerFault(win::HRESULT hr, std::u16string description)
    : std::runtime_error(win::ToUtf8(description)), hr_(hr), description_(std::move(description)) {}

void Fail(win::HRESULT hr, const std::u16string& description) { throw ServerFault(hr, description); }

}  // namespace backupserver
