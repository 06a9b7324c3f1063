// Ownership of the DMI structures the library builds with the provider's
// constructors or receives in its replies: each is freed by its DmiFree...
// twin when its holder goes.
#pragma once
#include <memory>

#include "dmi/mifcall.h"

namespace invenkit {

struct DmiFree {
  void operator()(DmiString_t* p) const { DmiFreeString(p, nullptr); }
  void operator()(DmiNodeAddress_t* p) const { DmiFreeNodeAddress(p, nullptr); }
  void operator()(DmiStringList_t* p) const { DmiFreeStringList(p, nullptr); }
  void operator()(DmiComponentList_t* p) const { DmiFreeComponentList(p, nullptr); }
  void operator()(DmiGroupList_t* p) const { DmiFreeGroupList(p, nullptr); }
  void operator()(DmiAttributeList_t* p) const { DmiFreeAttributeList(p, nullptr); }
  void operator()(DmiAttributeIds_t* p) const { DmiFreeAttributeIds(p, nullptr); }
  void operator()(DmiAttributeValues_t* p) const { DmiFreeAttributeValues(p, nullptr); }
  void operator()(DmiRowData_t* p) const { DmiFreeRowData(p, nullptr); }
  void operator()(DmiMultiRowRequest_t* p) const { DmiFreeMultiRowRequest(p, nullptr); }
  void operator()(DmiMultiRowData_t* p) const { DmiFreeMultiRowData(p, nullptr); }
  void operator()(DmiFileDataList_t* p) const { DmiFreeFileDataList(p, nullptr); }
};

template <class T>
using DmiPtr = std::unique_ptr<T, DmiFree>;

// A reply pointer to hand to the provider, owned once the call returns.
template <class T>
class DmiReply {
 public:
  DmiReply() = default;
  ~DmiReply() { DmiFree()(p_); }
  DmiReply(const DmiReply&) = delete;
  DmiReply& operator=(const DmiReply&) = delete;
  T** Out() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void reset(T* p = nullptr) {
    if (p_ != nullptr) DmiFree()(p_);
    p_ = p;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace invenkit
