/*
 * Gives a control a screen-reader name by subclassing it. SetAccessibleName stores a heap copy of
 * the name as the subclass data. NamedControlProcedure answers each WM_GETOBJECT request for the
 * client object by creating the system's standard accessible object and wrapping it in a
 * NamedAccessible. That wrapper replaces only the control's own name and hands every other call to
 * the standard object. The copy of the name is freed at WM_NCDESTROY, when the subclass is
 * removed.
 */
#include "app/window/win32/win32_accessible_name.h"

#include <commctrl.h>
#include <oleacc.h>

#include <atomic>

namespace qv {
namespace {

// IID_IAccessible, which mingw defines in two libraries.
constexpr IID kAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// True only when the VARIANT names the object itself (a VT_I4 holding CHILDID_SELF), not one of
// its child elements.
bool Self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The system's accessible object of the control, named.
class NamedAccessible : public IAccessible {
 public:
  // Takes over the caller's reference to inner, which Release gives back. The count starts at 1
  // for the creator.
  NamedAccessible(IAccessible* inner, const std::wstring& name) : inner_(inner), name_(name) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    // These three interfaces are answered by the wrapper itself, so a client that asks for
    // IAccessible again still gets the replaced name.
    if (id == IID_IUnknown || id == IID_IDispatch || id == kAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // Any other interface comes from the standard object itself, not from the wrapper.
    return inner_->QueryInterface(id, out);  // IEnumVARIANT, IOleWindow
  }
  // The count is atomic, so AddRef and Release may come from different threads.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result is taken from the decrement itself, because after delete this no member may be
    // read.
    const ULONG left = --references_;
    if (left == 0) {
      // Gives back the one reference to the standard object that the constructor took over.
      inner_->Release();
      delete this;
    }
    return left;
  }

  // The IDispatch calls go straight to the standard object.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return inner_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return inner_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return inner_->GetIDsOfNames(id, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* wrong) override {
    return inner_->Invoke(member, id, locale, flags, params, result, exception, wrong);
  }

  // Child elements keep the standard names; only CHILDID_SELF gets name_. The caller frees the
  // BSTR, and a failed allocation reports E_OUTOFMEMORY.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!Self(child)) return inner_->get_accName(child, name);
    if (name == nullptr) return E_POINTER;
    *name = ::SysAllocString(name_.c_str());
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // Every remaining property and action is passed through unchanged, so role, state, location,
  // focus and children are those of the standard object.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return inner_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return inner_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return inner_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return inner_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return inner_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return inner_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return inner_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return inner_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return inner_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    return inner_->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return inner_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return inner_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return inner_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return inner_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return inner_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return inner_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return inner_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return inner_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return inner_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return inner_->put_accValue(child, value);
  }

 private:
  // The destructor is private, so the object can only be deleted by Release and must be created
  // with new.
  virtual ~NamedAccessible() = default;

  IAccessible* inner_;  // owned
  std::wstring name_;
  // Starts at 1 for the reference held by whoever called new.
  std::atomic<ULONG> references_{1};
};

// Answers the request for the control's accessible object; the name lives
// in the subclass's data until the control is gone.
LRESULT CALLBACK NamedControlProcedure(HWND control, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                       DWORD_PTR data) {
  // The subclass data is the std::wstring that SetAccessibleName allocated.
  const auto* name = reinterpret_cast<const std::wstring*>(data);
  // OBJID_CLIENT is negative and lParam is pointer-sized, so only the low 32 bits are compared.
  // Other object ids, such as the window's own, get default handling.
  if (message == WM_GETOBJECT && static_cast<LONG>(l) == OBJID_CLIENT) {
    IAccessible* inner = nullptr;
    // If the standard object cannot be made, the message falls through to DefSubclassProc.
    if (SUCCEEDED(::CreateStdAccessibleObject(control, OBJID_CLIENT, kAccessible,
                                              reinterpret_cast<void**>(&inner)))) {
      auto* named = new NamedAccessible(inner, *name);
      // LresultFromObject takes its own reference for the client, so the Release below drops only
      // the creator's. The wrapper then lives as long as the client keeps it.
      const LRESULT result = ::LresultFromObject(kAccessible, w, named);
      named->Release();
      return result;
    }
  } else if (message == WM_NCDESTROY) {
    ::RemoveWindowSubclass(control, NamedControlProcedure, id);
    // WM_NCDESTROY is the last message the control gets. The subclass is removed first, so the
    // procedure never reads the name after it is deleted.
    delete name;
  }
  return ::DefSubclassProc(control, message, w, l);
}

}  // namespace

void SetAccessibleName(HWND control, const std::wstring& name) {
  // The subclass data is a single pointer-sized value that must outlive the caller's string, so
  // the name is copied to the heap.
  auto* kept = new std::wstring(name);
  // When subclassing fails, no procedure will ever see WM_NCDESTROY to free the copy, so it is
  // freed here.
  if (!::SetWindowSubclass(control, NamedControlProcedure, 0, reinterpret_cast<DWORD_PTR>(kept)))
    delete kept;
}

}  // namespace qv
