#pragma once
// Small COM helpers for the C-style interfaces of webview2.h: an owning pointer, handler objects
// made from a function, and UTF-8 / UTF-16 conversion.

#include <windows.h>

#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace desktop::win {

// Owns one reference to any interface whose first member is its vtable pointer.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static Ref adopt(T* raw) {
    Ref ref;
    ref.raw_ = raw;
    return ref;
  }
  // Adds a reference of its own.
  static Ref share(T* raw) {
    if (raw) raw->v->AddRef(raw);
    return adopt(raw);
  }
  Ref(const Ref& other) : raw_(other.raw_) {
    if (raw_) raw_->v->AddRef(raw_);
  }
  Ref(Ref&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~Ref() {
    if (raw_) raw_->v->Release(raw_);
  }

  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For out-parameters: releases what is held first.
  T** put() {
    *this = nullptr;
    return &raw_;
  }

 private:
  T* raw_ = nullptr;
};

// A text the runtime handed out (CoTaskMem), as UTF-8; empty when the call failed.
template <class F>
std::string take_text(F&& getter);

inline std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

inline std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                 nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

template <class F>
std::string take_text(F&& getter) {
  LPWSTR raw = nullptr;
  if (FAILED(getter(&raw)) || !raw) return {};
  std::string text = narrow(raw);
  CoTaskMemFree(raw);
  return text;
}

// IUnknown for an object whose first members are its table pointer `v` and its count `refs`: it
// answers IID_IUnknown and the object's `iid`, and deletes the object with its last reference.
template <class Object, class I>
struct Unknown {
  static Object* self(I* i) { return reinterpret_cast<Object*>(i); }
  static HRESULT STDMETHODCALLTYPE query(I* i, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == self(i)->iid) {
      *out = i;
      add_ref(i);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(I* i) { return ++self(i)->refs; }
  static ULONG STDMETHODCALLTYPE release(I* i) {
    ULONG left = --self(i)->refs;
    if (left == 0) delete self(i);
    return left;
  }
};

// A handler object implementing interface `I` (see WV2_HANDLER) by calling `fn`. Created with one
// reference, which the caller owns. Handlers are called on the thread that registered them.
template <class I>
class Callback {
 public:
  using A = typename I::First;
  using B = typename I::Second;
  using Fn = std::function<HRESULT(A, B)>;

  static Ref<I> make(const GUID& iid, Fn fn) {
    auto* object = new Object{&table, 1, iid, std::move(fn)};
    return Ref<I>::adopt(reinterpret_cast<I*>(object));
  }

 private:
  using Table = std::remove_pointer_t<decltype(I::v)>;
  struct Object {
    const Table* v;
    std::atomic<ULONG> refs;
    GUID iid;
    Fn fn;
  };

  using U = Unknown<Object, I>;

  static HRESULT STDMETHODCALLTYPE invoke(I* i, A a, B b) {
    // Keep the object alive even if the call drops the last other reference.
    // No exception may leave through the runtime's frames.
    U::add_ref(i);
    HRESULT result = E_FAIL;
    try {
      result = U::self(i)->fn ? U::self(i)->fn(a, b) : S_OK;
    } catch (...) {
    }
    U::release(i);
    return result;
  }

  static constexpr Table table{&U::query, &U::add_ref, &U::release, &invoke};
};

}  // namespace desktop::win
