#include "platform/widgets/Events.h"

#include <QReadWriteLock>

#include <unordered_map>

namespace qm {

namespace {

struct EventTypeTable {
  QReadWriteLock lock;
  std::unordered_map<int, EventTypeInfo> types;  // entries stay put when the map grows
};

// Never destroyed: its entries may hold code of a library that is unloaded before the
// process ends, which a destructor at exit would call.
EventTypeTable& Table() {
  static auto* table = new EventTypeTable;
  return *table;
}

void RegisterBuiltins() {
  static const bool done = [] {
    RegisterEventType<TNotifyEvent>();
    RegisterEventType<TKeyEvent>();
    RegisterEventType<TKeyPressEvent>();
    RegisterEventType<TCloseEvent>();
    RegisterEventType<TCloseQueryEvent>();
    RegisterEventType<TTabChangingEvent>();
    RegisterEventType<TMouseEvent>();
    RegisterEventType<TMouseMoveEvent>();
    return true;
  }();
  Q_UNUSED(done);
}

}  // namespace

void RegisterEventTypeInfo(QMetaType type, EventTypeInfo info) {
  EventTypeTable& table = Table();
  QWriteLocker lock(&table.lock);
  table.types.insert_or_assign(type.id(), std::move(info));
}

const EventTypeInfo* FindEventType(QMetaType type) {
  RegisterBuiltins();
  EventTypeTable& table = Table();
  QReadLocker lock(&table.lock);
  auto it = table.types.find(type.id());
  return it == table.types.end() ? nullptr : &it->second;
}

}  // namespace qm
