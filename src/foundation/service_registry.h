#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kw {

// Base of everything the registry owns. onInit runs before the registration
// call returns; onClose runs when the entry is removed.
class Service {
 public:
  virtual ~Service() = default;
  virtual void onInit() {}
  virtual void onClose() {}
};

class ServiceNotFound : public std::runtime_error {
 public:
  explicit ServiceNotFound(const std::string& what) : std::runtime_error(what) {}
};

struct RegisterOptions {
  QString tag{};
  bool permanent = false;
};

// The process-wide registry of long-lived services, keyed by type and tag.
// - put: the first instance of a type stays; a later one is discarded.
// - lazyPut: a factory that creates the instance at the first look-up and,
//   after that instance was removed, a fresh one at the next look-up.
// - permanent entries survive removeOrdinary() and remove() without force.
class ServiceRegistry {
 public:
  ServiceRegistry();
  static ServiceRegistry& instance();

  template <class T>
  T& put(std::unique_ptr<T> service, RegisterOptions options = {}) {
    static_assert(std::is_base_of_v<Service, T>);
    return *static_cast<T*>(putImpl(key<T>(options.tag), std::move(service), options.permanent));
  }

  template <class T, class Factory>
  void lazyPut(Factory factory, RegisterOptions options = {}) {
    static_assert(std::is_base_of_v<Service, T>);
    lazyPutImpl(key<T>(options.tag),
                [f = std::move(factory)]() -> std::unique_ptr<Service> { return f(); },
                options.permanent);
  }

  // The instance of T; creates it from a factory when needed. Throws
  // ServiceNotFound when neither an instance nor a factory exists.
  template <class T>
  T& find(const QString& tag = {}) {
    T* s = tryFind<T>(tag);
    if (!s) throw ServiceNotFound(std::string("Service not found: ") + typeid(T).name() +
                                  (tag.isEmpty() ? "" : " tag " + tag.toStdString()));
    return *s;
  }

  // The instance of T or nullptr; creates it from a factory when one exists.
  // Services are looked up on every frame and every row: the answer for an
  // untagged type is kept per thread until the registry next changes.
  template <class T>
  T* tryFind(const QString& tag = {}) {
    if (!tag.isEmpty()) return static_cast<T*>(findImpl(key<T>(tag), true));
    thread_local Memo memo;
    if (memo.generation != generation_.load(std::memory_order_acquire)) {
      Service* found = findImpl(key<T>(tag), true);
      memo = Memo{generation_.load(std::memory_order_acquire), found};
    }
    return static_cast<T*>(memo.service);
  }

  // Whether an instance or a factory exists (a factory counts at once).
  template <class T>
  bool isRegistered(const QString& tag = {}) const {
    return isRegisteredImpl(key<T>(tag));
  }

  // Whether an instance has been created.
  template <class T>
  bool hasInstance(const QString& tag = {}) const {
    return hasInstanceImpl(key<T>(tag));
  }

  // Removes the instance (onClose first). A factory stays registered so the
  // next look-up recreates it. Permanent entries are kept unless forced.
  template <class T>
  bool remove(const QString& tag = {}, bool force = false) {
    return removeImpl(key<T>(tag), force);
  }

  // Removes every ordinary instance, newest first; permanent ones stay.
  void removeOrdinary();
  // Closes and forgets everything, factories included. For tests and exit.
  void reset();

  // Registration order of the live instances (type name and tag), for tests.
  std::vector<std::type_index> instanceOrder() const;

  // The application-wide contexts that alerts fall back to when their own
  // is gone (the main window), set by start-up; null until then and once
  // their object is deleted. They are no services: reset() keeps them.
  void setNavigatorContext(QObject* context) { navigatorContext_ = context; }
  QObject* navigatorContext() const { return navigatorContext_; }
  void setOverlayContext(QObject* context) { overlayContext_ = context; }
  QObject* overlayContext() const { return overlayContext_; }

  struct Key {
    std::type_index type;
    QString tag;
    bool operator==(const Key& o) const { return type == o.type && tag == o.tag; }
  };

 private:
  template <class T>
  static Key key(const QString& tag) {
    return Key{std::type_index(typeid(T)), tag};
  }

  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  // One type's last answer and the registry's generation it was given in.
  // Every generation is new to the process, so a memo never matches another
  // registry, nor this one after any change.
  struct Memo {
    quint64 generation = 0;
    Service* service = nullptr;
  };
  void changed();

  struct Entry {
    std::unique_ptr<Service> instance;
    std::function<std::unique_ptr<Service>()> factory;
    bool permanent = false;
    quint64 order = 0;
  };

  Service* putImpl(const Key& k, std::unique_ptr<Service> s, bool permanent);
  void lazyPutImpl(const Key& k, std::function<std::unique_ptr<Service>()> f, bool permanent);
  Service* findImpl(const Key& k, bool create);
  bool isRegisteredImpl(const Key& k) const;
  bool hasInstanceImpl(const Key& k) const;
  bool removeImpl(const Key& k, bool force);

  std::unordered_map<Key, Entry, KeyHash> entries_;
  quint64 nextOrder_ = 1;
  std::atomic<quint64> generation_;
  QPointer<QObject> navigatorContext_;
  QPointer<QObject> overlayContext_;
};

// Shorthands for the process-wide registry.
template <class T>
T& find(const QString& tag = {}) {
  return ServiceRegistry::instance().find<T>(tag);
}
template <class T>
T* tryFind(const QString& tag = {}) {
  return ServiceRegistry::instance().tryFind<T>(tag);
}
template <class T>
bool isRegistered(const QString& tag = {}) {
  return ServiceRegistry::instance().isRegistered<T>(tag);
}

}  // namespace kw
