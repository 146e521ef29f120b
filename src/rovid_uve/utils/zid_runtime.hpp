// The local agent runtime library as this process sees it: a registry of its
// modules, each a set of named symbols (classes, functions, values).
//
// The runtime library is not part of this program. The registry is empty by
// default, so every load of one of its modules fails the way loading an
// absent library fails ("No module named 'zuz_iradaz'"); an embedding
// application (or a test) installs modules that implement the symbols.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.hpp"

namespace rovid_uve::zid_runtime {

// Anything the runtime library hands out: classes, functions, values,
// instances. A null Symbol stands for the value None.
class Object {
 public:
  virtual ~Object() = default;
};
using Symbol = std::shared_ptr<const Object>;

// A class of the runtime library: it tells its instances apart.
class Class : public Object {
 public:
  virtual std::string_view name() const = 0;
  virtual bool is_instance(const Object& object) const = 0;
};

// A class whose instances are the C++ objects of type T (or derived).
template <class T>
class NativeClass : public Class {
 public:
  explicit NativeClass(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool is_instance(const Object& object) const override { return dynamic_cast<const T*>(&object) != nullptr; }

 private:
  std::string name_;
};

// A loaded module: its dotted name and named attributes.
class Module {
 public:
  explicit Module(std::string name, std::map<std::string, Symbol, std::less<>> attributes = {})
      : name_(std::move(name)), attributes_(std::move(attributes)) {}
  virtual ~Module() = default;

  const std::string& name() const noexcept { return name_; }
  // The attribute; a missing one throws base::AttributeError
  // "module '<module>' has no attribute '<name>'".
  virtual Symbol getattr(std::string_view name) const;

 private:
  std::string name_;
  std::map<std::string, Symbol, std::less<>> attributes_;
};

// A module that could not be found, naming it (or naming nothing).
class ModuleNotFoundError : public base::ModuleNotFoundError {
 public:
  ModuleNotFoundError(std::string message, std::optional<std::string> name, std::exception_ptr cause = nullptr)
      : base::ModuleNotFoundError(std::move(message), std::move(cause)), name_(std::move(name)) {}
  const std::optional<std::string>& name() const noexcept { return name_; }

 private:
  std::optional<std::string> name_;
};

// Builds a module when it is first loaded; it may throw (an ImportError, a
// ModuleNotFoundError for a module it needs, anything else).
using ModuleFactory = std::function<std::shared_ptr<const Module>()>;

// Installs a module under its dotted name; its parent packages count as
// present from then on. Replaces an earlier installation of that name.
void install_module(std::string name, ModuleFactory factory);
void install_module(std::shared_ptr<const Module> module);
void uninstall_module(std::string_view name);
void uninstall_all();

// Loads a module. A loaded module is kept and served again. A name whose
// package path is not installed throws ModuleNotFoundError
// "No module named '<first missing package>'" naming that package; a
// factory's own failure propagates and nothing is kept.
std::shared_ptr<const Module> import_module(std::string_view name);

// Installs modules while it lives and removes every installation on exit.
class ScopedRuntime {
 public:
  ScopedRuntime() { uninstall_all(); }
  ~ScopedRuntime() { uninstall_all(); }
  ScopedRuntime(const ScopedRuntime&) = delete;
  ScopedRuntime& operator=(const ScopedRuntime&) = delete;
};

}  // namespace rovid_uve::zid_runtime
