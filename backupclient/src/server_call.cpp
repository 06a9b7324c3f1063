/*
 * Recovers the text a COM server left for its last failure: the server must expose
 * ISupportErrorInfo and report support for the failing interface, then the thread's error object
 * is read and released, and any step that fails gives "".
 */
#include "server_call.h"

#include "win/com_error.h"

namespace rescuvault {

std::u16string ServerDescription(win::IUnknown* server, const win::IID& iid) {
  win::ISupportErrorInfo* support = nullptr;
  if (win::FAILED(server->lpVtbl->QueryInterface(server, win::IID_ISupportErrorInfo,
                                                 reinterpret_cast<void**>(&support))) ||
      !support)
    return {};
  const win::HRESULT supported = support->lpVtbl->InterfaceSupportsErrorInfo(support, iid);
  support->lpVtbl->Release(support);
  win::IErrorInfo* info = nullptr;
  // GetErrorInfo(0, ...) takes the thread's pending error object and returns S_FALSE when there is
  // none.
  if (supported != win::S_OK || win::GetErrorInfo(0, &info) != win::S_OK || !info) return {};
  win::BSTR text = nullptr;
  std::u16string description;
  if (win::SUCCEEDED(info->lpVtbl->GetDescription(info, &text)) && text)
    description.assign(text, win::SysStringLen(text));
  win::SysFreeString(text);
  info->lpVtbl->Release(info);
  return description;
}

}  // namespace rescuvault
