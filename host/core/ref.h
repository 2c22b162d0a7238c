// Intrusive reference counting for host objects and arrays.
#pragma once

#include <cstdint>
#include <utility>

namespace host {

// Base of every reference-counted host thing. The count starts at zero; the first Ref takes it.
// When the last Ref goes, lastReleased() runs while the object is still whole (it may use its
// members and even be referenced again for the duration), then the object is deleted.
class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;

  void addRef() const noexcept { ++refs_; }
  void release() const noexcept;
  int32_t refCount() const noexcept { return refs_; }

 protected:
  // Called once, before deletion, when the count first falls to zero.
  virtual void lastReleased() noexcept {}

 private:
  mutable int32_t refs_ = 0;
  mutable bool releasing_ = false;
};

inline void RefCounted::release() const noexcept {
  if (--refs_ > 0) return;
  if (releasing_) return;  // a reference taken and dropped inside lastReleased()
  releasing_ = true;
  ++refs_;  // keep the object alive while its hook runs
  const_cast<RefCounted*>(this)->lastReleased();
  --refs_;
  delete this;
}

template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->addRef();
  }
  Ref(const Ref& o) noexcept : p_(o.p_) {
    if (p_) p_->addRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) noexcept : p_(o.get()) {
    if (p_) p_->addRef();
  }
  ~Ref() {
    if (p_) p_->release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset() noexcept { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> make(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

template <class To, class From>
Ref<To> refCast(const Ref<From>& r) noexcept {
  return Ref<To>(dynamic_cast<To*>(r.get()));
}

}  // namespace host
