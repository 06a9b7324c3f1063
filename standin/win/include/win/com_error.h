// COM error information: the description a server leaves beside a failed
// HRESULT. A server creates an error object (CreateErrorInfo), fills it and
// hands it to SetErrorInfo before it returns the failure; a client that
// learns through ISupportErrorInfo that the interface supports it takes the
// object with GetErrorInfo, which also clears it. The object is kept per
// thread, as on Windows.
#pragma once
#include "win/com.h"
#include "win/com_memory.h"

namespace win {

// IErrorInfo {1CF2B120-547D-101B-8E65-08002B2BD119}
struct IErrorInfo;
struct IErrorInfoVtbl {
  HRESULT (*QueryInterface)(IErrorInfo* self, const IID& iid, void** object);  // 0
  ULONG (*AddRef)(IErrorInfo* self);                                          // 1
  ULONG (*Release)(IErrorInfo* self);                                         // 2
  HRESULT (*GetGUID)(IErrorInfo* self, GUID* guid);                           // 3
  HRESULT (*GetSource)(IErrorInfo* self, BSTR* source);                       // 4
  HRESULT (*GetDescription)(IErrorInfo* self, BSTR* description);             // 5
  HRESULT (*GetHelpFile)(IErrorInfo* self, BSTR* helpFile);                   // 6
  HRESULT (*GetHelpContext)(IErrorInfo* self, DWORD* helpContext);            // 7
};
struct IErrorInfo {
  const IErrorInfoVtbl* lpVtbl;
};

// ICreateErrorInfo {22F03340-547D-101B-8E65-08002B2BD119}
struct ICreateErrorInfo;
struct ICreateErrorInfoVtbl {
  HRESULT (*QueryInterface)(ICreateErrorInfo* self, const IID& iid, void** object);  // 0
  ULONG (*AddRef)(ICreateErrorInfo* self);                                          // 1
  ULONG (*Release)(ICreateErrorInfo* self);                                         // 2
  HRESULT (*SetGUID)(ICreateErrorInfo* self, const GUID& guid);                     // 3
  HRESULT (*SetSource)(ICreateErrorInfo* self, LPOLESTR source);                    // 4
  HRESULT (*SetDescription)(ICreateErrorInfo* self, LPOLESTR description);          // 5
  HRESULT (*SetHelpFile)(ICreateErrorInfo* self, LPOLESTR helpFile);                // 6
  HRESULT (*SetHelpContext)(ICreateErrorInfo* self, DWORD helpContext);             // 7
};
struct ICreateErrorInfo {
  const ICreateErrorInfoVtbl* lpVtbl;
};

// ISupportErrorInfo {DF0B3D60-548F-101B-8E65-08002B2BD119}
struct ISupportErrorInfo;
struct ISupportErrorInfoVtbl {
  HRESULT (*QueryInterface)(ISupportErrorInfo* self, const IID& iid, void** object);  // 0
  ULONG (*AddRef)(ISupportErrorInfo* self);                                          // 1
  ULONG (*Release)(ISupportErrorInfo* self);                                         // 2
  // S_OK when the object's interface iid leaves error info, else S_FALSE.
  HRESULT (*InterfaceSupportsErrorInfo)(ISupportErrorInfo* self, const IID& iid);    // 3
};
struct ISupportErrorInfo {
  const ISupportErrorInfoVtbl* lpVtbl;
};

extern const IID IID_IErrorInfo;
extern const IID IID_ICreateErrorInfo;
extern const IID IID_ISupportErrorInfo;

// A new, empty error object (its IErrorInfo through QueryInterface).
HRESULT CreateErrorInfo(ICreateErrorInfo** object);
// Replaces the thread's error object (null clears it); reserved must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands over the thread's error object and clears it: S_OK, or S_FALSE and
// null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

}  // namespace win
