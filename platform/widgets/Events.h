// Event handlers as values. A handler has two halves, as the component library's method
// pointers have: the code (which function) and the data (which object it runs on). Handlers can
// be read from an event property, saved (whole or by halves), replaced, restored and called
// later; two handlers are equal when both halves are the same.
#pragma once

#include "platform/widgets/Enums.h"

#include <QChar>
#include <QMetaType>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

// The code half of a handler.
class MethodCode {
 public:
  virtual ~MethodCode() = default;
  // Whether two code halves name the same function.
  virtual bool SameCode(const MethodCode& other) const { return this == &other; }
};

// An untyped handler: both halves, as saved and compared by the framework.
struct TMethod {
  std::shared_ptr<const MethodCode> Code;
  void* Data = nullptr;

  bool Assigned() const { return Code != nullptr; }
  friend bool operator==(const TMethod& a, const TMethod& b) {
    if (a.Data != b.Data) return false;
    if (!a.Code || !b.Code) return !a.Code && !b.Code;
    return a.Code->SameCode(*b.Code);
  }
};

template <class... Args>
class EventCode : public MethodCode {
 public:
  virtual void Call(void* data, Args... args) const = 0;
};

// Code half of a handler that is a member function of Obj.
template <class Obj, class... Args>
class MemberCode final : public EventCode<Args...> {
 public:
  using Function = void (Obj::*)(Args...);
  explicit MemberCode(Function f) : function_(f) {}
  void Call(void* data, Args... args) const override {
    (static_cast<Obj*>(data)->*function_)(std::forward<Args>(args)...);
  }
  bool SameCode(const MethodCode& other) const override {
    const auto* o = dynamic_cast<const MemberCode*>(&other);
    return o && o->function_ == function_;
  }

 private:
  Function function_;
};

// Code half of a free handler (a lambda); equal only to itself.
template <class... Args>
class FunctionCode final : public EventCode<Args...> {
 public:
  explicit FunctionCode(std::function<void(Args...)> f) : function_(std::move(f)) {}
  void Call(void*, Args... args) const override { function_(std::forward<Args>(args)...); }

 private:
  std::function<void(Args...)> function_;
};

// A typed handler for events with the given arguments.
template <class... Args>
class TEvent {
 public:
  TEvent() = default;

  template <class Obj>
  static TEvent Of(Obj* object, void (Obj::*function)(Args...)) {
    TEvent e;
    e.method_.Code = std::make_shared<MemberCode<Obj, Args...>>(function);
    e.method_.Data = object;
    return e;
  }
  static TEvent Of(std::function<void(Args...)> function) {
    TEvent e;
    e.method_.Code = std::make_shared<FunctionCode<Args...>>(std::move(function));
    return e;
  }
  // The typed handler of an untyped one; none when its code takes other arguments.
  static std::optional<TEvent> FromMethod(const TMethod& method) {
    TEvent e;
    if (!method.Code) return e;
    if (!dynamic_cast<const EventCode<Args...>*>(method.Code.get())) return std::nullopt;
    e.method_ = method;
    return e;
  }

  bool Assigned() const { return method_.Assigned(); }
  const TMethod& Method() const { return method_; }
  void operator()(Args... args) const {
    if (method_.Code)
      static_cast<const EventCode<Args...>&>(*method_.Code)
          .Call(method_.Data, std::forward<Args>(args)...);
  }
  friend bool operator==(const TEvent& a, const TEvent& b) { return a.method_ == b.method_; }

 private:
  TMethod method_;
};

// Declares a named handler type (so that it can be a published property type).
#define QM_DECLARE_EVENT(Name, ...)                                            \
  struct Name : ::qm::TEvent<__VA_ARGS__> {                                    \
    Name() = default;                                                          \
    Name(const ::qm::TEvent<__VA_ARGS__>& e) : ::qm::TEvent<__VA_ARGS__>(e) {} \
  }

QM_DECLARE_EVENT(TNotifyEvent, QObject*);
QM_DECLARE_EVENT(TKeyEvent, QObject*, int&, TShiftState);  // key: a Qt::Key value
QM_DECLARE_EVENT(TKeyPressEvent, QObject*, QChar&);
QM_DECLARE_EVENT(TCloseEvent, QObject*, TCloseAction&);
QM_DECLARE_EVENT(TCloseQueryEvent, QObject*, bool&);
QM_DECLARE_EVENT(TTabChangingEvent, QObject*, bool&);
// A mouse button pressed or released, and the mouse moved: the coordinates are the sender's.
QM_DECLARE_EVENT(TMouseEvent, QObject*, TMouseButton, TShiftState, int, int);
QM_DECLARE_EVENT(TMouseMoveEvent, QObject*, TShiftState, int, int);

// How the property layer reads and writes handlers of one registered type.
struct EventTypeInfo {
  std::function<TMethod(const QVariant&)> ToMethod;
  std::function<std::optional<QVariant>(const TMethod&)> FromMethod;
};

// The handler types known to the property layer; the types above are always known.
const EventTypeInfo* FindEventType(QMetaType type);
void RegisterEventTypeInfo(QMetaType type, EventTypeInfo info);

// Makes a handler type declared elsewhere (by a control) known to the property layer.
template <class E>
void RegisterEventType() {
  RegisterEventTypeInfo(
      QMetaType::fromType<E>(),
      {[](const QVariant& v) { return v.value<E>().Method(); },
       [](const TMethod& m) -> std::optional<QVariant> {
         auto typed = E::FromMethod(m);
         if (!typed) return std::nullopt;
         return QVariant::fromValue(E(*typed));
       }});
}

}  // namespace qm

Q_DECLARE_METATYPE(qm::TNotifyEvent)
Q_DECLARE_METATYPE(qm::TKeyEvent)
Q_DECLARE_METATYPE(qm::TKeyPressEvent)
Q_DECLARE_METATYPE(qm::TCloseEvent)
Q_DECLARE_METATYPE(qm::TCloseQueryEvent)
Q_DECLARE_METATYPE(qm::TTabChangingEvent)
Q_DECLARE_METATYPE(qm::TMouseEvent)
Q_DECLARE_METATYPE(qm::TMouseMoveEvent)
